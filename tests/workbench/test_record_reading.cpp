// Reading object records from JSON text: hostile nesting on a small stack, the coordinate
// limit, and the reader that takes the parse's events against the one that walks a value.
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "json_reader.h"
#include "object_record.h"
#include "project_file.h"

namespace fs = std::filesystem;
using geometry::CutObject;
using geometry::Point;
using nlohmann::ordered_json;
using namespace workbench;

namespace {

// Feeds records as JSON text to parse_project, parse_object_records and obj_from_dict, and holds
// their objects or error messages against each other and against fixed expectations. Texts are
// built by small string helpers. Hostile ones are read through error_on_small_stack, which runs
// the reader on a thread with this stack and brings back its message. Random ones go through
// outcome, which turns objects or an error into one comparable string. With 512 KiB, the 200000
// levels used below leave under 3 bytes of stack a level, so a reader that recursed once per level
// could not pass.
constexpr std::size_t SMALL_STACK = 512 * 1024;

// Runs f on a thread of its own with a stack of the given size; an exception f throws is
// thrown again here.
void run_on_stack(std::size_t bytes, const std::function<void()>& f) {
    // Lives in the frame of run_on_stack while the new thread uses it through a pointer, so the
    // join below has to come before this function returns.
    struct Job {
        const std::function<void()>* f;
        std::exception_ptr error;
    } job{&f, nullptr};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t thread;
    // Captures nothing, because only such a lambda converts to the plain function pointer that
    // pthread_create takes; what it needs arrives through the void pointer.
    const auto body = [](void* p) -> void* {
        Job& j = *static_cast<Job*>(p);
        // An exception that leaves a thread's start function ends the whole process. It is kept as
        // an exception_ptr instead, which carries an exception of any type over to the calling
        // thread.
        try {
            (*j.f)();
        } catch (...) {
            j.error = std::current_exception();
        }
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, &job), 0);
    pthread_attr_destroy(&attr);
    // The join also makes the thread's write to job.error visible here, so error may be read only
    // after it.
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    if (job.error) std::rethrow_exception(job.error);
}

// The message f fails with on a small stack, or "(no error)".
std::string error_on_small_stack(const std::function<void()>& f) {
    // The start value stays when f returns normally, so tests that expect success compare with it.
    // f returns nothing and hands out results through its captures, which also lets it use ASSERT
    // macros; a failed one leaves just f, and gtest records the failure.
    std::string error = "(no error)";
    run_on_stack(SMALL_STACK, [&] {
        try {
            f();
        } catch (const std::runtime_error& e) {
            // Only runtime_error becomes text. Other exceptions pass through run_on_stack into the
            // test and fail it, and a stack overflow is no exception at all: it kills the test
            // program.
            error = e.what();
        }
    });
    return error;
}

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// A record with every key; extra is put in before the closing brace.
std::string record_text(const std::string& extra = "") {
    // extra has to begin with a comma. It comes after "text": null, so an extra with its own
    // "text" gives that key twice; ARecordMayHold256Levels relies on the later one being the value
    // that is read.
    return R"({"name": "a", "base": [[[0, 0], [10, 0], [10, 5], [0, 0]]], "x": 1, "y": 2, "sx": 1, "sy": 1,
        "rot": 0, "text": null)" +
           extra + "}";
}

// Levels of arrays: "[[...]]".
std::string arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Parts within parts, levels deep: every level is the list and the record in it.
std::string nested_parts(std::size_t levels) {
    // Each copy opens one record and one list, so it adds two levels. Counted from the outermost
    // record as level 1, the list of the 128th record is level 256 and the record inside it is
    // level 257, the first one too deep; 200 copies put the leaf at level 401.
    const std::string open = R"({"name": "p", "base": [], "x": 0, "y": 0, "sx": 1, "sy": 1, "rot": 0,
        "parts_origin": [0, 0], "parts": [)";
    return repeat(open, levels) + R"({"name": "leaf", "base": [], "x": 0, "y": 0, "sx": 1, "sy": 1, "rot": 0})" +
           repeat("]}", levels);
}

