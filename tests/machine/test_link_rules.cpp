// The link's rules on a clock the test moves: when a controller counts as no longer answering,
// how long a hold may brake before the reset, how received bytes become lines, and the words of
// the lines it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brake_watch.h"
#include "gcode_words.h"
#include "line_reader.h"
#include "reply_watch.h"

using machine::BrakeWatch;
using machine::LineReader;
using machine::ReplyWatch;
using Verdict = machine::ReplyWatch::Verdict;
using namespace std::chrono_literals;

namespace {

// The origin for the times in these tests. The watches take the time as an argument, so a test can
// jump seconds ahead without sleeping.
const ReplyWatch::Clock::time_point T0 = ReplyWatch::Clock::now();

ReplyWatch::Clock::time_point at(std::chrono::milliseconds ms) { return T0 + ms; }

// Hands the chunks over one by one and takes out all finished lines after each. An unfinished tail
// stays in the reader and does not appear in the result; a line the reader gave up on shows as
// "<dropped>".
std::vector<std::string> lines_of(LineReader& reader, const std::vector<std::string>& chunks) {
    std::vector<std::string> out;
    for (const std::string& chunk : chunks) {
        reader.take(chunk);
        while (const auto line = reader.next()) out.push_back(line->dropped ? "<dropped>" : line->bytes);
    }
    return out;
}

}  // namespace

TEST(ReplyWatch, IdleWithALineWaitingEndsAfterTheTimeOut) {
    ReplyWatch watch({2000ms, 10000ms}, T0);
    watch.line_written(at(0ms));
    // The idle time counts from this first Idle report, not from the write: 2050 ms is 1950 ms
    // after it, 2100 ms is the full 2000 ms, and reaching the limit exactly is enough.
    watch.status(at(100ms), true);
    EXPECT_EQ(watch.check(at(2050ms), true, true), Verdict::fine);
    watch.status(at(2100ms), true);
    EXPECT_EQ(watch.check(at(2100ms), true, true), Verdict::idle_without_ok);
    EXPECT_EQ(watch.check(at(2200ms), true, true), Verdict::fine) << "one verdict a line";
    watch.line_written(at(2300ms));
    watch.status(at(2400ms), true);
    EXPECT_EQ(watch.check(at(4400ms), true, true), Verdict::idle_without_ok) << "the next line is judged again";
}

TEST(ReplyWatch, IdleCountsOnlyWhileUnbrokenAndWithALineWaiting) {
    ReplyWatch watch({2000ms, 10000ms}, T0);
    watch.line_written(at(0ms));
    watch.status(at(100ms), true);
    watch.status(at(1500ms), false);  // Run: the line sits in the planner
    // The Run report broke the idle stretch, so it starts again here: at 3600 ms it is 1900 ms
    // old, at 3800 ms 2100 ms.
    watch.status(at(1700ms), true);
    EXPECT_EQ(watch.check(at(3600ms), true, true), Verdict::fine);
    // Asking with no line waiting does not use up the line's one verdict: the next call, for the
    // same moment, still gets it.
    EXPECT_EQ(watch.check(at(3800ms), false, true), Verdict::fine) << "answered: nothing waits";
    EXPECT_EQ(watch.check(at(3800ms), true, true), Verdict::idle_without_ok);
}

TEST(ReplyWatch, DwellKeepsTheControllerIdleOnPurpose) {
    ReplyWatch watch({2000ms, 10000ms}, T0);
    // The dwell is added to the time-out: 100 + 2000 + 5000 ms puts the verdict at 7100 ms.
    watch.line_written(at(0ms), 5s);  // G4 P5: GRBL reports Idle and answers after the dwell
    watch.status(at(100ms), true);
    EXPECT_EQ(watch.check(at(7000ms), true, true), Verdict::fine);
    EXPECT_EQ(watch.check(at(7100ms), true, true), Verdict::idle_without_ok);
}

