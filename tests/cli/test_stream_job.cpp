// Streaming a job from the command line: to the simulated controller and to a scripted controller
// on a real pseudo-terminal, with the checklist, the ready wait, errors and Ctrl+C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <streambuf>

#include "ctrl_c_terminal.h"
#include "pty_peer.h"
#include "sim_grbl.h"
#include "stream_job.h"

namespace {

using testing_support::Terminal;

using namespace std::chrono_literals;
using cli::StreamOptions;
using testing_support::PtyPeer;

// Tests below rely on there being six lines, for the "6 linii" and "6/6" they expect, and on the
// third being the first move, which one controller leaves unanswered.
const std::vector<std::string> SQUARE = {"G21", "G90", "G1 X10 Y0 F3000", "G1 X10 Y10", "G1 X0 Y10", "G1 X0 Y0"};

struct Outcome {
    int code;
    std::string text;
    std::chrono::steady_clock::duration after_ctrl_c{};  // from Ctrl+C to the tool's return
};

// Runs the tool in this process with a Terminal as its output. `answer` is all the operator types,
// so an empty one reads as the end of input; `ctrl_c_after` is the printed text upon which Ctrl+C
// is pressed.
Outcome stream(const std::vector<std::string>& lines, const StreamOptions& options, const std::string& answer = {},
               const std::string& ctrl_c_after = {}) {
    Terminal term(ctrl_c_after);
    std::ostream out(&term);
    std::istringstream in(answer);
    const int code = cli::stream_job(lines, options, in, out);
    // The time is taken once stream_job has returned. It is of use only to tests that pass
    // `ctrl_c_after`.
    return {code, term.text(), std::chrono::steady_clock::now() - term.pressed_at};
}

// The high default speed keeps whole jobs short, and the checklist counts as confirmed unless a
// test sets `yes` back to false.
StreamOptions sim(double speed = 50) {
    StreamOptions o;
    o.port = "SIM";
    o.sim_speed = speed;
    o.yes = true;
    return o;
}

StreamOptions pty(const PtyPeer& peer) {
    StreamOptions o;
    o.port = peer.device();
    o.yes = true;
    return o;
}

// GRBL answers each line with one "ok"; this stands for a controller that accepts whatever it
// gets.
std::string ok_to_all(const std::string&) { return "ok\r\n"; }

}  // namespace

TEST(StreamJob, SimulatorRunsTheJobToTheEnd) {
    StreamOptions o = sim();
    o.start_x = 12.5;
    o.start_y = 10;
    o.force_start = true;  // the simulated wire stands at 0,0
    const Outcome r = stream(SQUARE, o);
    EXPECT_EQ(r.code, 0) << r.text;
    EXPECT_TRUE(r.text.find("Povrzano na SIM (115200)") == 0) << r.text;
    // One unbroken string, so the order of the points and the blank lines are checked too. The
    // start point is printed without trailing zeros: 12.5 and 10 give "X12.5 Y10".
    EXPECT_NE(r.text.find("Pred da pocnes proveri:\n\n"
                          "• Zicata e na start pozicijata (X12.5 Y10), nadvor od stiroporot\n"
                          "• Stiroporot e pricvrsten i e vo rabotnata povrsina\n"
                          "• Zicata e zagreana\n\n"
                          "Da pocne secenjeto?\n"),
              std::string::npos)
        << r.text;
    EXPECT_NE(r.text.find("Pocnuva secenje (6 linii G-kod)..."), std::string::npos);
    EXPECT_NE(r.text.find("Napredok: 6/6 (100%)\n"), std::string::npos);
    EXPECT_NE(r.text.find("Secenjeto e zavrseno.\n"), std::string::npos);
    EXPECT_NE(r.text.find("Vrskata e prekinata."), std::string::npos);  // the port is closed after
}

TEST(StreamJob, ChecklistIsAnsweredOnTheTerminal) {
    // Only a clear yes starts the cut, with blanks around it allowed. An empty line, the end of
    // input and any other word count as no, as the capital N of the prompt says.
    const struct {
        const char* name;
        std::string answer;
        int code;
    } cases[] = {
        {"d", "d\n", 0},         {"Da with blanks", "  Da \n", 0}, {"yes", "yes\n", 0},          {"n", "n\n", 1},
        {"empty line", "\n", 1}, {"no input at all", "", 1},       {"anything else", "ok\n", 1},
    };
    for (const auto& c : cases) {
        StreamOptions o = sim();
        o.yes = false;
        const Outcome r = stream(SQUARE, o, c.answer);
        EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.text;
        EXPECT_NE(r.text.find("Da pocne secenjeto?\n[d/N] "), std::string::npos) << c.name;
        const bool started = r.text.find("Pocnuva secenje") != std::string::npos;
        // Ties the exit code to the cut itself: 0 goes with a started job, and a refusal must not
        // have begun one.
        EXPECT_EQ(started, c.code == 0) << c.name;
        if (c.code != 0) {
            EXPECT_NE(r.text.find("Secenjeto ne e pocnato."), std::string::npos) << c.name;
        }
    }
}

