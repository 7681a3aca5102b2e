/*
 * Checks the steps from placed objects to a finished G-code file: centring a new object, widening
 * contours by the kerf, planning the path from the settings, estimating its time and writing the
 * text. Settings flow through as one record, so the planning test compares plan_cut and cut_gcode
 * with direct calls to plan_path and make_gcode that spell out the same values. The remaining
 * tests pin the exact texts shown to the user.
 */
#include <gtest/gtest.h>

#include "cut_job.h"
#include "gcode.h"

using namespace geometry;

namespace {

// Takes two opposite corners and repeats the first point at the end, which makes the outline
// closed.
Polyline rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}; }

}  // namespace

TEST(CutJob, FmtTimeRoundsToWholeSecondsHalvesToEven) {
    struct Row {
        double minutes;
        const char* text;
    };
    // Rounding happens on the total seconds before they are split, so 59.999 minutes is 3599.94 s,
    // becomes 3600 and carries over to 1:00:00. Hours appear from one hour on, and only then are
    // minutes padded to two digits.
    const Row rows[] = {
        {5.5, "5:30"},       {61.5, "1:01:30"},   {0.5, "0:30"},      {0.0, "0:00"},
        {59.99, "59:59"},    {59.999, "1:00:00"}, {2.5 / 60, "0:02"},  // 2.5 s goes to the even 2
        {3.5 / 60, "0:04"},                                            // 3.5 s goes to the even 4
        {600.0, "10:00:00"},
    };
    for (const Row& r : rows) EXPECT_EQ(fmt_time(r.minutes), r.text) << r.minutes;
}

// The estimate is the controller's: 1500 mm at 5 mm/s, half a second lost speeding up and
// slowing down at 10 mm/s², a quarter at 20 mm/s², and the dwell.
TEST(CutJob, EstimateRunsThePathByTheControllersMotionRules) {
    // One straight move along x, so accel_x alone sets the ramps. Each ramp loses half of speed
    // over acceleration: at 5 mm/s and 10 mm/s² that is 0.25 s at either end, 0.5 s together.
    const CutPath path{{SegKind::cut, {{0, 0}, {1500, 0}}}};
    CutSettings s;
    s.dwell = 30;
    EXPECT_DOUBLE_EQ(estimate_minutes(path, s, {}), (300.5 + 30) / 60);
    MotionSettings brisk;
    brisk.accel_x = 20;
    EXPECT_DOUBLE_EQ(summarize(path, s, brisk).minutes, (300.25 + 30) / 60);
    EXPECT_DOUBLE_EQ(summarize(path, s, brisk).length, 1500);
    s.feed = 0;  // never slower than 1 mm/min
    // At 1 mm/min the move takes 1500 minutes and the dwell adds 0.5. The ramps add about 0.00003
    // minutes, which the tolerance absorbs.
    EXPECT_NEAR(estimate_minutes(path, s, {}), 1500.5, 1e-4);
}

TEST(CutJob, GcodeFileIsAsciiWithLineFeeds) {
    // Each line gets its own line feed, the last one too, and no lines give an empty text.
    EXPECT_EQ(gcode_file_text({"(Volmarin)", "G21"}), "(Volmarin)\nG21\n");
    EXPECT_EQ(gcode_file_text({}), "");
    try {
        (void)gcode_file_text({"G21", "M3 S1000 (\xc5\xbeica)"});
        FAIL() << "no error for a non-ASCII line";
    } catch (const std::runtime_error& ex) {
        EXPECT_NE(std::string(ex.what()).find("ASCII"), std::string::npos);
        // The message counts lines from 1, and the offending line is the second.
        EXPECT_NE(std::string(ex.what()).find("2"), std::string::npos);
    }
}

TEST(CutJob, NewObjectIsCentredOnTheWorkArea) {
    struct Row {
        double w, h;
        Point at;
    };
    // The expected corner is half the space left over: (600 - 100) / 2 = 250 and (400 - 50) / 2 =
    // 175. An object larger than the area gets a negative corner and overhangs equally on both
    // sides; it is not pushed back to 0.
    for (const Row& r : {Row{100, 50, {250, 175}}, Row{700, 500, {-50, -50}}}) {
        // The contour starts at (3, 4) to show that the drawing's own offset does not reach the
        // placement.
        CutObject o("a.svg", {rect(3, 4, 3 + r.w, 4 + r.h)});
        place_new(o, 600, 400);
        EXPECT_DOUBLE_EQ(o.x, r.at.x);
        EXPECT_DOUBLE_EQ(o.y, r.at.y);
    }
}

TEST(CutJob, KerfIsAppliedPerObject) {
    CutObject a("a", {rect(0, 0, 10, 10)});
    CutObject b("b", {rect(0, 0, 10, 10)});
    b.x = 10.5;  // closer to a than the kerf, but another object
    std::vector<std::string> log;
    const LogFn keep = [&](const std::string& line) { log.push_back(line); };
    const Polys both = cut_contours({a, b}, 1.0, keep);
    ASSERT_EQ(both.size(), 2u);
    // Each side moves out by half the kerf. The grown outlines overlap between x = 10.0 and 10.5,
    // yet remain two contours because each object is offset separately.
    EXPECT_EQ(bbox({both[0]}), (Box{-0.5, -0.5, 10.5, 10.5}));
    EXPECT_NEAR(bbox({both[1]}).min_x, 10.0, 1e-9);
    // With no kerf the placed outlines come back exactly, not merely close.
    EXPECT_EQ(cut_contours({a, b}, 0.0, keep), (Polys{rect(0, 0, 10, 10), rect(10.5, 0, 20.5, 10)}));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(cut_contours({}, 1.0, keep).empty());
}

TEST(CutJob, PlanUsesTheSettings) {
    CutSettings s;
    EXPECT_TRUE(plan_cut({}, s).empty());
    const Polys r{rect(50, 50, 150, 100)};
    // Default settings must plan the same path as plan_path with its own default arguments,
    // starting at the origin.
    EXPECT_EQ(plan_cut(r, s), plan_path(r, {0, 0}));
    s.start_x = 10;
    s.start_y = 20;
    s.return_home = false;
    s.mode = "bottom";
    s.margin = 5;
    EXPECT_EQ(plan_cut(r, s), plan_path(r, {10, 20}, false, "bottom", 5));
    s.feed = 450;
    s.dwell = 1.5;
    s.start_code = "M3";
    s.end_code = "M5";
    const CutPath path = plan_cut(r, s);
    EXPECT_EQ(cut_gcode(path, s), make_gcode(path, 450, 1.5, "M3", "M5"));
}

TEST(CutJob, ImportLogLines) {
    // Sizes get one decimal. 7.05 is stored slightly below the half, so it prints as 7.0.
    EXPECT_EQ(imported_line("znak.svg", {123.456, 7.05}, 3), "Vneseno: znak.svg  (123.5 x 7.0 mm, 3 konturi)");
    EXPECT_EQ(
        dropped_line(2),
        "  Ignorirani 2 otvoreni linii (oznaki, krstinja) - zicata ne moze da gi sece bez da go presece materijalot.");
}
