// Streaming throughput and reply-to-next-line latency of the controller link, against
// the simulator and against a pseudo-terminal peer that answers "ok" at once, the time a
// feed override step takes to reach the controller while a job streams, and the CPU the
// idle connected link uses.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>

#include "grbl.h"
#include "pty_peer.h"
#include "sim_grbl.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int LINES = 2000;

QStringList short_g1_lines() {
    QStringList lines;
    for (int i = 0; i < LINES; ++i) lines << QStringLiteral("G1 X%1 Y%2 F6000").arg((i % 100) * 0.1).arg((i % 7) * 0.1);
    return lines;
}

// Watches a job through direct connections on the reader's thread: when its last line
// was written, and its end.
class JobWatch {
 public:
    explicit JobWatch(machine::Grbl& link) {
        QObject::connect(
            &link, &machine::Grbl::progress, &link,
            [this](int sent, int total) {
                if (sent != total) return;
                std::lock_guard lock(mutex_);
                last_line_at_ = Clock::now();
            },
            Qt::DirectConnection);
        QObject::connect(
            &link, &machine::Grbl::job_finished, &link,
            [this](bool ok, const QString& message) {
                std::lock_guard lock(mutex_);
                done_ = true;
                ok_ = ok;
                message_ = message.toStdString();
                cv_.notify_all();
            },
            Qt::DirectConnection);
    }
    // Empty when the job finished well, else what went wrong.
    std::string wait(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, limit, [this] { return done_; });
        if (!done_) return "the job did not finish";
        return ok_ ? std::string() : message_;
    }
    Clock::time_point last_line_at() {
        std::lock_guard lock(mutex_);
        return last_line_at_;
    }

 private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    bool ok_ = false;
    std::string message_;
    Clock::time_point last_line_at_{};
};

// What the timed simulator saw; read by the benchmark once the reader has been joined.
struct Timings {
    std::vector<Clock::duration> ok_to_line;
};

// The simulator with the moments an "ok" reached the link and the next line left it.
class TimedSim : public machine::Port {
 public:
    TimedSim(double speed, std::shared_ptr<Timings> timings) : sim_(speed), timings_(std::move(timings)) {}
    std::size_t write(std::string_view data) override {
        if (!data.empty() && data.back() == '\n' && ok_at_) {
            timings_->ok_to_line.push_back(Clock::now() - *ok_at_);
            ok_at_.reset();
        }
        return sim_.write(data);
    }
    std::string read(std::size_t n) override {
        std::string got = sim_.read(n);
        if (got.find("ok\r\n") != std::string::npos) ok_at_ = Clock::now();
        return got;
    }
    std::size_t in_waiting() override { return sim_.in_waiting(); }
    void close() override { sim_.close(); }
    bool is_open() const override { return sim_.is_open(); }

 private:
    machine::SimSerial sim_;
    std::shared_ptr<Timings> timings_;
    std::optional<Clock::time_point> ok_at_;
};

// As the window does before a job: the controller has reported "Idle" (and its banner
// has been read, which would otherwise abort the job as a restart).
void wait_for_idle(const machine::Grbl& link) {
    const auto end = Clock::now() + 5s;
    while (link.state() != QStringLiteral("Idle") && Clock::now() < end) std::this_thread::sleep_for(1ms);
}

template <class Duration>
void report_latencies(benchmark::State& state, const std::vector<Duration>& latencies) {
    if (latencies.empty()) return;
    const double total_us =
        std::chrono::duration<double, std::micro>(std::accumulate(latencies.begin(), latencies.end(), Duration{}))
            .count();
    state.counters["ok_to_line_mean_us"] = total_us / double(latencies.size());
    state.counters["ok_to_line_worst_us"] =
        std::chrono::duration<double, std::micro>(*std::max_element(latencies.begin(), latencies.end())).count();
}

// Lines per second up to the last line written; the end of the job waits for its "ok"
// and the next status report on top of that.
void BM_StreamToSim(benchmark::State& state) {
    const QStringList job = short_g1_lines();
    std::vector<Clock::duration> latencies;
    double seconds = 0.0;
    for (auto _ : state) {
        auto timings = std::make_shared<Timings>();
        machine::Grbl link;
        JobWatch job_watch(link);
        link.attach_port(std::make_unique<TimedSim>(1000.0, timings), QStringLiteral("SIM"), 115200);
        wait_for_idle(link);
        const auto start = Clock::now();
        link.start_job(job);
        if (const std::string error = job_watch.wait(60s); !error.empty()) state.SkipWithError(error.c_str());
        link.close_port();  // joins the reader: the timings are ours now
        const double run = std::chrono::duration<double>(job_watch.last_line_at() - start).count();
        state.SetIterationTime(run);
        seconds += run;
        latencies.insert(latencies.end(), timings->ok_to_line.begin(), timings->ok_to_line.end());
    }
    state.counters["lines_per_s"] = double(LINES) * double(state.iterations()) / seconds;
    report_latencies(state, latencies);
}

