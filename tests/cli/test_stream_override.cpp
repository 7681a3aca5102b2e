// The feed override of a cut streamed from the command line: the percentage of --feed-override
// sent as real-time bytes once the job has started, the controller's answer printed, and the
// "+" and "-" keys of the operator's terminal, typed into a real pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pty_peer.h"
#include "stream_job.h"

namespace {

using namespace std::chrono_literals;
using cli::StreamOptions;

const std::vector<std::string> SQUARE = {"G21", "G90", "G1 X10 Y0 F600", "G1 X10 Y10", "G1 X0 Y10", "G1 X0 Y0"};

struct Outcome {
    int code;
    std::string text;
};

Outcome stream(const StreamOptions& options) {
    std::ostringstream out;
    std::istringstream in;
    const int code = cli::stream_job(SQUARE, options, in, out);
    return {code, out.str()};
}

StreamOptions yes_to(const std::string& port, std::optional<int> percent) {
    StreamOptions o;
    o.port = port;
    o.sim_speed = 4;  // the square takes a second at 100 %
    o.yes = true;
    o.feed_override = percent;
    return o;
}

}  // namespace

// The simulator reports each change in its next status report; the last one before the end is
// the percentage asked for.
TEST(StreamOverride, SimulatorEndsAtThePercentageGiven) {
    const struct {
        std::optional<int> percent;
        std::string last;  // empty: nothing printed, the controller stays at 100 %
    } cases[] = {{50, "Brzina: 50 %\n"}, {117, "Brzina: 117 %\n"}, {100, ""}, {{}, ""}};
    for (const auto& c : cases) {
        const Outcome r = stream(yes_to("SIM", c.percent));
        EXPECT_EQ(r.code, 0) << r.text;
        const auto start = r.text.find("Pocnuva secenje");
        const auto done = r.text.find("Secenjeto e zavrseno.");
        ASSERT_NE(done, std::string::npos) << r.text;
        const auto last = r.text.rfind("Brzina:");
        if (c.last.empty()) {
            EXPECT_EQ(last, std::string::npos) << r.text;
        } else {
            EXPECT_TRUE(start < last && last < done) << r.text;
            EXPECT_EQ(r.text.compare(last, c.last.size(), c.last), 0) << r.text;
        }
    }
}

// Over a real port the percentage goes out as a reset and the fewest steps, each its own
// real-time byte and spaced apart, for GRBL takes two of a kind that come too close as one.
TEST(StreamOverride, PseudoTerminalGetsTheStepsSpacedApart) {
    using Clock = std::chrono::steady_clock;
    std::mutex m;
    std::string steps;
    std::vector<Clock::time_point> arrived;
    testing_support::PtyPeer peer;
    peer.set_realtime([&](char byte) {
        const std::lock_guard lock(m);
        steps += byte;
        arrived.push_back(Clock::now());
        return std::string();
    });
    // Busy until the four steps are in, so that the job lasts as long as they take.
    peer.set_status_source([&] {
        const std::lock_guard lock(m);
        const bool busy = !peer.lines().empty() && steps.size() < 4;
        return std::string(busy ? "<Run" : "<Idle") + "|MPos:0.000,0.000,0.000|FS:0,0>";
    });
    peer.start([](const std::string&) { return std::string("ok\r\n"); });
    const Outcome r = stream(yes_to(peer.device(), 88));
    EXPECT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(peer.lines(), SQUARE);
    const std::lock_guard lock(m);
    EXPECT_EQ(steps, "\x90\x92\x94\x94");
    for (std::size_t i = 1; i < arrived.size(); ++i) EXPECT_GE(arrived[i] - arrived[i - 1], 30ms) << i;
}

#ifdef VOLMARIN_GCODE_EXE
namespace {

// volmarin-gcode run on a pseudo-terminal that is its controlling terminal and its standard
// input, as an operator's shell runs it; what it prints goes to a pipe that the test reads.
class TerminalRun {
 public:
    explicit TerminalRun(std::vector<std::string> args) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const std::string slave_name = ptsname(master_);
        slave_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
        int out[2];
        if (slave_ < 0 || pipe(out) != 0) return;
        args.insert(args.begin(), VOLMARIN_GCODE_EXE);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            const int tty = open(slave_name.c_str(), O_RDWR);
            ioctl(tty, TIOCSCTTY, 0);
            dup2(tty, 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
    }
    ~TerminalRun() {
        if (pid_ > 0 && !finished_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {master_, slave_, out_})
            if (fd >= 0) close(fd);
    }
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    // Reads what the tool prints until `text` is among it; false after `limit` or at its end.
    bool wait_for(const std::string& text, std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (printed_.find(text, seen_) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= until || !read_some(100)) return false;
        }
        seen_ = printed_.find(text, seen_) + text.size();
        return true;
    }
    void type(const std::string& keys) const { (void)!write(master_, keys.data(), keys.size()); }
    // The terminal's settings as the tool leaves them.
    tcflag_t local_modes() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t.c_lflag;
    }
    int exit_code() {
        while (read_some(1000)) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        finished_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& printed() const { return printed_; }

 private:
    // False once the tool's output has ended.
    bool read_some(int timeout_ms) {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return !(p.revents & POLLHUP);
        char buf[4096];
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) return false;
        printed_.append(buf, std::size_t(n));
        return true;
    }

    int master_ = -1;
    int slave_ = -1;
    int out_ = -1;
    pid_t pid_ = -1;
    bool finished_ = false;
    std::string printed_;
    std::size_t seen_ = 0;
};

}  // namespace

// The keys act at once, without Enter and without echo; Ctrl+C still stops the cut, and the
// terminal is as it was once the tool has gone.
TEST(StreamOverride, TerminalKeysStepTheOverrideDuringTheCut) {
    TerminalRun run(
        {VOLMARIN_TEST_DATA "/o_and_square.svg", "--port", "SIM", "--feed", "300", "--yes", "--feed-override", "50"});
    const tcflag_t before = run.local_modes();
    ASSERT_TRUE(before & ICANON);
    ASSERT_TRUE(run.wait_for("Brzina: 50 %\n", 60s)) << run.printed();
    const tcflag_t during = run.local_modes();
    EXPECT_FALSE(during & (ICANON | ECHO));
    EXPECT_TRUE(during & ISIG);
    run.type("+");
    EXPECT_TRUE(run.wait_for("Brzina: 51 %\n", 10s)) << run.printed();
    run.type("x--");
    EXPECT_TRUE(run.wait_for("Brzina: 49 %\n", 10s)) << run.printed();
    run.type("\x03");  // Ctrl+C, through the terminal's own signal key
    EXPECT_TRUE(run.wait_for("STOP\n", 10s)) << run.printed();
    EXPECT_EQ(run.exit_code(), 1) << run.printed();
    EXPECT_NE(run.printed().find("Secenjeto e prekinato."), std::string::npos) << run.printed();
    EXPECT_EQ(run.local_modes(), before);
}
#endif
