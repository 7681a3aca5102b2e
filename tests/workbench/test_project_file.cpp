/*
 * Checks how objects and a cut record become project text, how that text is fingerprinted, saved
 * and read back, and how the list of recent paths is kept. Most record and file tests build their
 * input from full_cut, three_objects and ring, pass it through project_dict and project_text, and
 * compare what returns. Tests that write files work in a TempDir of their own, so they share no
 * state and can run in any order. Expected error texts are spelled out in the tests, so rewording
 * a message means changing both sides. The process calls need a POSIX system.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "object_record.h"
#include "project_file.h"

namespace fs = std::filesystem;
using geometry::CutObject;
using geometry::Point;
using geometry::Polys;
using nlohmann::ordered_json;
using namespace workbench;

namespace {

// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
 public:
    TempDir() {
        // mkdtemp replaces the six X characters in place and creates the folder in the same step,
        // so it needs a writable buffer and parallel runs get different names.
        std::string pattern = (fs::temp_directory_path() / "vm-records-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // A copy would name the same folder, and whichever of the two was destroyed first would delete
    // it under the other.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports failure without throwing, because an exception leaving a
        // destructor would end the whole test program.
        fs::remove_all(path_, ec);
    }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    const fs::path& path() const { return path_; }

 private:
    fs::path path_;
};

// Reads the bytes unchanged. A file that can't be opened gives an empty string, so callers
// comparing with real content see a missing file as a mismatch.
std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next line runs. Old content is truncated.
void put_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

ordered_json full_cut() {
    // In the raw string \n is still a JSON escape, so the parsed start_code holds a real line
    // break. Numbers are written with a decimal point to be stored as floats, which the
    // fingerprint test relies on with area_w.
    return ordered_json::parse(R"({"feed": 420.0, "kerf": -0.35, "start_x": 5.5, "start_y": -2.25,
        "dwell": 3.0, "return_home": false, "mode": "bottom", "margin": 12.5, "area_w": 800.0,
        "area_h": 450.0, "start_code": "M3 S1000\nG4 P2", "end_code": "M5"})");
}

// A closed ring of n points on a wavy circle; every coordinate has many decimals.
Polys ring(int n, double radius, double phase) {
    geometry::Polyline p;
    for (int i = 0; i < n - 1; ++i) {
        const double a = 2 * std::numbers::pi * i / (n - 1);
        const double r = radius * (1 + 0.1 * std::sin(7 * a + phase));
        p.push_back({radius + r * std::cos(a), radius + r * std::sin(a)});
    }
    // Copies the first point instead of computing the angle 2*pi, whose sine is not exactly zero
    // in floating point, so the ends match exactly.
    p.push_back(p.front());
    return {p};
}

// Tests depend on the positions: index 1 carries the text record and index 2 the parts. Values
// such as 10.0000001 and 2.0 / 3.0 would show any rounding of the placement.
std::vector<CutObject> three_objects() {
    CutObject circle("krug", ring(90, 25.123456789, 0.3));
    circle.x = 10.0000001;
    circle.y = 20.5;
    circle.rot = -12.75;
    CutObject text("Текст ü", ring(40, 8.5, 1.1));
    text.text = ordered_json::parse(R"({"text": "ТЕКСТ", "size": 40, "inserts": {}})");
    text.sx = -1.0;
    text.sy = 2.0 / 3.0;
    CutObject joined("spoeno", ring(30, 15, 2.0));
    // The parts are copies, so circle and text must have their placement and text set before this
    // line.
    joined.parts = std::vector<CutObject>{circle, text};
    joined.parts_origin = Point{1.0 / 3.0, 7.0};
    joined.x = 300.25;
    return {circle, text, joined};
}

// Placement must match exactly, while base coordinates may differ by half a step of the fourth
// decimal, the error that rounding them for the file may bring. Parts are compared by recursion. A
// failed ASSERT here leaves only this function, and the calling test goes on.
void expect_same_object(const CutObject& got, const CutObject& want) {
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.sx, want.sx);
    EXPECT_EQ(got.sy, want.sy);
    EXPECT_EQ(got.rot, want.rot);
    EXPECT_EQ(got.text, want.text);
    // Sizes are asserted before the elements, since the loops index both sides by the wanted size.
    ASSERT_EQ(got.base.size(), want.base.size());
    for (std::size_t i = 0; i < want.base.size(); ++i) {
        ASSERT_EQ(got.base[i].size(), want.base[i].size());
        for (std::size_t k = 0; k < want.base[i].size(); ++k) {
            EXPECT_LE(std::abs(got.base[i][k].x - want.base[i][k].x), 0.5e-4);
            EXPECT_LE(std::abs(got.base[i][k].y - want.base[i][k].y), 0.5e-4);
        }
    }
    ASSERT_EQ(got.has_parts(), want.has_parts());
    // Both sides agree on having parts by now, so returning here keeps the lines below from
    // dereferencing an empty optional.
    if (!want.has_parts()) return;
    EXPECT_EQ(got.parts_origin, want.parts_origin);
    ASSERT_EQ(got.parts->size(), want.parts->size());
    for (std::size_t i = 0; i < want.parts->size(); ++i) expect_same_object((*got.parts)[i], (*want.parts)[i]);
}

// ordered_json keeps insertion order, so the result shows the order of the keys in the record.
// Nested keys are not included.
std::vector<std::string> keys_of(const ordered_json& record) {
    std::vector<std::string> keys;
    for (const auto& item : record.items()) keys.push_back(item.key());
    return keys;
}

// Catches std::runtime_error, which includes std::system_error. Exceptions of the JSON library do
// not derive from it, so one that leaks through the project code escapes from here and fails the
// test.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    // Stands in for a message when nothing was thrown, so a search for the expected reason then
    // fails with a readable text.
    return "(no error)";
}

}  // namespace

// ---- the project record

TEST(ProjectRecord, FiveKeysInOrderOnOneLineWithUtf8AsIs) {
    const ordered_json record = project_dict(three_objects(), full_cut());
    EXPECT_EQ(keys_of(record), (std::vector<std::string>{"app", "format", "version", "objects", "cut"}));
    EXPECT_EQ(record["app"], "Volmarin");
    EXPECT_EQ(record["format"], 1);
    EXPECT_EQ(record["version"], "3.0.1");
    EXPECT_EQ(record["objects"].size(), 3u);
    EXPECT_EQ(record["cut"], full_cut());

    const std::string text = project_text(record);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("\"Текст ü\""), std::string::npos) << "non-ASCII must not be escaped";
    EXPECT_NE(text.find("M3 S1000\\nG4 P2"), std::string::npos);
}

TEST(ProjectRecord, NumbersReadBackToTheSameValue) {
    std::vector<double> values = {
        0.1,  1.0 / 3.0, -0.0, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 123456789.123456789,
        1e21, 1e-7,      100.0};
    std::mt19937_64 rng(20261220);
    while (values.size() < 20000) {
        // Random bit patterns spread over the whole exponent range, including subnormals.
        // Infinities and NaN are left out because JSON has no form for them. The fixed seed
        // repeats the same patterns on each run.
        const double v = std::bit_cast<double>(rng());
        if (std::isfinite(v)) values.push_back(v);
    }
    // Adds values of ordinary size, which random bit patterns seldom hit.
    std::uniform_real_distribution<double> mm(-1000, 1000);
    for (int i = 0; i < 20000; ++i) values.push_back(mm(rng));

    ordered_json record = project_dict({}, ordered_json::object());
    record["cut"]["values"] = values;
    // Parsed by the JSON library and not by parse_project, which drops cut keys it does not know
    // and would lose the added list.
    const ordered_json back = ordered_json::parse(project_text(record));
    const auto& read = back["cut"]["values"];
    ASSERT_EQ(read.size(), values.size());
    // Comparing bits instead of values tells -0.0 from 0.0, which == treats as equal.
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(read[i].get<double>()), std::bit_cast<std::uint64_t>(values[i]))
            << "value " << values[i] << " came back as " << read[i].get<double>();
}

TEST(ProjectRecord, FingerprintIgnoresVersionAndKeyOrderButNotContent) {
    const ordered_json record = project_dict(three_objects(), full_cut());

    ordered_json other_version = record;
    other_version["version"] = "9.9.9";
    EXPECT_EQ(fingerprint(other_version), fingerprint(record));
    EXPECT_EQ(fingerprint(record).find("3.0.1"), std::string::npos);

    // The same cut record and text record with their keys in another order.
    ordered_json reordered = record;
    ordered_json cut = ordered_json::object();
    // All twelve keys of full_cut must be listed. One left out would change the content and not
    // just the order, and a key added to full_cut has to be added here too.
    for (const char* key : {"end_code", "mode", "feed", "area_h", "kerf", "start_x", "start_y", "dwell", "return_home",
                            "margin", "area_w", "start_code"})
        cut[key] = full_cut()[key];
    reordered["cut"] = cut;
    reordered["objects"][1]["text"] = ordered_json::parse(R"({"inserts": {}, "size": 40, "text": "ТЕКСТ"})");
    EXPECT_EQ(fingerprint(reordered), fingerprint(record));
    EXPECT_NE(fingerprint(record).find("ТЕКСТ"), std::string::npos);

    ordered_json float_to_integer = record;
    // The JSON library's == calls 800 and 800.0 equal, so this difference shows only in the
    // written text that the fingerprint is made from.
    float_to_integer["cut"]["area_w"] = 800;
    EXPECT_NE(fingerprint(float_to_integer), fingerprint(record)) << "the file would differ: 800.0 vs 800";

    ordered_json feed_changed = record;
    feed_changed["cut"]["feed"] = 430.0;
    EXPECT_NE(fingerprint(feed_changed), fingerprint(record));
    std::vector<CutObject> moved = three_objects();
    moved[2].x += 0.001;
    EXPECT_NE(fingerprint(project_dict(moved, full_cut())), fingerprint(record));
}

// The window's unsaved mark compares objects without their records; it must agree with the
// fingerprint on every change, whether or not the file would show it.
TEST(ProjectRecord, SameRecordAgreesWithTheFingerprint) {
    struct Case {
        const char* name;
        std::function<void(CutObject&)> change;
        // The expected answer for both the fingerprints and same_record.
        bool same;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The two base cases stand on either side of the rounding to four decimals: 1e-7 is too small
    // to change the written value of this point, while 1e-4 is one whole step and must change it.
    // Minus zero equals zero in memory but is written with its sign, so it counts as a change.
    const std::vector<Case> cases = {
        {"unchanged", [](CutObject&) {}, true},
        {"moved", [](CutObject& o) { o.y += 1e-9; }, false},
        {"renamed", [](CutObject& o) { o.name += " "; }, false},
        {"mirrored", [](CutObject& o) { o.sx = -o.sx; }, false},
        {"turned to minus zero", [](CutObject& o) { o.rot = -0.0; }, false},
        {"base moved below the rounding", [](CutObject& o) { o.base[0][3].x += 1e-7; }, true},
        {"base moved at the rounding", [](CutObject& o) { o.base[0][3].x += 1e-4; }, false},
        {"a base point fewer", [](CutObject& o) { o.base[0].pop_back(); }, false},
        {"text keys in another order",
         [](CutObject& o) { o.text = ordered_json::parse(R"({"size": 40, "inserts": {}, "text": "ТЕКСТ"})"); }, true},
        {"text size as a float", [](CutObject& o) { (*o.text)["size"] = 40.0; }, false},
        {"text size unsigned", [](CutObject& o) { (*o.text)["size"] = 40u; }, true},
        {"text changed", [](CutObject& o) { (*o.text)["text"] = "ТЕКСТ!"; }, false},
        {"text dropped", [](CutObject& o) { o.text.reset(); }, false},
        {"parts' origin moved", [](CutObject& o) { o.parts_origin->x += 1; }, false},
        {"a part moved", [](CutObject& o) { o.parts->back().x += 1; }, false},
        {"parts forgotten", [](CutObject& o) { o.parts.reset(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CutObject a("Текст ü", ring(40, 8.5, 1.1));
        a.text = ordered_json::parse(R"({"text": "ТЕКСТ", "size": 40, "inserts": {}})");
        // One part and an origin are needed for the cases that dereference parts and parts_origin.
        a.parts = std::vector<CutObject>{three_objects()[0]};
        a.parts_origin = Point{1.0 / 3.0, 7.0};
        CutObject b = a;
        c.change(b);
        // The fingerprint is the reference here, so a wrong expectation in the table is told apart
        // from a wrong same_record.
        EXPECT_EQ(fingerprint(obj_to_dict(a)) == fingerprint(obj_to_dict(b)), c.same);
        EXPECT_EQ(same_record(a, b), c.same);
        // Swapping the arguments catches a comparison that looks only at what its first object
        // has.
        EXPECT_EQ(same_record(b, a), c.same);
    }

    // Values that differ in memory but not in the file: written alike, they are the same.
    const std::vector<std::pair<CutObject, CutObject>> written_alike = {
        {CutObject("\xff", {}), CutObject("\xfe", {})},
        {[&] {
             CutObject o("t", {});
             o.x = nan;
             return o;
         }(),
         [&] {
             CutObject o("t", {});
             o.x = inf;
             return o;
         }()},
        {CutObject("t", {}),
         [] {
             CutObject o("t", {});
             o.text = ordered_json(nullptr);
             o.parts = std::vector<CutObject>{};
             return o;
         }()},
    };
    for (const auto& [a, b] : written_alike) {
        EXPECT_EQ(fingerprint(obj_to_dict(a)), fingerprint(obj_to_dict(b)));
        EXPECT_TRUE(same_record(a, b));
    }
}

// ---- saving and reading

TEST(ProjectFile, ThreeObjectsAndTheCutRecordReopenIdentical) {
    TempDir dir;
    const fs::path path = dir / "tri.vmp";
    const std::vector<CutObject> objects = three_objects();
    write_project_atomic(path, project_text(project_dict(objects, full_cut())));
    // The writer's temporary name is the project path with .tmp added. A successful save must
    // leave none behind.
    EXPECT_FALSE(fs::exists(dir / "tri.vmp.tmp"));

    const Project project = read_project(path);
    ASSERT_EQ(project.objects.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) expect_same_object(project.objects[i], objects[i]);
    EXPECT_EQ(project.cut, full_cut());
    EXPECT_EQ(keys_of(project.cut), keys_of(full_cut()));

    // Written again, the reopened project is the same project.
    EXPECT_EQ(fingerprint(project_dict(project.objects, project.cut)), fingerprint(project_dict(objects, full_cut())));
}

TEST(ProjectFile, ReadsAFileWrittenByHand) {
    const fs::path path = fs::path(VOLMARIN_TEST_DATA) / "records" / "hand_written.vmp";
    const Project project = read_project(path);
    ASSERT_EQ(project.objects.size(), 2u);
    const CutObject& sign = project.objects[0];
    EXPECT_EQ(sign.name, "Знак");
    EXPECT_EQ(sign.sx, -1.0);
    EXPECT_EQ(sign.rot, 90.0);
    ASSERT_TRUE(sign.text.has_value());
    EXPECT_EQ((*sign.text)["text"], "Ж\uE000");
    // The character U+E000 in the text is also the key under inserts, which ties that place in the
    // text to its insert.
    EXPECT_EQ((*sign.text)["inserts"]["\uE000"]["name"], "srce.svg");
    const CutObject& joined = project.objects[1];
    ASSERT_TRUE(joined.has_parts());
    EXPECT_EQ(joined.parts->size(), 2u);
    EXPECT_EQ((*joined.parts)[1].name, "desno");
    EXPECT_EQ(joined.parts_origin, (Point{10, 10}));
    // The keys the file lacks stay absent, so that applying the record leaves them alone.
    EXPECT_EQ(keys_of(project.cut), (std::vector<std::string>{"feed", "kerf", "mode", "return_home", "start_code"}));
}

// Damaged copies of a real project either read or fail with a message; nothing else escapes.
TEST(ProjectFile, DamagedFilesNeverCrashTheReader) {
    const std::string good = file_text(fs::path(VOLMARIN_TEST_DATA) / "records" / "hand_written.vmp");
    std::mt19937 rng(8);
    // Includes structural characters, digits, the letters of true, false and null, a backslash,
    // and two bytes that are invalid UTF-8 when they stand alone.
    const std::string junk = "[]{}\",:0123456789.-eE tnulfa\\\x80\xff";
    int failures = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = good;
        const int edits = 1 + static_cast<int>(rng() % 4);
        // Truncation can leave the text empty, and a further edit would then compute a remainder
        // by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 3) {
                case 0:
                    text[at] = junk[rng() % junk.size()];
                    break;
                case 1:
                    text.erase(at, 1 + rng() % 8);
                    break;
                default:
                    text.resize(at);
                    break;
            }
        }
        try {
            parse_project(text);
        } catch (const std::runtime_error&) {
            ++failures;
        }
    }
    EXPECT_GT(failures, 0);
}

TEST(ProjectFile, MissingObjectsAndCutReadAsEmpty) {
    const Project project = parse_project(R"({"app": "Volmarin"})");
    EXPECT_TRUE(project.objects.empty());
    // An absent cut reads as an empty object and not as null, so callers can look up keys without
    // a check.
    EXPECT_TRUE(project.cut.is_object());
    EXPECT_TRUE(project.cut.empty());
}

TEST(ProjectFile, UnknownCutKeysAreDroppedHowEverDeep) {
    // A reader that called itself for each of the 100000 levels could run out of stack. The junk
    // value must be passed over while feed beside it is kept.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const Project project = parse_project(R"({"cut": {"feed": 350, "junk": )" + deep + "}}");
    EXPECT_EQ(project.cut, ordered_json::parse(R"({"feed": 350})"));
}

TEST(ProjectFile, UnreadableProjectsFailWithTheReason) {
    // A valid first record makes the error name index 1, which proves that the index is counted
    // and not fixed.
    const std::string good_record = obj_to_dict(CutObject("a", ring(5, 1, 0))).dump();
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    // Columns count from 1. The truncated text has 32 characters, so its error is at 33, just past
    // the end. 1e999 fills columns 33 to 37 and is reported at its last character. In the invalid
    // UTF-8 the lead byte is at column 10 and the error names column 11, the byte that fails to
    // continue it.
    const Case cases[] = {
        {"empty file", "", "ne e vaziecki JSON: greska vo red 1, kolona 1: tekstot e prazen"},
        {"truncated", R"({"app": "Volmarin", "objects": [)",
         "ne e vaziecki JSON: greska vo red 1, kolona 33: tekstot zavrsuva pred krajot na vrednosta"},
        {"number out of range", R"({"objects": [], "cut": {"feed": 1e999}})",
         "ne e vaziecki JSON: greska vo red 1, kolona 37: brojot 1e999 e premnogu golem"},
        {"invalid UTF-8", "{\"app\": \"\xC3\x28\"}",
         "ne e vaziecki JSON: greska vo red 1, kolona 11: neispraven UTF-8 bajt"},
        {"top level is a list", "[1, 2]", "fajlot ne sodrzi JSON objekt (najdeno: lista)"},
        {"objects is an object", R"({"objects": {"a": 1}})",
         "\"objects\" ne e lista od zapisi na objekti (najdeno: objekt)"},
        {"objects is null", R"({"objects": null})", "\"objects\" ne e lista od zapisi na objekti (najdeno: null)"},
        {"second record is bad", "{\"objects\": [" + good_record + R"(, {"name": "b"}]})",
         "\"objects\"[1]: nedostasuva klucot \"base\""},
        {"record with a string x",
         "{\"objects\": [" + std::string(R"({"name": "b", "base": [],
            "x": "1", "y": 0, "sx": 1, "sy": 1, "rot": 0})") +
             "]}",
         "\"objects\"[0]: \"x\" ne e broj (najdeno: tekst)"},
        {"cut is a list", R"({"objects": [], "cut": []})", "\"cut\" ne e objekt (najdeno: lista)"},
        {"feed is a string", R"({"cut": {"feed": "300"}})", "\"cut\".\"feed\" ne e konecen broj (najdeno: tekst)"},
        {"return_home is a number", R"({"cut": {"return_home": 1}})",
         "\"cut\".\"return_home\" ne e true ili false (najdeno: broj)"},
        {"mode is a number", R"({"cut": {"mode": 2}})", "\"cut\".\"mode\" ne e tekst (najdeno: broj)"},
        {"end code is null", R"({"cut": {"end_code": null}})", "\"cut\".\"end_code\" ne e tekst (najdeno: null)"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const fs::path path = dir / "p.vmp";
        put_file(path, c.text);
        const std::string error = error_of([&] { read_project(path); });
        // A substring search, so the message may carry other text around the reason.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": message was: " << error;
    }
}

TEST(ProjectFile, UnopenableFileNamesThePathAndTheReason) {
    TempDir dir;
    fs::create_directory(dir / "folder.vmp");
    struct Case {
        fs::path path;
        const char* doing;
        const char* reason;
        std::errc code;  // the system's, kept under the program's text
    };
    // On Linux a folder can be opened for reading and fails only at the first read, hence the
    // different opening words of the two messages.
    const Case cases[] = {
        {dir / "nema.vmp", "ne mozam da go otvoram fajlot ", "nema takov fajl ili papka",
         std::errc::no_such_file_or_directory},
        {dir / "folder.vmp", "ne mozam da go procitam fajlot ", "ova e papka", std::errc::is_a_directory},
    };
    for (const Case& c : cases) {
        try {
            read_project(c.path);
            // Without this a read that succeeds would pass the test unnoticed.
            ADD_FAILURE() << c.path << " was read";
        } catch (const std::system_error& e) {
            // The whole message is compared, so the system's own error text, which
            // std::system_error normally appends, must not show up in it.
            EXPECT_EQ(std::string(e.what()), c.doing + c.path.string() + ": " + c.reason);
            EXPECT_EQ(e.code(), c.code) << e.what();
        }
    }
}

TEST(AtomicWrite, ReplacesTheOldFile) {
    TempDir dir;
    const fs::path path = dir / "p.vmp";
    put_file(path, "staro");
    // At 28 bytes the leftover is longer than the 7 bytes of the new content, so a writer that
    // failed to truncate it would leave a tail in the project file.
    put_file(dir / "p.vmp.tmp", "leftover of an earlier crash");
    write_project_atomic(path, "novo ü");
    EXPECT_EQ(file_text(path), "novo ü");
    EXPECT_FALSE(fs::exists(dir / "p.vmp.tmp"));
}

TEST(AtomicWrite, FailureKeepsTheOldFileAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<fs::path(const TempDir&)> prepare;  // returns the path to write
        const char* reason;
    };
    const Case cases[] = {
        {"folder missing", [](const TempDir& d) { return d / "nema" / "p.vmp"; }, "nema takov fajl ili papka"},
        {"temporary name taken by a folder",
         [](const TempDir& d) {
             // Blocks the name that the writer needs for its temporary file. This case depends on
             // the .tmp suffix staying the same.
             fs::create_directory(d / "p.vmp.tmp");
             return d / "p.vmp";
         },
         "ova e papka"},
        {"project name taken by a folder",
         [](const TempDir& d) {
             // A file can't be renamed over a folder, so here the failure comes when the new
             // content is put in place.
             fs::create_directories(d / "p.vmp" / "inside");
             return d / "p.vmp";
         },
         "ne mozam da go stavam "},
    };
    for (const Case& c : cases) {
        // A new folder for each case, because the obstacles set up by prepare would disturb the
        // next one.
        TempDir dir;
        put_file(dir / "other.vmp", "staro");
        const fs::path path = c.prepare(dir);
        const std::string before = fs::is_regular_file(path) ? file_text(path) : "";
        const std::string error = error_of([&] { write_project_atomic(path, "novo"); });
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": message was: " << error;
        EXPECT_EQ(file_text(dir / "other.vmp"), "staro") << c.name;
        // True only for the case where a folder has the project's name. In the second case
        // p.vmp.tmp is itself a folder made by the test and has to stay.
        if (fs::is_directory(path)) {
            EXPECT_FALSE(fs::is_regular_file(path.string() + ".tmp")) << c.name << ": temporary file left";
        }
    }
}

// A child process saves a large project again and again, alternating two contents, and is
// killed at a random moment; the project file must then hold one of the two, whole.
TEST(AtomicWrite, KilledSaveLeavesTheOldOrTheNewContentNeverATornOne) {
    // With 120 rings of 500 points, 60000 in all, a save takes long enough for a kill to land
    // inside it. The phase alters the shapes, which makes the two contents differ.
    auto big = [](double phase) {
        std::vector<CutObject> objects;
        for (int i = 0; i < 120; ++i) objects.emplace_back("o" + std::to_string(i), ring(500, 20 + i, phase));
        return project_text(project_dict(objects, full_cut()));
    };
    const std::string a = big(0.0);
    const std::string b = big(1.0);
    ASSERT_NE(a, b);
    // Both contents are whole projects, so a file equal to either of them reads.
    ASSERT_NO_THROW(parse_project(a));
    ASSERT_NO_THROW(parse_project(b));
    TempDir dir;
    const fs::path path = dir / "velik.vmp";

    const auto t0 = std::chrono::steady_clock::now();
    // Puts the first content in place, as last expects below, and times one save to scale the kill
    // delays.
    write_project_atomic(path, a);
    const auto save_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);

    const unsigned seed = std::random_device{}();
    // The seed changes with each run, so it is shown with any failure. It repeats the delays but
    // not the exact timing.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // Kill anywhere from before the first save ends to a few saves later.
    std::uniform_int_distribution<long> delay_us(0, 2 * save_us.count() + 1000);

    int changes = 0;
    std::string last = a;
    for (int round = 0; round < 100; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                // The first save writes the content that is not on disk: with last == a, k = 0
                // gives true == true and picks b, and with last == b it gives true == false and
                // picks a. One completed save is therefore visible as a change.
                for (int k = 0;; ++k) write_project_atomic(path, (k % 2 == 0) == (last == a) ? b : a);
            } catch (...) {
                // _exit skips destructors and exit handlers, so the child can't delete the
                // parent's TempDir or finish the test run a second time. The normal exit also
                // makes the WIFSIGNALED check below fail.
                _exit(3);
            }
        }
        // A fixed wait on purpose: the kill must land at a random moment of the saving, which no
        // condition names; the test waits on nothing else.
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        // Waiting makes sure the child is gone before the file is read, and leaves no zombie
        // behind.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself, status " << status;

        const std::string now = file_text(path);
        // A missing file is read as an empty string and fails here as well.
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": torn file of " << now.size() << " bytes";
        // Counts rounds that ended on the other content. Two completed saves in one round bring
        // the old content back and are not counted.
        if (now != last) ++changes;
        last = now;
    }
    RecordProperty("completed_saves_seen", changes);
    RecordProperty("one_save_us", static_cast<int>(save_us.count()));
    EXPECT_GT(changes, 0) << "no save ever completed before a kill; the test proved nothing";
}

TEST(ProjectExt, AppendedUnlessPresentInAnyCase) {
    // Only the end of the name decides, and an ending already there keeps its case. In "vmp" there
    // is no dot, so it is a plain name, and the trailing dot of "moj." is kept, giving two.
    const std::pair<const char*, const char*> cases[] = {
        {"moj", "moj.vmp"},
        {"moj.VMP", "moj.VMP"},
        {"moj.vmp", "moj.vmp"},
        {"/home/a/moj.Vmp", "/home/a/moj.Vmp"},
        {"moj.vmp.bak", "moj.vmp.bak.vmp"},
        {"vmp", "vmp.vmp"},
        {"moj.", "moj..vmp"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(with_project_ext(in), out) << in;
}

// ---- recent projects

TEST(RecentProjects, PathsAreNormalised) {
    EXPECT_EQ(normalise_path("/a/./b/../c.vmp"), "/a/c.vmp");
    EXPECT_EQ(normalise_path("/a//b/c.vmp"), "/a/b/c.vmp");
    // A relative path is taken from the current folder, so the expected value has to be computed
    // at run time.
    EXPECT_EQ(normalise_path("p.vmp"), (fs::current_path() / "p.vmp").lexically_normal().string());
}

TEST(RecentProjects, FoldingFollowsThePlatformRule) {
    struct Case {
        const char* a;
        const char* b;
        // Given as an argument, so both rules are tested on whichever system runs the test.
        bool windows;
        bool same;
    };
    // The Windows rule ignores letter case and the kind of slash. The Cyrillic and accented names
    // would fail with folding limited to ASCII. Dot segments are resolved under both rules.
    const Case cases[] = {
        {"C:\\A\\p.vmp", "c:/a/P.VMP", true, true},
        {"C:\\A\\p.vmp", "c:/a/P.VMP", false, false},
        {"/home/a/P.vmp", "/home/a/p.vmp", false, false},
        {"/home/a/./p.vmp", "/home/a/p.vmp", false, true},
        {"/dom/Проекти/Знак.vmp", "/dom/проекти/ЗНАК.VMP", true, true},
        {"/dom/Ѓаѓа Љуба.vmp", "/dom/ѓаѓа љуба.vmp", true, true},
        {"/dom/Čaša Ölfass.vmp", "/dom/čaša ölfass.vmp", true, true},
        {"/dom/a.vmp", "/dom/b.vmp", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(same_project_path(c.a, c.b, c.windows), c.same) << c.a << " vs " << c.b << " windows " << c.windows;
}

TEST(RecentProjects, SameProjectInAnotherFormIsOneEntryInTheLaterFormFirst) {
    std::vector<std::string> list = add_recent({}, "/x/other.vmp", true);
    list = add_recent(list, "C:\\A\\p.vmp", true);
    list = add_recent(list, "/x/third.vmp", true);
    // Before this call the list is third, p, other. The new path matches p under the Windows rule,
    // so the old entry goes and the new spelling moves to the front.
    list = add_recent(list, "c:/a/P.VMP", true);
    ASSERT_EQ(list.size(), 3u);
    // On a POSIX system c:/a/P.VMP is a relative path and gets the current folder in front, so the
    // expected value goes through normalise_path too.
    EXPECT_EQ(list[0], normalise_path("c:/a/P.VMP"));
    EXPECT_EQ(list[1], "/x/third.vmp");
    EXPECT_EQ(list[2], "/x/other.vmp");
}

TEST(RecentProjects, EleventhProjectPushesOutTheFirst) {
    std::vector<std::string> list;
    for (int i = 1; i <= 11; ++i) list = add_recent(list, "/p/projekt" + std::to_string(i) + ".vmp");
    // Ten entries are kept, newest first: after projekt11 is added, projekt1 is dropped and
    // projekt2 is last.
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list.front(), "/p/projekt11.vmp");
    EXPECT_EQ(list.back(), "/p/projekt2.vmp");
    EXPECT_EQ(recent_menu_text(1, list[0]), "&1  projekt11.vmp");
    // A mnemonic is a single character, so the tenth entry uses the digit 0.
    EXPECT_EQ(recent_menu_text(10, list[9]), "&0  projekt2.vmp");
    // An ampersand of the name shows as itself, not as a second mnemonic.
    EXPECT_EQ(recent_menu_text(3, "/p/R&D plan.vmp"), "&3  R&&D plan.vmp");

    // The path to forget is normalised before it is compared: /p/../p/projekt5.vmp matches the
    // stored /p/projekt5.vmp.
    list = forget_recent(list, "/p/../p/projekt5.vmp");
    EXPECT_EQ(list.size(), 9u);
    EXPECT_EQ(std::count(list.begin(), list.end(), "/p/projekt5.vmp"), 0);
}

TEST(RecentProjects, StoredListReadsBackAndBadTextGivesNothing) {
    const std::vector<std::string> list = {"/dom/Знак.vmp", "/p/a \"b\".vmp"};
    EXPECT_EQ(parse_recent(recent_json(list)), list);

    // Inside a list, entries that are not strings are skipped and the rest are kept in order.
    // Broken text or another outer type gives an empty list without an exception.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"[]", {}},          {R"(["/a.vmp", 3, null, "/b.vmp"])", {"/a.vmp", "/b.vmp"}},
        {"[\"/a.vmp\"", {}}, {"", {}},
        {"null", {}},        {R"({"/a.vmp": 1})", {}},
        {"not json", {}},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parse_recent(text), want) << text;
}