TEST(StreamJob, ControllerErrorEndsTheRunWithFailure) {
    const Outcome r = stream({"G21", "G90", "G2 X5 Y5", "G1 X10 F300"}, sim());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.text.find("GRESKA: error:20"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("GRBL vrati error:20 na linija 3: G2 X5 Y5"), std::string::npos) << r.text;
    EXPECT_EQ(r.text.find("Secenjeto e zavrseno."), std::string::npos);
}

TEST(StreamJob, PortThatCannotBeOpened) {
    StreamOptions o = sim();
    o.port = "/dev/ttyVOLMARIN-none";
    const Outcome r = stream(SQUARE, o);
    EXPECT_EQ(r.code, 1);
    // Position 0 means the error is the first thing printed, with no "Povrzano na" ahead of it.
    EXPECT_EQ(r.text.find("Ne mozam da se povrzam na /dev/ttyVOLMARIN-none:\n"), 0u) << r.text;
}

TEST(StreamJob, PseudoTerminalGetsEveryLine) {
    PtyPeer peer;
    peer.start(ok_to_all);
    const Outcome r = stream(SQUARE, pty(peer));
    EXPECT_EQ(r.code, 0) << r.text;
    // The whole list is compared, so a line that is lost, repeated, reordered or added by the tool
    // fails here.
    EXPECT_EQ(peer.lines(), SQUARE);
    EXPECT_NE(r.text.find("Secenjeto e zavrseno."), std::string::npos);
}

TEST(StreamJob, ContinuedCutAsksItsOwnChecklist) {
    // The four numbers are X, Y, the percentage of the path and the distance to it in mm. The
    // percentage is rounded to a whole number, 37.4 to 37 and 62.6 to 63, while the distance keeps
    // two decimals, 0.2 as "0.20".
    const struct {
        cli::ResumePoint at;
        std::string percent;
        std::string reach;
    } cases[] = {
        {{12.5, 10, 37.4, 0.2}, "37", "• Zicata e 0.20 mm od patot\n"},
        {{12.5, 10, 62.6, 4.25}, "63", "⚠ Zicata e 4.25 mm od patot i do nego kje sece pravo niz stiroporot!\n"},
    };
    for (const auto& c : cases) {
        StreamOptions o = sim();
        o.resume = c.at;
        const Outcome r = stream(SQUARE, o);
        // The simulated wire stands at 0,0 and not at 12.5,10, and force_start is not set: a
        // continued cut must run all the same, with the distance shown in the checklist.
        EXPECT_EQ(r.code, 0) << r.text;
        EXPECT_NE(r.text.find("Pred da pocnes proveri:\n\n"
                              "• Prodolzuva od X12.5 Y10 (" +
                              c.percent + " % od patot)\n" + c.reach +
                              "• Stiroporot e pricvrsten i e vo rabotnata povrsina\n"
                              "• Zicata e zagreana\n\n"
                              "Da pocne secenjeto?\n"),
                  std::string::npos)
            << r.text;
        EXPECT_EQ(r.text.find("start pozicijata"), std::string::npos) << r.text;
    }
}

TEST(StreamJob, GivesUpWhenTheControllerIsNotReady) {
    // A controller in alarm does answer, so its state is named in the message; a silent one leaves
    // the state unknown, shown as "?".
    const struct {
        const char* name;
        std::string status;
        std::string shown;
    } cases[] = {
        {"alarm", "<Alarm|MPos:0.000,0.000,0.000|FS:0,0>", "(sostojba: Alarm)"},
        {"silent", "", "(sostojba: ?)"},
    };
    for (const auto& c : cases) {
        PtyPeer peer;
        peer.set_status(c.status);
        peer.start(ok_to_all);
        StreamOptions o = pty(peer);
        // Shortened from 10 s to keep the test quick. The message shows the same value in seconds,
        // 300 ms as "0.3 s".
        o.ready_wait = 300ms;
        const Outcome r = stream(SQUARE, o);
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_NE(r.text.find("Masinata ne e podgotvena: nema sostojba 'Idle' za 0.3 s " + c.shown), std::string::npos)
            << c.name << "\n"
            << r.text;
        // Readiness comes before the checklist, so the operator is asked nothing and no line of
        // the job goes out.
        EXPECT_EQ(r.text.find("Pred da pocnes"), std::string::npos) << c.name;
        EXPECT_TRUE(peer.lines().empty()) << c.name;
    }
}

