// A project of 100,000 small objects in the window: opening it (the read on the worker apart
// from what the window does with the result: the objects, their list and scene items), the
// title's unsaved-changes check, and pasting 10,000 copies of one object into it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QListWidget>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "main_window.h"
#include "project_file.h"
#include "window_bench_main.h"

namespace fs = std::filesystem;
using geometry::CutObject;

namespace {

constexpr int OBJECTS = 100000;
constexpr int COPIES = 10000;
constexpr int COLS = 400;

// A small square with a notch, as a traced speck or a letter part would be.
CutObject small_object(int i) {
    const geometry::Polyline p{{0, 0}, {4, 0}, {4, 3}, {2, 2}, {0, 3}, {0, 0}};
    CutObject o("objekt " + std::to_string(i % 1000), {p});
    o.x = 5.0 * (i % COLS);
    o.y = 5.0 * (i / COLS);
    return o;
}

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "vm-bench-open-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& large_project() {
    static const Folder folder;
    static const fs::path path = [] {
        std::vector<CutObject> objects;
        objects.reserve(OBJECTS);
        for (int i = 0; i < OBJECTS; ++i) objects.push_back(small_object(i));
        const fs::path p = folder.path / "large.vmp";
        workbench::write_project_atomic(
            p, workbench::project_text(workbench::project_dict(objects, nlohmann::ordered_json::object())));
        return p;
    }();
    return path;
}

std::unique_ptr<MainWindow> window_with_project() {
    auto w = std::make_unique<MainWindow>();
    w->project->open_project(QString::fromStdString(large_project().string()));
    w->preview->preview_timer->stop();
    return w;
}

// The worker's part of opening: reading the file and every record.
void BM_read_project(benchmark::State& state) {
    for (auto _ : state) {
        const workbench::Project p = workbench::read_project(large_project());
        if (p.objects.size() != OBJECTS) state.SkipWithError("the read project lacks objects");
        benchmark::DoNotOptimize(p);
    }
}

// "Otvori proekt..." as a whole, into an empty window (0) and over the same project open (1);
// less BM_read_project, what the window's thread does.
void BM_open_in_window(benchmark::State& state) {
    const QString path = QString::fromStdString(large_project().string());
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<MainWindow>();
        if (state.range(0)) {
            w->project->open_project(path);
            w->preview->preview_timer->stop();
        }
        state.ResumeTiming();
        w->project->open_project(path);
        w->preview->preview_timer->stop();
        state.PauseTiming();
        if (w->objects->items.size() != OBJECTS || w->objects->obj_list->count() != OBJECTS)
            state.SkipWithError("the window shows a different document");
        w.reset();
        state.ResumeTiming();
    }
}

// What the title timer does after every re-plan, on an unchanged and on a changed document.
void BM_title_check(benchmark::State& state) {
    const auto w = window_with_project();
    if (state.range(0)) w->objects->items[OBJECTS / 2]->obj.x += 1;
    for (auto _ : state) benchmark::DoNotOptimize(w->project->is_dirty());
    if (w->project->is_dirty() != (state.range(0) != 0)) state.SkipWithError("the unsaved mark is wrong");
}

// Pasting many copies of one object: each copy gets a name no object has yet.
void BM_paste_copies(benchmark::State& state) {
    const auto w = window_with_project();
    const std::vector<CutObject> copies(COPIES, small_object(7));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<CutObject> pasted = copies;
        state.ResumeTiming();
        w->edits->_paste_objects(std::move(pasted), 2.0);
        w->preview->preview_timer->stop();
    }
    const std::string last = w->objects->items.back()->obj.name;
    const std::string expected = "objekt 7 (" + std::to_string(COPIES * state.iterations() + 1) + ")";
    if (last != expected) state.SkipWithError(("the last copy is named " + last).c_str());
}

}  // namespace

BENCHMARK(BM_read_project)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_open_in_window)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_title_check)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_paste_copies)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) { return run_window_benchmarks(argc, argv); }
