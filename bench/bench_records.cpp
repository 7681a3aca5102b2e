// Saving and reopening a project of 200 objects of 500 points each.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "object_record.h"
#include "project_file.h"

namespace fs = std::filesystem;
using geometry::CutObject;
using nlohmann::ordered_json;

namespace {

constexpr int OBJECTS = 200;
constexpr int POINTS = 500;

// A closed wavy ring whose coordinates carry many decimals, as traced or imported contours do.
geometry::Polys ring(double radius, double phase) {
    geometry::Polyline p;
    for (int i = 0; i < POINTS - 1; ++i) {
        const double a = 2 * std::numbers::pi * i / (POINTS - 1);
        const double r = radius * (1 + 0.1 * std::sin(7 * a + phase));
        p.push_back({radius + r * std::cos(a), radius + r * std::sin(a)});
    }
    p.push_back(p.front());
    return {p};
}

std::vector<CutObject> document() {
    std::vector<CutObject> objects;
    for (int i = 0; i < OBJECTS; ++i) {
        CutObject o("objekt " + std::to_string(i), ring(10 + i % 40, i * 0.1));
        o.x = 3.0 * i;
        o.y = 1.5 * i;
        o.rot = i % 90;
        objects.push_back(std::move(o));
    }
    return objects;
}

ordered_json cut() {
    return ordered_json::parse(R"({"feed": 300.0, "kerf": 0.5, "start_x": 0.0, "start_y": 0.0,
        "dwell": 0.0, "return_home": true, "mode": "auto", "margin": 10.0, "area_w": 600.0,
        "area_h": 400.0, "start_code": "", "end_code": ""})");
}

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "vm-bench-records-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const Folder& folder() {
    static const Folder f;
    return f;
}

// What "Zacuvaj proekt" does: the record, its text, the synced write and rename.
void BM_save(benchmark::State& state) {
    const std::vector<CutObject> objects = document();
    const fs::path path = folder().path / "bench.vmp";
    for (auto _ : state)
        workbench::write_project_atomic(path, workbench::project_text(workbench::project_dict(objects, cut())));
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(path));
}

// The save without the disk: building the record and its text.
void BM_save_text_only(benchmark::State& state) {
    const std::vector<CutObject> objects = document();
    for (auto _ : state) benchmark::DoNotOptimize(workbench::project_text(workbench::project_dict(objects, cut())));
}

void BM_reopen(benchmark::State& state) {
    const fs::path path = folder().path / "reopen.vmp";
    workbench::write_project_atomic(path, workbench::project_text(workbench::project_dict(document(), cut())));
    for (auto _ : state) {
        const workbench::Project p = workbench::read_project(path);
        if (p.objects.size() != OBJECTS || p.objects.back().base.front().size() != POINTS)
            state.SkipWithError("the reopened project differs from the saved one");
        benchmark::DoNotOptimize(p);
    }
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(path));
}

// The title timer takes this after every re-plan.
void BM_fingerprint(benchmark::State& state) {
    const std::vector<CutObject> objects = document();
    for (auto _ : state) benchmark::DoNotOptimize(workbench::fingerprint(workbench::project_dict(objects, cut())));
}

}  // namespace

BENCHMARK(BM_save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_save_text_only)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reopen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fingerprint)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