TEST(StreamJob, CtrlCBeforeTheControllerIsReadyLeavesAtOnce) {
    PtyPeer peer;
    // Without a status the tool stays in its ready wait, so Ctrl+C, pressed when "Povrzano na"
    // appears, is sure to fall into it.
    peer.set_status("");
    peer.start(ok_to_all);
    const Outcome r = stream(SQUARE, pty(peer), {}, "Povrzano na");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.text.find("Prekinato."), std::string::npos) << r.text;
    EXPECT_LT(r.after_ctrl_c, 5s);  // not the 10 s ready wait
    EXPECT_TRUE(peer.lines().empty());
}

// The controller keeps the third line unanswered, so the job is mid-way when Ctrl+C comes. It
// never answers the reset either: the tool waits its 2 s, but only after writing the reset.
TEST(StreamJob, CtrlCOnAPseudoTerminalWritesTheResetBeforeLeaving) {
    PtyPeer peer;
    peer.start([](const std::string& line) { return line == SQUARE[2] ? std::string() : "ok\r\n"; });
    // "3/6" has to appear although only two lines have had their ok, so the progress counts a line
    // once it is sent.
    const Outcome r = stream(SQUARE, pty(peer), {}, "Napredok: 3/6");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.text.find("STOP\n"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("Secenjeto e prekinato."), std::string::npos) << r.text;
    // The raw bytes are needed here: '!' (feed hold) and 0x18 (soft reset) are GRBL's real-time
    // bytes and not lines of the job.
    const std::string got = peer.received();
    const auto hold = got.find('!');
    const auto reset = got.find('\x18');
    ASSERT_NE(hold, std::string::npos);
    // npos is the largest value there is, so without this check a reset that never came would
    // still pass the comparison below.
    ASSERT_NE(reset, std::string::npos);
    // Hold before reset: GRBL raises an alarm when it is reset in motion, because it can no longer
    // be sure of its position.
    EXPECT_LT(hold, reset);
    EXPECT_EQ(peer.count('\x18'), 1u);
    EXPECT_GE(r.after_ctrl_c, 2s);
    EXPECT_EQ(peer.lines().size(), 3u);  // nothing after the unanswered line
}

// The simulator answers the reset with its banner: the tool prints it and leaves without
// waiting out the 2 s; the hold came first, so the reset raises no alarm.
TEST(StreamJob, CtrlCWithTheSimulatorPrintsTheControllersAnswer) {
    // 200 mm at 600 mm/min is 20 s of cutting, and the simulator runs it at speed 1, so the job is
    // far from done when Ctrl+C comes.
    const std::vector<std::string> long_cut = {"G21", "G90", "G1 X100 Y0 F600", "G1 X100 Y100"};
    const Outcome r = stream(long_cut, sim(1), {}, "Pocnuva secenje");
    EXPECT_EQ(r.code, 1);
    const auto stop = r.text.find("STOP\n");
    // The search starts at STOP, so a banner printed earlier, on connecting, cannot pass for the
    // answer to the reset.
    const auto banner = r.text.find(machine::BANNER, stop);
    ASSERT_NE(stop, std::string::npos) << r.text;
    ASSERT_NE(banner, std::string::npos) << r.text;
    EXPECT_EQ(r.text.find("ALARM"), std::string::npos) << r.text;
    EXPECT_LT(r.after_ctrl_c, 2s);
}

