// Import time and memory of a large, path-heavy SVG drawing, next to a bare pugixml parse of
// the same file, and the reading of drawings that grow in one dimension (style rules,
// rectangles, curves of one path), whose time per item must stay flat.
// Run: bench_svg_import --benchmark_counters_tabular=true --benchmark_repetitions=5
//      --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <string>

#include "geos.h"
#include "import.h"
#include "line_simplify.h"
#include "svg_reader.h"

namespace fs = std::filesystem;

namespace {

// A style attribute as drawing programs write it, so that the file has a realistic weight.
constexpr const char* STYLE =
    "fill:#bebebe;fill-opacity:1;fill-rule:nonzero;stroke:#000000;stroke-width:0.26458332;stroke-linecap:butt;"
    "stroke-linejoin:miter;stroke-miterlimit:4;stroke-dasharray:none;stroke-opacity:1;marker:none;"
    "visibility:visible;display:inline;overflow:visible;enable-background:accumulate;stroke-dashoffset:0;"
    "paint-order:normal;font-variation-settings:normal;vector-effect:none;-inkscape-stroke:none";

constexpr int SEGMENTS_PER_PATH = 4;

std::string number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15f", v);
    return buf;
}

// One closed path around (cx, cy): relative cubic, arc, cubic, arc, each about a quarter turn
// of a 40 px (10.6 mm) circle, so that each segment flattens into some 30 points.
std::string path_element(int index, double cx, double cy) {
    const double r = 40.0 + 0.001 * index, k = 0.5523 * r;
    std::string d = "M " + number(cx + r) + "," + number(cy);
    d += " c 0," + number(k) + " " + number(k - r) + "," + number(r) + " " + number(-r) + "," + number(r);
    d += " a " + number(r) + "," + number(r * 0.98) + " 0 0 1 " + number(-r) + "," + number(-r);
    d += " c 0," + number(-k) + " " + number(r - k) + "," + number(-r) + " " + number(r) + "," + number(-r);
    d += " a " + number(r) + "," + number(r * 0.98) + " 0 0 1 " + number(r) + "," + number(r);
    const std::string id = std::to_string(index);
    return "  <path id=\"path" + id + "\" inkscape:label=\"contour " + id +
           "\" inkscape:connector-curvature=\"0\" "
           "transform=\"matrix(1.000000000000000,0,0,1.000000000000000,0.5,0.25)\" style=\"" +
           STYLE + "\" d=\"" + d + " z\"/>\n";
}

// Generated drawings: each written once, when a benchmark first asks for it, and all
// removed at exit.
class DrawingFiles {
 public:
    DrawingFiles() = default;
    DrawingFiles(const DrawingFiles&) = delete;
    DrawingFiles& operator=(const DrawingFiles&) = delete;
    ~DrawingFiles() {
        std::error_code ec;
        for (const auto& [key, path] : paths_) fs::remove(path, ec);
    }

    // The path of the drawing of this kind and size, and whether it is still to be written.
    std::pair<const fs::path&, bool> get(const std::string& kind, int n) {
        auto [it, fresh] = paths_.try_emplace({kind, n});
        if (fresh) {
            it->second = fs::temp_directory_path() /
                         ("vm_bench_svg_" + kind + "_" + std::to_string(::getpid()) + "_" + std::to_string(n) + ".svg");
        }
        return {it->second, fresh};
    }

 private:
    std::map<std::pair<std::string, int>, fs::path> paths_;
};

DrawingFiles& drawing_files() {
    static DrawingFiles files;
    return files;
}

// Writes a drawing of `segments` curve segments (once per size) and returns its path.
const fs::path& drawing(int segments) {
    const auto [path, fresh] = drawing_files().get("paths", segments);
    if (!fresh) return path;
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
           "width=\"1852.08mm\" height=\"1984.37mm\" viewBox=\"0 0 7000 7500\">\n"
           "<g transform=\"translate(5,5)\">\n";
    const int paths = segments / SEGMENTS_PER_PATH;
    for (int i = 0; i < paths; ++i) out << path_element(i, 100.0 * (i % 70), 100.0 * (i / 70));
    out << "</g>\n</svg>\n";
    return path;
}

