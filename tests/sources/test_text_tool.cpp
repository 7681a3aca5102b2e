// Text to contours: the parameters record, lines, alignment, spacing, symbols, inserted
// drawings and `select`, in the fonts the system has installed.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "text_gui_env.h"
#include "text_test_util.h"

namespace {

using namespace text_test;
using geometry::Polyline;
using sources::make_text_polys;
using sources::TextSelect;

constexpr double EPS = 1e-3;
// Qt places glyphs and letter spacing in 1/64 font pixels, about 0.011 mm here.
constexpr double EPS_PLACE = 0.02;

// The letter font the generator builds for the default record, for the expected figures.
QFont default_metrics_font() {
    QFont f("Arial");
    f.setPixelSize(200);
    f.setBold(true);
    return f;
}

QFontMetricsF default_metrics() { return QFontMetricsF(default_metrics_font()); }

double mm_per_px() { return 100.0 / default_metrics().capHeight(); }

// Boxes of the rings whose box starts at the given height: one text line of flat capitals.
std::vector<Box> ring_boxes_at(const Polys& polys, double bottom) {
    std::vector<Box> out;
    for (const Polyline& p : polys) {
        const Box b = geometry::bbox({p});
        if (std::abs(b.min_y - bottom) < EPS) out.push_back(b);
    }
    return out;
}

Box box_of(const std::vector<Box>& boxes) {
    Box b = boxes.front();
    for (const Box& o : boxes)
        b = {std::min(b.min_x, o.min_x), std::min(b.min_y, o.min_y), std::max(b.max_x, o.max_x),
             std::max(b.max_y, o.max_y)};
    return b;
}

void expect_box_near(const Box& a, const Box& b, double tol) {
    EXPECT_NEAR(a.min_x, b.min_x, tol);
    EXPECT_NEAR(a.min_y, b.min_y, tol);
    EXPECT_NEAR(a.max_x, b.max_x, tol);
    EXPECT_NEAR(a.max_y, b.max_y, tol);
}

ordered_json rect_drawing(double w, double h) {
    return {{"name", "pravoagolnik.svg"}, {"polys", {{{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}}}}};
}

TEST(DefaultParams, KeysInStoredOrder) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : sources::DEFAULT_PARAMS.items()) keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"text", "family", "bold", "italic", "height", "spacing", "line", "align",
                                        "base", "base_h", "base_overlap", "base_margin", "sym_scale", "inserts"}));
    EXPECT_EQ(sources::DEFAULT_PARAMS["text"], "ТЕКСТ");
    EXPECT_EQ(sources::DEFAULT_PARAMS["family"], "Arial");
    EXPECT_EQ(sources::DEFAULT_PARAMS["line"], 120.0);
    EXPECT_TRUE(sources::DEFAULT_PARAMS["inserts"].is_object());
}

TEST(MakeTextPolys, DefaultRecordGivesCapitalsHundredMillimetresTallOnTheBaseline) {
    const Polys polys = make_text_polys(sources::DEFAULT_PARAMS);
    ASSERT_EQ(polys.size(), 5u);  // Т, Е, К, С, Т: no counters
    for (const Polyline& p : polys) EXPECT_TRUE(geometry::is_closed(p));
    EXPECT_NEAR(geometry::bbox(polys).min_x, 0.0, 1e-9);
    // The flat capitals stand exactly on y = 0 and reach y = 100; the round С overshoots.
    const std::vector<Box> flat = ring_boxes_at(polys, 0.0);
    ASSERT_EQ(flat.size(), 4u);
    for (const Box& b : flat) EXPECT_NEAR(b.max_y, 100.0, EPS);
    const Box c = geometry::bbox({polys[3]});
    EXPECT_LT(c.min_y, 0.0);
    EXPECT_GT(c.max_y, 100.0);
}

TEST(MakeTextPolys, LinesStepByTheLineSpacingAndBlankLinesKeepTheirPlace) {
    const double step = default_metrics().lineSpacing() * mm_per_px();
    const Polys two = make_text_polys(record("H\nH", {{"line", 100.0}}));
    EXPECT_EQ(ring_boxes_at(two, -step).size(), 1u);
    const Polys spaced = make_text_polys(record("H\nH", {{"line", 150.0}}));
    EXPECT_EQ(ring_boxes_at(spaced, -1.5 * step).size(), 1u);
    // A blank line moves the following ones down but draws nothing.
    const Polys gap = make_text_polys(record("H\n   \nH", {{"line", 100.0}}));
    ASSERT_EQ(gap.size(), 2u);
    EXPECT_EQ(ring_boxes_at(gap, -2.0 * step).size(), 1u);
    // Blank lines after the last one do not move the beam's baseline.
    EXPECT_NEAR(sources::text_baseline(record("H\nH\n\n ", {{"line", 100.0}})), -step, 1e-9);
    EXPECT_NEAR(sources::text_baseline(record(" \n\n")), 0.0, 1e-12);
    const Polys beam = make_text_polys(record("H\nH\n\n", {{"line", 100.0}, {"base", true}}));
    EXPECT_NEAR(geometry::bbox(beam).min_y, -step - 20.0, EPS);
}

