/*
 * Drives the simulated GRBL controller in the test's own process: bytes go in by write(), and
 * reply lines, positions, speeds and states are compared with values worked out by hand. Most
 * tests use a Sim, which pairs the simulator with a clock that moves only when told to or during a
 * read pause, so a distance is simply speed times the time advanced. The simulator moves only
 * inside calls such as write, read and in_waiting; a test therefore advances the clock first and
 * then makes a call, as Sim::after does. Later groups add real acceleration, and the last one runs
 * on the real clock at a thousandfold speed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim_grbl.h"

using machine::BANNER;
using machine::SimClock;
using machine::SimMotion;
using machine::SimSerial;

namespace {

using Lines = std::vector<std::string>;

// The real-time bytes are kept as strings so that they can be joined to lines or put in the middle
// of one. They act as soon as they are written, without a line feed.
const std::string RESET = "\x18";
const std::string JOG_CANCEL = "\x85";
const std::string UNLOCK = "[MSG:'$H'|'$X' to unlock]";
const std::string IDLE_AT_ZERO = "<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>";
const std::string OV_RESET = "\x90";
const std::string OV_PLUS_10 = "\x91";
const std::string OV_MINUS_10 = "\x92";
const std::string OV_PLUS_1 = "\x93";
const std::string OV_MINUS_1 = "\x94";

std::string times(int n, const std::string& bytes) {
    std::string out;
    for (int i = 0; i < n; ++i) out += bytes;
    return out;
}

// The idle report at machine zero that carries the overrides.
std::string idle_with_override(int feed_percent) {
    return "<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000|Ov:" + std::to_string(feed_percent) + ",100,100>";
}

// A clock that stands still until the test moves it; the read pause moves it too.
class FakeClock {
 public:
    // Both functions hold the same shared time, so the copy of the clock inside the simulator
    // follows advance(), and a sleep in the simulator moves the time seen by the test.
    SimClock clock() const {
        auto t = now_;
        return {[t] { return *t; }, [t](SimClock::duration d) { *t += d; }};
    }
    // It can be const because the shared time changes, not the pointer to it.
    void advance(double seconds) const {
        *now_ += std::chrono::duration_cast<SimClock::duration>(std::chrono::duration<double>(seconds));
    }

 private:
    std::shared_ptr<SimClock::time_point> now_ =
        std::make_shared<SimClock::time_point>(std::chrono::steady_clock::now());
};

// Everything waiting, cut into lines; every line must end in CR LF.
Lines replies(SimSerial& sim) {
    // Nothing is read when nothing waits: such a read would take its pause, move the fake clock by
    // 10 ms and shift the positions the tests compute.
    const std::size_t n = sim.in_waiting();
    const std::string text = n > 0 ? sim.read(n) : std::string();
    Lines lines;
    std::size_t from = 0;
    for (auto end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", from)) {
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    // from stands behind the last CR LF, so a difference means a tail without a line end.
    EXPECT_EQ(from, text.size()) << "output not ending in CR LF: " << text;
    for (const auto& l : lines) EXPECT_EQ(l.find('\n'), std::string::npos) << l;
    return lines;
}

// A machine that reaches any speed at once: the tests of the time step and the queue read
// positions off constant speeds.
constexpr SimMotion INSTANT{.accel_x = 1e14, .accel_y = 1e14};

// A simulator on its own fake clock, with the start banner already read away, so the replies a
// test sees are those to its own bytes. By default it reaches any speed at once, and distances
// need no allowance for acceleration.
struct Sim {
    explicit Sim(double speed = 1.0, const SimMotion& motion = INSTANT) : sim(speed, fake.clock(), motion) {
        replies(sim);
    }
    // The clock stands still between the write and the reading, so the replies belong to the same
    // moment as the bytes.
    Lines send(const std::string& bytes) {
        sim.write(bytes);
        return replies(sim);
    }
    // Moving the clock alone changes nothing in the simulator; the in_waiting() call inside
    // replies() makes it take the step.
    Lines after(double seconds) {
        fake.advance(seconds);
        return replies(sim);
    }
    // Must stay declared before sim: members are built in this order, and sim takes its clock from
    // fake.
    FakeClock fake;
    SimSerial sim;
};

// ---- bytes written -> replies, with the clock standing still ----

struct ReplyCase {
    const char* name;
    // Each entry is one write() call. Where the bytes are divided matters, since a "?" is answered
    // before the lines of its own write.
    Lines writes;
    Lines expected;
};

// Makes a failing test show the name of its case instead of a dump of the structure's bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class Replies : public testing::TestWithParam<ReplyCase> {};

TEST_P(Replies, AnswerAsGrbl) {
    Sim s;
    Lines got;
    for (const auto& w : GetParam().writes) {
        s.sim.write(w);
        // Collected after each write, so the expected list also fixes which write brought which
        // reply, as far as their order tells.
        for (auto& l : replies(s.sim)) got.push_back(l);
    }
    EXPECT_EQ(got, GetParam().expected);
}

// The two huge accelerations are the 1e14 of INSTANT, printed with three decimals; a Sim with
// another SimMotion would answer differently.
const Lines SETTINGS = {"$0=10",
                        "$1=25",
                        "$11=0.010",
                        "$22=1 (homing)",
                        "$100=80.000",
                        "$101=80.000",
                        "$110=3000.000",
                        "$111=3000.000",
                        "$120=100000000000000.000",
                        "$121=100000000000000.000",
                        "$130=600.000",
                        "$131=400.000",
                        "ok"};

// The clock stands still, so accepted moves stay at MPos zero and show as Run. A G10 L20 offset is
// the planned position minus the number given: after moves to X20 Y5, "X0 Y0" gives WCO 20,5, and
// at zero, "X1?0" loses its "?" and gives -10. "$H" alone has no reply here, as its ok comes on
// arrival. An override change shows in one report and is then left out, so the second "?" of a
// pair is plain again.
const ReplyCase REPLY_CASES[] = {
    {"blank_line", {"\n"}, {"ok"}},
    {"cr_lf_line_end", {"G90\r\n"}, {"ok"}},
    {"only_a_parenthesis_comment", {"(Volmarin)\n"}, {"ok"}},
    {"only_a_semicolon_comment", {"; kraj na rabotata\n"}, {"ok"}},
    {"comment_inside_a_move", {"G0 (brzo) X10\n"}, {"ok"}},
    {"g1_before_any_feed", {"G1 X10\n"}, {"error:22"}},
    {"arc_unsupported", {"G2 X10 Y10\n"}, {"error:20"}},
    {"probe_unsupported", {"G38.2 X1\n"}, {"error:20"}},
    {"inch_mode_accepted", {"G20\n"}, {"ok"}},
    {"no_word", {"HELLO\n"}, {"error:1"}},
    {"m_words_ignored", {"M3 S1000\n"}, {"ok"}},
    {"lower_case", {"g1 x10 f100\n"}, {"ok"}},
    {"number_forms", {"G1 X+1. Y-.5 F 100\n"}, {"ok"}},
    {"settings", {"$$\n"}, SETTINGS},
    {"unlock_without_alarm", {"$X\n"}, {"ok"}},
    {"other_dollar_command", {"$I\n"}, {"ok"}},
    {"jog_without_feed", {"$J=G91 G21 X10.000 Y0.000\n"}, {"error:22"}},
    {"jog", {"$J=G91 G21 X10.000 Y0.000 F600\n"}, {"ok"}},
    {"homing_answers_on_arrival_only", {"$H\n"}, {}},
    {"homing_while_a_move_waits", {"G1 X10 F100\n$H\n"}, {"ok", "error:8"}},
    {"two_lines_in_one_write", {"G90\nG21\n"}, {"ok", "ok"}},
    {"line_without_line_feed_waits", {"G1 X10 F100", "?", "\n"}, {IDLE_AT_ZERO, "ok"}},
    {"status_before_the_lines_of_its_write",
     {"G1 X10 F100\n?", "?"},
     {IDLE_AT_ZERO, "ok", "<Run|MPos:0.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>"}},
    {"real_time_byte_inside_a_line",
     {"G10 L20 P1 X1?0\n", "?"},
     {IDLE_AT_ZERO, "ok", "<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:-10.000,0.000,0.000>"}},
    {"non_ascii_dropped",
     {"G10 L20 P1 X\xC3\xA9"
      "5\n",
      "?"},
     {"ok", "<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:-5.000,0.000,0.000>"}},
    {"zero_at_the_planned_position",
     {"G1 X10 F600\nG1 X20 Y5\nG10 L20 P1 X0 Y0\n", "?"},
     {"ok", "ok", "ok", "<Run|MPos:0.000,0.000,0.000|FS:0,0|WCO:20.000,5.000,0.000>"}},
    {"g10_other_l_changes_nothing", {"G10 L2 P1 X5\n", "?"}, {"ok", IDLE_AT_ZERO}},
    {"huge_offset_reported_in_full",  // 2^200: exact as a double, 61 digits
     {"G10 L20 P1 X-1606938044258990275541962092341162602522202993782792835301376\n", "?"},
     {"ok",
      "<Idle|MPos:0.000,0.000,0.000|FS:0,0|WCO:"
      "1606938044258990275541962092341162602522202993782792835301376.000,0.000,0.000>"}},
    {"hold_while_idle_ignored", {"!", "?"}, {IDLE_AT_ZERO}},
    {"hold_shows_in_status",
     {"G1 X10 F100\n", "!?", "~?"},
     {"ok", "<Hold:0|MPos:0.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>",
      "<Run|MPos:0.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>"}},
    {"dwell_is_run", {"G4 P1.5\n", "?"}, {"ok", "<Run|MPos:0.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>"}},
    {"jog_cancel_when_idle", {JOG_CANCEL, "?"}, {IDLE_AT_ZERO}},
    {"reset_when_idle", {RESET}, {BANNER}},
    {"reset_while_moving", {"G1 X10 F100\n", RESET}, {"ok", "ALARM:3", BANNER, UNLOCK}},
    {"reset_during_hold", {"G1 X10 F100\n", "!", RESET}, {"ok", BANNER}},
    {"reset_discards_unread_lines", {"G1 X10 F100\n" + RESET, "?"}, {BANNER, IDLE_AT_ZERO}},
    {"reset_in_alarm_repeats_unlock",
     {"G1 X10 F100\n", RESET, RESET},
     {"ok", "ALARM:3", BANNER, UNLOCK, BANNER, UNLOCK}},
    {"alarm_refuses_motion_until_unlocked",
     {"G1 X10 F100\n", RESET, "G1 X10 F100\n", "G90\n", "$J=G91 G21 X10.000 Y0.000 F600\n", "$$\n", "?", "$X\n",
      "G1 X10 F100\n"},
     [] {
         // The move, G90 and the jog are each refused with error:9. "$$" and "?" still work in the
         // alarm, and "$X" sends its message before its ok, after which the same move is accepted.
         Lines l = {"ok", "ALARM:3", BANNER, UNLOCK, "error:9", "error:9", "error:9"};
         // SETTINGS has to be defined above this table: objects of one source file are initialised
         // from top to bottom, and this copies its lines.
         l.insert(l.end(), SETTINGS.begin(), SETTINGS.end());
         l.push_back("<Alarm|MPos:0.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>");
         l.insert(l.end(), {"[MSG:Caution: Unlocked]", "ok", "ok"});
         return l;
     }()},
    {"override_shown_in_the_next_report_only", {OV_MINUS_10, "?", "?"}, {idle_with_override(90), IDLE_AT_ZERO}},
    {"override_steps",
     {OV_PLUS_10 + "?", OV_PLUS_1 + "?", OV_MINUS_1 + OV_MINUS_1 + "?", OV_MINUS_10 + "?", OV_PLUS_10 + OV_RESET + "?"},
     {idle_with_override(110), idle_with_override(111), idle_with_override(109), idle_with_override(99),
      idle_with_override(100)}},
    {"override_clamped_at_200",
     {times(11, OV_PLUS_10) + "?", OV_PLUS_1 + "?"},
     {idle_with_override(200), IDLE_AT_ZERO}},
    {"override_clamped_at_10",
     {times(9, OV_MINUS_10) + "?", OV_MINUS_10 + OV_MINUS_1 + "?", OV_PLUS_1 + "?"},
     {idle_with_override(10), IDLE_AT_ZERO, idle_with_override(11)}},
    {"override_reset_at_100_is_no_change", {OV_RESET + "?"}, {IDLE_AT_ZERO}},
    {"soft_reset_restores_100",
     {OV_MINUS_10 + "?", RESET, "?"},
     {idle_with_override(90), BANNER, idle_with_override(100)}},
    {"override_byte_inside_a_line",
     {"G1 X1" + OV_PLUS_10 + "0 F100\n", "?"},
     {"ok", "<Run|MPos:0.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000|Ov:110,100,100>"}},
    {"homing_clears_alarm",
     {"G1 X10 F100\n", RESET, "$H\n", "?"},
     {"ok", "ALARM:3", BANNER, UNLOCK, "<Home|MPos:0.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>"}},
};

// The case names become test names, so they must differ from each other and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sim, Replies, testing::ValuesIn(REPLY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the time-step model, on a fake clock ----

TEST(SimStart, BannerWaitsWithCrLf) {
    // Built without Sim, which would already have read the banner away.
    FakeClock fake;
    SimSerial sim(1.0, fake.clock());
    const std::string expected = std::string(BANNER) + "\r\n";
    ASSERT_EQ(sim.in_waiting(), expected.size());
    EXPECT_EQ(sim.read(sim.in_waiting()), expected);
    EXPECT_EQ(sim.in_waiting(), 0u);
    // With nothing waiting, read() comes back empty after its pause instead of blocking.
    EXPECT_EQ(sim.read(), "");
    EXPECT_EQ(sim.state(), "Idle");
}

// One line run for some seconds, then the X position in mm, the state and the feed in mm/min that
// the status report must show.
struct RateCase {
    const char* name;
    const char* line;
    double seconds;
    double x;
    const char* state;
    const char* fs;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class Rates : public testing::TestWithParam<RateCase> {};

TEST_P(Rates, MoveAtTheirFeed) {
    const auto& c = GetParam();
    Sim s;
    // The lines are taken while the clock stands still, so the whole of c.seconds goes into the
    // motion that follows.
    for (const auto& reply : s.send(c.line)) ASSERT_EQ(reply, "ok");
    s.after(c.seconds);
    EXPECT_NEAR(s.sim.mpos().x, c.x, 1e-9);
    const Lines status = s.send("?");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].substr(0, status[0].find('|')), std::string("<") + c.state);
    EXPECT_NE(status[0].find(std::string("|FS:") + c.fs + ",0|"), std::string::npos) << status[0];
}

// Feeds are per minute: a rapid at 3000 mm/min is 50 mm/s, so 0.1 s gives 5 mm. Five \x92 bytes
// bring the override to 50 %, and F600 then covers 2.5 mm in 0.5 s. After "G10 L20 P1 X-2" the
// work X8 is machine X10, so the absolute jog has 10 mm to go. The character after a \x91 or \x92
// must not be a hexadecimal digit, or the escape would swallow it.
const RateCase RATE_CASES[] = {
    {"rapid", "G0 X10\n", 0.1, 5.0, "Run", "3000"},
    {"feed", "G1 X10 F600\n", 0.5, 5.0, "Run", "600"},
    {"modal_g1_without_letter", "G1 F600\nX10\n", 0.5, 5.0, "Run", "600"},
    {"jog", "$J=G91 X10 F1200\n", 0.25, 5.0, "Jog", "1200"},
    {"jog_absolute_in_work_frame", "G10 L20 P1 X-2\n$J=X8 F1200\n", 0.25, 5.0, "Jog", "1200"},
    {"zero_feed_creeps_at_1_mm_min", "$J=G91 X10 F0\n", 60.0, 1.0, "Jog", "0"},
    {"arrived", "G1 X10 F600\n", 2.0, 10.0, "Idle", "0"},
    {"feed_at_half_override", "\x92\x92\x92\x92\x92G1 X10 F600\n", 0.5, 2.5, "Run", "300"},
    {"feed_at_double_override", "\x91\x91\x91\x91\x91\x91\x91\x91\x91\x91G1 X10 F600\n", 0.25, 5.0, "Run", "1200"},
    {"rapid_keeps_its_feed_under_override", "\x92\x92\x92\x92\x92G0 X10\n", 0.1, 5.0, "Run", "3000"},
    {"jog_keeps_its_feed_under_override", "\x92\x92\x92\x92\x92$J=G91 X10 F1200\n", 0.25, 5.0, "Jog", "1200"},
};

INSTANTIATE_TEST_SUITE_P(Sim, Rates, testing::ValuesIn(RATE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimTime, LeftOverTimeGoesToTheNextEntry) {
    Sim s;
    // F60 is 1 mm/s, so the first move takes exactly 1 s and the remaining half second of the step
    // goes to the second move.
    s.send("G1 X1 F60\nG1 X2\nG4 P0.5\nG1 X3\n");
    s.after(1.5);
    EXPECT_NEAR(s.sim.mpos().x, 1.5, 1e-9);
    s.after(0.75);  // 0.5 s to X2, then 0.25 s of the dwell
    EXPECT_NEAR(s.sim.mpos().x, 2.0, 1e-9);
    // An assertion that ends the test, because the next line dereferences the optional.
    ASSERT_TRUE(s.sim.current());
    EXPECT_EQ(s.sim.current()->kind, SimSerial::Kind::dwell);
    s.after(0.5);  // the dwell's last 0.25 s, then 0.25 s towards X3
    EXPECT_NEAR(s.sim.mpos().x, 2.25, 1e-9);
}

TEST(SimTime, LineTakenInAStepUsesThatWholeStep) {
    Sim s;
    // The time passes before the line is written, yet the write takes that step after the line:
    // 0.5 s at 10 mm/s is credited to a move that has only just arrived.
    s.fake.advance(0.5);
    s.sim.write("G1 X10 F600\n");
    EXPECT_NEAR(s.sim.mpos().x, 5.0, 1e-9);
}

TEST(SimTime, MotionOnlyInsideCalls) {
    Sim s;
    s.send("G1 X10 F600\n");
    s.fake.advance(0.5);
    EXPECT_EQ(s.sim.mpos().x, 0.0);  // accessors do not step
    s.sim.in_waiting();
    EXPECT_NEAR(s.sim.mpos().x, 5.0, 1e-9);
}

TEST(SimTime, SpeedFactorScalesTimeAndMayChangeMidMove) {
    Sim s(10.0);
    s.send("G1 X100 F600\n");
    // 0.5 s at factor 10 is 5 s of motion at 10 mm/s, hence 50 mm. At factor 2 the next second
    // adds 20 mm, and what was already covered is not rescaled.
    s.after(0.5);
    EXPECT_NEAR(s.sim.mpos().x, 50.0, 1e-9);
    s.sim.set_speed(2.0);
    EXPECT_EQ(s.sim.speed(), 2.0);
    s.after(1.0);
    EXPECT_NEAR(s.sim.mpos().x, 70.0, 1e-9);
}

TEST(SimTime, ReadPausesWhenNothingWaits) {
    Sim s;
    s.send("G1 X10 F600\n");
    EXPECT_EQ(s.sim.read(), "");  // the 10 ms pause passes on the fake clock
    EXPECT_NEAR(s.sim.mpos().x, 0.1, 1e-9);
    s.sim.write("?");
    EXPECT_EQ(s.sim.read(1), "<");  // output waiting: no pause
    EXPECT_NEAR(s.sim.mpos().x, 0.1, 1e-9);
}

TEST(SimTime, DwellHoldsTheQueueForItsSeconds) {
    Sim s;
    s.send("G4 P1.5\nG1 X10 F600\n");
    // At 1.4 s of 1.5 the dwell still runs, which the report shows as Run with a feed of 0.
    s.after(1.4);
    EXPECT_EQ(s.send("?"), Lines{"<Run|MPos:0.000,0.000,0.000|FS:0,0|WCO:0.000,0.000,0.000>"});
    s.after(0.1);
    // The tolerance is wider than elsewhere because 1.4 + 0.1 s may round to slightly more than
    // the dwell and let a sliver of the move begin.
    EXPECT_NEAR(s.sim.mpos().x, 0.0, 1e-6);
    s.after(0.5);
    EXPECT_NEAR(s.sim.mpos().x, 5.0, 1e-9);
    EXPECT_EQ(s.sim.plan_pos(), (SimSerial::Pos{10.0, 0.0}));
}

TEST(SimTime, NegativeDwellGivesNoTime) {
    Sim s;
    // If the negative time were subtracted, the move would be credited with an extra second and be
    // at its end, not at 5 mm.
    s.send("G4 P-1\nG1 X10 F600\n");
    s.after(0.5);
    EXPECT_NEAR(s.sim.mpos().x, 5.0, 1e-9);
}

// n lines of "ok". The parentheses matter: with braces the count would be read as a list element.
Lines oks(int n) { return Lines(static_cast<std::size_t>(n), "ok"); }

// Moves to X = from up to to, both included. One after the other they are 1 mm long and take 0.1 s
// each at F600.
std::string moves(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += "G1 X" + std::to_string(i) + " F600\n";
    return text;
}

TEST(SimPlanner, FullQueueDelaysOkUntilAnEntryStarts) {
    Sim s;
    // The queue holds 15 waiting entries. With the clock standing still none of them starts, so
    // the sixteenth line stays unanswered.
    EXPECT_EQ(s.send(moves(1, 16)), oks(15));  // nothing started yet: 15 wait
    EXPECT_EQ(s.after(0.01), Lines{});         // first entry starts after the lines were looked at
    EXPECT_FALSE(s.sim.current() == std::nullopt);
    EXPECT_EQ(s.sim.queue_size(), 14u);
    // An empty write is enough to have the held-back line looked at again; it takes the free
    // place, and its ok follows.
    EXPECT_EQ(s.send(""), oks(1));
    EXPECT_EQ(s.send(moves(17, 17)), Lines{});  // full again behind the one in progress
    EXPECT_EQ(s.sim.queue_size(), 15u);
}

TEST(SimPlanner, HeldFullQueueAnswersOnlyAfterResume) {
    Sim s;
    s.send(moves(1, 15));
    s.after(0.01);
    EXPECT_EQ(s.send(moves(16, 16)), oks(1));  // 1 in progress, 15 waiting
    EXPECT_EQ(s.send("!" + moves(17, 17)), Lines{});
    EXPECT_EQ(s.after(60.0), Lines{});
    EXPECT_TRUE(s.sim.hold());
    EXPECT_EQ(s.send("~"), Lines{});
    // After 0.01 s of motion the first move has 0.09 s left, so 0.1 s is enough to free a place.
    // The line is looked at before the step, so its ok waits for the next call.
    EXPECT_EQ(s.after(0.1), Lines{});  // the first entry ends and the next starts
    EXPECT_EQ(s.send(""), oks(1));
}

TEST(SimHoming, MovesToMachineZeroAndAnswersOnArrival) {
    Sim s;
    s.send("G0 X10\nG10 L20 P1 X0 Y0\n");
    s.after(1.0);
    EXPECT_EQ(s.send("$H\n"), Lines{});
    // Homing runs at 1500 mm/min, or 25 mm/s: 0.3 s takes it from X10 to 2.5, and the last 0.1 s
    // to zero. The work offset of 10 is kept meanwhile.
    s.after(0.3);
    const Lines status = s.send("?");
    EXPECT_EQ(status, Lines{"<Home|MPos:2.500,0.000,0.000|FS:1500,0|WCO:10.000,0.000,0.000>"});
    EXPECT_EQ(s.after(0.1), Lines{"ok"});
    EXPECT_EQ(s.sim.mpos(), (SimSerial::Pos{0.0, 0.0}));
    EXPECT_EQ(s.sim.state(), "Idle");
}

TEST(SimModes, RelativeMovesFromThePlannedPosition) {
    Sim s;
    s.send("G1 X10 F600\nG91\nG1 X5 F100\n");
    // The relative 5 mm count from the end of the queued move, 10 + 5, although the machine still
    // stands at zero.
    EXPECT_EQ(s.sim.plan_pos(), (SimSerial::Pos{15.0, 0.0}));
    s.after(10.0);
    EXPECT_EQ(s.sim.mpos(), (SimSerial::Pos{15.0, 0.0}));
    // The reset brings back absolute mode and rapid motion; were G91 still in force, the next line
    // would plan to X16 instead of X1.
    s.send(RESET);
    EXPECT_TRUE(s.sim.absolute());
    EXPECT_EQ(s.sim.motion(), 0);
    s.send("G0 X1\n");
    EXPECT_EQ(s.sim.plan_pos(), (SimSerial::Pos{1.0, 0.0}));
}

TEST(SimModes, UnsupportedGLeavesEarlierModesOfItsLine) {
    Sim s;
    // The words are applied from left to right: G91 has taken effect by the time G2 is refused,
    // while no move is queued.
    EXPECT_EQ(s.send("G91 G2 X1\n"), Lines{"error:20"});
    EXPECT_FALSE(s.sim.absolute());
    EXPECT_EQ(s.sim.queue_size(), 0u);
}

TEST(SimModes, InchModeKeepsMillimetres) {
    Sim s;
    // G20 is answered with ok but converts nothing: X10 stays 10 mm and does not become 254.
    s.send("G20\nG0 X10\n");
    EXPECT_EQ(s.sim.plan_pos(), (SimSerial::Pos{10.0, 0.0}));
}

TEST(SimReset, WhileMovingKeepsPositionAndFeed) {
    Sim s;
    s.send("G1 X10 F600\nG1 X20\n");
    s.after(0.5);
    EXPECT_EQ(s.send(RESET), (Lines{"ALARM:3", BANNER, UNLOCK}));
    EXPECT_NEAR(s.sim.mpos().x, 5.0, 1e-9);
    // The queued way to X20 is gone, so the planned position must fall back to where the machine
    // stands; later moves and offsets count from it.
    EXPECT_EQ(s.sim.plan_pos(), s.sim.mpos());
    EXPECT_EQ(s.sim.state(), "Alarm");
    s.after(1.0);
    EXPECT_NEAR(s.sim.mpos().x, 5.0, 1e-9);
    // The move carries no F word. That it is accepted, and not answered with error:22, shows that
    // the feed of 600 survived the reset.
    EXPECT_EQ(s.send("$X\nG1 X6\n"), (Lines{"[MSG:Caution: Unlocked]", "ok", "ok"}));
    EXPECT_EQ(s.sim.feed(), 600.0);
}

TEST(SimReset, DuringHoldStopsWithoutAlarm) {
    Sim s;
    s.send("G1 X10 F600\n");
    s.after(0.5);
    s.send("!");
    s.after(1.0);
    // The banner comes alone, without ALARM:3 or the unlock message, since the machine was
    // standing in its hold when the reset came.
    EXPECT_EQ(s.send(RESET), Lines{BANNER});
    EXPECT_FALSE(s.sim.alarm());
    EXPECT_FALSE(s.sim.hold());
    EXPECT_EQ(s.sim.state(), "Idle");
    EXPECT_NEAR(s.sim.plan_pos().x, 5.0, 1e-9);
}

TEST(SimHold, WhileIdleDoesNothing) {
    Sim s;
    // A hold byte that comes while idle must not be remembered, or the move sent next would never
    // start.
    s.send("!");
    s.send("G1 X10 F600\n");
    s.after(0.5);
    EXPECT_NEAR(s.sim.mpos().x, 5.0, 1e-9);
    EXPECT_FALSE(s.sim.hold());
}

TEST(SimHold, StopsMotionUntilResumed) {
    Sim s;
    s.send("G1 X10 F600\n");
    s.after(0.2);
    s.send("!");
    // The five held seconds add nothing: 0.2 s before and 0.3 s after the hold make up the 5 mm.
    s.after(5.0);
    EXPECT_NEAR(s.sim.mpos().x, 2.0, 1e-9);
    s.send("~");
    s.after(0.3);
    EXPECT_NEAR(s.sim.mpos().x, 5.0, 1e-9);
}

TEST(SimJogCancel, DropsTheJogWhereItStands) {
    Sim s;
    // The second jog is still waiting when the cancel comes; both go, and the plan returns to the
    // 5 mm where the machine stands.
    s.send("$J=G91 X10 F600\n$J=G91 X10 F600\n");
    s.after(0.5);
    s.send(JOG_CANCEL);
    EXPECT_EQ(s.sim.state(), "Idle");
    EXPECT_NEAR(s.sim.mpos().x, 5.0, 1e-9);
    EXPECT_EQ(s.sim.plan_pos(), s.sim.mpos());
    s.after(1.0);
    EXPECT_NEAR(s.sim.mpos().x, 5.0, 1e-9);
}

TEST(SimJogCancel, KeepsMovesAndPlansFromWhatRemains) {
    Sim s;
    s.send("G1 X10 F600\n$J=G91 X5 F600\n");
    s.after(0.5);
    s.send(JOG_CANCEL);
    EXPECT_EQ(s.sim.state(), "Run");
    // The waiting jog is removed while the G1 in progress stays, so the plan ends at its target
    // X10, not at 15 and not at the current 5.
    EXPECT_EQ(s.sim.queue_size(), 0u);
    EXPECT_EQ(s.sim.plan_pos(), (SimSerial::Pos{10.0, 0.0}));
    // The offset is taken from the plan that remains: setting X0 here gives 10, although the
    // machine is only at 5 mm.
    s.send("G10 L20 P1 X0\n");
    EXPECT_EQ(s.sim.wco(), (SimSerial::Pos{10.0, 0.0}));
}

TEST(SimPort, CloseOnlyMarksItClosed) {
    Sim s;
    s.send("G1 X10 F600\n");
    // The simulator does not check its closed mark when it steps, so the move goes on.
    s.sim.close();
    EXPECT_FALSE(s.sim.is_open());
    s.after(0.5);
    EXPECT_NEAR(s.sim.mpos().x, 5.0, 1e-9);
}

// A writer must get in while a read is in its pause: the pause is taken without the lock.
TEST(SimThreads, WriteDuringTheReadPause) {
    std::mutex m;
    std::condition_variable cv;
    // These three flags are guarded by m and fix the order of events: the read is in its pause,
    // the writer has finished, the pause may end.
    bool pausing = false;
    bool written = false;
    bool release = false;
    SimClock clock;
    // Stands in for the pause: it tells the test that the reader has arrived and then blocks until
    // released, so the writer runs for certain while the pause lasts.
    clock.sleep = [&](SimClock::duration) {
        std::unique_lock lock(m);
        pausing = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    };
    SimSerial sim(1.0, clock);
    // Empties the banner first; otherwise the read below would find output waiting and return
    // without a pause.
    sim.read(sim.in_waiting());

    std::string got;
    std::thread reader([&] { got = sim.read(200); });
    {
        // The writer starts only after this wait. Started earlier, it could be done before the
        // reader pauses, and the test would prove nothing.
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return pausing; });
    }
    std::thread writer([&] {
        sim.write("?");
        sim.set_speed(3.0);
        const std::lock_guard lock(m);
        // Set after both calls have returned, so a call that blocks on the simulator's lock leaves
        // it false.
        written = true;
        cv.notify_all();
    });
    {
        // Bounded only so that a lock held through the pause fails instead of hanging.
        std::unique_lock lock(m);
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return written; }));
        // Set even if the wait above failed, as the reader would otherwise stay in its pause and
        // the joins would never return.
        release = true;
    }
    cv.notify_all();
    reader.join();
    writer.join();
    // The report written during the pause is returned by that same read, which looks again for
    // output once the pause is over.
    EXPECT_EQ(got, IDLE_AT_ZERO + "\r\n");
    EXPECT_EQ(sim.speed(), 3.0);
}

// ---- the feed override ----

// The motion before the byte ran at the old percentage, the rest of the move at the new one.
TEST(SimFeedOverride, ScalesTheMoveInProgressFromThenOn) {
    Sim s;
    s.send("G1 X10 F600\n");
    s.fake.advance(0.5);  // no call in between: the byte's write takes this step
    // The write first takes the open half second at 100 %, 5 mm, and then lowers the override. At
    // 50 % the next half second gives 2.5 mm, and after the reset a quarter second gives the last
    // 2.5.
    s.send(times(5, OV_MINUS_10));
    EXPECT_NEAR(s.sim.mpos().x, 5.0, 1e-9);
    EXPECT_EQ(s.sim.feed_override(), 50);
    s.after(0.5);
    EXPECT_NEAR(s.sim.mpos().x, 7.5, 1e-9);
    s.send(OV_RESET);
    s.after(0.25);
    EXPECT_NEAR(s.sim.mpos().x, 10.0, 1e-9);
}

TEST(SimFeedOverride, HomingKeepsItsFeed) {
    Sim s;
    s.send("G0 X10\n");
    s.after(1.0);
    s.send(times(5, OV_MINUS_10) + "$H\n");
    // From X10 at 25 mm/s, 0.2 s cover 5 mm. At the 50 % set before, the position would be 7.5.
    s.after(0.2);
    EXPECT_NEAR(s.sim.mpos().x, 5.0, 1e-9);
}

// Which of `count` status reports in a row carry the "Ov" field, counted from 1.
std::vector<int> reports_with_override(Sim& s, int count) {
    std::vector<int> with;
    for (int i = 1; i <= count; ++i) {
        const Lines report = s.send("?");
        // An answer of more than one line is not counted, so the test must not have replies or
        // alarms coming in between.
        if (report.size() == 1 && report[0].find("|Ov:") != std::string::npos) with.push_back(i);
    }
    return with;
}

TEST(SimFeedOverride, FieldRefreshesMoreOftenAtRestThanInMotion) {
    Sim idle;
    // At rest every tenth report carries the field. A change shows it in the very next report and
    // restarts the count, hence 1, 11 and 21.
    EXPECT_EQ(reports_with_override(idle, 30), (std::vector<int>{10, 20, 30}));
    idle.send(OV_PLUS_1);
    EXPECT_EQ(reports_with_override(idle, 21), (std::vector<int>{1, 11, 21}));

    Sim moving;
    moving.send("G1 X1000 F600\n");
    // Lets the move begin before the reports are counted, so that they are those of a machine in
    // motion.
    moving.after(0.01);
    moving.send(OV_PLUS_1);  // shown at once, then every 20 reports while the move runs
    EXPECT_EQ(reports_with_override(moving, 41), (std::vector<int>{1, 21, 41}));
}

// Simulated seconds until the job has run out, stepped as the link's reader steps it.
double job_seconds(const std::string& override_bytes) {
    Sim s;
    std::string job = override_bytes + "G1 F600\n";
    // X swings between 20 and 0 while Y climbs by 1, which gives 30 moves of about 20.02 mm each.
    // The lines rely on the G1 set at the start.
    for (int i = 1; i <= 30; ++i) job += "X" + std::to_string(i % 2 == 0 ? 0 : 20) + " Y" + std::to_string(i) + "\n";
    s.sim.write(job);
    double seconds = 0.0;
    // The second condition takes at least one step even if the machine shows Idle at first. The
    // cap is 1000 s of simulated time, above the roughly 600 s that the 10 % case needs.
    for (int i = 0; i < 100000 && (s.sim.state() != "Idle" || seconds == 0.0); ++i) {
        s.after(0.01);
        seconds += 0.01;
    }
    return seconds;
}

TEST(SimFeedOverride, JobTimeFollowsTheOverride) {
    const double at_100 = job_seconds("");
    // Also guards the ratios below: a job that ended at once would make them meaningless.
    ASSERT_GT(at_100, 50.0);  // 30 moves of about 20 mm at 10 mm/s
    const struct {
        const char* name;
        std::string bytes;
        double factor;
    } cases[] = {
        {"50 %", times(5, OV_MINUS_10), 2.0},
        {"200 %", times(10, OV_PLUS_10), 0.5},
        {"10 %, clamped", times(12, OV_MINUS_10), 10.0},
    };
    // The tolerance is 1 % of the factor, as the measured times come in steps of 0.01 s. Twelve
    // steps down from 100 % stop at 10 %, hence the factor 10.
    for (const auto& c : cases) EXPECT_NEAR(job_seconds(c.bytes) / at_100, c.factor, 0.01 * c.factor) << c.name;
}

// ---- acceleration, corners and the look-ahead of the queue ----

// Runs the fake clock in 1 ms steps until the machine is idle; the seconds it took.
double run_until_idle(Sim& s, double limit = 600.0) {
    // The result is exact to about one step. It stops at limit if the machine never comes to rest,
    // so a caller sees a wrong time instead of a test that hangs.
    double t = 0.0;
    for (; s.sim.state() != "Idle" && t < limit; t += 0.001) s.after(0.001);
    return t;
}

// Builds a chain of G1 lines through the points, all at one feed. std::to_string writes six
// decimals, more than enough for the 0.05 mm steps used below.
std::string path_lines(const std::vector<std::pair<double, double>>& pts, int feed) {
    std::string text = "G1 F" + std::to_string(feed) + "\n";
    for (const auto& [x, y] : pts) text += "G1 X" + std::to_string(x) + " Y" + std::to_string(y) + "\n";
    return text;
}

TEST(SimMotion, SpeedsUpAndBrakesAtItsAcceleration) {
    struct Row {
        const char* name;
        const char* line;
        SimMotion m;
        double seconds;  // a move from rest to rest
    };
    // In numbers: the long move takes 10 + 1 = 11 s. The short one peaks at sqrt(2.5 * 10) = 5
    // mm/s, below its feed, and takes 1 s. F6000 is capped by the axis at 1200 mm/min, or 20 mm/s,
    // and takes 5 + 2 = 7 s.
    const Row rows[] = {
        {"long: L/v + v/a", "G1 X100 F600\n", {}, 100 / 10.0 + 10 / 10.0},
        {"short: a triangle, 2 sqrt(L/a)", "G1 X2.5 F600\n", {}, 2 * std::sqrt(2.5 / 10)},
        {"diagonal: both axes give sqrt 2 more",
         "G1 X100 Y100 F1200\n",
         {},
         100 * std::sqrt(2) / 20 + 20 / (10 * std::sqrt(2))},
        {"feed above the axis' top speed", "G1 X100 F6000\n", {.max_rate_x = 1200}, 100 / 20.0 + 20 / 10.0},
        {"Y with its own acceleration", "G1 Y100 F600\n", {.accel_y = 40}, 100 / 10.0 + 10 / 40.0},
    };
    for (const Row& r : rows) {
        Sim s(1.0, r.m);
        s.send(r.line);
        EXPECT_NEAR(run_until_idle(s), r.seconds, 0.002) << r.name;
    }
    // Half a second from rest at 10 mm/s² is 1.25 mm, at 5 mm/s.
    Sim s(1.0, {});
    s.send("G1 X100 F600\n");
    s.after(0.5);
    EXPECT_NEAR(s.sim.mpos().x, 1.25, 1e-9);
    EXPECT_NEAR(s.sim.velocity(), 5.0, 1e-9);
}

TEST(SimMotion, CornersAreTakenAtTheJunctionSpeed) {
    struct Row {
        const char* name;
        std::vector<std::pair<double, double>> pts;
        double corner_speed;  // mm/s where the second move starts
    };
    // Right angle: a = 10 sqrt 2 along the bisector, sin 45°; the wire does not slow on a
    // straight run and stops to turn back.
    const double s45 = std::sqrt(0.5);
    // The right angle comes to about 0.58 mm/s, from v² = a * d * s / (1 - s) with a = 14.14
    // mm/s², the junction deviation d = 0.01 mm and s = sin 45°.
    const Row rows[] = {
        {"right angle", {{50, 0}, {50, 50}}, std::sqrt(10 * std::sqrt(2) * 0.01 * s45 / (1 - s45))},
        {"straight on", {{50, 0}, {100, 0}}, 10.0},
        {"turn back", {{50, 0}, {0, 0}}, 0.0},
    };
    for (const Row& r : rows) {
        Sim s(1.0, {});
        s.send(path_lines(r.pts, 600));
        double t = 0.0;
        // The queue is empty as soon as the second move has started. Steps of 0.5 ms catch that
        // moment closely: at 10 mm/s² the speed gains at most 0.005 mm/s in one, within the
        // tolerance of 0.01.
        while (s.sim.queue_size() > 0 && t < 60) {
            s.after(0.0005);
            t += 0.0005;
        }
        EXPECT_NEAR(s.sim.velocity(), r.corner_speed, 0.01) << r.name;
    }
}

// Fourteen queued moves of 0.05 mm give 0.75 mm to stop in, and so allow sqrt(2 a d) = 3.9
// mm/s where 10 mm/s are asked for: the queue's length, not the feed, sets the speed.
TEST(SimMotion, ShortMovesAreHeldBackByTheQueue) {
    std::vector<std::pair<double, double>> pts;
    for (int i = 1; i <= 400; ++i) pts.emplace_back(0.05 * i, 0.0);
    Sim s(1.0, {});
    s.send(path_lines(pts, 600));
    // Two seconds in small steps, because waiting lines enter the queue only when a call looks at
    // them; one big step would run the short queue dry.
    for (int i = 0; i < 2000; ++i) s.after(0.001);
    EXPECT_NEAR(s.sim.velocity(), std::sqrt(2 * 10 * 0.05 * 15), 0.2);
    const double seconds = 2.0 + run_until_idle(s);
    // 20 mm at 3.87 mm/s take about 5.2 s, whereas at the full feed the job would be over in about
    // 3 s.
    EXPECT_NEAR(seconds, 20 / std::sqrt(2 * 10 * 0.05 * 15), 0.5);
    EXPECT_NEAR(s.sim.mpos().x, 20.0, 1e-9);
}

TEST(SimMotion, HoldStopsWhereItStandsAndResumesFromRest) {
    Sim s(1.0, {});
    s.send("G1 X100 F600\n");
    s.after(2.0);
    const double at = s.sim.mpos().x;
    s.send("!");
    s.after(1.0);
    // The hold stops at once, without a braking distance: the position equals the one read before
    // the byte.
    EXPECT_EQ(s.sim.mpos().x, at);
    EXPECT_EQ(s.sim.velocity(), 0.0);
    s.send("~");
    s.after(0.5);
    // Half a second from rest gives 1.25 mm; had the old speed been kept, it would be 5 mm.
    EXPECT_NEAR(s.sim.mpos().x, at + 1.25, 1e-9);
}

// ---- real time at a high speed factor ----

Lines read_until(SimSerial& sim, const std::string& last, int max_reads) {
    Lines lines;
    std::string pending;
    for (int i = 0; i < max_reads; ++i) {
        const std::size_t n = sim.in_waiting();
        // Asking for one byte when nothing waits takes the read's pause, and that pause is what
        // lets simulated time go by here.
        pending += sim.read(n > 0 ? n : 1);
        for (auto end = pending.find("\r\n"); end != std::string::npos; end = pending.find("\r\n")) {
            lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 2);
            if (lines.back() == last) return lines;
        }
    }
    return lines;
}

TEST(SimRealTime, MoveOfTheSelfTestArrives) {
    // No clock is given, so real time counts: at factor 1000 each pause of 10 ms is about 10 s of
    // motion.
    SimSerial sim(1000.0);
    sim.read(sim.in_waiting());
    sim.write("G10 L20 P1 X0 Y0\nG1 X50 Y20 F600\n");
    // The move is about 54 mm at 10 mm/s, so a single pause nearly covers it, and fifty reads
    // leave plenty of room.
    for (int i = 0; i < 50; ++i) {
        const std::size_t n = sim.in_waiting();
        sim.read(n > 0 ? n : 1);
    }
    sim.write("?");
    const std::string status = sim.read(sim.in_waiting());
    EXPECT_NE(status.find("Idle|MPos:50.000,20.000"), std::string::npos) << status;
}

TEST(SimRealTime, HomingAnswersOnceBackAtZero) {
    SimSerial sim(1000.0);
    sim.read(sim.in_waiting());
    sim.write("G0 X100 Y50\n");
    // This ok only means that the move was accepted. It must be read away here, or the wait for
    // the ok of homing would end on it.
    EXPECT_EQ(read_until(sim, "ok", 10), Lines{"ok"});
    // Homing is refused with error:8 while a move waits, so the machine has to come to rest first.
    for (int i = 0; i < 500 && sim.state() != "Idle"; ++i) sim.read();
    ASSERT_EQ(sim.mpos(), (SimSerial::Pos{100.0, 50.0}));
    sim.write("$H\n");
    // The ok comes on arrival, so the position can be checked right after it without another wait.
    EXPECT_EQ(read_until(sim, "ok", 500), Lines{"ok"});
    EXPECT_EQ(sim.mpos(), (SimSerial::Pos{0.0, 0.0}));
    EXPECT_EQ(sim.state(), "Idle");
}

}  // namespace