void BM_StreamToPty(benchmark::State& state) {
    const QStringList job = short_g1_lines();
    std::vector<std::chrono::nanoseconds> latencies;
    double seconds = 0.0;
    for (auto _ : state) {
        testing_support::PtyPeer peer;
        peer.start([](const std::string&) { return std::string("ok\r\n"); });
        machine::Grbl link;
        JobWatch job_watch(link);
        link.open_port(QString::fromStdString(peer.device()), 250000);
        wait_for_idle(link);
        const auto start = Clock::now();
        link.start_job(job);
        if (const std::string error = job_watch.wait(60s); !error.empty()) state.SkipWithError(error.c_str());
        const double run = std::chrono::duration<double>(job_watch.last_line_at() - start).count();
        link.close_port();
        state.SetIterationTime(run);
        seconds += run;
        const auto seen = peer.ok_to_next_line();
        latencies.insert(latencies.end(), seen.begin(), seen.end());
    }
    state.counters["lines_per_s"] = double(LINES) * double(state.iterations()) / seconds;
    report_latencies(state, latencies);
}

// From a feed override step to its byte at the controller while a job streams at full rate:
// the byte may wait for the line being written, never for the lines still queued.
void BM_OverrideWhileStreaming(benchmark::State& state) {
    constexpr int STEPS = 100;
    const QStringList job = short_g1_lines();
    std::vector<Clock::duration> latencies;
    double lines_left = 0.0;
    for (auto _ : state) {
        std::mutex m;
        std::vector<Clock::time_point> arrived;
        testing_support::PtyPeer peer;
        peer.set_realtime([&](char) {
            const std::lock_guard lock(m);
            arrived.push_back(Clock::now());
            return std::string();
        });
        peer.start([](const std::string&) { return std::string("ok\r\n"); });
        machine::Grbl link;
        JobWatch job_watch(link);
        link.open_port(QString::fromStdString(peer.device()), 250000);
        wait_for_idle(link);
        link.start_job(job);
        std::vector<Clock::time_point> sent;
        for (int i = 0; i < STEPS; ++i) {
            std::this_thread::sleep_for(1ms);
            sent.push_back(Clock::now());
            link.feed_override(i % 2 == 0 ? machine::FeedOverride::plus_1 : machine::FeedOverride::minus_1);
        }
        lines_left += double(LINES) - double(peer.lines().size());
        if (const std::string error = job_watch.wait(60s); !error.empty()) state.SkipWithError(error.c_str());
        link.close_port();
        const std::lock_guard lock(m);
        if (arrived.size() != sent.size()) state.SkipWithError("an override byte did not arrive");
        Clock::duration total{};
        for (std::size_t i = 0; i < std::min(sent.size(), arrived.size()); ++i) {
            latencies.push_back(arrived[i] - sent[i]);
            total += arrived[i] - sent[i];
        }
        state.SetIterationTime(std::chrono::duration<double>(total).count());
    }
    if (latencies.empty()) return;
    const auto us = [](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
    state.counters["step_to_byte_mean_us"] =
        us(std::accumulate(latencies.begin(), latencies.end(), Clock::duration{})) / double(latencies.size());
    state.counters["step_to_byte_worst_us"] = us(*std::max_element(latencies.begin(), latencies.end()));
    state.counters["job_lines_still_to_send"] = lines_left / double(state.iterations());
}

double cpu_seconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    const auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return secs(use.ru_utime) + secs(use.ru_stime);
}

// CPU of the whole process over a few seconds while the link sits connected and idle;
// the main thread only sleeps. For the pseudo-terminal this includes the peer's thread.
void idle_cpu(benchmark::State& state, bool sim) {
    for (auto _ : state) {
        std::unique_ptr<testing_support::PtyPeer> peer;
        machine::Grbl link;
        if (sim) {
            link.open_port(QStringLiteral("SIM"), 115200);
        } else {
            peer = std::make_unique<testing_support::PtyPeer>();
            peer->start({});
            link.open_port(QString::fromStdString(peer->device()), 115200);
        }
        std::this_thread::sleep_for(300ms);  // past the start
        const double cpu0 = cpu_seconds();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(3s);
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const double cpu = cpu_seconds() - cpu0;
        link.close_port();
        state.SetIterationTime(wall);
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
    }
}

void BM_IdleLinkCpuSim(benchmark::State& state) { idle_cpu(state, true); }
void BM_IdleLinkCpuPty(benchmark::State& state) { idle_cpu(state, false); }

}  // namespace

BENCHMARK(BM_StreamToSim)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamToPty)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverrideWhileStreaming)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleLinkCpuSim)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleLinkCpuPty)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