TEST(MakeTextPolys, AlignmentsPlaceLinesOnTheWidestLinesInk) {
    const double step = default_metrics().lineSpacing() * mm_per_px() * 1.2;
    struct Case {
        int align;
        const char* name;
    };
    for (const Case c : {Case{0, "left"}, Case{1, "centre"}, Case{2, "right"}, Case{7, "unknown"}}) {
        SCOPED_TRACE(c.name);
        const Polys polys = make_text_polys(record("HHHH\nH\nHH", {{"align", c.align}}));
        const Box wide = box_of(ring_boxes_at(polys, 0.0));
        EXPECT_NEAR(wide.min_x, 0.0, EPS);
        for (int line = 1; line < 3; ++line) {
            const Box b = box_of(ring_boxes_at(polys, -line * step));
            if (c.align == 1)
                EXPECT_NEAR(b.min_x + b.max_x, wide.min_x + wide.max_x, EPS);
            else if (c.align == 2)
                EXPECT_NEAR(b.max_x, wide.max_x, EPS);
            else
                EXPECT_NEAR(b.min_x, 0.0, EPS);
        }
    }
    const Polys left = make_text_polys(record("HEH"));
    for (int align : {1, 2}) EXPECT_EQ(make_text_polys(record("HEH", {{"align", align}})), left);
}

TEST(MakeTextPolys, NegativeSpacingMergesOverlappingLetters) {
    const double h_width = geometry::bbox(make_text_polys(record("H"))).max_x;
    EXPECT_EQ(make_text_polys(record("HH")).size(), 2u);
    EXPECT_EQ(make_text_polys(record("HH", {{"spacing", -10.0}})).size(), 2u);
    const Polys merged = make_text_polys(record("HH", {{"spacing", -25.0}}));
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_LT(geometry::bbox(merged).max_x, 2.0 * h_width);
    // The spacing is in millimetres: one more letter moves 5 mm further apart with 5 mm more.
    const double base_w = geometry::bbox(make_text_polys(record("HH"))).max_x;
    EXPECT_NEAR(geometry::bbox(make_text_polys(record("HH", {{"spacing", 5.0}}))).max_x, base_w + 5.0, EPS_PLACE);
}

TEST(MakeTextPolys, SymbolsAreDrawnAtSymbolScale) {
    const auto height_of = [](const std::string& text, double scale, size_t at) {
        const Polys p = make_text_polys(record(text, {{"sym_scale", scale}}), TextSelect{0, at, at + 1});
        const Box b = geometry::bbox(p);
        return b.max_y - b.min_y;
    };
    const double heart = height_of("A♥A", 100.0, 1);
    EXPECT_GT(heart, 10.0);
    EXPECT_NEAR(height_of("A♥A", 50.0, 1), heart / 2.0, heart * 0.01);
    // A typed "&" is a letter and keeps its size; the menu's fullwidth one is a symbol.
    const double amp = height_of("A&A", 100.0, 1);
    EXPECT_NEAR(height_of("A&A", 50.0, 1), amp, EPS);
    EXPECT_NEAR(height_of("A＆A", 50.0, 1), amp / 2.0, amp * 0.01);
    // At 100 % in the letters' own family the fullwidth sign is exactly the plain "&".
    EXPECT_EQ(make_text_polys(record("＆")), make_text_polys(record("&")));
    EXPECT_EQ(make_text_polys(record("＋")), make_text_polys(record("+")));
}

TEST(MakeTextPolys, InsertedDrawingsStandOnTheBaselineAtSymbolHeight) {
    // 20 x 10 mm drawings, letters 100 mm, symbols 50 %: 100 x 50 mm, 6 mm bearings each side.
    const ordered_json inserts = {{"\uE000", rect_drawing(20, 10)}};
    const Polys polys = make_text_polys(record("\uE000\uE000", {{"sym_scale", 50.0}, {"inserts", inserts}}));
    ASSERT_EQ(polys.size(), 2u);
    std::vector<Box> boxes{geometry::bbox({polys[0]}), geometry::bbox({polys[1]})};
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.min_x < b.min_x; });
    expect_box_near(boxes[0], {0, 0, 100, 50}, EPS);
    expect_box_near(boxes[1], {112, 0, 212, 50}, EPS);
}

