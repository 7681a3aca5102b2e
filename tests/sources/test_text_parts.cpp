// Letter parts and the base beam: splitting a text into lines, words and letters in place, the
// snap of single letters onto their pieces, and the beam that makes a sign one piece.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <cmath>
#include <stdexcept>

#include "text_gui_env.h"
#include "text_parts.h"
#include "text_test_util.h"

namespace {

using namespace text_test;
using geometry::Polyline;
using sources::make_text_polys;
using sources::split_parts;
using sources::TextPart;

constexpr double EPS = 1e-3;

void expect_box_near(const Box& a, const Box& b, double tol) {
    EXPECT_NEAR(a.min_x, b.min_x, tol);
    EXPECT_NEAR(a.min_y, b.min_y, tol);
    EXPECT_NEAR(a.max_x, b.max_x, tol);
    EXPECT_NEAR(a.max_y, b.max_y, tol);
}

std::vector<std::string> texts_of(const std::vector<TextPart>& parts) {
    std::vector<std::string> out;
    for (const TextPart& p : parts) out.push_back(p.record["text"].get<std::string>());
    return out;
}

// Outer ring boxes of the pieces of the whole text.
std::vector<Box> piece_boxes(const Polys& polys) {
    const geometry::geos::Context ctx;
    std::vector<Box> out;
    for (const auto& pc : geometry::_build_pieces(ctx, closed_of(polys))) out.push_back(geometry::_bb(pc.outer));
    return out;
}

TEST(SplitParts, LinesWordsAndLettersInTextOrder) {
    const ordered_json p = record("AB CD\n\nEF", {{"base", true}, {"align", 1}});
    EXPECT_EQ(texts_of(split_parts(p, "lines")), (std::vector<std::string>{"AB CD", "EF"}));
    EXPECT_EQ(texts_of(split_parts(p, "words")), (std::vector<std::string>{"AB", "CD", "EF"}));
    const std::vector<TextPart> letters = split_parts(p, "letters");
    EXPECT_EQ(texts_of(letters), (std::vector<std::string>{"A", "B", "C", "D", "E", "F"}));
    for (const TextPart& part : letters) {
        EXPECT_FALSE(part.record["base"].get<bool>());
        EXPECT_EQ(part.record["align"], 0);
        EXPECT_EQ(part.record["height"], p["height"]);
        const Box b = geometry::bbox(part.polys);
        EXPECT_LT(b.max_x - b.min_x, 100.0);  // no beam under the whole text
    }
    // Left to right within a line.
    EXPECT_LT(geometry::bbox(letters[0].polys).max_x, geometry::bbox(letters[1].polys).min_x + EPS);
    EXPECT_THROW(split_parts(p, "pieces"), std::invalid_argument);
}

TEST(SplitParts, PartsKeepTheirPlaceInTheWholeText) {
    const ordered_json p = record("XX\n  AB  ", {{"align", 1}});
    const Polys whole = make_text_polys(p);
    const std::vector<TextPart> lines = split_parts(p, "lines");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].record["text"], "AB");
    Polys second;
    const double bottom = geometry::bbox(lines[1].polys).min_y;
    for (const Polyline& r : whole) {
        if (std::abs(geometry::bbox({r}).min_y - bottom) < 5.0) second.push_back(r);
    }
    expect_box_near(geometry::bbox(lines[1].polys), geometry::bbox(second), EPS);
    // An inserted drawing between spaces is a word of its own.
    const ordered_json drawing = {{"name", "k.svg"}, {"polys", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}}}};
    const ordered_json q = record("AB \uE000 C\uE000", {{"inserts", {{"\uE000", drawing}}}});
    EXPECT_EQ(texts_of(split_parts(q, "words")), (std::vector<std::string>{"AB", "\uE000", "C\uE000"}));
}

// In "AVATAR" the kerned pairs sit closer than their advances; every letter and every word
// still lands exactly on its piece of the whole text.
TEST(SplitParts, KernedLettersAndWordsKeepTheirPlace) {
    QFont font("Arial");
    font.setPixelSize(200);
    font.setBold(true);
    const QFontMetricsF fm(font);
    ASSERT_LT(fm.horizontalAdvance("AV"), fm.horizontalAdvance("A") + fm.horizontalAdvance("V") - 1.0)
        << "the font kerns no pair of this case, so it shows nothing";
    const ordered_json p = record("AVATAR VAT");
    const std::vector<Box> targets = piece_boxes(make_text_polys(p));
    const std::vector<TextPart> letters = split_parts(p, "letters");
    ASSERT_EQ(letters.size(), 9u);
    ASSERT_EQ(targets.size(), 9u);
    for (size_t i = 0; i < letters.size(); ++i) {
        SCOPED_TRACE(i);
        expect_box_near(geometry::bbox(letters[i].polys), targets[i], 0.05);
    }
    const std::vector<TextPart> words = split_parts(p, "words");
    ASSERT_EQ(words.size(), 2u);
    EXPECT_NEAR(geometry::bbox(words[1].polys).min_x, targets[6].min_x, 0.05);
    EXPECT_NEAR(geometry::bbox(words[1].polys).max_x, targets[8].max_x, 0.05);
}

