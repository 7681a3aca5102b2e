/*
 * Checks that a cut object survives being written to JSON and read back, and that bad records are
 * refused with a message naming the key at fault. The rounding tests come first, because base
 * coordinates are stored to four decimals while position, scale and rotation keep their full
 * value. The record tests then send objects through obj_to_dict and obj_from_dict, partly by way
 * of real JSON text. welded_object feeds both the round trip and the error cases, so changing its
 * numbers or its text part affects several tests at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "object_record.h"

using geometry::Box;
using geometry::CutObject;
using geometry::Point;
using geometry::Polys;
using nlohmann::ordered_json;
using workbench::_r;
using workbench::obj_from_dict;
using workbench::obj_to_dict;

namespace {

// A text record as the text tool keeps it, with an inserted drawing and Cyrillic text;
// its keys are deliberately not in alphabetical order.
ordered_json text_record() {
    return ordered_json::parse(R"({
        "text": "I \uE000 you ТЕКСТ", "font": "DejaVu Sans", "size": 40, "base": true,
        "base_h": 8.5, "align": "center",
        "inserts": {"\uE000": {"name": "t.svg",
                               "polys": [[[0, 0], [10.25, 0], [10.25, 5], [0, 0]]]}}
    })");
}

// The first point is repeated at the end, which is how the closed contours in these tests are
// written.
Polys square(double side) { return {{{0, 0}, {side, 0}, {side, side}, {0, side}, {0, 0}}}; }

// A joined object as weld leaves it: its remembered part is a text object.
CutObject welded_object() {
    // Coordinates such as 30.123456 and 7.77777 have more than four decimals, so writing the base
    // really changes them and the comparison after reading needs a tolerance.
    CutObject text("t", {{{0, 0}, {30.123456, 0}, {30.123456, 12.5}, {0, 12.5}, {0, 0}},
                         {{5, 5}, {7.77777, 5}, {7.77777, 8}, {5, 5}}});
    text.text = text_record();
    text.x = 12.5;
    text.y = 40.0;
    CutObject joined("c", text.base);
    // The list takes a copy of the part, so its text and position must be set before this line;
    // later changes to the local variable would not reach the joined object.
    joined.parts = std::vector<CutObject>{text};
    joined.parts_origin = Point{12.5, 40.0};
    joined.x = 101.3;
    joined.y = 55.55;
    // Uneven scales, a negative sy for the mirroring and an odd angle make an exchanged or dropped
    // field show up in the world box.
    joined.sx = 1.5;
    joined.sy = -1.0;
    joined.rot = 33.3;
    return joined;
}

// Going through dump and parse also covers number formatting and text encoding, which handing the
// JSON value straight to the reader would skip.
CutObject through_json_text(const CutObject& object) {
    return obj_from_dict(ordered_json::parse(obj_to_dict(object).dump()));
}

// An ordered_json iterates in insertion order, so the result can be compared with the expected key
// order and not just with the set of keys.
std::vector<std::string> keys_of(const ordered_json& record) {
    std::vector<std::string> keys;
    for (const auto& item : record.items()) keys.push_back(item.key());
    return keys;
}

void expect_box_near(const Box& a, const Box& b, double tol) {
    EXPECT_NEAR(a.min_x, b.min_x, tol);
    EXPECT_NEAR(a.min_y, b.min_y, tol);
    EXPECT_NEAR(a.max_x, b.max_x, tol);
    EXPECT_NEAR(a.max_y, b.max_y, tol);
}

}  // namespace

TEST(RoundTo4, RoundsToTheNearestFourDecimalValue) {
    struct Case {
        const char* name;
        double in;
        double out;
    };
    const Case cases[] = {
        {"down", 1.23454, 1.2345},
        {"up", 1.23456, 1.2346},
        {"negative", -2.718281828, -2.7183},
        {"binary value above the tie", 1.00005, 1.0001},  // 1.00005 is stored as 1.0000500000000001
        {"binary value below the tie", 0.00015, 0.0001},  // 0.00015 is stored as 0.000149999...
        {"sum that is not exact", 0.1 + 0.2, 0.3},
        {"already short", 12.5, 12.5},
        {"integer", -7.0, -7.0},
        {"large", 123456789012.34567, 123456789012.3457},
    };
    // Exact comparison is intended: the result must be the very double that the short literal
    // gives. 0.1 + 0.2 is stored slightly above 0.3 and has to come back as 0.3 itself.
    for (const Case& c : cases) EXPECT_EQ(_r(c.in), c.out) << c.name;
}

TEST(RoundTo4, AgreesWithTheExactDecimalRounding) {
    // glibc prints the exact binary value rounded half to even, and strtod reads correctly.
    auto exact = [](double v) {
        // 1e300 printed with four decimals takes 301 digits, a point and 4 more digits, 306
        // characters in all, so 400 leaves room for it and the terminator.
        char text[400];
        std::snprintf(text, sizeof text, "%.4f", v);
        return std::strtod(text, nullptr);
    };
    std::mt19937_64 rng(4);
    std::uniform_real_distribution<double> mm(-2000, 2000);
    // Adding a half and dividing by 10000 turns 12 into 0.00125, midway between 0.0012 and 0.0013.
    // The range again covers -2000 to 2000.
    std::uniform_int_distribution<long> ten_thousandths(-20000000, 20000000);
    // The big values catch a rounding that goes through an integer: 3e15 times 10000 is 3e19, more
    // than 64 bits can hold.
    std::vector<double> values = {0.00005, 0.00015, 2.00025, -1.00035, 1e12 + 0.00005, 3e15, 1e300};
    for (int i = 0; i < 100000; ++i) values.push_back(mm(rng));
    // Values near a tie between two decimals, where a quick rounding would go wrong.
    for (int i = 0; i < 100000; ++i) values.push_back((ten_thousandths(rng) + 0.5) / 1e4);
    // ASSERT stops at the first mismatch instead of reporting up to 200,000 of them, and hexfloat
    // shows the exact bits needed to reproduce it.
    for (double v : values) ASSERT_EQ(_r(v), exact(v)) << std::hexfloat << v;
}

TEST(ObjectRecord, KeysInTheirOrderAndOnlyRoundedBase) {
    CutObject plain("kvadrat", square(10.123456789));
    plain.x = 1.23456789;
    plain.sx = 0.333333333;
    const ordered_json record = obj_to_dict(plain);
    EXPECT_EQ(keys_of(record), (std::vector<std::string>{"name", "base", "x", "y", "sx", "sy", "rot", "text"}));
    EXPECT_TRUE(record["text"].is_null());
    // The indexes pick the first contour, its second point and that point's x, which is the side:
    // 10.123456789 becomes 10.1235.
    EXPECT_EQ(record["base"][0][1][0].get<double>(), 10.1235);
    EXPECT_EQ(record["x"].get<double>(), 1.23456789);
    EXPECT_EQ(record["sx"].get<double>(), 0.333333333);

    plain.parts = std::vector<CutObject>{};  // an empty list of parts is not written
    EXPECT_FALSE(obj_to_dict(plain).contains("parts"));

    EXPECT_EQ(keys_of(obj_to_dict(welded_object())),
              (std::vector<std::string>{"name", "base", "x", "y", "sx", "sy", "rot", "text", "parts", "parts_origin"}));
}

TEST(ObjectRecord, WeldedMirroredRotatedObjectSurvivesJsonText) {
    const CutObject before = welded_object();
    const CutObject after = through_json_text(before);

    // Rounding moves a base coordinate by at most 0.00005 and the largest scale here is 1.5, so
    // 0.001 is ample for the box.
    expect_box_near(bbox(after.world()), bbox(before.world()), 0.001);
    EXPECT_EQ(after.name, "c");
    // No tolerance is needed for these fields, because they are not rounded and the JSON text
    // carries enough digits to restore the same double.
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.sx, before.sx);
    EXPECT_EQ(after.sy, -1.0);
    EXPECT_EQ(after.rot, before.rot);
    EXPECT_FALSE(after.text.has_value());
    // These checks are ASSERTs because the lines below dereference the parts and their origin.
    ASSERT_TRUE(after.has_parts());
    ASSERT_EQ(after.parts->size(), 1u);
    ASSERT_TRUE(after.parts_origin.has_value());
    EXPECT_EQ(*after.parts_origin, (Point{12.5, 40.0}));

    const CutObject& part = after.parts->front();
    ASSERT_TRUE(part.text.has_value());
    EXPECT_EQ(part.text->dump(), text_record().dump()) << "text record changed, key order included";
    expect_box_near(bbox(part.world()), bbox(before.parts->front().world()), 0.001);
}

TEST(ObjectRecord, BaseIsTakenAsItStands) {
    // A stored base that does not start at the origin is not moved there again.
    const ordered_json record = ordered_json::parse(R"({"name": "n",
        "base": [[[5, 5], [6, 5], [6, 6], [5, 5]], []], "x": 1, "y": 2, "sx": 1, "sy": 1, "rot": 0,
        "unknown": {"ignored": true}})");
    // The record has neither "text" nor "parts" and carries an unknown key, so this also shows
    // that the optional keys may be absent and that extra ones are ignored.
    const CutObject object = obj_from_dict(record);
    ASSERT_EQ(object.base.size(), 2u);
    EXPECT_EQ(object.base[0][0], (Point{5, 5}));
    EXPECT_TRUE(object.base[1].empty());
    EXPECT_EQ(object.x, 1.0);
    EXPECT_FALSE(object.text.has_value());
    EXPECT_FALSE(object.parts.has_value());
}

TEST(ObjectRecord, EmptyOrNullPartsNeedNoOrigin) {
    for (const char* parts : {R"("parts": [])", R"("parts": null)"}) {
        const std::string text = std::string(R"({"name": "n", "base": [], "x": 0, "y": 0, "sx": 1,
            "sy": 1, "rot": 0, "text": null, )") +
                                 parts + "}";
        const CutObject object = obj_from_dict(ordered_json::parse(text));
        // An empty list and null must both count as having no parts, and the missing
        // "parts_origin" must not raise an error.
        EXPECT_FALSE(object.has_parts()) << parts;
        EXPECT_FALSE(object.parts_origin.has_value()) << parts;
    }
}

TEST(ObjectRecord, WrongTypesFailWithTheKeyNamed) {
    using Edit = std::function<void(ordered_json&)>;
    struct Case {
        const char* name;
        Edit edit;
        const char* message;
    };
    // Each message is a fragment to be found in the error. Replacing "base" by its first contour
    // shifts the levels down: "base"[0] is then a point and "base"[0][0] a plain number, so that
    // index is the one reported.
    const Case cases[] = {
        {"record is an array",
         [](ordered_json& r) {
             r = ordered_json::array({1, 2});
         },
         "zapisot na objektot ne e JSON objekt (najdeno: lista)"},
        {"name missing", [](ordered_json& r) { r.erase("name"); }, "nedostasuva klucot \"name\""},
        {"name is a number", [](ordered_json& r) { r["name"] = 5; }, "\"name\" ne e tekst (najdeno: broj)"},
        {"x is a string", [](ordered_json& r) { r["x"] = "5"; }, "\"x\" ne e broj (najdeno: tekst)"},
        {"sx is null", [](ordered_json& r) { r["sx"] = nullptr; }, "\"sx\" ne e broj (najdeno: null)"},
        {"rot is a boolean", [](ordered_json& r) { r["rot"] = true; }, "\"rot\" ne e broj (najdeno: true/false)"},
        {"y is not finite", [](ordered_json& r) { r["y"] = std::numeric_limits<double>::quiet_NaN(); },
         "\"y\" ne e konecen broj"},
        {"sy missing", [](ordered_json& r) { r.erase("sy"); }, "nedostasuva klucot \"sy\""},
        {"base is a string", [](ordered_json& r) { r["base"] = "0,0"; },
         "\"base\" ne e lista od konturi (najdeno: tekst)"},
        {"base is one contour", [](ordered_json& r) { r["base"] = r["base"][0]; },
         "\"base\"[0][0] ne e par [x, y] (najdeno: broj)"},
        {"contour is a number", [](ordered_json& r) { r["base"][0] = 3; },
         "\"base\"[0] ne e lista od tocki (najdeno: broj)"},
        {"point has three values",
         [](ordered_json& r) {
             r["base"][0][2] = {1, 2, 3};
         },
         "\"base\"[0][2] ne e par [x, y] (najdeno: lista)"},
        {"coordinate is a string", [](ordered_json& r) { r["base"][0][1][1] = "0"; },
         "\"base\"[0][1][1] ne e broj (najdeno: tekst)"},
        {"text is a string", [](ordered_json& r) { r["text"] = "TEKST"; }, "\"text\" ne e objekt (najdeno: tekst)"},
        {"inserts is a list", [](ordered_json& r) { r["text"]["inserts"] = ordered_json::array(); },
         "\"text\".\"inserts\" ne e objekt (najdeno: lista)"},
        {"insert without polys", [](ordered_json& r) { r["text"]["inserts"]["\uE000"].erase("polys"); },
         ": nedostasuva klucot \"polys\""},
        {"insert point not a pair", [](ordered_json& r) { r["text"]["inserts"]["\uE000"]["polys"][0][0] = 1; },
         "\"polys\"[0][0] ne e par [x, y] (najdeno: broj)"},
        {"parts is an object", [](ordered_json& r) { r["parts"] = ordered_json::object(); },
         "\"parts\" ne e lista od zapisi na objekti (najdeno: objekt)"},
        {"part is a number", [](ordered_json& r) { r["parts"][0] = 7; },
         "\"parts\"[0]: zapisot na objektot ne e JSON objekt (najdeno: broj)"},
        {"part lacks rot", [](ordered_json& r) { r["parts"][0].erase("rot"); },
         "\"parts\"[0]: nedostasuva klucot \"rot\""},
        {"parts without origin", [](ordered_json& r) { r.erase("parts_origin"); },
         "nedostasuva klucot \"parts_origin\""},
        {"origin of one value", [](ordered_json& r) { r["parts_origin"] = ordered_json::array({1.0}); },
         "\"parts_origin\" ne e par [x, y] (najdeno: lista)"},
    };
    const CutObject good = welded_object();
    for (const Case& c : cases) {
        // A fresh record for each case keeps one edit from leaking into the next.
        ordered_json record = obj_to_dict(good);
        // The joined object has no text of its own, so one is put in for the edits that reach into
        // "text" and its inserts.
        record["text"] = text_record();
        // The edit runs outside the try block, so an exception thrown by the edit itself is not
        // taken for the reader's error.
        c.edit(record);
        try {
            obj_from_dict(record);
            ADD_FAILURE() << c.name << ": read without error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.name << ": message was: " << e.what();
        }
    }
}

TEST(ObjectRecord, HostileNestingIsRefusedWithoutExhaustingTheStack) {
    ordered_json record = obj_to_dict(CutObject("leaf", square(1)));
    // The record grows from the inside out: each turn makes the previous record the single part of
    // a new outer one, ending 5000 levels deep.
    for (int depth = 0; depth < 5000; ++depth) {
        ordered_json outer = obj_to_dict(CutObject("outer", square(1)));
        outer["parts"] = ordered_json::array();
        // Moving the inner record avoids copying the whole tree built so far on every turn.
        outer["parts"].push_back(std::move(record));
        // Non-empty parts need an origin. Without it the reader would throw for the missing key
        // and the test would pass for the wrong reason.
        outer["parts_origin"] = {0.0, 0.0};
        record = std::move(outer);
    }
    EXPECT_THROW(obj_from_dict(record), std::runtime_error);
}
