// DXF import on a generated drawing of bulged polylines, arcs, circles, lines, splines and
// block references, at two sizes so that time per entity can be compared.
//   Reports the time of load_dxf and of the whole load_file, and the process's peak memory;
//   of dxflib alone reading the file from memory and of our reading of the entities through
//   the cleaning stream (read_drawing), to tell where the time goes; and of the peer, ezdxf
//   reading and flattening the same file (bench/ezdxf_peer.py, timed inside Python).
// Run: bench_dxf_import --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <dl_creationadapter.h>
#include <dl_dxf.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "dxf_drawing.h"
#include "dxf_reader.h"
#include "import.h"

namespace fs = std::filesystem;

namespace {

void pair(std::ostringstream& o, int code, const std::string& value) { o << code << '\n' << value << '\n'; }
void pair(std::ostringstream& o, int code, double value) { o << code << '\n' << value << '\n'; }

// An entity's type, layer and the subclass markers that readers of later versions require.
void start(std::ostringstream& o, const std::string& type, const std::string& subclass) {
    pair(o, 0, type);
    pair(o, 100, "AcDbEntity");
    pair(o, 8, "0");
    pair(o, 100, subclass);
}

void rounded_rect(std::ostringstream& o, double x, double y) {
    start(o, "LWPOLYLINE", "AcDbPolyline");
    pair(o, 90, 8.0);
    pair(o, 70, 1.0);
    const double pts[8][3] = {{1, 0, 0}, {5, 0, 0.414}, {6, 1, 0}, {6, 3, 0.414},
                              {5, 4, 0}, {1, 4, 0.414}, {0, 3, 0}, {0, 1, 0.414}};
    for (const auto& p : pts) {
        pair(o, 10, x + p[0]);
        pair(o, 20, y + p[1]);
        if (p[2] != 0) pair(o, 42, p[2]);
    }
}

// A cubic B-spline of six control points with a clamped uniform knot vector.
void spline(std::ostringstream& o, double x, double y) {
    start(o, "SPLINE", "AcDbSpline");
    pair(o, 70, 8.0);
    pair(o, 71, 3.0);
    pair(o, 72, 10.0);
    pair(o, 73, 6.0);
    pair(o, 74, 0.0);
    for (double k : {0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 3.0, 3.0, 3.0, 3.0}) pair(o, 40, k);
    const double pts[6][2] = {{0, 0}, {2, 3}, {4, -1}, {6, 3}, {7, 0}, {8, 2}};
    for (const auto& p : pts) {
        pair(o, 10, x + p[0]);
        pair(o, 20, y + p[1]);
        pair(o, 30, 0.0);
    }
}

void entity(std::ostringstream& o, int i) {
    const double x = (i % 100) * 10.0, y = (i / 100) * 10.0;
    switch (i % 6) {
        case 0:
            rounded_rect(o, x, y);
            break;
        case 1:
            start(o, "ARC", "AcDbCircle");
            pair(o, 10, x + 3);
            pair(o, 20, y + 3);
            pair(o, 40, 3.0);
            pair(o, 100, "AcDbArc");
            pair(o, 50, 15.0);
            pair(o, 51, 300.0);
            break;
        case 2:
            start(o, "CIRCLE", "AcDbCircle");
            pair(o, 10, x + 4);
            pair(o, 20, y + 4);
            pair(o, 40, 2.5);
            break;
        case 3:
            start(o, "LINE", "AcDbLine");
            pair(o, 10, x);
            pair(o, 20, y);
            pair(o, 11, x + 7);
            pair(o, 21, y + 2);
            break;
        case 4:
            spline(o, x, y);
            break;
        default:
            start(o, "INSERT", "AcDbBlockReference");
            pair(o, 2, "PART");
            pair(o, 10, x);
            pair(o, 20, y);
            pair(o, 41, 0.8);
            pair(o, 42, 0.8);
            pair(o, 50, (i % 360) * 1.0);
    }
}

// A block of a rounded plate with a hole, referenced by every sixth entity.
std::string drawing(int entities) {
    std::ostringstream o;
    pair(o, 0, "SECTION");
    pair(o, 2, "HEADER");
    pair(o, 9, "$INSUNITS");
    pair(o, 70, 4.0);
    pair(o, 0, "ENDSEC");
    pair(o, 0, "SECTION");
    pair(o, 2, "BLOCKS");
    pair(o, 0, "BLOCK");
    pair(o, 8, "0");
    pair(o, 2, "PART");
    pair(o, 70, 0.0);
    pair(o, 10, 0.0);
    pair(o, 20, 0.0);
    rounded_rect(o, 0, 0);
    start(o, "CIRCLE", "AcDbCircle");
    pair(o, 10, 3.0);
    pair(o, 20, 2.0);
    pair(o, 40, 1.0);
    pair(o, 0, "ENDBLK");
    pair(o, 8, "0");
    pair(o, 0, "ENDSEC");
    pair(o, 0, "SECTION");
    pair(o, 2, "ENTITIES");
    for (int i = 0; i < entities; ++i) entity(o, i);
    pair(o, 0, "ENDSEC");
    pair(o, 0, "EOF");
    return o.str();
}

// One generated file per size, written once and removed at exit.
const std::string& drawing_file(int entities) {
    static struct Files {
        fs::path dir = fs::temp_directory_path() / ("vm_bench_dxf_" + std::to_string(::getpid()));
        std::map<int, std::string> paths;
        ~Files() { fs::remove_all(dir); }
    } files;
    auto it = files.paths.find(entities);
    if (it != files.paths.end()) return it->second;
    fs::create_directories(files.dir);
    const fs::path p = files.dir / ("drawing_" + std::to_string(entities) + ".dxf");
    std::ofstream(p, std::ios::binary) << drawing(entities);
    return files.paths[entities] = p.string();
}

double peak_rss_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void report(benchmark::State& state, std::size_t polylines) {
    const auto n = static_cast<double>(state.range(0));
    state.counters["per_entity"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["polylines"] = static_cast<double>(polylines);
    state.counters["peak_rss_MB"] = peak_rss_mb();
    state.counters["file_MB"] = static_cast<double>(fs::file_size(drawing_file(state.range(0)))) / 1e6;
}

void BM_load_dxf(benchmark::State& state) {
    const std::string& path = drawing_file(static_cast<int>(state.range(0)));
    std::size_t polylines = 0;
    for (auto _ : state) {
        const auto polys = geometry::load_dxf(path);
        polylines = polys.size();
        benchmark::DoNotOptimize(polys.data());
    }
    report(state, polylines);
}

void BM_load_file(benchmark::State& state) {
    const std::string& path = drawing_file(static_cast<int>(state.range(0)));
    std::size_t polylines = 0;
    for (auto _ : state) {
        const auto polys = geometry::load_file(path);
        polylines = polys.size();
        benchmark::DoNotOptimize(polys.data());
    }
    report(state, polylines);
}

// dxflib's group reading alone, fed from memory, with callbacks that keep nothing.
void BM_dxflib_from_memory(benchmark::State& state) {
    std::ifstream in(drawing_file(static_cast<int>(state.range(0))), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        std::istringstream stream(text);
        DL_CreationAdapter ignore;
        DL_Dxf dxf;
        benchmark::DoNotOptimize(dxf.in(stream, &ignore));
    }
    report(state, 0);
}

// What reading the groups can cost without dxflib: every line of the file in memory split
// off, its group code read, and every value of a real-number code converted, as a reader of
// our own would do before building the entity records. A lower bound for such a reader.
void BM_group_pairs_from_memory(benchmark::State& state) {
    std::ifstream in(drawing_file(static_cast<int>(state.range(0))), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t pairs = 0;
    for (auto _ : state) {
        double sum = 0.0;
        pairs = 0;
        const char* at = text.data();
        const char* const end = at + text.size();
        auto line = [&]() -> std::string_view {
            const char* nl = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
            const char* stop = nl ? nl : end;
            const std::string_view l(at, static_cast<std::size_t>(stop - at));
            at = nl ? nl + 1 : end;
            return l;
        };
        while (at < end) {
            const std::string_view code_text = line(), value = line();
            int code = 0;
            std::from_chars(code_text.data(), code_text.data() + code_text.size(), code);
            if (code >= 10 && code <= 59) {
                double v = 0.0;
                std::from_chars(value.data(), value.data() + value.size(), v);
                sum += v;
            }
            ++pairs;
        }
        benchmark::DoNotOptimize(sum);
    }
    report(state, 0);
    state.counters["pairs"] = static_cast<double>(pairs);
}

// The entities as we read them: dxflib fed through the cleaning stream, into records.
void BM_read_drawing(benchmark::State& state) {
    const std::string& path = drawing_file(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(geometry::dxf::read_drawing(path));
    report(state, 0);
}

// Seconds and polylines of one ezdxf run over the file, or empty when it cannot run.
std::optional<std::pair<double, std::size_t>> ezdxf_run(const std::string& mode, const std::string& path) {
    const std::string command =
        std::string(VOLMARIN_PYTHON) + " " + VOLMARIN_EZDXF_PEER + " " + mode + " '" + path + "' 2>/dev/null";
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return std::nullopt;
    double seconds = 0.0;
    unsigned long polylines = 0;
    if (std::fscanf(pipe.get(), "%lf %lu", &seconds, &polylines) != 2) return std::nullopt;
    return std::pair{seconds, static_cast<std::size_t>(polylines)};
}

// ezdxf reading the file alone ("read"), or reading and flattening it as we do ("flatten").
void BM_ezdxf_peer(benchmark::State& state, const std::string& mode) {
    const std::string& path = drawing_file(static_cast<int>(state.range(0)));
    std::size_t polylines = 0;
    for (auto _ : state) {
        const auto run = ezdxf_run(mode, path);
        if (!run) {
            state.SkipWithError("ezdxf is not installed (python3-ezdxf)");
            break;
        }
        state.SetIterationTime(run->first);
        polylines = run->second;
    }
    report(state, polylines);
}

}  // namespace

BENCHMARK(BM_dxflib_from_memory)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_group_pairs_from_memory)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_drawing)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ezdxf_peer, read, "read")
    ->Arg(20000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ezdxf_peer, flatten, "flatten")
    ->Arg(20000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_dxf)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_file)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