#ifdef VOLMARIN_GCODE_EXE
// volmarin-gcode run as a real process with --port: planned, streamed, and stopped by a real
// SIGINT once it has started to cut.
namespace {

struct Process {
    // Also what is returned when a pipe cannot be made or when a signal ends the process.
    int code = -1;
    std::string out;  // standard output and error together
};

// The operator types `input` (nothing: standard input is empty); once `interrupt_after` has
// been printed, the process gets SIGINT.
Process run_gcode(std::vector<std::string> args, const std::string& interrupt_after = {},
                  const std::string& input = {}) {
    // The argument list is built before fork. Between fork and execv the child may make only
    // async-signal-safe calls, as the test program can have other threads, and building strings
    // there could hang on a lock.
    args.insert(args.begin(), VOLMARIN_GCODE_EXE);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipe_fds[2];
    int in_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    if (pipe(in_fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in_fds[0], 0);
        dup2(pipe_fds[1], 1);
        // Both streams share one pipe, so the text keeps the order in which the program wrote it.
        dup2(pipe_fds[1], 2);
        // The child must drop its own copy of the writing end, or its standard input would never
        // come to an end.
        close(in_fds[1]);
        close(pipe_fds[0]);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves without running the exit handlers or
        // flushing the buffers copied from the test program.
        _exit(127);
    }
    close(in_fds[0]);
    // A few bytes fit the pipe at once; closed, it reads as the end of the input.
    if (!input.empty() && write(in_fds[1], input.data(), input.size()) != ssize_t(input.size())) kill(pid, SIGKILL);
    close(in_fds[1]);
    // While the parent held this end open, the read loop below would wait forever after the child
    // has gone.
    close(pipe_fds[1]);
    Process p;
    bool interrupted = false;
    char buf[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) {
        p.out.append(buf, std::size_t(n));
        // Searches all the output so far, as the text may be split between two reads;
        // `interrupted` keeps the signal to one.
        if (!interrupt_after.empty() && !interrupted && p.out.find(interrupt_after) != std::string::npos) {
            interrupted = true;
            kill(pid, SIGINT);
        }
    }
    close(pipe_fds[0]);
    int status = 0;
    // Waiting comes after the output has been read to its end. The other way round, a child
    // blocked on a full pipe would never exit.
    waitpid(pid, &status, 0);
    // A process killed by SIGINT itself gives -1, so a test that expects 1 proves that the tool
    // caught the signal and left on its own.
    p.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return p;
}

const std::string DRAWING = VOLMARIN_TEST_DATA "/o_and_square.svg";

}  // namespace

