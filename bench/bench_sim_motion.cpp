// The simulated controller's motion on a long job: a 20,000-point wavy spiral streamed
// send-and-wait into it on a clock that moves only while it waits, so the run measures the
// simulator's own work per line. Its time must agree with the estimate within 10 %.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gcode.h"
#include "motion_time.h"
#include "sim_grbl.h"

using namespace geometry;

namespace {

CutPath wavy_spiral(int points) {
    Polyline p;
    double a = 0.0;
    for (int i = 0; i < points; ++i) {
        const double r = 5.0 + 0.002 * i;
        const double rr = r * (1.0 + 0.03 * std::sin(40.0 * a));
        p.push_back({rr * std::cos(a) - 5.0, rr * std::sin(a)});  // from machine zero
        a += 0.3 / r;
    }
    return {{SegKind::cut, p}};
}

class Streamer {
 public:
    Streamer() : sim_(1.0, clock()) { next_line(); }

    std::vector<std::string> settings() {
        sim_.write("$$\n");
        std::vector<std::string> lines;
        for (std::string line = next_line(); line != "ok"; line = next_line()) lines.push_back(line);
        return lines;
    }
    // Simulated seconds from the first line to rest after the last; false when a line failed.
    bool stream(const std::vector<std::string>& lines, double& seconds) {
        const double start = now();
        for (const std::string& line : lines) {
            sim_.write(line + "\n");
            if (next_line() != "ok") return false;
        }
        while (sim_.state() != "Idle") sim_.read();
        seconds = now() - start;
        return true;
    }

 private:
    machine::SimClock clock() const {
        auto t = now_;
        return {[t] { return *t; }, [t](machine::SimClock::duration d) { *t += d; }};
    }
    double now() const { return std::chrono::duration<double>(now_->time_since_epoch()).count(); }
    std::string next_line() {
        for (auto end = pending_.find("\r\n");; end = pending_.find("\r\n")) {
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 2);
                return line;
            }
            const std::size_t n = sim_.in_waiting();
            pending_ += sim_.read(n > 0 ? n : 1);
        }
    }

    std::shared_ptr<machine::SimClock::time_point> now_ = std::make_shared<machine::SimClock::time_point>();
    machine::SimSerial sim_;
    std::string pending_;
};

void BM_sim_streams_spiral(benchmark::State& state) {
    const CutPath path = wavy_spiral(static_cast<int>(state.range(0)));
    const std::vector<std::string> lines = make_gcode(path, 300.0, 0.0, "", "");
    double simulated = 0.0;
    double estimate = 0.0;
    for (auto _ : state) {
        Streamer s;
        estimate = motion_seconds(path, 300.0, motion_settings_from_lines(s.settings()));
        if (!s.stream(lines, simulated)) state.SkipWithError("a line was refused");
    }
    state.counters["lines"] = static_cast<double>(lines.size());
    state.counters["sim_s"] = simulated;
    state.counters["estimate_s"] = estimate;
    if (std::abs(simulated / estimate - 1.0) > 0.10) state.SkipWithError("simulator and estimate differ by over 10 %");
}

}  // namespace

BENCHMARK(BM_sim_streams_spiral)->Arg(20'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
