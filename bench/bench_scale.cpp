// Large drawings from the file to the plan in auto mode: 60,000 DXF circles, 200,000 SVG
// rectangles, one SVG polygon of 2 M points and a project of 100,000 objects, each also at a
// tenth of its size so that growth can be read off. The files are generated once into a
// temporary folder and removed at exit.
//   <input>/read     the file to polylines (load_file) or to objects (read_project)
//   <input>/prepare  the pieces: ring nesting, material, the edge index (_prepare)
//   <input>/plan     the cut path of the prepared pieces (_plan)
//   <input>/whole    all of it as the window runs it: read, place, contours, plan
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "app_info.h"
#include "cut_job.h"
#include "import.h"
#include "object_record.h"
#include "planner.h"
#include "project_file.h"

namespace fs = std::filesystem;
using namespace geometry;

namespace {

int side_of(int n) { return static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n)))); }

// Circles of 2 mm radius on a 6 mm grid, as a CAD program writes them.
void write_circles(std::ostream& o, int n) {
    o << "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    const int side = side_of(n);
    for (int i = 0; i < n; ++i) {
        o << "0\nCIRCLE\n8\n0\n10\n" << (i % side) * 6.0 + 3 << "\n20\n" << (i / side) * 6.0 + 3 << "\n40\n2.0\n";
    }
    o << "0\nENDSEC\n0\nEOF\n";
}

// Rectangles of 3 x 2 units on a 4-unit grid, one element each.
void write_rectangles(std::ostream& o, int n) {
    const int side = side_of(n) * 4;
    o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << side << "mm\" height=\"" << side
      << "mm\" viewBox=\"0 0 " << side << ' ' << side << "\">\n";
    for (int i = 0; i < n; ++i) {
        o << "<rect x=\"" << (i % (side / 4)) * 4 << "\" y=\"" << (i / (side / 4)) * 4
          << "\" width=\"3\" height=\"2\"/>\n";
    }
    o << "</svg>\n";
}

// One wavy ring of n points, 200 mm across, with a roughness of 0.05 mm that keeps a good
// share of its points through the import's simplification, as a scanned outline has.
void write_polygon(std::ostream& o, int n) {
    o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300mm\" height=\"300mm\" viewBox=\"0 0 300 300\">\n"
      << "<polygon points=\"";
    char buf[64];
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        const double r = 100 * (1 + 0.1 * std::sin(37 * a)) + 0.05 * ((i * 7919) % 13) / 13.0;
        std::snprintf(buf, sizeof buf, "%.4f,%.4f ", 150 + r * std::cos(a), 150 + r * std::sin(a));
        o << buf;
    }
    o << "\"/>\n</svg>\n";
}

// Objects of one 3 x 2 mm rectangle each, placed on a 5 mm grid, written record by record.
void write_project(std::ostream& o, int n) {
    const auto dump = [](const nlohmann::ordered_json& v) { return v.dump(); };
    o << R"({"app":)" << dump(APP_NAME) << R"(,"format":)" << workbench::PROJECT_FORMAT << R"(,"version":)"
      << dump(APP_VERSION) << R"(,"objects":[)";
    const int side = side_of(n);
    for (int i = 0; i < n; ++i) {
        CutObject obj("objekt " + std::to_string(i), {{{0, 0}, {3, 0}, {3, 2}, {0, 2}, {0, 0}}});
        obj.x = (i % side) * 5.0;
        obj.y = (i / side) * 5.0;
        o << (i > 0 ? "," : "") << dump(workbench::obj_to_dict(obj));
    }
    o << R"(],"cut":{"mode":"auto","kerf":0.0,"start_x":0.0,"start_y":0.0}})";
}

using Writer = void (*)(std::ostream&, int);

struct Input {
    const char* ext;
    Writer write;
};