// Owns a file in the temporary directory from construction to destruction. It cannot be copied,
// since two owners would both remove the same path.
class TempFile {
 public:
    explicit TempFile(const std::string& text) {
        // mkstemp writes the chosen name over the X's in place, so the pattern is a mutable string
        // and path_ is taken from it only afterwards. The call also creates the file, which
        // reserves the name until the stream opens it again.
        std::string pattern = (fs::temp_directory_path() / "vm-reading-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0) throw std::runtime_error("mkstemp failed");
        ::close(fd);
        path_ = pattern;
        // The stream is a temporary, destroyed at the end of this statement, so the text is
        // flushed and the file closed before a reader opens the path.
        std::ofstream(path_, std::ios::binary) << text;
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        // The overload with an error_code does not throw on a failed removal, as a destructor must
        // not.
        std::error_code ec;
        fs::remove(path_, ec);
    }
    const fs::path& path() const { return path_; }

 private:
    fs::path path_;
};

}  // namespace

// ---- nesting

TEST(DeepNesting, ProjectsClipboardAndStoredTextAreRefusedOnASmallStack) {
    const std::string reason = "zapisot na objektot e vgnezden predlaboko (poveke od 256 nivoa)";
    struct Case {
        const char* name;
        std::string records;  // the records of "objects", as text
        const char* where;    // the record the message names
    };
    // The unclosed arrays are also broken JSON, yet the depth message is expected: the limit has
    // to be reported ahead of the syntax error. The second case puts a good record first, which
    // shows that the index in the message counts records.
    const Case cases[] = {
        {"20 KB of arrays under an unknown key", record_text(R"(, "junk": )" + arrays(10000)), "[0]: "},
        {"40 KB of objects in the text record, second record",
         record_text() + "," + record_text(R"(, "text": )" + repeat(R"({"a":)", 6700) + "1" + std::string(6700, '}')),
         "[1]: "},
        {"1 MB of arrays and objects in the base",
         R"({"name": "a", "base": )" + repeat(R"([{"k":)", 65536) + "0" + repeat("}]", 65536) + "}", "[0]: "},
        {"1 MB of arrays never closed", record_text(R"(, "text": )" + std::string(1 << 20, '[')), "[0]: "},
        {"parts within parts", nested_parts(200), "[0]: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFile file(R"({"app": "Volmarin", "objects": [)" + c.records + "]}");
        // The two readers get the same records and differ only in the prefix: the second case
        // gives "objects"[1]: from the project and [1]: from the bare list.
        EXPECT_EQ(error_on_small_stack([&] { read_project(file.path()); }),
                  std::string("\"objects\"") + c.where + reason);
        EXPECT_EQ(error_on_small_stack([&] { parse_object_records("[" + c.records + "]"); }), c.where + reason);
    }
    // Without a record around it the value has no index to name, so parse_json_bounded has its own
    // message. Its default limit is 256, and arrays and objects both count: each copy in the next
    // check adds two levels.
    EXPECT_EQ(error_on_small_stack([] { parse_json_bounded(std::string(1 << 20, '[')); }),
              "JSON vrednosta e vgnezdena podlaboko od 256 nivoa");
    EXPECT_EQ(error_on_small_stack([] { parse_json_bounded(repeat(R"({"a":[)", 100000)); }),
              "JSON vrednosta e vgnezdena podlaboko od 256 nivoa");
}

// 256 levels are read, kept, written and compared on a small stack; 257 are refused by
// every reader.
TEST(DeepNesting, ARecordMayHold256Levels) {
    // The record is level 1 and its text record level 2; the arrays in it make up the rest.
    const auto record_of_depth = [](std::size_t levels) {
        // For 256 levels this gives 254 arrays, which is why the fingerprint is searched for
        // arrays(254) below. levels is unsigned and must be at least 2. The list and the project
        // object around the record do not count, or the deepest record would be refused.
        return record_text(R"(, "text": {"deep": )" + arrays(levels - 2) + "}");
    };
    const std::string deepest = record_of_depth(256);
    const std::string too_deep = record_of_depth(257);
    // The copies, the dump and the destruction of these values also happen inside the lambda, so
    // the small stack has to be enough for them as well as for the reading.
    EXPECT_EQ(error_on_small_stack([&] {
                  const Project project = parse_project(R"({"objects": [)" + deepest + "]}");
                  ASSERT_EQ(project.objects.size(), 1u);
                  const std::vector<CutObject> copies = project.objects;
                  ASSERT_TRUE(copies[0].text.has_value());
                  EXPECT_EQ(obj_to_dict(copies[0])["text"], *project.objects[0].text);
                  const std::string fp = fingerprint(project_dict(copies, ordered_json::object()));
                  EXPECT_NE(fp.find(arrays(254)), std::string::npos);
                  EXPECT_EQ(parse_object_records("[" + deepest + "]").size(), 1u);
                  EXPECT_TRUE(obj_from_dict(parse_json_bounded(deepest)).text.has_value());
              }),
              "(no error)");
    const std::string reason = "zapisot na objektot e vgnezden predlaboko (poveke od 256 nivoa)";
    EXPECT_EQ(error_on_small_stack([&] { parse_project(R"({"objects": [)" + too_deep + "]}"); }),
              "\"objects\"[0]: " + reason);
    EXPECT_EQ(error_on_small_stack([&] { parse_object_records("[" + too_deep + "]"); }), "[0]: " + reason);
    // The raised limit of 300 lets the value be built with its 257 levels, so that the refusal
    // comes from obj_from_dict and not from the parser.
    EXPECT_EQ(error_on_small_stack([&] { obj_from_dict(parse_json_bounded(too_deep, 300)); }), reason);
}

// A value that is not kept is only looked through, however deep; a record that fails before
// a deep one is the one named.
TEST(DeepNesting, WhatIsNotKeptIsOnlyLookedThrough) {
    // Unknown keys in a record count towards its depth, but those of the project and of "cut" do
    // not. The same deep text stands under two unknown keys and under "mode", and the expected
    // message is about the type of "mode", so neither "junk" may cause a depth error.
    const std::string deep = arrays(200000);
    EXPECT_EQ(error_on_small_stack([&] {
                  const Project p = parse_project(R"({"junk": )" + deep + R"(, "cut": {"feed": 300, "junk": )" + deep +
                                                  R"(, "mode": )" + deep + "}}");
              }),
              "\"cut\".\"mode\" ne e tekst (najdeno: lista)");
    // The second record is too deep, but the first has already failed on its name, and the earlier
    // failure is the one to report.
    EXPECT_EQ(error_on_small_stack(
                  [&] { parse_project(R"({"objects": [{"name": 1}, )" + record_text(R"(, "junk": )" + deep) + "]}"); }),
              "\"objects\"[0]: \"name\" ne e tekst (najdeno: broj)");
}

// ---- the coordinate limit

TEST(CoordinateLimit, BeyondAMillionIsRefusedNamingTheLimit) {
    struct Case {
        const char* name;
        const char* key;    // of the value the case replaces
        const char* value;  // as JSON text
        const char* message;
    };
    const std::string mm = "e nadvor od opsegot: koordinata nad 1000000 mm";
    const std::string scale = "e nadvor od opsegot: skala nad 1000000";
    const Case cases[] = {
        {"x of 1e308", "X", "1e308", "\"x\" "},
        {"y of 2^64", "Y", "18446744073709551616", "\"y\" "},
        {"base point of 1e300", "BX", "1e300", "\"base\"[0][1][0] "},
        {"base point just past the limit", "BY", "-1000000.001", "\"base\"[0][2][1] "},
        {"scale of 1e300", "SX", "1e300", "\"sx\" "},
        {"mirror of two million", "SY", "-2e6", "\"sy\" "},
        {"inserted drawing", "IX", "5e6", "\"text\".\"inserts\".\"\xEE\x80\x80\".\"polys\"[0][0][0] "},
        {"part's base", "PX", "-1e200", "\"parts\"[0]: \"base\"[0][0][0] "},
        {"parts origin", "OY", "1e12", "\"parts_origin\"[1] "},
    };
    // Every value a case may replace is "@KEY"; the others are put at the limit.
    const auto record = [](const std::string& key, const char* value) {
        std::string text = R"({"name": "a", "base": [[[0, 0], [@BX, 0], [10, @BY], [0, 0]]], "x": @X, "y": @Y,
            "sx": @SX, "sy": @SY, "rot": 1e300, "text": {"inserts": {"\uE000": {"name": "i", "polys": [[[@IX, 0]]]}}},
            "parts": [{"name": "p", "base": [[[@PX, 0]]], "x": 0, "y": 0, "sx": 1, "sy": 1, "rot": 0}],
            "parts_origin": [0, @OY]})";
        // Each placeholder occurs once in the template. Searching for "@X" cannot hit "@BX",
        // because the @ belongs to the match, so the order of the keys does not matter. The extra
        // 1 in the length covers the @.
        for (const std::string k : {"BX", "BY", "SX", "SY", "IX", "PX", "OY", "X", "Y"})
            text.replace(text.find("@" + k), k.size() + 1, k == key ? value : "1000000");
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = record(c.key, c.value);
        // Only the keys SX and SY start with S, and they are scales; the other cases are
        // coordinates in millimetres.
        const std::string want = c.message + (c.key[0] == 'S' ? scale : mm);
        EXPECT_EQ(error_on_small_stack([&] { parse_project(R"({"objects": [)" + text + "]}"); }),
                  "\"objects\"[0]: " + want);
        EXPECT_EQ(error_on_small_stack([&] { parse_object_records("[" + text + "]"); }), "[0]: " + want);
        EXPECT_EQ(error_on_small_stack([&] { obj_from_dict(parse_json_bounded(text)); }), want);
    }
    // At the limit everything is read as it stands (and a rotation has no limit).
    const std::vector<CutObject> at_limit = parse_object_records("[" + record("", "") + "]");
    ASSERT_EQ(at_limit.size(), 1u);
    EXPECT_EQ(at_limit[0].x, 1e6);
    EXPECT_EQ(at_limit[0].sy, 1e6);
    EXPECT_EQ(at_limit[0].rot, 1e300);
    EXPECT_EQ(at_limit[0].base[0][2], (Point{10, 1e6}));
    EXPECT_EQ(at_limit[0].parts_origin, (Point{0, 1e6}));
    // A number too large for a double is no number at all.
    const std::string error =
        error_on_small_stack([&] { parse_project(R"({"objects": [)" + record("X", "1e999") + "]}"); });
    // Column 94 is the last character of 1e999: 13 characters of project text before the record,
    // then 81 of the record up to the end of the number. Only the start of the message is
    // compared.
    EXPECT_EQ(error.find("ne e vaziecki JSON: greska vo red 1, kolona 94: brojot 1e999 e premnogu golem"), 0u) << error;
}