TEST(VolmarinGcodePort, CutsOnTheSimulatorWithoutAnOutputFile) {
    // Neither -o nor an answer is given: the port alone is enough of a destination, and --yes
    // stands in for the checklist.
    const Process p = run_gcode({DRAWING, "--port", "SIM", "--sim-speed", "50", "--feed", "3000", "--yes"});
    EXPECT_EQ(p.code, 0) << p.out;
    EXPECT_NE(p.out.find("Dolzina na rez: "), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("Povrzano na SIM (115200)"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("(potvrdeno so --yes)"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("Secenjeto e zavrseno."), std::string::npos) << p.out;
}

TEST(VolmarinGcodePort, WithoutYesAndNoAnswerNothingIsCut) {
    const Process p = run_gcode({DRAWING, "--port", "SIM", "--sim-speed", "50", "--start", "0.4,0"});
    EXPECT_EQ(p.code, 1) << p.out;
    EXPECT_NE(p.out.find("(X0.4 Y0)"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("[d/N]"), std::string::npos) << p.out;  // asked: 0.4 mm is at the start
    EXPECT_NE(p.out.find("Secenjeto ne e pocnato."), std::string::npos) << p.out;
    EXPECT_EQ(p.out.find("Pocnuva secenje"), std::string::npos) << p.out;
}

// The simulated wire stands at 0,0, 20 mm from the start point: only --force-start, or --yes
// given twice, starts the cut there.
TEST(VolmarinGcodePort, AStartAwayFromTheWireNeedsForceStart) {
    // The "neither" row answers "d" and still must not cut: consent to the checklist does not
    // cover a wire in the wrong place. One --yes confirms only the checklist; the second does what
    // --force-start does.
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::string input;
        bool cuts;
    } cases[] = {
        {"neither", {}, "d\n", false},
        {"one --yes", {"--yes"}, "", false},
        {"--force-start, answered d", {"--force-start"}, "d\n", true},
        {"--force-start --yes", {"--force-start", "--yes"}, "", true},
        {"--yes --yes", {"--yes", "--yes"}, "", true},
    };
    const std::string refused = "Zicata ne e na start pozicijata: --force-start (ili dvapati --yes) sepak go pocnuva.";
    for (const auto& c : cases) {
        std::vector<std::string> args = {DRAWING,  "--port", "SIM",     "--sim-speed", "50",
                                         "--feed", "3000",   "--start", "20,0"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Process p = run_gcode(args, {}, c.input);
        EXPECT_EQ(p.code, c.cuts ? 0 : 1) << c.name << "\n" << p.out;
        // The warning is due in every row, also where the cut is forced; only the refusal depends
        // on the options.
        EXPECT_NE(p.out.find("⚠ Zicata NE e na start pozicijata"), std::string::npos) << c.name << "\n" << p.out;
        EXPECT_EQ(p.out.find(refused) != std::string::npos, !c.cuts) << c.name << "\n" << p.out;
        EXPECT_EQ(p.out.find("Pocnuva secenje") != std::string::npos, c.cuts) << c.name << "\n" << p.out;
        EXPECT_EQ(p.out.find("Secenjeto e zavrseno.") != std::string::npos, c.cuts) << c.name << "\n" << p.out;
    }
}

TEST(VolmarinGcodePort, SigintStopsTheCut) {
    // No --sim-speed is given and the feed is low, so the cut is still going when the signal
    // arrives.
    const Process p = run_gcode({DRAWING, "--port", "SIM", "--feed", "300", "--yes"}, "Pocnuva secenje");
    EXPECT_EQ(p.code, 1) << p.out;
    const auto stop = p.out.find("STOP\n");
    ASSERT_NE(stop, std::string::npos) << p.out;
    // Searching from STOP on shows that the closing message and the banner follow the stop.
    EXPECT_NE(p.out.find("Secenjeto e prekinato.", stop), std::string::npos) << p.out;
    EXPECT_NE(p.out.find(machine::BANNER, stop), std::string::npos) << p.out;
    EXPECT_EQ(p.out.find("Secenjeto e zavrseno."), std::string::npos) << p.out;
}

// --from with a port streams the rest of the job, the same lines it writes with -o.
TEST(VolmarinGcodePort, FromStreamsTheRestOfTheCut) {
    const std::string rest = testing::TempDir() + "volmarin-from-rest.nc";
    // The first run only writes the rest of the job to a file. That file is the reference for what
    // the second run, with the same --from, must stream.
    const Process written = run_gcode({DRAWING, "--from", "325,185.5", "-o", rest});
    ASSERT_EQ(written.code, 0) << written.out;
    std::vector<std::string> expected;
    std::ifstream in(rest);
    for (std::string line; std::getline(in, line);) expected.push_back(line);
    // Guards the comparison below, which would show little if the file held next to nothing.
    ASSERT_GT(expected.size(), 6u);

    PtyPeer peer;
    peer.start(ok_to_all);
    const Process p = run_gcode({DRAWING, "--from", "325,185.5", "--port", peer.device(), "--yes"});
    EXPECT_EQ(p.code, 0) << p.out;
    EXPECT_EQ(peer.lines(), expected);
    // The point asked for, 325,185.5, lies off the path; the cut goes on from the path point
    // 325,185. The gap of 185.5 - 185 is the 0.50 mm of the next check.
    EXPECT_NE(p.out.find("• Prodolzuva od X325 Y185 ("), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("• Zicata e 0.50 mm od patot\n"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("Pocnuva secenje (" + std::to_string(expected.size()) + " linii G-kod)..."), std::string::npos)
        << p.out;
    std::remove(rest.c_str());
}

TEST(VolmarinGcodePort, BadPortOptionsAreUsageErrors) {
    // Bad options exit with 2, unlike the 1 of a run that fails or is refused. The rows cover
    // text, a fraction, zero, an empty port, both sides of the range 10 to 200 and both ways to
    // write an option; the last has neither a port nor an output file, and --yes does not replace
    // them.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{DRAWING, "--port", "SIM", "--baud", "fast"}, "--baud: ocekuvam broj"},
        {{DRAWING, "--port", "SIM", "--baud", "1152.5"}, "--baud: ocekuvam cel broj"},
        {{DRAWING, "--port", "SIM", "--sim-speed", "0"}, "--sim-speed: vrednosta mora da bide pogolema od 0"},
        {{DRAWING, "--port", ""}, "--port: nedostasuva port"},
        {{DRAWING, "--port", "SIM", "--feed-override", "9.4"},
         "--feed-override: vrednosta mora da bide od 10 do 200, a dobiv 9.4"},
        {{DRAWING, "--port", "SIM", "--feed-override=201"},
         "--feed-override: vrednosta mora da bide od 10 do 200, a dobiv 201"},
        {{DRAWING, "--port", "SIM", "--feed-override", "50%"}, "--feed-override: ocekuvam broj"},
        {{DRAWING, "--yes"}, "Nedostasuva izlezen fajl"},
    };
    for (const auto& c : cases) {
        const Process p = run_gcode(c.args);
        EXPECT_EQ(p.code, 2) << c.message << "\n" << p.out;
        EXPECT_NE(p.out.find(c.message), std::string::npos) << p.out;
    }
}
#endif
