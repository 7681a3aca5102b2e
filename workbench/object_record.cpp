#include "object_record.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

#include "json_reader.h"
#include "record_draft.h"

namespace workbench {

using geometry::CutObject;
using geometry::Point;
using geometry::Polyline;
using geometry::Polys;
using ojson = nlohmann::ordered_json;

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// The nesting depth of a value, counted no further than limit + 1.
std::size_t nesting(const ojson& value, std::size_t limit) {
    if (!value.is_structured()) return 0;
    if (limit == 0) return 1;
    std::size_t deepest = 0;
    for (const ojson& child : value) {
        deepest = std::max(deepest, nesting(child, limit - 1));
        if (deepest > limit) break;
    }
    return deepest + 1;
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
    if (nesting(record, MAX_NESTING) > MAX_NESTING) fail(nested_too_deeply());
    return finish_record(draft_of(record), "");
}

}  // namespace workbench