// ---- the reader of parse events against the reader of built values

namespace {

// Hexadecimal notation shows every bit of a double, so values that differ in the last place, or 0
// and -0, give different strings. Decimal output with few digits would hide that.
std::string exact(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

// Everything of the objects, numbers exactly.
std::string describe(const std::vector<CutObject>& objects) {
    // Absent optional fields must show up in the string too: a missing text prints as "no text",
    // apart from a text that holds null. Parts are described by recursion, so a difference at any
    // depth reaches the result.
    std::string out;
    for (const CutObject& o : objects) {
        out += o.name + " {";
        for (const geometry::Polyline& p : o.base) {
            out += '[';
            for (const Point& pt : p) out += exact(pt.x) + "," + exact(pt.y) + " ";
            out += ']';
        }
        for (const double v : {o.x, o.y, o.sx, o.sy, o.rot}) out += " " + exact(v);
        out += o.text ? " text " + o.text->dump() : " no text";
        if (o.parts_origin) out += " origin " + exact(o.parts_origin->x) + "," + exact(o.parts_origin->y);
        if (o.parts) out += " parts (" + describe(*o.parts) + ")";
        out += "} ";
    }
    return out;
}

// Makes success and failure comparable as one string. The "error: " prefix is also what the random
// test uses to tell refused payloads from read ones.
template <class Read>
std::string outcome(Read&& read) {
    try {
        return describe(read());
    } catch (const std::runtime_error& e) {
        return std::string("error: ") + e.what();
    }
}

// What the clipboard did before it read from parse events: the value, then each record.
std::string read_as_values(const std::string& text) {
    return outcome([&] {
        // The limit is far above the 256 levels of a record, so that judging a record's depth is
        // left to obj_from_dict.
        const ordered_json payload = parse_json_bounded(text, 100000);
        std::vector<CutObject> objects;
        for (std::size_t i = 0; i < payload.size(); ++i) {
            try {
                objects.push_back(obj_from_dict(payload[i]));
            } catch (const std::runtime_error& e) {
                throw std::runtime_error("[" + std::to_string(i) + "]: " + e.what());
            }
        }
        return objects;
    });
}

ordered_json text_record() {
    return ordered_json::parse(R"({"text": "I \uE000 U", "size": 40, "base": true,
        "inserts": {"\uE000": {"name": "t.svg", "polys": [[[0, 0], [10.25, 0], [10.25, 5], [0, 0]]]}}})");
}

ordered_json sample_payload() {
    CutObject letter("t", {{{0, 0}, {30.123456, 0}, {30.123456, 12.5}, {0, 0}}, {{5, 5}, {7.5, 5}, {7.5, 8}, {5, 5}}});
    letter.text = text_record();
    letter.x = 12.5;
    CutObject joined("c", letter.base);
    // letter is copied here, so its text and x have to be set before this line to be part of the
    // joined object.
    joined.parts = std::vector<CutObject>{letter, CutObject("d", {{{1, 1}, {2, 2}}})};
    joined.parts_origin = Point{12.5, 40.0};
    joined.sy = -1.0;
    joined.rot = 33.3;
    ordered_json payload = ordered_json::array();
    for (const CutObject& o : {joined, letter, CutObject("e", {{{0, 0}, {4, 0}, {4, 4}, {0, 0}}})})
        payload.push_back(obj_to_dict(o));
    return payload;
}

// Another value in place of one, a member or element dropped, or a number made larger.
void mutate(ordered_json& payload, std::mt19937& rng) {
    // Collects pointers to all nested values first and changes one afterwards, since an edit may
    // invalidate the others. The root is left out, so the payload stays a list. Its three records
    // and at most three calls per round mean there is always a value to pick.
    std::vector<ordered_json*> values;
    std::vector<ordered_json*> open = {&payload};
    while (!open.empty()) {
        ordered_json* v = open.back();
        open.pop_back();
        if (v != &payload) values.push_back(v);
        if (v->is_structured())
            for (ordered_json& child : *v) open.push_back(&child);
    }
    // Mostly values of the wrong type or shape. The large numbers sit around the coordinate limit
    // of 1000000: -1e6 is on it, 1e6 + 1 and 2e6 are past it.
    const ordered_json others[] = {0,
                                   -3.5,
                                   "s",
                                   nullptr,
                                   true,
                                   ordered_json::array(),
                                   ordered_json::object(),
                                   {1, 2, 3},
                                   {1, "2"},
                                   {{1, 2}},
                                   {{{1, 2}}},
                                   {{"a", 1}},
                                   2e6,
                                   -1e6,
                                   1e6 + 1};
    ordered_json& v = *values[rng() % values.size()];
    // A choice that does not fit the picked value, such as dropping a member from a number, falls
    // through to the replacement at the end.
    const unsigned what = rng() % 4;
    if (what == 0 && v.is_object() && !v.empty()) {
        v.erase(std::next(v.begin(), static_cast<long>(rng() % v.size())).key());
    } else if (what == 1 && v.is_array() && !v.empty()) {
        v.erase(rng() % v.size());
    } else if (what == 2 && v.is_number()) {
        // Pushes many coordinates over the limit but not all: 12.5 becomes 1250000 and is refused,
        // 5 becomes 500000 and still fits.
        v = v.get<double>() * 1e5;
    } else {
        v = others[rng() % std::size(others)];
    }
}

// A key of a record given a second time, with another value, just after an opening brace.
void repeat_a_key(std::string& text, std::mt19937& rng) {
    const char* keys[] = {"name", "base", "x", "sx", "text", "parts", "parts_origin", "inserts", "polys"};
    const char* values[] = {"1", "\"n\"", "null", "[]", "{}", "[[[1, 2]]]", "[3, 4]", "-7"};
    // Braces are found by character, without regard to strings, which works because no string in
    // the sample or among the replacements contains one.
    std::vector<std::size_t> braces;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '{') braces.push_back(i);
    const std::string member =
        std::string("\"") + keys[rng() % std::size(keys)] + "\": " + values[rng() % std::size(values)];
    const std::size_t at = braces[rng() % braces.size()] + 1;
    // In an empty object the new member stands alone, so {} becomes {"x": 1}; elsewhere a comma
    // has to follow it. The new member comes first, so if the object already has that key, the
    // original is the later of the two.
    text.insert(at, member + (text[at] == '}' ? "" : ", "));
}

}  // namespace

