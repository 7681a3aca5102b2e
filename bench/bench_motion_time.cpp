// The GRBL cut-time estimate on long paths: a 200,000-point wavy spiral, and the plan of a sign
// of letter-like pieces, whose planning time is measured once for comparison.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "gcode.h"
#include "motion_time.h"
#include "planner.h"

using namespace geometry;

namespace {

// Chords of about 0.3 mm on a spiral with a ripple, so that corners and look-ahead both count.
CutPath wavy_spiral(int points) {
    Polyline p;
    p.reserve(static_cast<size_t>(points));
    double a = 0.0;
    for (int i = 0; i < points; ++i) {
        const double r = 5.0 + 0.002 * i;
        const double rr = r * (1.0 + 0.03 * std::sin(40.0 * a));
        p.push_back({300.0 + rr * std::cos(a), 200.0 + rr * std::sin(a)});
        a += 0.3 / r;
    }
    return {{SegKind::cut, p}};
}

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

Polys sign(int letters) {
    Polys out;
    for (int k = 0; k < letters; ++k) {
        const Point c{20.0 + 30.0 * (k % 20), 20.0 + 40.0 * (k / 20)};
        out.push_back(wobbly_ring(c, 12.0, 150, 0.7 * k));
        out.push_back(wobbly_ring(c, 5.0, 60, 0.3 * k));
    }
    return out;
}

size_t point_count(const CutPath& path) { return path_points(path).size(); }

// The estimate is slower than length over feed, never faster; a fault here fails the run.
void estimate(benchmark::State& state, const CutPath& path) {
    const double feed = 300.0;
    const double floor = path_length(path) / (feed / 60.0);
    double seconds = 0.0;
    for (auto _ : state) {
        seconds = motion_seconds(path, feed);
        benchmark::DoNotOptimize(seconds);
    }
    if (!(seconds >= floor)) state.SkipWithError("estimate below length over feed");
    state.counters["points"] = static_cast<double>(point_count(path));
    state.counters["ratio"] = seconds / floor;
}

void BM_motion_seconds_spiral(benchmark::State& state) {
    estimate(state, wavy_spiral(static_cast<int>(state.range(0))));
}

struct PlannedSign {
    CutPath path;
    double plan_ms = 0.0;
};

PlannedSign planned_sign(int letters) {
    const Polys polys = sign(letters);
    const auto t0 = std::chrono::steady_clock::now();
    PlannedSign out{plan_path(polys, {0, 0}, true, "auto", 10.0)};
    out.plan_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return out;
}

// Planned once for every run of the benchmark.
void BM_motion_seconds_sign(benchmark::State& state) {
    static const PlannedSign planned = planned_sign(900);
    estimate(state, planned.path);
    state.counters["plan_ms"] = planned.plan_ms;
}

}  // namespace

BENCHMARK(BM_motion_seconds_spiral)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_motion_seconds_sign)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
