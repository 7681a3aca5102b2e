// One mouse move of a handle drag on a 500-letter text: the objects transformed, their items
// rebuilt, the fields and the frame brought up to date (the event loop runs the deferred frame
// update) and, with the window shown, the repaint the event loop does for the move. The path is
// not re-planned during a drag, so no plan is in the figure.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <string>

#include "canvas.h"
#include "main_window.h"
#include "text_tool.h"
#include "window_bench_main.h"

namespace {

constexpr int LINES = 10;
constexpr int LETTERS_PER_LINE = 50;

// 500 letters in ten lines of fifty, 10 mm tall.
geometry::CutObject long_text() {
    const std::string line = "Pack my box with five dozen liquor jugs SPHINX QUAR";
    std::string text;
    for (int i = 0; i < LINES; ++i) {
        if (i > 0) text += "\n";
        text += line.substr(0, LETTERS_PER_LINE);
    }
    nlohmann::ordered_json p = sources::DEFAULT_PARAMS;
    p["text"] = text;
    p["height"] = 10.0;
    geometry::CutObject o(sources::_text_name(p), sources::make_text_polys(p));
    o.text = p;
    o.x = 20;
    o.y = 20;
    return o;
}

std::size_t point_count(const geometry::CutObject& o) {
    std::size_t n = 0;
    for (const auto& p : o.base) n += p.size();
    return n;
}

// Counts the paint events of the object it watches.
class PaintCounter : public QObject {
 public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

std::unique_ptr<MainWindow> window_with_text(bool shown) {
    auto w = std::make_unique<MainWindow>();
    w->resize(1400, 850);
    if (shown) w->show();
    w->objects->_add_object(long_text());
    QCoreApplication::processEvents();
    w->preview->update_preview();
    w->preview->preview_timer->stop();
    return w;
}

// Presses handle idx, then moves it back and forth between two places per iteration.
void run_drag(benchmark::State& state, int idx, QPointF a, QPointF b, bool shown) {
    const auto w = window_with_text(shown);
    PaintCounter counter;
    w->canvas->viewport()->installEventFilter(&counter);
    ObjItem* item = w->objects->items.front();
    w->frame->handle_press(idx, idx == RotHandle::IDX ? a : QPointF(item->obj.x + 1, item->obj.y + 1));
    bool flip = false;
    for (auto _ : state) {
        w->frame->handle_move(idx, flip ? a : b, false);
        QCoreApplication::processEvents();
        flip = !flip;
    }
    state.counters["canvas_paints_per_move"] = benchmark::Counter(counter.paints, benchmark::Counter::kAvgIterations);
    if (w->preview->preview_timer->isActive()) state.SkipWithError("a drag move scheduled a re-plan");
    w->frame->handle_release();
    state.counters["points"] = static_cast<double>(point_count(item->obj));
}

void BM_corner_drag_move(benchmark::State& state) { run_drag(state, 4, {500, 250}, {450, 200}, state.range(0) == 1); }

void BM_rotation_drag_move(benchmark::State& state) {
    run_drag(state, RotHandle::IDX, {300, 300}, {100, 300}, state.range(0) == 1);
}

}  // namespace

BENCHMARK(BM_corner_drag_move)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rotation_drag_move)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return run_window_benchmarks(argc, argv); }