TEST(RecordReaders, EventsAndBuiltValuesGiveTheSameObjectsOrTheSameMessage) {
    // The fixed seed repeats the same rounds on every run, so a failure can be found again by its
    // round number.
    std::mt19937 rng(21);
    int read = 0;
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        ordered_json payload = sample_payload();
        for (int edits = 1 + static_cast<int>(rng() % 3); edits > 0; --edits) mutate(payload, rng);
        std::string text = payload.dump();
        // The repetition is made in the text because an ordered_json object holds a key just once.
        if (rng() % 3 == 0) repeat_a_key(text, rng);

        const std::string want = read_as_values(text);
        ASSERT_EQ(outcome([&] { return parse_object_records(text); }), want) << "round " << round << ": " << text;
        // The project reader puts the list's name before the index. Cutting the 7 characters of
        // "error: " turns error: [0]: ... into error: "objects"[0]: ...
        const std::string project_want = want.rfind("error: ", 0) == 0 ? "error: \"objects\"" + want.substr(7) : want;
        ASSERT_EQ(outcome([&] { return parse_project(R"({"objects": )" + text + "}").objects; }), project_want)
            << "round " << round << ": " << text;
        (want.rfind("error: ", 0) == 0 ? refused : read) += 1;
    }
    // Both outcomes must have been compared often enough to mean something.
    RecordProperty("read", read);
    RecordProperty("refused", refused);
    EXPECT_GT(read, 400);
    EXPECT_GT(refused, 400);
}

