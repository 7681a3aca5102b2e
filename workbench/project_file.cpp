/*
 * Builds the project's JSON record and text, decides whether two records are the same, writes the
 * file and keeps the recent list in order. Sameness is tested in two ways: alike walks the fields
 * of two objects directly, and fingerprint compares canonical text with sorted keys. same_record
 * takes a yes from the walk as final and lets the text decide after a no, so the walk may be too
 * strict but never too lenient. The recent-list functions hold no state: they take a list and
 * return the changed one, comparing paths in a normalised form.
 */
#include "project_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "file_error.h"
#include "json_reader.h"
#include "object_record.h"
#include "output_file.h"

namespace workbench {

using geometry::CutObject;
using ojson = nlohmann::ordered_json;

namespace {

// u8string gives UTF-8 on every platform, where string() would use the code page on Windows.
// path_of is the way back.
std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return {s.begin(), s.end()};
}

// ---- the fingerprint

// Floats in their shortest exact form, kept apart from integers as in the file ("1.0", "1").
void write_scalar(std::string& out, const ojson& value) {
    const double v = value.is_number_float() ? value.get<double>() : 0.0;
    if (value.is_number_float() && std::isfinite(v)) {
        // The shortest form of a double takes at most 24 characters, so to_chars cannot run out of
        // room and its error code needs no check.
        std::array<char, 32> text{};
        const char* end = std::to_chars(text.data(), text.data() + text.size(), v).ptr;
        const std::string_view shortest(text.data(), static_cast<std::size_t>(end - text.data()));
        out += shortest;
        // 5.0 comes out as "5" and becomes "5.0", while "2.5" and "1e+22" already show that they
        // are floats.
        if (shortest.find_first_of(".e") == std::string_view::npos) out += ".0";
    } else {
        // Takes strings, integers, booleans and null, and also infinities and NaN, which the
        // library writes as null. Invalid UTF-8 is replaced instead of throwing.
        out += value.dump(-1, ' ', false, ojson::error_handler_t::replace);
    }
}

// JSON with the keys of every object sorted, written straight from the record: the window
// takes a fingerprint after every re-plan, and a sorted copy of a large document is slow.
void write_sorted(std::string& out, const ojson& value, std::string_view skip_key = {}) {
    if (value.is_array()) {
        out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i > 0) out += ',';
            write_sorted(out, value[i]);
        }
        out += ']';
    } else if (value.is_object()) {
        // Holds pointers into the record instead of copies, so the record must not change during
        // the call.
        std::vector<std::pair<const std::string*, const ojson*>> members;
        for (auto it = value.begin(); it != value.end(); ++it)
            if (it.key() != skip_key) members.emplace_back(&it.key(), &*it);
        // Makes the order of insertion irrelevant: {"b":1,"a":2} and {"a":2,"b":1} both give
        // {"a":2,"b":1}.
        std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
        out += '{';
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i > 0) out += ',';
            write_scalar(out, ojson(*members[i].first));
            out += ':';
            // skip_key is not handed down, so only the outermost object loses that key; the same
            // key deeper inside still counts.
            write_sorted(out, *members[i].second);
        }
        out += '}';
    } else {
        write_scalar(out, value);
    }
}

// ---- objects alike in every value

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The same types and values throughout, members in the same order: then written alike.
bool identical(const ojson& a, const ojson& b) {
    // Stricter than the text: a signed and an unsigned 1 differ in type but are written alike.
    // same_record settles such cases by fingerprint.
    if (a.type() != b.type()) return false;
    // Compared by bits because 0.0 == -0.0 holds, yet the two are written differently.
    if (a.is_number_float()) return same_bits(a.get<double>(), b.get<double>());
    if (a.is_array()) return std::equal(a.begin(), a.end(), b.begin(), b.end(), identical);
    if (!a.is_object()) return a == b;
    // The loop below tests only the end of a, so equal sizes keep j from running past the end of
    // b.
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i.key() != j.key() || !identical(*i, *j)) return false;
    return true;
}

// The base as the record rounds it.
bool same_base(const geometry::Polys& a, const geometry::Polys& b) {
    const auto same_point = [](const geometry::Point& p, const geometry::Point& q) {
        return same_bits(_r(p.x), _r(q.x)) && same_bits(_r(p.y), _r(q.y));
    };
    const auto same_line = [&](const geometry::Polyline& p, const geometry::Polyline& q) {
        // With both ends given, std::equal returns false for different lengths, so no size check
        // is needed.
        return std::equal(p.begin(), p.end(), q.begin(), q.end(), same_point);
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_line);
}

