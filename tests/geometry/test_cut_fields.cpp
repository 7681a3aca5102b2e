// The number field rows and the cut settings record every front reads and writes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cut_fields.h"
#include "number_field.h"

using namespace geometry;

namespace {

// NaN compares unequal to itself, so the tests below never expect NaN back; they compare with the
// field's default or with false.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Settings with no field at its default, so a key that is not read shows.
CutSettings tuned() {
    // Each number has to be one its field holds unchanged, such as 7.25 at two decimals. The
    // record tests compare against these settings directly, so a value that is rounded or clamped
    // on the way through would fail them for the wrong reason.
    CutSettings s;
    s.feed = 450;
    s.kerf = 0.5;
    s.start_x = 5;
    s.start_y = 7.25;
    s.dwell = 2;
    s.return_home = false;
    s.mode = "top";
    s.margin = 15;
    s.area_w = 800;
    s.area_h = 500;
    s.start_code = "M3 S1000";
    s.end_code = "M5";
    return s;
}

}  // namespace

TEST(NumberField, TakeRoundsAsTheDecimalTextThenClamps) {
    struct Row {
        // A pointer to the field lets one table mix fields of different decimals and ranges.
        const NumberField* field;
        double given;
        double taken;
        const char* note;
    };
    // Rounding has to come before clamping: 0.4 in FEED becomes 0 and is then lifted to 1, and
    // -10.004 in KERF becomes -10.00, which needs no clamping. The rows near a half depend on the
    // exact stored double, so 2.675 gives 2.67 while 0.125, which is stored exactly, gives 0.13.
    const Row rows[] = {
        {&KERF, 0.126, 0.13, "up"},
        {&KERF, -0.126, -0.13, "negative, away from zero"},
        {&KERF, 0.125, 0.13, "an exact half goes away from zero, as the number field rounds it"},
        {&KERF, -0.125, -0.13, "a negative exact half too"},
        {&KERF, 0.135, 0.14, "0.135 is stored a little above the half"},
        {&KERF, 2.675, 2.67, "2.675 is stored a little below the half"},
        {&KERF, 0.1 + 0.2, 0.3, "reads back as the text 0.30 does"},
        {&KERF, 12.345, 10.0, "clamped to the top"},
        {&KERF, -10.004, -10.0, "rounds into the range"},
        {&KERF, -0.001, 0.0, "rounds to zero"},
        {&FEED, 0.4, 1.0, "rounds to 0, below the range"},
        {&FEED, 300.5, 301.0, "whole numbers: a half goes up, not to the even one"},
        {&FEED, 25000, 10000, "clamped to the top"},
        {&DWELL, 1.26, 1.3, "one decimal"},
        {&AREA_W, 5, 10, "clamped to the bottom"},
        {&KERF, INF, 10.0, "infinity is the top"},
        {&KERF, -INF, -10.0, "minus infinity is the bottom"},
    };
    for (const Row& r : rows) {
        // std::to_string prints six decimals, which can hide how the stored value differs from the
        // short text; the note tells what the row is about.
        SCOPED_TRACE(std::string(r.field->key) + " " + std::to_string(r.given) + ": " + r.note);
        // The comparison is exact on purpose. take must return the same double that the literal
        // 0.13 gives, and a neighbour such as 0.13000000000000003 would fail.
        EXPECT_EQ(r.field->take(r.given), r.taken);
    }
    // NaN has no nearest end to clamp to, so take falls back to the field's default, unlike the
    // infinities in the table, which go to the ends of the range.
    EXPECT_EQ(KERF.take(NaN), KERF.def);
    EXPECT_EQ(FEED.take(NaN), FEED.def);
}

TEST(NumberField, InRangeJudgesTheRoundedValue) {
    struct Row {
        const NumberField* field;
        double given;
        bool in;
    };
    // The value is rounded to the field's decimals first and judged afterwards: 10.004 becomes
    // 10.00 and is in, 10.006 becomes 10.01 and is out. Likewise -0.04 in DWELL rounds to zero and
    // passes, while -0.06 becomes -0.1. Infinities are out of range here although take accepts
    // them by clamping.
    const Row rows[] = {
        {&KERF, 10.0, true},    {&KERF, 10.004, true},  {&KERF, 10.006, false}, {&KERF, -10.004, true},
        {&KERF, -10.01, false}, {&FEED, 0.5, true},     {&FEED, 0.49, false},   {&FEED, 10000.4, true},
        {&DWELL, -0.04, true},  {&DWELL, -0.06, false}, {&AREA_H, 9.5, true},   {&AREA_H, 9.49, false},
        {&KERF, NaN, false},    {&KERF, INF, false},    {&KERF, -INF, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.field->key) + " " + std::to_string(r.given));
        EXPECT_EQ(r.field->in_range(r.given), r.in);
    }
}

TEST(NumberField, RangeTextHasTheFieldsDecimals) {
    // Both ends are printed with the field's own number of decimals: two for KERF, none for FEED,
    // one for DWELL.
    EXPECT_EQ(KERF.range_text(), "od -10.00 do 10.00");
    EXPECT_EQ(FEED.range_text(), "od 1 do 10000");
    EXPECT_EQ(DWELL.range_text(), "od 0.0 do 120.0");
}

// Every default is a value its field can hold, so a field shows it unchanged.
TEST(NumberField, DefaultsAreTheirFieldsOwnValues) {
    // CUT_NUMBERS pairs each field with a pointer to the CutSettings member it governs, so a
    // number added to that table is covered here without further change.
    for (const CutNumber& n : CUT_NUMBERS) {
        SCOPED_TRACE(std::string(n.field->key));
        EXPECT_TRUE(n.field->in_range(n.field->def));
        EXPECT_EQ(n.field->take(n.field->def), n.field->def);
        // The default exists twice, in the field and in the member initialiser of CutSettings;
        // this keeps the two equal.
        EXPECT_EQ(CutSettings{}.*n.member, n.field->def);
    }
}

