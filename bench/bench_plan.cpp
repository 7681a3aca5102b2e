// Planning and kerf on generated signs (letter-like pieces in rows of 20) and on grids of
// rectangles, with the planner measured against its reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <tuple>

#include "kerf.h"
#include "plan_drawings.h"
#include "planner.h"

using namespace geometry;
using geometry::bench::rect_grid;
using geometry::bench::sign;

namespace {

using Drawing = Polys (*)(int);

// Plans measured on the index, or as before it (every piece's box scanned, GEOS's overlay for
// leads along edges); the two plans must be the same before either is timed.
void plan_drawing(benchmark::State& state, Drawing drawing, const char* mode, Crossing crossing) {
    const geos::Context ctx;
    const Polys polys = drawing(static_cast<int>(state.range(0)));
    // Checked once per drawing and mode; the benchmark runs this function more than once.
    static std::map<std::tuple<Drawing, int64_t, std::string>, bool> agrees;
    const auto key = std::tuple(drawing, state.range(0), std::string(mode));
    if (!agrees.contains(key)) {
        WorkList reference = _prepare(ctx, polys);
        reference.crossing = Crossing::reference;
        agrees[key] = plan_path(polys, {0, 0}, true, mode, 10.0) == _plan(reference, {0, 0}, true, mode, 10.0);
    }
    if (!agrees[key]) {
        state.SkipWithError("the indexed plan differs from the reference");
        return;
    }
    size_t segments = 0;
    for (auto _ : state) {
        CutPath path;
        if (crossing == Crossing::indexed) {
            path = plan_path(polys, {0, 0}, true, mode, 10.0);
        } else {
            WorkList work = _prepare(ctx, polys);
            work.crossing = crossing;
            path = _plan(work, {0, 0}, true, mode, 10.0);
        }
        segments = path.size();
        benchmark::DoNotOptimize(path.data());
    }
    state.counters["segments"] = static_cast<double>(segments);
}

void BM_apply_kerf(benchmark::State& state) {
    const Polys polys = sign(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const Polys out = apply_kerf(polys, 0.4);
        benchmark::DoNotOptimize(out.data());
    }
}

// Crossing lengths of random leads over a sign of 100 letters, measured on our rings or
// through GEOS's overlay; the two must agree before either is timed.
std::vector<std::pair<Point, Point>> random_leads(int n) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> x(0.0, 620.0);
    std::uniform_real_distribution<double> y(0.0, 220.0);
    std::vector<std::pair<Point, Point>> out;
    for (int i = 0; i < n; ++i) out.push_back({{x(rng), y(rng)}, {x(rng), y(rng)}});
    return out;
}

template <double (*Measure)(const Point&, const Point&, const WorkList&)>
void crossing(benchmark::State& state) {
    const geos::Context ctx;
    const WorkList work = _prepare(ctx, sign(100));
    const auto leads = random_leads(200);
    for (const auto& [a, b] : leads) {
        if (std::abs(_inside_len(a, b, work) - _inside_len_overlay(a, b, work)) > 1e-9) {
            state.SkipWithError("crossing lengths disagree");
            return;
        }
    }
    for (auto _ : state) {
        double sum = 0;
        for (const auto& [a, b] : leads) sum += Measure(a, b, work);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(leads.size()));
}

}  // namespace

double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void plan_args(benchmark::internal::Benchmark* b) {
    b->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
}

// The reference takes seconds to tens of seconds a plan at 1000 pieces; the plans at 1000 are
// still checked against it once.
void reference_args(benchmark::internal::Benchmark* b) {
    b->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
}

BENCHMARK(crossing<_inside_len>)->Name("BM_crossing_indexed")->Unit(benchmark::kMillisecond);
BENCHMARK(crossing<_inside_len_overlay>)->Name("BM_crossing_overlay")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plan_drawing, sign_auto, sign, "auto", Crossing::indexed)->Apply(plan_args);
BENCHMARK_CAPTURE(plan_drawing, sign_top, sign, "top", Crossing::indexed)->Apply(plan_args);
BENCHMARK_CAPTURE(plan_drawing, sign_bottom, sign, "bottom", Crossing::indexed)->Apply(plan_args);
BENCHMARK_CAPTURE(plan_drawing, grid_auto, rect_grid, "auto", Crossing::indexed)->Apply(plan_args);
BENCHMARK_CAPTURE(plan_drawing, grid_top, rect_grid, "top", Crossing::indexed)->Apply(plan_args);
BENCHMARK_CAPTURE(plan_drawing, grid_bottom, rect_grid, "bottom", Crossing::indexed)->Apply(plan_args);
// The peer: the same plans with crossings measured as before the index.
BENCHMARK_CAPTURE(plan_drawing, sign_auto_reference, sign, "auto", Crossing::reference)->Apply(reference_args);
BENCHMARK_CAPTURE(plan_drawing, sign_top_reference, sign, "top", Crossing::reference)->Apply(reference_args);
BENCHMARK_CAPTURE(plan_drawing, sign_bottom_reference, sign, "bottom", Crossing::reference)->Apply(reference_args);
BENCHMARK_CAPTURE(plan_drawing, grid_auto_reference, rect_grid, "auto", Crossing::reference)->Apply(reference_args);
BENCHMARK_CAPTURE(plan_drawing, grid_top_reference, rect_grid, "top", Crossing::reference)->Apply(reference_args);
BENCHMARK_CAPTURE(plan_drawing, grid_bottom_reference, rect_grid, "bottom", Crossing::reference)->Apply(reference_args);
BENCHMARK(BM_apply_kerf)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