TEST(ReplyWatch, SilenceCountsFromTheLastByteOrLine) {
    ReplyWatch watch({2000ms, 10000ms}, T0);
    EXPECT_EQ(watch.check(at(30000ms), false, false), Verdict::fine) << "nothing asked, nothing expected";
    watch.line_written(at(30000ms));
    // The received bytes restart the ten seconds, which moves the limit from 40000 to 45000 ms.
    watch.bytes_received(at(35000ms));
    EXPECT_EQ(watch.check(at(44900ms), true, true), Verdict::fine);
    EXPECT_EQ(watch.check(at(45000ms), true, true), Verdict::silent);

    ReplyWatch draining({2000ms, 10000ms}, T0);
    // No line waits at the check below; the job flag alone keeps the silence rule running, and 500
    // + 10000 ms is its end.
    draining.line_written(at(0ms));
    draining.bytes_received(at(500ms));  // the last "ok"
    EXPECT_EQ(draining.check(at(10500ms), false, true), Verdict::silent) << "a job still worked off";
}

TEST(BrakeWatch, ResetWaitsWhileHoldReportsKeepComing) {
    BrakeWatch brake;
    brake.report(at(0ms), false, 500.0);
    brake.stopped(at(0ms));
    // F500 at 10 mm/s²: 0.83 s of braking, then the 1 s margin.
    EXPECT_NEAR(std::chrono::duration<double>(brake.limit() - T0).count(), 1.0 + 500.0 / 60 / 10, 1e-6);
    EXPECT_FALSE(brake.hold_reset_until(at(100ms))) << "no hold reported yet";
    brake.report(at(200ms), true, 400.0);
    ASSERT_TRUE(brake.hold_reset_until(at(400ms)));
    // The earlier of two bounds is returned: the report of 200 ms is stale at 1200 ms, while the
    // limit lies at about 1833 ms.
    EXPECT_EQ(*brake.hold_reset_until(at(400ms)), at(1200ms)) << "asked again when the reports are stale";
    brake.report(at(1000ms), true, 100.0);
    EXPECT_TRUE(brake.hold_reset_until(at(1500ms)));
    brake.report(at(1600ms), false, 0.0);  // Hold:0
    // The limit of 1833 ms is not reached and the report is fresh, so it is the end of the hold
    // that frees the reset.
    EXPECT_FALSE(brake.hold_reset_until(at(1600ms)));
}

TEST(BrakeWatch, ReportsThatStopOrNeverEndDoNotHoldTheResetForever) {
    BrakeWatch stale;
    // F3000 would allow 5 s of braking and the margin, so at 1000 ms it is the missing reports
    // that end the wait.
    stale.report(at(0ms), true, 3000.0);
    stale.stopped(at(0ms));
    EXPECT_TRUE(stale.hold_reset_until(at(900ms)));
    EXPECT_FALSE(stale.hold_reset_until(at(1000ms))) << "no report for a second";

    BrakeWatch endless;
    endless.stopped(at(0ms));  // before any report: the feed reported after it counts
    for (int ms = 0; ms <= 1400; ms += 200) endless.report(at(std::chrono::milliseconds(ms)), true, 300.0);
    EXPECT_TRUE(endless.hold_reset_until(at(1400ms)));
    EXPECT_FALSE(endless.hold_reset_until(at(1500ms))) << "F300 at 10 mm/s²: 0.5 s and the margin";
}

