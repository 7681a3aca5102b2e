/*
 * Checks how a cut path turns into G-code text: number formatting, the merging of segment points,
 * and the full list of program lines. Expected programs start from one fixed header, so a table
 * row spells out only what follows it. Whole lists are compared, so a missing, extra or reordered
 * line fails its row.
 */
#include <gtest/gtest.h>

#include "gcode.h"

using namespace geometry;

namespace {

using Lines = std::vector<std::string>;
const Lines HEADER{"(Volmarin)", "G21", "G90", "G17", "G94"};

Lines with_header(const Lines& rest) {
    Lines out = HEADER;
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// The two segments share the joint (10, 0), which must appear once in the programs below.
const CutPath THERE_AND_BACK{{SegKind::lead, {{0, 0}, {10, 0}}}, {SegKind::ret, {{10, 0}, {0, 0}}}};

}  // namespace

TEST(Gcode, CoordinatesAreRoundedFromTheirBinaryValue) {
    struct Row {
        double v;
        const char* text;
    };
    // 0.0005 is stored a little above the half, 1.0005 a little below; 0.0625 and 2.0625
    // are exact ties and go to the even digit.
    const Row rows[] = {
        {0.0, "0.000"},      {-0.0, "0.000"},         {-4e-4, "0.000"},      {4e-4, "0.000"},    {0.0005, "0.001"},
        {-0.0005, "-0.001"}, {1.0005, "1.000"},       {0.0015, "0.002"},     {0.0625, "0.062"},  {2.0625, "2.062"},
        {0.1875, "0.188"},   {1234.5678, "1234.568"}, {-12.3456, "-12.346"}, {600.0, "600.000"}, {1e6, "1000000.000"},
    };
    for (const Row& r : rows) EXPECT_EQ(_f(r.v), r.text) << r.v;
}

TEST(Gcode, PathPointsMergeJointsAndLengthSums) {
    // The lead is 5 long (3-4-5 triangle) and the cut 4, hence 9. The shared joint (3, 4) is kept
    // once.
    const CutPath segs{{SegKind::lead, {{0, 0}, {3, 4}}}, {SegKind::cut, {{3, 4}, {3, 0}}}};
    EXPECT_EQ(path_points(segs), (Polyline{{0, 0}, {3, 4}, {3, 0}}));
    EXPECT_DOUBLE_EQ(path_length(segs), 9.0);
    EXPECT_TRUE(path_points({}).empty());
    EXPECT_EQ(path_length({}), 0.0);
    // The second segment starts 5e-7 past the end of the first, still close enough to count as one
    // joint, so four stored points give three.
    const CutPath near{{SegKind::cut, {{0, 0}, {1, 0}}}, {SegKind::cut, {{1 + 5e-7, 0}, {2, 0}}}};
    EXPECT_EQ(path_points(near).size(), 3u);
}

TEST(Gcode, ProgramsFromPaths) {
    struct Row {
        const char* name;
        CutPath segs;
        double feed;
        double dwell;
        std::string start_code;
        std::string end_code;
        Lines want;
    };
    // With an empty path the dwell and the end code are passed in, yet neither comes out. Repeats
    // are judged by printed text: 5.0004 prints as 5.000 and is skipped, while 4e-4 also prints
    // like its predecessor but stays, because that predecessor is the first move.
    const Row rows[] = {
        {"empty path: header and start code only", {}, 300, 2.5, "M3 S1000", "M5", with_header({"M3 S1000"})},
        {"there and back", THERE_AND_BACK, 300, 0, "", "",
         with_header({"G1 X0.000 Y0.000 F300", "G1 X10.000 Y0.000", "G1 X0.000 Y0.000"})},
        {"dwell after the first move", THERE_AND_BACK, 300, 2.5, "", "",
         with_header({"G1 X0.000 Y0.000 F300", "G4 P2.5", "G1 X10.000 Y0.000", "G1 X0.000 Y0.000"})},
        {"feed rounded to whole",
         {{SegKind::cut, {{0, 0}, {1, 1}}}},
         299.6,
         0,
         "",
         "",
         with_header({"G1 X0.000 Y0.000 F300", "G1 X1.000 Y1.000"})},
        {"codes trimmed, blank lines left out",
         {{SegKind::cut, {{0, 0}, {1, 0}}}},
         300,
         0,
         "  M3 S1000 \n\n   \t\n",
         "\r\nM5\r\n",
         with_header({"M3 S1000", "G1 X0.000 Y0.000 F300", "G1 X1.000 Y0.000", "M5"})},
        {"points that print alike give one line",
         {{SegKind::cut, {{0, 0}, {5, 0}, {5.0004, 0}, {5, 0}}}},
         300,
         0,
         "",
         "",
         with_header({"G1 X0.000 Y0.000 F300", "G1 X5.000 Y0.000"})},
        {"first move is not compared",
         {{SegKind::cut, {{0, 0}, {4e-4, 0}, {1, 0}}}},
         300,
         0,
         "",
         "",
         with_header({"G1 X0.000 Y0.000 F300", "G1 X0.000 Y0.000", "G1 X1.000 Y0.000"})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(make_gcode(r.segs, r.feed, r.dwell, r.start_code, r.end_code), r.want);
    }
}
