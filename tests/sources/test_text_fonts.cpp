// The characters of a text and the fonts they are drawn in: character classes, runs, the
// default family and every symbol of the menu as its real glyph.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <cmath>

#include "text_gui_env.h"
#include "text_symbols.h"
#include "text_test_util.h"

namespace {

using namespace text_test;
using TextRun = sources::Run;
using sources::RunKind;

TEST(Characters, InsertAndSymbolClasses) {
    EXPECT_EQ(sources::INSERT_FIRST, 57344u);
    EXPECT_TRUE(sources::is_insert(U'\uE000'));
    EXPECT_TRUE(sources::is_insert(U'\uF8FF'));
    EXPECT_FALSE(sources::is_insert(char32_t{0xDFFF}));
    EXPECT_FALSE(sources::is_insert(U'\uF900'));
    for (char32_t ch : {U'♥', U'★', U'⚽', U'☺', U'＆', U'＋', U'•', U'–'})
        EXPECT_TRUE(sources::_is_symbol(ch)) << static_cast<unsigned>(ch);
    for (char32_t ch : {U'A', U'Ж', U'&', U'+', U'-', U' ', U'7', U'\uE000'})
        EXPECT_FALSE(sources::_is_symbol(ch)) << static_cast<unsigned>(ch);
    EXPECT_EQ(sources::_sym_text(U"＆♥＋&"), U"&♥+&");
}

TEST(Characters, RunsMergeLettersAndSymbolsButNotInserts) {
    const std::vector<TextRun> runs = sources::_runs(U"AB ♥★C\uE000\uE001＆&");
    const std::vector<TextRun> want{
        {RunKind::letter, U"AB "},    {RunKind::symbol, U"♥★"}, {RunKind::letter, U"C"}, {RunKind::insert, U"\uE000"},
        {RunKind::insert, U"\uE001"}, {RunKind::symbol, U"＆"}, {RunKind::letter, U"&"}};
    EXPECT_EQ(runs, want);
    EXPECT_TRUE(sources::_runs(U"").empty());
}

TEST(Characters, SymbolMenuTable) {
    ASSERT_EQ(sources::SYMBOLS.size(), 7u);
    std::vector<size_t> sizes;
    for (const auto group : sources::SYMBOLS) sizes.push_back(group.size());
    EXPECT_EQ(sizes, (std::vector<size_t>{3, 4, 3, 5, 4, 6, 4}));
    EXPECT_EQ(sources::SYMBOLS[0][0].ch, U'♥');
    EXPECT_EQ(sources::SYMBOLS[5][2].label, "Topka");
    EXPECT_EQ(sources::SYMBOLS[6][0].label, "& (i)");
    for (const auto group : sources::SYMBOLS) {
        for (const sources::Symbol& s : group) EXPECT_TRUE(sources::_is_symbol(s.ch)) << s.label;
    }
}

TEST(Fonts, DefaultFamilyResolvesToAMetricCompatibleFace) {
    const QString family = QFontInfo(QFont("Arial")).family();
    EXPECT_TRUE(family == "Arial" || family == "Liberation Sans") << family.toStdString();
}

// A font family whose own face has a glyph for the character.
bool has_own_glyph(char32_t ch) {
    for (const QString& family : QFontDatabase::families()) {
        QFont f(family);
        f.setStyleStrategy(QFont::NoFontMerging);
        if (QRawFont::fromFont(f).supportsCharacter(static_cast<uint>(ch))) return true;
    }
    return false;
}

bool same_contours(const Polys& a, const Polys& b) {
    if (a.size() != b.size()) return false;
    const Box ba = geometry::bbox(a);
    const Box bb = geometry::bbox(b);
    return std::abs((ba.max_x - ba.min_x) - (bb.max_x - bb.min_x)) < 0.5 &&
           std::abs((ba.max_y - ba.min_y) - (bb.max_y - bb.min_y)) < 0.5;
}

// Each symbol of the menu must have a glyph in some installed font and come out as that glyph
// through the fallback, not as the missing-glyph box the symbol font draws instead.
TEST(Fonts, EverySymbolOfTheMenuIsDrawnAsItsGlyph) {
    const Polys missing = sources::make_text_polys(record(sources::to_utf8(U"\u0378")));  // unassigned
    ASSERT_FALSE(missing.empty());
    for (const auto group : sources::SYMBOLS) {
        for (const sources::Symbol& s : group) {
            SCOPED_TRACE(s.label);
            const std::u32string drawn = sources::_sym_text(std::u32string(1, s.ch));
            EXPECT_TRUE(has_own_glyph(drawn.front()));
            const Polys polys = sources::make_text_polys(record(sources::to_utf8(std::u32string(1, s.ch))));
            ASSERT_FALSE(polys.empty());
            EXPECT_FALSE(same_contours(polys, missing));
            for (const auto& p : polys) EXPECT_TRUE(geometry::is_closed(p));
        }
    }
}

}  // namespace