TEST(ClipboardRecords, APayloadThatIsNotAListOfRecordsSaysWhy) {
    // Lines and columns count from 1. An early end is reported one past the last character, so "["
    // fails at column 2; a broken word is reported at the character that breaks it, so nul] on the
    // third line fails at the bracket in column 6.
    const std::pair<const char*, const char*> cases[] = {
        {"{}", "tekstot ne e lista od zapisi na objekti (najdeno: objekt)"},
        {"5", "tekstot ne e lista od zapisi na objekti (najdeno: broj)"},
        {"", "ne e vaziecki JSON: greska vo red 1, kolona 1: tekstot e prazen"},
        {"[", "ne e vaziecki JSON: greska vo red 1, kolona 2: tekstot zavrsuva pred krajot na vrednosta"},
        {"[] []", "ne e vaziecki JSON: greska vo red 1, kolona 4: ima tekst po krajot na vrednosta"},
        {"[\n  {},\n  nul]", "ne e vaziecki JSON: greska vo red 3, kolona 6: nepoznat zbor"},
        {"[\"a\tb\"]",
         "ne e vaziecki JSON: greska vo red 1, kolona 4: kontrolen znak vo tekst mora da bide zapisan so \\u"},
        {"[1]", "[0]: zapisot na objektot ne e JSON objekt (najdeno: broj)"},
        {"[{\"name\": \"a\"}]", "[0]: nedostasuva klucot \"base\""},
    };
    for (const auto& [text, message] : cases) {
        const std::string_view payload = text;
        const std::string got = outcome([&] { return parse_object_records(payload); });
        EXPECT_EQ(got.rfind(std::string("error: ") + message, 0), 0u) << text << ": " << got;
    }
    // An empty list is valid input and gives no objects, not an error.
    EXPECT_TRUE(parse_object_records("[]").empty());
    EXPECT_TRUE(parse_object_records(" [ ] ").empty());
}

