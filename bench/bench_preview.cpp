// The window's re-plan on a 1000-piece drawing, beside the planner alone on the same
// contours: the difference is what the window adds (contours, kerf, painter paths, labels).
// The burst benchmark checks that 20 quick edits still plan once.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <memory>
#include <numbers>

#include "cut_job.h"
#include "main_window.h"
#include "window_bench_main.h"

namespace {

constexpr int COLS = 50;
constexpr int ROWS = 20;  // 1000 pieces
constexpr double PITCH = 11.5;

geometry::Polyline ring(geometry::Point c, double r, int n, double phase) {
    geometry::Polyline p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        const double rr = r * (1.0 + 0.1 * std::sin(5 * a + phase));
        p.push_back({c.x + rr * std::cos(a), c.y + rr * std::sin(a)});
    }
    p.push_back(p.front());
    return p;
}

// 1000 letter-like pieces in a 50 x 20 grid, each its rings; every third has a hole.
std::vector<geometry::Polys> pieces() {
    std::vector<geometry::Polys> out;
    for (int k = 0; k < COLS * ROWS; ++k) {
        const geometry::Point c{10.0 + PITCH * (k % COLS), 10.0 + PITCH * (k / COLS)};
        geometry::Polys piece{ring(c, 4.5, 48, 0.7 * k)};
        if (k % 3 == 0) piece.push_back(ring(c, 1.5, 16, 0.0));
        out.push_back(std::move(piece));
    }
    return out;
}

geometry::CutObject placed(const std::string& name, const geometry::Polys& polys) {
    const geometry::Box b = geometry::bbox(polys);
    geometry::CutObject obj(name, polys);
    obj.x = b.min_x;
    obj.y = b.min_y;
    return obj;
}

// One window for the run, holding either the whole drawing as one object or one object
// per piece.
std::unique_ptr<MainWindow> window_with(bool one_object, double kerf) {
    auto w = std::make_unique<MainWindow>();
    w->cut->sp_aw->setValue(600);
    w->cut->sp_ah->setValue(260);
    w->cut->sp_kerf->setValue(kerf);
    const std::vector<geometry::Polys> all = pieces();
    if (one_object) {
        geometry::Polys drawing;
        for (const geometry::Polys& p : all) drawing.insert(drawing.end(), p.begin(), p.end());
        w->objects->_add_object(placed("grid", drawing));
    } else {
        for (const geometry::Polys& p : all) w->objects->_add_object(placed("piece", p));
    }
    w->preview->preview_timer->stop();
    return w;
}

geometry::Polys window_contours(const MainWindow& w) {
    geometry::Polys all;
    for (const ObjItem* item : w.objects->items) {
        const geometry::Polys c = geometry::object_contours(item->obj, w.cut->sp_kerf->value(), {});
        all.insert(all.end(), c.begin(), c.end());
    }
    return all;
}

void BM_update_preview(benchmark::State& state) {
    const auto w = window_with(state.range(0) == 1, static_cast<double>(state.range(1)) / 10.0);
    for (auto _ : state) w->preview->update_preview();
    state.counters["objects"] = static_cast<double>(w->objects->items.size());
    state.counters["segments"] = static_cast<double>(w->preview->segs.size());
}

// The planner alone (with the same kerf step) on exactly the window's contours and settings.
void BM_planner_alone(benchmark::State& state) {
    const auto w = window_with(state.range(0) == 1, static_cast<double>(state.range(1)) / 10.0);
    geometry::CutSettings s;
    s.kerf = w->cut->sp_kerf->value();
    s.area_w = 600;
    s.area_h = 260;
    std::size_t segments = 0;
    for (auto _ : state) {
        const geometry::CutPath path = geometry::plan_cut(window_contours(*w), s);
        segments = path.size();
        benchmark::DoNotOptimize(path.data());
    }
    w->preview->update_preview();
    if (segments != w->preview->segs.size()) state.SkipWithError("the window planned a different path");
    state.counters["segments"] = static_cast<double>(segments);
}

// Twenty edits 2 ms apart, then the event loop until the re-plan has run: one plan per burst.
void BM_burst_of_20_edits(benchmark::State& state) {
    const auto w = window_with(true, 0.0);
    int plans = 0;
    QObject::connect(w->preview->preview_timer, &QTimer::timeout, [&plans] { ++plans; });
    int bursts = 0;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            w->cut->sp_sx->setValue(bursts * 20 + i + 1);
            QElapsedTimer gap;
            gap.start();
            while (gap.elapsed() < 2) QCoreApplication::processEvents();
        }
        const int before = plans;
        while (plans == before) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        ++bursts;
    }
    if (plans != bursts) state.SkipWithError("a burst of edits planned more than once");
    state.counters["plans_per_burst"] = static_cast<double>(plans) / std::max(bursts, 1);
}

}  // namespace

BENCHMARK(BM_update_preview)->Args({1, 0})->Args({1, 3})->Args({0, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_planner_alone)->Args({1, 0})->Args({1, 3})->Args({0, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_burst_of_20_edits)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return run_window_benchmarks(argc, argv); }