TEST(Snap, MovesOntoTheNearestMatchingPieceOnly) {
    const Polys letter{{{10, 0}, {20, 0}, {20, 30}, {10, 30}, {10, 0}}};
    const auto moved_by = [&](const std::vector<Box>& targets) {
        return geometry::bbox(sources::_snap(letter, targets)).min_x - 10.0;
    };
    EXPECT_NEAR(moved_by({{12.0, 0.0, 22.0, 30.0}}), 2.0, 1e-12);
    EXPECT_NEAR(moved_by({{14.0, 0.0, 24.0, 30.0}, {8.5, 0.02, 18.54, 30.01}}), -1.5, 1e-12);
    EXPECT_NEAR(moved_by({{13.0, 0.0, 23.0, 30.0}, {7.0, 0.0, 17.0, 30.0}}), 3.0, 1e-12);  // first of equals
    EXPECT_EQ(moved_by({{15.0, 0.0, 25.0, 30.0}}), 0.0);                                   // half its width away
    EXPECT_EQ(moved_by({{11.0, 0.0, 21.1, 30.0}}), 0.0);                                   // wider
    EXPECT_EQ(moved_by({{11.0, 0.0, 21.0, 30.06}}), 0.0);                                  // taller
    EXPECT_EQ(moved_by({{11.0, 0.1, 21.0, 30.1}}), 0.0);                                   // another bottom
    EXPECT_EQ(moved_by({}), 0.0);
}

TEST(AddBase, OneLineOfCapitalsBecomesOnePieceWithTheBeam) {
    const Polys letters = make_text_polys(record("HELLO"));
    const Polys sign = make_text_polys(record("HELLO", {{"base", true}}));
    const PieceCount c = count_pieces(sign);
    EXPECT_EQ(c.pieces, 1);
    EXPECT_EQ(c.top, 1);
    EXPECT_EQ(c.holes, 2);  // the O's counter, and the H's legs close over the beam
    const Box lb = geometry::bbox(letters);
    const Box sb = geometry::bbox(sign);
    expect_box_near(sb, {lb.min_x - 10.0, -20.0, lb.max_x + 10.0, lb.max_y}, 0.01);  // the O's top is thinned anew
}

TEST(AddBase, BeamSizesComeFromTheRecord) {
    const ordered_json p =
        record("HI", {{"base", true}, {"base_h", 35.0}, {"base_overlap", 0.0}, {"base_margin", -5.0}});
    const Box lb = geometry::bbox(make_text_polys(record("HI")));
    expect_box_near(geometry::bbox(make_text_polys(p)), {lb.min_x, -35.0, lb.max_x, lb.max_y}, EPS);
    EXPECT_EQ(count_pieces(make_text_polys(p)).pieces, 1);  // letters touch the beam at overlap 0
    // A margin that takes the whole width leaves the letters without a beam.
    const Polys none = make_text_polys(record("HI", {{"base", true}, {"base_margin", -500.0}}));
    expect_box_near(geometry::bbox(none), lb, EPS);
    EXPECT_EQ(count_pieces(none).pieces, 2);
}

TEST(AddBase, BeamUnderTheLastLineOnlyAndFloatingSignsStayApart) {
    const Polys sign = make_text_polys(record("HH\nI-I", {{"base", true}}));
    const PieceCount c = count_pieces(sign);
    EXPECT_EQ(c.top, 4);  // two H's above, the dash, the last line with the beam
    const Box wide = geometry::bbox(make_text_polys(record("HH\nI-I")));
    EXPECT_NEAR(geometry::bbox(sign).min_x, wide.min_x - 10.0, EPS);
    EXPECT_NEAR(geometry::bbox(sign).max_x, wide.max_x + 10.0, EPS);
}

TEST(AddBase, DrawingWithAHoleJoinsTheSignAndItsOpenLinesGo) {
    Polyline circle;
    for (int i = 0; i <= 64; ++i) {
        const double a = 2.0 * M_PI * i / 64;
        circle.push_back({20.0 + 8.0 * std::cos(a), 10.0 + 8.0 * std::sin(a)});
    }
    circle.back() = circle.front();
    ordered_json polys = ordered_json::array();
    polys.push_back({{0, 0}, {40, 0}, {40, 20}, {0, 20}, {0, 0}});
    ordered_json ring = ordered_json::array();
    for (const auto& pt : circle) ring.push_back({pt.x, pt.y});
    polys.push_back(ring);
    polys.push_back({{0, 25}, {40, 25}});  // an open mark
    const ordered_json inserts = {{"\uE000", {{"name", "logo.svg"}, {"polys", polys}}}};
    const ordered_json p = record("A \uE000 BCD", {{"base", true}, {"inserts", inserts}});
    const Polys sign = make_text_polys(p);
    for (const Polyline& r : sign) EXPECT_TRUE(geometry::is_closed(r));
    const PieceCount c = count_pieces(sign);
    EXPECT_EQ(c.top, 1);
    EXPECT_EQ(c.holes, 6);  // A 2 (its legs close over the beam), B 2, D 1, the drawing's circle
    // Without the beam the open mark is kept.
    ordered_json plain = p;
    plain["base"] = false;
    const Polys loose = make_text_polys(plain);
    EXPECT_FALSE(geometry::is_closed(loose.back()));
}

}  // namespace
