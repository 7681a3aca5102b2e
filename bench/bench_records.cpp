// Saving and reopening a project of 200 objects of 500 points each, and opening a large
// project of 300 objects of 20,000 points each (about 115 MB).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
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

constexpr int LARGE_OBJECTS = 300;
constexpr int LARGE_POINTS = 20000;

// A closed wavy ring whose coordinates carry many decimals, as traced or imported contours do.
geometry::Polys ring(double radius, double phase, int points = POINTS) {
    geometry::Polyline p;
    for (int i = 0; i < points - 1; ++i) {
        const double a = 2 * std::numbers::pi * i / (points - 1);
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

CutObject large_object(int i) {
    CutObject o("veliko " + std::to_string(i), ring(100 + i % 50, i * 0.01, LARGE_POINTS));
    o.x = 2.0 * i;
    o.y = 1.25 * i;
    o.rot = i % 360;
    return o;
}

// The large project, written once: record by record, the same text project_text gives for
// the whole record, without ever holding the whole record or the whole text.
const fs::path& large_project() {
    static const fs::path path = [] {
        const fs::path p = folder().path / "large.vmp";
        std::ofstream out(p, std::ios::binary);
        const auto dump = [](const ordered_json& v) {
            return v.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
        };
        out << R"({"app":)" << dump(APP_NAME) << R"(,"format":)" << workbench::PROJECT_FORMAT << R"(,"version":)"
            << dump(APP_VERSION) << R"(,"objects":[)";
        for (int i = 0; i < LARGE_OBJECTS; ++i)
            out << (i > 0 ? "," : "") << dump(workbench::obj_to_dict(large_object(i)));
        out << R"(],"cut":)" << dump(cut()) << "}";
        return p;
    }();
    return path;
}

// What "Otvori proekt..." does with a large project: read the file and every record.
void BM_open_large(benchmark::State& state) {
    const fs::path& path = large_project();
    const CutObject last = large_object(LARGE_OBJECTS - 1);
    for (auto _ : state) {
        const workbench::Project p = workbench::read_project(path);
        const geometry::Polyline& read = p.objects.back().base.front();
        const geometry::Polyline& made = last.base.front();
        if (p.objects.size() != LARGE_OBJECTS || read.size() != made.size() ||
            std::abs(read[LARGE_POINTS / 3].x - made[LARGE_POINTS / 3].x) > 0.5e-4 || p.objects.back().x != last.x)
            state.SkipWithError("the opened project differs from the written one");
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
BENCHMARK(BM_open_large)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