TEST(MakeTextPolys, InsertWithoutDrawingStillAdvances) {
    const ordered_json inserts = {{"\uE000", {{"name", "prazno.svg"}, {"polys", ordered_json::array()}}}};
    const double plain = geometry::bbox(make_text_polys(record("HH"))).max_x;
    for (const char* text : {"H\uE000H", "H\uE001H"}) {  // an empty drawing, and no record at all
        SCOPED_TRACE(text);
        const Polys polys = make_text_polys(record(text, {{"inserts", inserts}}));
        ASSERT_EQ(polys.size(), 2u);
        EXPECT_NEAR(geometry::bbox(polys).max_x, plain + 12.0, EPS_PLACE);  // 2 x 0.06 x 100 mm
    }
}

TEST(MakeTextPolys, OpenLinesOfADrawingFollowTheClosedContours) {
    const ordered_json inserts = {{"\uE000", {{"name", "crta.dxf"}, {"polys", {{{0, 0}, {20, 10}}}}}}};
    const ordered_json p = record("H\uE000", {{"sym_scale", 50.0}, {"inserts", inserts}});
    const Polys polys = make_text_polys(p);
    ASSERT_EQ(polys.size(), 2u);
    EXPECT_TRUE(geometry::is_closed(polys[0]));
    ASSERT_EQ(polys[1].size(), 2u);
    EXPECT_NEAR(polys[1][1].x - polys[1][0].x, 100.0, EPS);
    EXPECT_NEAR(polys[1][0].y, 0.0, EPS);
    EXPECT_NEAR(polys[1][1].y, 50.0, EPS);
    // The drawing starts 6 mm after the H's advance; the line's ink starts at x = 0.
    QPainterPath h;
    h.addText(0, 0, default_metrics_font(), "H");
    const double ink_left = h.boundingRect().left();
    const double want = (default_metrics().horizontalAdvance("H") - ink_left) * mm_per_px() + 6.0;
    EXPECT_NEAR(polys[1][0].x, want, EPS_PLACE);
}

TEST(MakeTextPolys, SelectGivesCharactersWhereTheyStandInTheWholeText) {
    const ordered_json p = record("HHH\nHE", {{"align", 2}, {"base", true}});
    const double step = default_metrics().lineSpacing() * mm_per_px() * 1.2;
    const Polys whole = make_text_polys(record("HHH\nHE", {{"align", 2}}));
    const std::vector<Box> second = ring_boxes_at(whole, -step);
    ASSERT_EQ(second.size(), 2u);
    const Polys e = make_text_polys(p, TextSelect{1, 1, 2});
    ASSERT_EQ(e.size(), 1u);  // no beam with select
    const Box want = second[0].min_x > second[1].min_x ? second[0] : second[1];
    expect_box_near(geometry::bbox(e), want, EPS);
    EXPECT_TRUE(make_text_polys(record("H\n  \nH"), TextSelect{1, 0, 2}).empty());
    EXPECT_TRUE(make_text_polys(record("H"), TextSelect{3, 0, 1}).empty());
}

// A text long enough to be outlined on several threads gives exactly the rings of its lines
// outlined one by one, in the same order.
TEST(MakeTextPolys, LongTextIsItsLinesOutlinedApart) {
    const std::string line = "SREKNA NOVA GODINA I SITE PRAZNICI 2027 - OTVORENO SEKOJ DEN";
    const ordered_json p = record(line + "\n" + line + "\n" + line, {{"align", 1}});
    const Polys whole = make_text_polys(p);
    Polys apart;
    for (size_t i = 0; i < 3; ++i) {
        const Polys one = make_text_polys(p, TextSelect{i, 0, line.size()});
        apart.insert(apart.end(), one.begin(), one.end());
    }
    EXPECT_GT(whole.size(), 150u);
    EXPECT_EQ(whole, apart);
    // On a beam the last line becomes one piece, but for its dash, which floats above it.
    ordered_json with_beam = p;
    with_beam["base"] = true;
    const Polys upper(apart.begin(), apart.begin() + static_cast<std::ptrdiff_t>(2 * apart.size() / 3));
    EXPECT_EQ(count_pieces(make_text_polys(with_beam)).top, count_pieces(upper).top + 2);
}

TEST(TextName, OneLineInsertsShownCutAtTwentyCharacters) {
    struct Case {
        const char* text;
        const char* name;
    };
    for (const Case c :
         {Case{"ТЕКСТ", "Tekst: ТЕКСТ"}, Case{"  Dobro\n\n  dojdovte \t", "Tekst: Dobro dojdovte"},
          Case{"A\uE000B", "Tekst: A▣B"}, Case{"Srekna Nova Godina 2027", "Tekst: Srekna Nova Godina 2..."},
          Case{"Срекна Нова Година!!", "Tekst: Срекна Нова Година!!"}}) {
        EXPECT_EQ(sources::_text_name(record(c.text)), c.name) << c.text;
    }
}

}  // namespace