// ---- values built from parse events

TEST(BoundedJson, BuildsWhatTheLibraryBuilds) {
    std::string many_keys = "{";
    // 40 members share 25 names, so k0 to k14 come twice. The later value wins but keeps the place
    // of the first: k0 is written as 0, then 25, and stays in front with 25.
    for (int i = 0; i < 40; ++i) many_keys += "\"k" + std::to_string(i % 25) + "\": " + std::to_string(i) + ", ";
    many_keys += "\"z\": [1, 2.5, -3, 18446744073709551615, \"\\u00fc\", null, true, {}, []]}";
    const std::string texts[] = {
        R"({"b": 1, "a": {"d": [1, {"c": null}], "c": "x"}, "b": 2})",
        many_keys,
        R"([0.1, 1e-300, -0.0, 123456789012345678, "ТЕКСТ", {"": ""}])",
        "  \"alone\"  ",
        R"({"a": {"a": 1, "a": {"b": 2}}, "a": {"c": 3}})",
    };
    for (const std::string& text : texts) {
        const ordered_json built = parse_json_bounded(text);
        const ordered_json library = ordered_json::parse(text);
        EXPECT_EQ(built, library) << text;
        // The dump also separates values that compare equal, such as -0.0 and 0.0.
        EXPECT_EQ(built.dump(), library.dump()) << "the order of the keys differs: " << text;
    }
    const std::string file = [] {
        std::ifstream in(fs::path(VOLMARIN_TEST_DATA) / "records" / "hand_written.vmp", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    EXPECT_EQ(parse_json_bounded(file).dump(), ordered_json::parse(file).dump());
    try {
        parse_json_bounded(R"({"a": tru})");
        ADD_FAILURE() << "a broken literal was read";
    } catch (const std::runtime_error& e) {
        // Column 10 is the closing brace, the character that breaks off the word.
        EXPECT_EQ(std::string(e.what()), "ne e vaziecki JSON: greska vo red 1, kolona 10: nepoznat zbor");
    }
    // Exactly 256 levels is the deepest value the default limit lets through.
    EXPECT_EQ(parse_json_bounded(arrays(256)), ordered_json::parse(arrays(256)));
}