bool same_text(const std::optional<ojson>& a, const std::optional<ojson>& b) {
    // When a is empty, the first test has already shown that b is empty too, so neither is
    // dereferenced without a value.
    return a.has_value() == b.has_value() && (!a || identical(*a, *b));
}

// Declared ahead because same_parts and alike call each other: a part is itself an object and may
// have parts.
bool alike(const CutObject& a, const CutObject& b);

bool same_parts(const CutObject& a, const CutObject& b) {
    if (a.has_parts() != b.has_parts()) return false;
    if (!a.has_parts()) return true;
    // A missing origin counts as a default Point, so it equals one that holds those same values.
    const geometry::Point oa = a.parts_origin.value_or(geometry::Point{});
    const geometry::Point ob = b.parts_origin.value_or(geometry::Point{});
    return same_bits(oa.x, ob.x) && same_bits(oa.y, ob.y) &&
           std::equal(a.parts->begin(), a.parts->end(), b.parts->begin(), b.parts->end(), alike);
}

// The single values come first and the point lists and parts later, so most of the work is skipped
// once a value differs. A field added to the object's record must be compared here too, or
// same_record would call objects alike that differ in it.
bool alike(const CutObject& a, const CutObject& b) {
    return a.name == b.name && same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.sx, b.sx) &&
           same_bits(a.sy, b.sy) && same_bits(a.rot, b.rot) && same_base(a.base, b.base) && same_text(a.text, b.text) &&
           same_parts(a, b);
}

// ---- paths

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// For ranges where capital and small letters alternate; even tells whether the capitals sit on the
// even code points.
bool pair_upper(char32_t c, char32_t first, char32_t last, bool even) {
    return c >= first && c <= last && ((c % 2 == 0) == even);
}

// Lower case of the letters a Windows file name in a European language uses: Latin,
// Greek and Cyrillic.
char32_t lower_code_point(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    // 0xD7 is the multiplication sign, which stands among the capitals but has no small form.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    // The capital of 0xFF lies far away from it, outside the runs with a fixed distance.
    if (c == 0x178) return 0xFF;
    // The parity changes between ranges: 0x100 goes to 0x101, but 0x139 goes to 0x13A. 0x130 and
    // 0x131 are left out because they are not a capital and its small letter.
    if (pair_upper(c, 0x100, 0x12F, true) || pair_upper(c, 0x132, 0x137, true) || pair_upper(c, 0x139, 0x148, false) ||
        pair_upper(c, 0x14A, 0x177, true) || pair_upper(c, 0x179, 0x17E, false))
        return c + 1;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    // This row lies 80 before its small letters, unlike the main alphabet below: 0x403 goes to
    // 0x453, but 0x410 goes to 0x430.
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (pair_upper(c, 0x460, 0x481, true) || pair_upper(c, 0x48A, 0x4BF, true) || pair_upper(c, 0x4D0, 0x4FF, true))
        return c + 1;
    return c;
}

// Writes at least two bytes, so plain ASCII must not come here; utf8_lower handles that itself.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
}

