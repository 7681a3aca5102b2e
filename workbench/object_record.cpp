#include "object_record.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace workbench {

using geometry::CutObject;
using geometry::Point;
using geometry::Polyline;
using geometry::Polys;
using ojson = nlohmann::ordered_json;

namespace {

// A record deeper than this is refused before it is walked: every real record is far
// shallower, and walking a hostile one recursively would exhaust the stack.
constexpr int MAX_NESTING = 256;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

std::string found(const ojson& value) { return std::string(" (found ") + value.type_name() + ")"; }

// The nesting depth of a value, counted no further than limit + 1.
int nesting(const ojson& value, int limit) {
    if (!value.is_structured()) return 0;
    if (limit < 0) return 1;
    int deepest = 0;
    for (const ojson& child : value) {
        deepest = std::max(deepest, nesting(child, limit - 1));
        if (deepest > limit) break;
    }
    return deepest + 1;
}

double number_at(const ojson& value, const std::string& what) {
    if (!value.is_number()) fail(what + " is not a number" + found(value));
    const double v = value.get<double>();
    if (!std::isfinite(v)) fail(what + " is not a finite number");
    return v;
}

Point pair_at(const ojson& value, const std::string& what) {
    if (!value.is_array() || value.size() != 2) fail(what + " is not a pair [x, y]" + found(value));
    return {number_at(value[0], what + "[0]"), number_at(value[1], what + "[1]")};
}

bool is_point(const ojson& value) {
    auto finite = [](const ojson& v) { return v.is_number() && std::isfinite(v.get<double>()); };
    return value.is_array() && value.size() == 2 && finite(value[0]) && finite(value[1]);
}

Polys contours_at(const ojson& value, const std::string& what) {
    if (!value.is_array()) fail(what + " is not a list of contours" + found(value));
    Polys polys;
    polys.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const ojson& contour = value[i];
        const std::string here = what + "[" + std::to_string(i) + "]";
        if (!contour.is_array()) fail(here + " is not a list of points" + found(contour));
        Polyline p;
        p.reserve(contour.size());
        for (std::size_t k = 0; k < contour.size(); ++k) {
            const ojson& point = contour[k];
            // The message is put together only for a bad point: a project has many points.
            if (!is_point(point)) pair_at(point, here + "[" + std::to_string(k) + "]");
            p.push_back({point[0].get<double>(), point[1].get<double>()});
        }
        polys.push_back(std::move(p));
    }
    return polys;
}

const ojson& required(const ojson& record, const char* key, const std::string& where) {
    const auto it = record.find(key);
    if (it == record.end()) fail(where + "the key \"" + key + "\" is missing");
    return *it;
}

// The text record is kept as it stands; only its inserted drawings are checked, since
// the text tool reads their contours as points.
std::optional<ojson> text_at(const ojson& record, const std::string& where) {
    const auto it = record.find("text");
    if (it == record.end() || it->is_null()) return std::nullopt;
    if (!it->is_object()) fail(where + "\"text\" is not an object" + found(*it));
    const auto inserts = it->find("inserts");
    if (inserts == it->end() || inserts->is_null()) return *it;
    if (!inserts->is_object()) fail(where + "\"text\".\"inserts\" is not an object" + found(*inserts));
    for (const auto& [key, insert] : inserts->items()) {
        const std::string here = where + "\"text\".\"inserts\".\"" + key + "\"";
        if (!insert.is_object()) fail(here + " is not an object" + found(insert));
        contours_at(required(insert, "polys", here + ": "), here + ".\"polys\"");
    }
    return *it;
}

CutObject read_record(const ojson& record, const std::string& where);

void read_parts(const ojson& record, CutObject& object, const std::string& where) {
    const auto it = record.find("parts");
    if (it == record.end() || it->is_null()) return;
    if (!it->is_array()) fail(where + "\"parts\" is not a list of object records" + found(*it));
    if (it->empty()) return;
    std::vector<CutObject> parts;
    parts.reserve(it->size());
    for (std::size_t i = 0; i < it->size(); ++i)
        parts.push_back(read_record((*it)[i], where + "\"parts\"[" + std::to_string(i) + "]: "));
    object.parts_origin = pair_at(required(record, "parts_origin", where), where + "\"parts_origin\"");
    object.parts = std::move(parts);
}

CutObject read_record(const ojson& record, const std::string& where) {
    if (!record.is_object()) fail(where + "an object record is not a JSON object" + found(record));
    const ojson& name = required(record, "name", where);
    if (!name.is_string()) fail(where + "\"name\" is not a string" + found(name));
    CutObject object;
    object.name = name.get<std::string>();
    object.base = contours_at(required(record, "base", where), where + "\"base\"");
    object.x = number_at(required(record, "x", where), where + "\"x\"");
    object.y = number_at(required(record, "y", where), where + "\"y\"");
    object.sx = number_at(required(record, "sx", where), where + "\"sx\"");
    object.sy = number_at(required(record, "sy", where), where + "\"sy\"");
    object.rot = number_at(required(record, "rot", where), where + "\"rot\"");
    object.text = text_at(record, where);
    read_parts(record, object, where);
    return object;
}

// Built from array_t directly: the generic initializer-list path costs more than the
// rounding, and a large project has hundreds of thousands of points.
ojson point_record(const Point& p) { return ojson::array_t{ojson(_r(p.x)), ojson(_r(p.y))}; }

ojson base_record(const Polys& base) {
    ojson::array_t contours;
    contours.reserve(base.size());
    for (const Polyline& p : base) {
        ojson::array_t points;
        points.reserve(p.size());
        for (const Point& pt : p) points.push_back(point_record(pt));
        contours.emplace_back(std::move(points));
    }
    return contours;
}

// Correctly rounded by way of the decimal text, as a decimal library would.
double round_through_text(double value) {
    // Fixed notation of a double needs at most 309 integer digits.
    std::array<char, 400> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 4);
    double rounded = value;
    std::from_chars(text.data(), written.ptr, rounded);
    return rounded;
}

}  // namespace

double _r(double value) {
    if (!std::isfinite(value)) return value;
    // Below 2^40 the product is off by less than 2^-12 from the exact value, so away from a
    // half the nearest integer is the decimal rounding; k / 1e4 is then the nearest double.
    const double t = value * 1e4;
    if (std::abs(t) < 0x1p40) {
        const double k = std::round(t);
        if (std::abs(std::abs(t - k) - 0.5) > 1e-3) return k / 1e4;
    }
    return round_through_text(value);
}

ojson obj_to_dict(const CutObject& object) {
    ojson record = ojson::object();
    record["name"] = object.name;
    record["base"] = base_record(object.base);
    record["x"] = object.x;
    record["y"] = object.y;
    record["sx"] = object.sx;
    record["sy"] = object.sy;
    record["rot"] = object.rot;
    record["text"] = object.text ? *object.text : ojson(nullptr);
    if (object.has_parts()) {
        ojson parts = ojson::array();
        for (const CutObject& part : *object.parts) parts.push_back(obj_to_dict(part));
        record["parts"] = std::move(parts);
        const Point origin = object.parts_origin.value_or(Point{});
        record["parts_origin"] = ojson::array({origin.x, origin.y});
    }
    return record;
}

CutObject obj_from_dict(const ojson& record) {
    if (nesting(record, MAX_NESTING) > MAX_NESTING) fail("the object record is nested too deeply");
    return read_record(record, "");
}

}  // namespace workbench
