// The command line after an abort or a stop: the port stays open until the controller has been
// reset at rest and has answered, so the next run finds it ready; and a controller that is not
// ready gets hints the terminal can act on. Against a GRBL-like peer on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <streambuf>

#include "ctrl_c_terminal.h"
#include "grbl_peer.h"
#include "link_texts.h"
#include "pty_peer.h"
#include "stream_job.h"

namespace {

using testing_support::Terminal;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::GrblPeer;

struct Outcome {
    int code;
    std::string text;
    Clock::duration took;            // the whole run
    Clock::duration after_ctrl_c{};  // from Ctrl+C to the return
};

Outcome stream(const std::string& device, const std::vector<std::string>& lines, const std::string& ctrl_c_after = {},
               std::chrono::milliseconds ready_wait = 10s) {
    cli::StreamOptions o;
    o.port = device;
    o.yes = true;
    o.ready_wait = ready_wait;
    Terminal term(ctrl_c_after);
    std::ostream out(&term);
    std::istringstream in;
    const auto start = Clock::now();
    const int code = cli::stream_job(lines, o, in, out);
    const auto end = Clock::now();
    return {code, term.text(), end - start, end - term.pressed_at};
}

std::vector<std::string> moves(int n) {
    std::vector<std::string> lines = {"G21", "G90"};
    for (int i = 1; i <= n; ++i) lines.push_back("G1 X" + std::to_string(i) + " Y0 F500");
    return lines;
}

// Where `what` stands in `text`, searched from `from`; npos fails the test.
std::size_t shown(const std::string& text, const std::string& what, std::size_t from = 0) {
    const auto at = text.find(what, from);
    EXPECT_NE(at, std::string::npos) << "missing \"" << what << "\" in:\n" << text;
    return at;
}

const std::string BANNER = "Grbl 1.1h ['$' for help]";
const std::string CLOSED = "Vrskata e prekinata.";

}  // namespace

TEST(StreamAbort, ErrorResetsTheControllerAndTheNextRunStartsAtOnce) {
    GrblPeer peer({.move_time = 40ms, .brake_time = 300ms});
    std::vector<std::string> job = moves(20);
    job.push_back("G5 X1");  // the end code's typo
    job.push_back("G1 X0 Y0");
    const Outcome r = stream(peer.device(), job);
    EXPECT_EQ(r.code, 1);
    const auto error = shown(r.text, "GRBL vrati error:20 na linija 23: G5 X1");
    // The note and the controller's answer come from two threads, in either order, but both
    // before the port is closed.
    const auto closed = shown(r.text, CLOSED, error);
    EXPECT_LT(shown(r.text, machine::reset_note().toStdString(), error), closed);
    EXPECT_LT(shown(r.text, BANNER, error), closed);
    EXPECT_EQ(r.text.find("ALARM"), std::string::npos) << r.text;
    EXPECT_EQ(peer.resets_while_moving(), 0);
    EXPECT_EQ(peer.state(), "Idle");

    const Outcome next = stream(peer.device(), moves(3));
    EXPECT_EQ(next.code, 0) << next.text;
    EXPECT_EQ(next.text.find("ne e podgotvena"), std::string::npos) << next.text;
    EXPECT_LT(next.took, 5s);
}

// Braking from F500 takes 2.5 s, longer than GRBL's default acceleration would allow; the
// reports show it slowing down, so the tool waits it out instead of raising ALARM:3.
TEST(StreamAbort, CtrlCOnASlowMachineWaitsForTheHoldAndShowsTheAnswer) {
    GrblPeer peer({.move_time = 1s, .brake_time = 2500ms, .feed = 500});
    const Outcome r = stream(peer.device(), moves(6), "Napredok: 5/8");
    EXPECT_EQ(r.code, 1);
    const auto stop = shown(r.text, "STOP\n");
    const auto closed = shown(r.text, CLOSED, stop);
    EXPECT_LT(shown(r.text, machine::reset_note().toStdString(), stop), closed);
    EXPECT_LT(shown(r.text, BANNER, stop), closed);
    EXPECT_EQ(r.text.find("ALARM"), std::string::npos) << r.text;
    EXPECT_EQ(peer.resets_while_moving(), 0);
    EXPECT_GE(r.after_ctrl_c, 2500ms);
    EXPECT_EQ(peer.state(), "Idle");
}

TEST(StreamAbort, NotReadyHintsNameWhatTheTerminalCanDo) {
    const struct {
        std::string report;
        std::string hint;
    } cases[] = {
        {"<Hold:0|MPos:0.000,0.000,0.000|FS:0,0>", "Ako e vo Hold, prati ~ (prodolzi) ili Ctrl-X (reset)"},
        {"<Alarm|MPos:0.000,0.000,0.000|FS:0,0>", "Ako e vo ALARM, odkluci ja so $X"},
    };
    for (const auto& c : cases) {
        testing_support::PtyPeer peer;
        peer.set_status(c.report);
        peer.start([](const std::string&) { return std::string("ok\r\n"); });
        const Outcome r = stream(peer.device(), {"G1 X1 F300"}, {}, 300ms);
        EXPECT_EQ(r.code, 1);
        const auto state = shown(r.text, "(sostojba: " + c.report.substr(1, c.report.find_first_of(":|") - 1) + ").\n");
        EXPECT_EQ(r.text.find(c.hint), r.text.find('\n', state) + 1) << r.text;
        EXPECT_EQ(r.text.find("'Odkluci'"), std::string::npos) << "the window's button is not there";
        EXPECT_TRUE(peer.lines().empty());
    }
}