const std::map<std::string, Input>& inputs() {
    static const std::map<std::string, Input> all{{"circles", {".dxf", write_circles}},
                                                  {"rectangles", {".svg", write_rectangles}},
                                                  {"polygon", {".svg", write_polygon}},
                                                  {"project", {".vmp", write_project}}};
    return all;
}

const std::string& input_file(const std::string& kind, int n) {
    static struct Files {
        fs::path dir = fs::temp_directory_path() / ("vm_bench_scale_" + std::to_string(::getpid()));
        std::map<std::string, std::string> paths;
        ~Files() { fs::remove_all(dir); }
    } files;
    const std::string key = kind + std::to_string(n);
    auto it = files.paths.find(key);
    if (it != files.paths.end()) return it->second;
    fs::create_directories(files.dir);
    const Input& in = inputs().at(kind);
    const fs::path p = files.dir / (key + in.ext);
    std::ofstream out(p, std::ios::binary);
    in.write(out, n);
    return files.paths[key] = p.string();
}

bool is_project(const std::string& kind) { return kind == "project"; }

// The objects on the work area as the window holds them after an import or an open.
std::vector<CutObject> objects_of(const std::string& kind, const std::string& path) {
    if (is_project(kind)) return workbench::read_project(path).objects;
    CutObject obj(fs::path(path).filename().string(), load_file(path));
    const CutSettings cut;
    place_new(obj, cut.area_w, cut.area_h);
    return {std::move(obj)};
}

Polys contours_of(const std::string& kind, const std::string& path) {
    return cut_contours(objects_of(kind, path), 0.0, [](const std::string&) {});
}

void read(benchmark::State& state, const std::string& kind) {
    const std::string& path = input_file(kind, static_cast<int>(state.range(0)));
    size_t count = 0;
    for (auto _ : state) {
        if (is_project(kind)) {
            count = workbench::read_project(path).objects.size();
        } else {
            count = load_file(path).size();
        }
    }
    state.counters["read"] = static_cast<double>(count);
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}

void prepare(benchmark::State& state, const std::string& kind) {
    const Polys contours = contours_of(kind, input_file(kind, static_cast<int>(state.range(0))));
    const geos::Context ctx;
    size_t pieces = 0;
    for (auto _ : state) pieces = _prepare(ctx, contours).piece_count;
    state.counters["pieces"] = static_cast<double>(pieces);
}

void plan(benchmark::State& state, const std::string& kind) {
    const Polys contours = contours_of(kind, input_file(kind, static_cast<int>(state.range(0))));
    const geos::Context ctx;
    const WorkList work = _prepare(ctx, contours);
    size_t segments = 0;
    for (auto _ : state) segments = _plan(work, {0, 0}, true, "auto", 10.0).size();
    state.counters["segments"] = static_cast<double>(segments);
}

// Planned as the window does, and held to a plan of the parts made in turn.
void whole(benchmark::State& state, const std::string& kind) {
    const std::string& path = input_file(kind, static_cast<int>(state.range(0)));
    const CutSettings cut;
    const CutPath staged = plan_cut(contours_of(kind, path), cut);
    CutPath path_planned;
    for (auto _ : state) path_planned = plan_cut(cut_contours(objects_of(kind, path), cut.kerf, {}), cut);
    if (path_planned != staged) state.SkipWithError("the whole run planned another path");
    state.counters["segments"] = static_cast<double>(path_planned.size());
}

double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void register_input(const std::string& kind, int small, int large) {
    const std::vector<std::pair<const char*, void (*)(benchmark::State&, const std::string&)>> stages{
        {"read", read}, {"prepare", prepare}, {"plan", plan}, {"whole", whole}};
    for (const auto& [name, stage] : stages) {
        benchmark::RegisterBenchmark((kind + "/" + name).c_str(), stage, kind)
            ->Arg(small)
            ->Arg(large)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("min", min_of);
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_input("circles", 6000, 60000);
    register_input("rectangles", 20000, 200000);
    register_input("polygon", 200000, 2000000);
    register_input("project", 10000, 100000);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