TEST(BrakeWatch, BoundFollowsSettingsFeedOrTheBrakingSeen) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> settings;
        double written;
        bool reports_slow_down;  // F600 falling to 0 over 6 s
        double seconds;          // braking allowed after the stop, margin not counted
    };
    // F600 is 10 mm/s. Over the default 10 mm/s² that takes 1 s; at 0.5 mm/s², the smaller of two
    // axes, 20 s; a programmed F1200 doubles the speed and gives 2 s.
    const Case cases[] = {
        {"GRBL's default", {}, 0.0, false, 1.0},
        {"the smaller axis", {{120, 2.0}, {121, 0.5}}, 0.0, false, 20.0},
        {"one axis known", {{121, 4.0}}, 0.0, false, 2.5},
        {"zero setting ignored", {{120, 0.0}}, 0.0, false, 1.0},
        {"programmed feed above the reported", {}, 1200.0, false, 2.0},
        {"slope of the reports stands in", {}, 0.0, true, 6.0},
        {"settings beat the slope", {{120, 5.0}, {121, 5.0}}, 0.0, true, 2.0},
    };
    for (const Case& c : cases) {
        BrakeWatch brake;
        for (const auto& [number, value] : c.settings) brake.acceleration_setting(number, value);
        brake.feed_written(c.written);
        brake.report(at(0ms), false, 600.0);
        brake.stopped(at(0ms));
        // The reports fall from 600 to 500 mm/min within one second, a slope by which 600 mm/min
        // would take 6 s to stop.
        if (c.reports_slow_down)
            for (int ms = 200; ms <= 1000; ms += 200)
                brake.report(at(std::chrono::milliseconds(ms)), true, 600.0 - ms / 10.0);
        const std::chrono::duration<double> allowed = brake.limit() - at(0ms) - BrakeWatch::MARGIN;
        EXPECT_NEAR(allowed.count(), c.seconds, 1e-6) << c.name;
    }
}

TEST(LineReader, CutsLinesAndDropsTheTooLong) {
    const std::string max(LineReader::MAX_LINE, 'a');
    const std::string over(LineReader::MAX_LINE + 1, 'b');
    const struct {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    } cases[] = {
        {"split across reads", {"o", "k\r", "\nerr", "or:2\n<Id"}, {"ok\r", "error:2"}},
        {"longest kept", {max + "\nok\n"}, {max, "ok"}},
        {"too long with its end", {over + "\nok\n"}, {"<dropped>", "ok"}},
        {"too long over many reads", {over, over, over, "tail\nok\n"}, {"<dropped>", "ok"}},
        {"grows too long in parts", {max, "c", "\nok\n"}, {"<dropped>", "ok"}},
        {"empty lines kept", {"\n\n"}, {"", ""}},
    };
    // A line ends at the line feed and keeps its carriage return. The unfinished "<Id" yields
    // nothing. A line that outgrows the limit is reported once, even when it spans several reads,
    // and the line after it comes through whole.
    for (const auto& c : cases) {
        LineReader reader;
        EXPECT_EQ(lines_of(reader, c.chunks), c.lines) << c.name;
    }
}

TEST(LineReader, DecodedLinesShowControlBytesEscaped) {
    EXPECT_EQ(machine::decode_line("  ok\r"), QStringLiteral("ok"));
    EXPECT_EQ(machine::decode_line("[MSG:\x1b[2J\x07]\xc3\xa9"), QStringLiteral("[MSG:\\x1B[2J\\x07]"));
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    EXPECT_EQ(machine::decode_line(std::string("a\0b\x7f", 4)), QStringLiteral("a\\x00b\\x7F"));
}

TEST(GcodeWords, FeedAndDwellOfWrittenLines) {
    EXPECT_EQ(machine::gcode_word("G1 X10 F600", 'F'), 600.0);
    EXPECT_EQ(machine::gcode_word("$J=G91 G21 X10.000 F 1500", 'F'), 1500.0);
    EXPECT_EQ(machine::gcode_word("g1 x1 f+250.5", 'F'), 250.5);
    // Both F words stand in comments, one in parentheses and one after the semicolon, so no feed
    // is found.
    EXPECT_FALSE(machine::gcode_word("(F900) G1 X1 ; F800", 'F'));
    EXPECT_FALSE(machine::gcode_word("G1 X1 F", 'F'));
    EXPECT_EQ(machine::dwell_seconds("G4 P1.5"), 1.5);
    EXPECT_EQ(machine::dwell_seconds("G04P2"), 2.0);
    // A P word means a dwell only beside G4; without one the result is 0 s, not an empty value.
    EXPECT_EQ(machine::dwell_seconds("G1 X1 P3"), 0.0);
    EXPECT_EQ(machine::dwell_seconds("G4"), 0.0);
}