// Lower-cases ASCII and the two-byte letters above; every other byte is copied.
std::string utf8_lower(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The length is tested before the next byte is read, so a lead byte at the very end is
        // copied like any other byte.
        const bool two_byte =
            (b & 0xE0) == 0xC0 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80;
        if (!two_byte) {
            out += ascii_lower(s[i]);
            continue;
        }
        // Bytes D0 96 give 0x10 << 6 | 0x16 = 0x416; its small letter 0x436 is written back as D0
        // B6.
        const char32_t c = (char32_t(b & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
        append_utf8(out, lower_code_point(c));
        ++i;
    }
    return out;
}

std::filesystem::path path_of(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

// ---- the project record

ojson project_dict(const std::vector<CutObject>& objects, const ojson& cut) {
    ojson records = ojson::array();
    for (const CutObject& object : objects) records.push_back(obj_to_dict(object));
    ojson record = ojson::object();
    // ordered_json keeps the order of insertion, so these keys appear in the file in the order
    // written here.
    record["app"] = APP_NAME;
    record["format"] = PROJECT_FORMAT;
    record["version"] = APP_VERSION;
    record["objects"] = std::move(records);
    record["cut"] = cut;
    return record;
}

// A name that is not valid UTF-8 (a file name from a foreign disk) is written with
// U+FFFD in its place rather than making the whole save fail.
std::string project_text(const ojson& record) { return record.dump(-1, ' ', false, ojson::error_handler_t::replace); }

// The version is left out, so a project saved by another version of the program does not count as
// changed for that alone.
std::string fingerprint(const ojson& record) {
    std::string out;
    write_sorted(out, record, "version");
    return out;
}

bool same_record(const CutObject& a, const CutObject& b) {
    // Unchanged objects are settled by alike without building a record; only a difference costs
    // two records and their texts.
    return alike(a, b) || fingerprint(obj_to_dict(a)) == fingerprint(obj_to_dict(b));
}

// The system's reasons in the program's language, as for every project file error.
void write_project_atomic(const std::filesystem::path& path, std::string_view text) {
    try {
        geometry::write_output_file(path, text);
    } catch (const geometry::OutputError& ex) {
        // Code 0 carries no system error to put into words, so the error goes on as it is.
        if (ex.code() == 0) throw;
        fail_file(ex.step(), ex.code());
    }
}

std::string with_project_ext(const std::string& path) {
    const std::size_t n = PROJECT_EXT.size();
    // Without this test the subtraction would wrap around for a path shorter than the extension.
    if (path.size() >= n) {
        std::string tail = path.substr(path.size() - n);
        std::transform(tail.begin(), tail.end(), tail.begin(), ascii_lower);
        // Only the path's tail is lowered, so PROJECT_EXT itself must be in lower case. The path
        // is returned with its extension as typed.
        if (tail == PROJECT_EXT) return path;
    }
    return path + std::string(PROJECT_EXT);
}

// ---- recent projects

std::string normalise_path(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    // Makes a relative path absolute without asking that the file exist; "/a/b/../c" then becomes
    // "/a/c". On an error the path is normalised as given.
    std::filesystem::path p = std::filesystem::absolute(path_of(path), ec);
    if (ec) p = path_of(path);
    return utf8_of(p.lexically_normal());
}

// Meant for comparison only, since the list stores paths with their own case. On Windows
// "C:\Dir\A" and "c:/dir/a" both fold to "c:/dir/a".
std::string fold_path(const std::string& path, bool windows) {
    if (!windows) return path;
    std::string s = path;
    std::replace(s.begin(), s.end(), '\\', '/');
    return utf8_lower(s);
}

bool same_project_path(const std::string& a, const std::string& b, bool windows) {
    return fold_path(normalise_path(a), windows) == fold_path(normalise_path(b), windows);
}

std::vector<std::string> forget_recent(std::vector<std::string> list, const std::string& path, bool windows) {
    std::erase_if(list, [&](const std::string& e) { return same_project_path(e, path, windows); });
    return list;
}

std::vector<std::string> add_recent(std::vector<std::string> list, const std::string& path, bool windows) {
    // Removing first moves a known project to the front instead of listing it twice: adding C to
    // A, B, C gives C, A, B. A list that is too long then loses its oldest entries at the end.
    list = forget_recent(std::move(list), path, windows);
    list.insert(list.begin(), normalise_path(path));
    if (list.size() > RECENT_MAX) list.resize(RECENT_MAX);
    return list;
}

std::string recent_menu_text(std::size_t n, const std::string& path) {
    std::string text = "&";
    // Only one digit can be the mnemonic, so the tenth entry shows 0.
    text += static_cast<char>('0' + n % 10);
    text += "  ";
    // A menu takes "&" for a mnemonic; doubled, it shows as itself.
    for (const char c : utf8_of(path_of(path).filename())) {
        text += c;
        if (c == '&') text += '&';
    }
    return text;
}

std::vector<std::string> parse_recent(std::string_view json_text) {
    std::vector<std::string> list;
    ojson doc;
    try {
        doc = parse_json_bounded(json_text);
    } catch (const std::runtime_error&) {
        // Text the parser rejects this way counts as an empty list, so a damaged setting costs
        // only the recent entries.
        return list;
    }
    if (!doc.is_array()) return list;
    for (const ojson& entry : doc)
        if (entry.is_string()) list.push_back(entry.get<std::string>());
    return list;
}

std::string recent_json(const std::vector<std::string>& list) {
    // The third argument escapes non-ASCII letters, so the stored text is plain ASCII;
    // parse_recent turns the escapes back into UTF-8.
    return nlohmann::json(list).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace workbench