TEST(CutRecord, KeysInTheirStoredOrder) {
    // ordered_json keeps keys in the order they were inserted, while plain nlohmann::json would
    // sort them by name and lose the stored order.
    const nlohmann::ordered_json rec = cut_record(tuned());
    std::vector<std::string> keys;
    for (const auto& [key, value] : rec.items()) keys.push_back(key);
    // The whole list is compared, so adding, renaming or moving a key in the record needs the same
    // change here.
    EXPECT_EQ(keys, (std::vector<std::string>{"feed", "kerf", "start_x", "start_y", "dwell", "return_home", "mode",
                                              "margin", "area_w", "area_h", "start_code", "end_code"}));
    const CutSettings s = tuned();
    for (const CutNumber& n : CUT_NUMBERS) EXPECT_EQ(rec.at(std::string(n.field->key)), s.*n.member) << n.field->key;
    EXPECT_EQ(rec.at("return_home"), false);
    EXPECT_EQ(rec.at("mode"), "top");
    EXPECT_EQ(rec.at("start_code"), "M3 S1000");
    EXPECT_EQ(rec.at("end_code"), "M5");
}

TEST(CutRecord, ReadsBackWhatItWrote) {
    // Settings are compared through their records. Reading starts from the defaults here, so a key
    // that is skipped shows up as a default in place of the tuned value.
    EXPECT_EQ(cut_record(read_cut_record(cut_record(tuned()))), cut_record(tuned()));
    // The opposite direction: defaults are read over a tuned base, so a skipped key would leave a
    // tuned value behind.
    EXPECT_EQ(cut_record(read_cut_record(cut_record(CutSettings{}), tuned())), cut_record(CutSettings{}));
}

TEST(CutRecord, MissingAndWrongTypedKeysKeepTheBase) {
    const nlohmann::ordered_json base = cut_record(tuned());
    EXPECT_EQ(cut_record(read_cut_record(nlohmann::ordered_json::object(), tuned())), base);
    // A record that is not an object at all, here an array and then JSON null, counts as one with
    // no keys and does not throw.
    EXPECT_EQ(cut_record(read_cut_record(nlohmann::ordered_json::array(), tuned())), base);
    EXPECT_EQ(cut_record(read_cut_record(nullptr, tuned())), base);
    // Types are not converted: true is not the number 1 for kerf, 1 is not true for return_home,
    // and the string "5" is not a margin. The mode key is left out because a wrong mode does not
    // keep the base.
    const auto wrong = nlohmann::ordered_json::parse(
        R"({"feed":"brzo","kerf":true,"start_x":null,"start_y":[1],"dwell":{},"return_home":1,)"
        R"("margin":"5","area_w":false,"area_h":"x","start_code":5,"end_code":["M5"]})");
    EXPECT_EQ(cut_record(read_cut_record(wrong, tuned())), base);
    // Without a second argument the base is a default CutSettings.
    const CutSettings defaults = read_cut_record(nlohmann::ordered_json::object());
    EXPECT_EQ(cut_record(defaults), cut_record(CutSettings{}));
}

TEST(CutRecord, ModeOutsideTheListIsTheFirst) {
    // These are raw JSON fragments, so the strings carry their own quotes and can be spliced into
    // the object text below. Matching is case sensitive, as "TOP" shows.
    for (const char* mode : {R"("spiral")", R"("")", R"("TOP")", "3", "null", "true", R"(["top"])"}) {
        SCOPED_TRACE(mode);
        const auto rec = nlohmann::ordered_json::parse(std::string(R"({"mode":)") + mode + "}");
        // The base mode is "top", so "auto" proves that a mode which is present but invalid is
        // replaced and does not fall back to the base.
        EXPECT_EQ(read_cut_record(rec, tuned()).mode, "auto");
    }
    EXPECT_EQ(read_cut_record(nlohmann::ordered_json::parse(R"({"mode":"bottom"})"), tuned()).mode, "bottom");
}

TEST(CutRecord, NumbersGoThroughTheirFields) {
    // Values pass through take on reading: 25000 is clamped to 10000, -3.14159 is rounded to
    // -3.14, and 599.5 goes up to 600. The keys left out are checked at the end against the base.
    const auto rec = nlohmann::ordered_json::parse(
        R"({"feed":25000,"kerf":12.345,"start_x":-3.14159,"start_y":20000,"dwell":1.26,"margin":-4,)"
        R"("area_w":5,"area_h":599.5})");
    const CutSettings s = read_cut_record(rec, tuned());
    EXPECT_EQ(s.feed, 10000);
    EXPECT_EQ(s.kerf, 10);
    EXPECT_EQ(s.start_x, -3.14);
    EXPECT_EQ(s.start_y, 10000);
    EXPECT_EQ(s.dwell, 1.3);
    EXPECT_EQ(s.margin, 0);
    EXPECT_EQ(s.area_w, 10);
    EXPECT_EQ(s.area_h, 600);
    EXPECT_EQ(read_cut_record(nlohmann::ordered_json::parse(R"({"kerf":-0.126})")).kerf, -0.13);
    // The rest is the base's.
    EXPECT_EQ(s.mode, "top");
    EXPECT_FALSE(s.return_home);
    EXPECT_EQ(s.start_code, "M3 S1000");
}
