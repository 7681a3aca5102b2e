// Planning and kerf on generated signs: letter-like pieces in rows of 20.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

#include "kerf.h"
#include "planner.h"

using namespace geometry;

namespace {

Polyline wobbly_ring(Point c, double r, int n, double phase) {
    Polyline p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        const double rr = r * (1.0 + 0.12 * std::sin(5 * a + phase));
        p.push_back({c.x + rr * std::cos(a), c.y + rr * std::sin(a)});
    }
    p.push_back(p.front());
    return p;
}

// About 150 points on the outer ring, one or two holes, and every fifth letter with a dot
// inside its (first) hole.
Polys sign(int letters) {
    Polys out;
    for (int k = 0; k < letters; ++k) {
        const Point c{20.0 + 30.0 * (k % 20), 20.0 + 40.0 * (k / 20)};
        out.push_back(wobbly_ring(c, 12.0, 150, 0.7 * k));
        if (k % 3 == 0) {
            out.push_back(wobbly_ring({c.x - 4, c.y}, 2.5, 40, 0.0));
            out.push_back(wobbly_ring({c.x + 4, c.y}, 2.5, 40, 1.0));
        } else {
            out.push_back(wobbly_ring(c, 5.0, 60, 0.3 * k));
            if (k % 5 == 0) out.push_back(wobbly_ring(c, 1.5, 24, 0.0));
        }
    }
    return out;
}

void plan_in_mode(benchmark::State& state, const char* mode) {
    const Polys polys = sign(static_cast<int>(state.range(0)));
    size_t segments = 0;
    for (auto _ : state) {
        const CutPath path = plan_path(polys, {0, 0}, true, mode, 10.0);
        segments = path.size();
        benchmark::DoNotOptimize(path.data());
    }
    state.counters["segments"] = static_cast<double>(segments);
}

void BM_plan_auto(benchmark::State& state) { plan_in_mode(state, "auto"); }
void BM_plan_top(benchmark::State& state) { plan_in_mode(state, "top"); }
void BM_plan_bottom(benchmark::State& state) { plan_in_mode(state, "bottom"); }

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

BENCHMARK(crossing<_inside_len>)->Name("BM_crossing_rings")->Unit(benchmark::kMillisecond);
BENCHMARK(crossing<_inside_len_overlay>)->Name("BM_crossing_overlay")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plan_auto)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plan_top)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plan_bottom)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apply_kerf)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