double peak_rss_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_load_svg(benchmark::State& state) {
    const int segments = static_cast<int>(state.range(0));
    const fs::path& file = drawing(segments);
    std::size_t points = 0;
    for (auto _ : state) {
        const geometry::Polys polys = geometry::load_svg(file.string());
        points = 0;
        for (const auto& p : polys) points += p.size();
        benchmark::DoNotOptimize(points);
    }
    state.SetItemsProcessed(state.iterations() * segments);
    state.counters["segments"] = segments;
    state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
    state.counters["points"] = static_cast<double>(points);
    state.counters["time_per_segment"] =
        benchmark::Counter(segments, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_rss_MB"] = peak_rss_mb();
}

}  // namespace

BENCHMARK(BM_load_svg)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The peer: pugixml alone reading and parsing the same file with its default options, which
// are the reader's.
void BM_pugixml_parse(benchmark::State& state) {
    const int segments = static_cast<int>(state.range(0));
    const fs::path& file = drawing(segments);
    std::size_t nodes = 0;
    for (auto _ : state) {
        pugi::xml_document doc;
        if (!doc.load_file(file.c_str())) state.SkipWithError("pugixml could not parse the drawing");
        nodes = static_cast<std::size_t>(std::distance(doc.document_element().begin(), doc.document_element().end()));
        benchmark::DoNotOptimize(nodes);
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
}

BENCHMARK(BM_pugixml_parse)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A style sheet of n class rules over n elements, the way a drawing with one class per
// style is exported: the time per element must not grow with the size of the sheet.
const fs::path& sheet_drawing(int n) {
    const auto [path, fresh] = drawing_files().get("sheet", n);
    if (!fresh) return path;
    std::ofstream out(path, std::ios::binary);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\"><style>";
    for (int i = 0; i < n; ++i) out << ".cls-" << i << "{fill:#bebebe;stroke:#000}";
    out << "</style>\n";
    for (int i = 0; i < n; ++i) {
        out << "<rect class=\"cls-" << i << "\" x=\"" << i % 100 << "\" y=\"" << i / 100
            << "\" width=\"1\" height=\"1\"/>\n";
    }
    out << "</svg>\n";
    return path;
}

void BM_load_svg_sheet(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const fs::path& file = sheet_drawing(n);
    for (auto _ : state) benchmark::DoNotOptimize(geometry::load_svg(file.string()));
    state.counters["elements"] = n;
    state.counters["time_per_element"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_load_svg_sheet)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A sheet the way some exporters write it: every rule a compound of one shared class and one
// of its own, and rules for the shape's type, so that no single part of a selector picks out
// few rules; n rules over n elements.
const fs::path& compound_sheet_drawing(int n) {
    const auto [path, fresh] = drawing_files().get("compound", n);
    if (!fresh) return path;
    std::ofstream out(path, std::ios::binary);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\"><style>";
    for (int i = 0; i < n; ++i) {
        if (i % 2 == 0)
            out << ".st.c" << i << "{fill:#bebebe}";
        else
            out << "rect#r" << i << ",path.c" << i << "{stroke:#000}";
    }
    out << "</style>\n";
    for (int i = 0; i < n; ++i) {
        out << "<rect id=\"r" << i << "\" class=\"st c" << i << "\" x=\"" << i % 100 << "\" y=\"" << i / 100
            << "\" width=\"1\" height=\"1\"/>\n";
    }
    out << "</svg>\n";
    return path;
}

void BM_load_svg_compound_sheet(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const fs::path& file = compound_sheet_drawing(n);
    for (auto _ : state) benchmark::DoNotOptimize(geometry::load_svg(file.string()));
    state.counters["elements"] = n;
    state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
    state.counters["time_per_element"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_load_svg_compound_sheet)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// n plain rectangles in rows, as a nesting sheet of parts is drawn.
const fs::path& rect_drawing(int n) {
    const auto [path, fresh] = drawing_files().get("rects", n);
    if (!fresh) return path;
    std::ofstream out(path, std::ios::binary);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"5000mm\" height=\"5000mm\" viewBox=\"0 0 5000 5000\">\n";
    for (int i = 0; i < n; ++i) {
        out << "<rect x=\"" << (i % 450) * 11 << "\" y=\"" << (i / 450) * 11 << "\" width=\"10\" height=\"10\"/>\n";
    }
    out << "</svg>\n";
    return path;
}

void BM_load_svg_rects(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const fs::path& file = rect_drawing(n);
    for (auto _ : state) benchmark::DoNotOptimize(geometry::load_svg(file.string()));
    state.counters["elements"] = n;
    state.counters["time_per_element"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_load_svg_rects)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The whole import of the same drawings (joining and thinning after the reader), to tell the
// reader's share from what follows it.
void BM_load_file(benchmark::State& state, const fs::path& (*make)(int)) {
    const fs::path& file = make(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(geometry::load_file(file.string()));
    state.counters["elements"] = static_cast<double>(state.range(0));
}

BENCHMARK_CAPTURE(BM_load_file, rects, rect_drawing)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// One path of n small cubic curves, a traced outline that was never split.
const fs::path& long_path_drawing(int n) {
    const auto [path, fresh] = drawing_files().get("long", n);
    if (!fresh) return path;
    std::ofstream out(path, std::ios::binary);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M 0,0";
    for (int i = 0; i < n; ++i) out << (i % 2 ? " c 1,1 2,1 3,0" : " c 1,-1 2,-1 3,0");
    out << "\"/></svg>\n";
    return path;
}

void BM_load_svg_long_path(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const fs::path& file = long_path_drawing(n);
    std::size_t points = 0;
    for (auto _ : state) {
        const geometry::Polys polys = geometry::load_svg(file.string());
        points = polys.empty() ? 0 : polys.front().size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["curves"] = n;
    state.counters["points"] = static_cast<double>(points);
    state.counters["time_per_curve"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_load_svg_long_path)->Arg(10000)->Arg(20000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_load_file, long_path, long_path_drawing)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// The thinning alone of the joined long path, by our Douglas-Peucker and by GEOS's, which
// must keep the same points; GEOS's grows with the square of the curves on this path.
geometry::Polyline joined_long_path(int n) {
    geometry::Polys joined = geometry::join_polylines(geometry::load_svg(long_path_drawing(n).string()));
    return joined.empty() ? geometry::Polyline{} : std::move(joined.front());
}

geometry::Polyline geos_thinned(const geometry::Polyline& p) {
    const geometry::geos::Context ctx;
    return ctx.line_string(p).simplify(geometry::SIMPLIFY_TOL).coords();
}

geometry::Polyline our_thinned(const geometry::Polyline& p) {
    return geometry::douglas_peucker(p, geometry::SIMPLIFY_TOL).value_or(geometry::Polyline{});
}

void BM_thin_long_path(benchmark::State& state, geometry::Polyline (*thin)(const geometry::Polyline&)) {
    const geometry::Polyline path = joined_long_path(static_cast<int>(state.range(0)));
    if (our_thinned(path) != geos_thinned(path)) state.SkipWithError("our thinning differs from GEOS's");
    std::size_t kept = 0;
    for (auto _ : state) {
        kept = thin(path).size();
        benchmark::DoNotOptimize(kept);
    }
    state.counters["points"] = static_cast<double>(path.size());
    state.counters["kept"] = static_cast<double>(kept);
}

BENCHMARK_CAPTURE(BM_thin_long_path, ours, our_thinned)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_thin_long_path, geos, geos_thinned)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
