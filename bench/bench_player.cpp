// The cut player on a path of 200,000 points: building its table, and one frame of playback
// (pv_tick) with the wire 10 %, 50 % and 90 % along, where the done path holds that share of
// the points. The frame is also measured with the scene's own work after it (the done item's
// bounds and the dirty regions the event loop processes), which the window pays every 33 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QGraphicsPathItem>
#include <QSettings>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "cut_player.h"
#include "main_window.h"
#include "window_bench_main.h"

namespace {

constexpr int POINTS = 200000;

// Rows of 1000 points 0.5 mm apart, back and forth 1.5 mm above each other, in 100 segments of
// alternating kinds that share their joints.
geometry::CutPath long_path() {
    geometry::Polyline pts;
    for (int n = 0; n < POINTS; ++n) {
        const int row = n / 1000;
        const int col = row % 2 == 0 ? n % 1000 : 999 - n % 1000;
        pts.push_back({10 + 0.5 * col, 10 + 1.5 * row});
    }
    geometry::CutPath segs;
    const int per_segment = POINTS / 100;
    for (int s = 0; s < 100; ++s) {
        const auto first = pts.begin() + std::max(s * per_segment - 1, 0);
        segs.push_back({s % 3 == 0 ? geometry::SegKind::lead : geometry::SegKind::cut,
                        geometry::Polyline(first, pts.begin() + (s + 1) * per_segment)});
    }
    return segs;
}

struct Window {
    Window() {
        w.preview->preview_timer->stop();
        w.preview->segs = long_path();
        w.player->clock = [this] { return now; };
    }
    MainWindow w;
    double now = 0.0;
};

Window& window() {
    static Window win;
    return win;
}

void BM_pv_build(benchmark::State& state) {
    Window& win = window();
    std::size_t points = 0;
    for (auto _ : state) {
        const auto table = win.w.player->_pv_build();
        points = table->pts.size();
        benchmark::DoNotOptimize(table->cum.data());
    }
    state.counters["points"] = double(points);
}

// Ticks at 33 ms of the clock and 100x, so each frame moves the wire over about 33 points; the
// playback starts over at its starting share before it gets 5 % further.
void run_ticks(benchmark::State& state, bool with_scene) {
    Window& win = window();
    CutPlayer& p = *win.w.player;
    p.pv_reset();
    p.cb_pv_speed->setCurrentIndex(p.cb_pv_speed->count() - 1);
    const int start = int(state.range(0)) * 10;
    p.pv_slider->setValue(start);
    p.pv_toggle();
    QGraphicsPathItem* done = win.w.done_item;
    for (auto _ : state) {
        win.now += 0.033;
        p.pv_tick();
        if (with_scene) {
            benchmark::DoNotOptimize(done->boundingRect());
            QCoreApplication::processEvents();
        }
        if (p.pv_slider->value() > start + 50) {
            state.PauseTiming();
            p.pv_slider->setValue(start);
            p.pv_tick();
            state.ResumeTiming();
        }
    }
    state.counters["done_points"] = double(done->path().elementCount());
    p.pv_reset();
}

void BM_pv_tick(benchmark::State& state) { run_ticks(state, false); }
void BM_pv_tick_and_scene(benchmark::State& state) { run_ticks(state, true); }

}  // namespace

BENCHMARK(BM_pv_build)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pv_tick)->Arg(10)->Arg(50)->Arg(90)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pv_tick_and_scene)->Arg(10)->Arg(50)->Arg(90)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return run_window_benchmarks(argc, argv); }
