/*
 * Turns a built JSON value into a checked CutObject in two stages: draft_of collects the pieces of
 * a record without judging them, and finish_record checks them and throws std::runtime_error at
 * the first bad one. Faults inside a contour list or a list of parts are kept as text in the
 * draft, so that they come up only when their key has its turn. Parts are records themselves:
 * parts_draft runs both stages on them until one fails, so draft_of calls itself through it. A
 * draft serves once, since finish_record moves the large pieces out of it.
 */
#include "record_draft.h"

#include <cmath>
#include <string>

#include "json_reader.h"
#include "record_texts.h"

namespace workbench {

using geometry::CutObject;
using geometry::Point;
using geometry::Polyline;
using geometry::Polys;
using ojson = nlohmann::ordered_json;

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// What a number stands for, and so how large it may be.
enum class Bound { any, coordinate, scale };

// Finiteness is tested before size, or infinity would be reported as beyond the limit and NaN
// would pass, as comparisons with it are false. MAX_COORD itself is accepted, with either sign.
double number_at(const ojson& value, const std::string& what, Bound bound) {
    if (!value.is_number()) fail(is_not(what, expected::number) + found(value.type()));
    const double v = value.get<double>();
    if (!std::isfinite(v)) fail(is_not(what, expected::finite_number));
    if (bound == Bound::coordinate && std::abs(v) > geometry::MAX_COORD) fail(coordinate_beyond_limit(what));
    if (bound == Bound::scale && std::abs(v) > geometry::MAX_COORD) fail(scale_beyond_limit(what));
    return v;
}

// A single value as read, an array or object standing in as an empty one of its kind.
ojson shallow(const ojson& value) { return value.is_structured() ? ojson(value.type()) : value; }

// Keeps the full count but only the first two values, so [1, 2, 3] has count 3 and is refused by
// finish_point instead of being cut to a pair.
PointDraft point_draft(const ojson& value) {
    PointDraft p;
    p.kind = value.type();
    if (value.is_array())
        for (const ojson& v : value) p.add(shallow(v));
    return p;
}

// Has to accept exactly what finish_point accepts: contours_at relies on finish_point throwing for
// a point refused here, and goes on to index the point.
bool is_point(const ojson& value) {
    return value.is_array() && value.size() == 2 && is_coordinate(value[0]) && is_coordinate(value[1]);
}

// Messages begin with what and then the place: with an empty what, a bad second point of the first
// contour is "[0][1]". An empty list and empty contours are accepted.
Polys contours_at(const ojson& value, const std::string& what) {
    if (!value.is_array()) fail(what + not_contours(value.type()));
    Polys polys;
    polys.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const ojson& contour = value[i];
        if (!contour.is_array()) fail(what + not_a_contour(i, contour.type()));
        const std::string here = what + index_text(i);
        Polyline p;
        p.reserve(contour.size());
        for (std::size_t k = 0; k < contour.size(); ++k) {
            const ojson& point = contour[k];
            // The message is put together only for a bad point: a project has many points.
            if (!is_point(point)) finish_point(point_draft(point), here + index_text(k));
            p.push_back({point[0].get<double>(), point[1].get<double>()});
        }
        polys.push_back(std::move(p));
    }
    return polys;
}

// A null value counts as present and fails later on its type. The reference points into the draft
// and lasts no longer than it.
const ojson& required(const std::optional<ojson>& value, const char* key, const std::string& where) {
    if (!value) fail(missing_key(where, key));
    return *value;
}

// The text record is kept as it stands; only its inserted drawings are checked, since the
// text tool reads their contours as points.
void check_text(const ojson& text, const std::string& where) {
    if (!text.is_object()) fail(is_not(where + "\"text\"", expected::object) + found(text.type()));
    const auto inserts = text.find("inserts");
    if (inserts == text.end() || inserts->is_null()) return;
    if (!inserts->is_object()) fail(is_not(where + "\"text\".\"inserts\"", expected::object) + found(inserts->type()));
    for (const auto& [key, insert] : inserts->items()) {
        const std::string here = where + "\"text\".\"inserts\".\"" + key + "\"";
        if (!insert.is_object()) fail(is_not(here, expected::object) + found(insert.type()));
        const auto polys = insert.find("polys");
        if (polys == insert.end()) fail(missing_key(here + ": ", "polys"));
        // Called for its checks alone: the points it builds are dropped and the text stays JSON.
        contours_at(*polys, here + ".\"polys\"");
    }
}

Polys take_base(std::optional<ContoursDraft>& base, const std::string& where) {
    if (!base) fail(missing_key(where, "base"));
    if (!base->fault.empty()) fail(where + "\"base\"" + base->fault);
    return std::move(base->polys);
}

// Null means the same as no text. The check has to come before the move, which gives the value
// away.
std::optional<ojson> take_text(std::optional<ojson>& text, const std::string& where) {
    if (!text || text->is_null()) return std::nullopt;
    check_text(*text, where);
    return std::move(text);
}

void take_parts(RecordDraft& record, CutObject& object, const std::string& where) {
    if (!record.parts_kind || *record.parts_kind == JsonKind::null) return;
    if (*record.parts_kind != JsonKind::array)
        fail(is_not(where + "\"parts\"", expected::records) + found(*record.parts_kind));
    if (!record.parts.fault.empty()) fail(where + "\"parts\"" + record.parts.fault);
    // Must follow the fault test: ListDraft::add empties objects on a fault, so a list with a bad
    // part would otherwise pass for one without parts. With no parts, parts_origin is neither
    // required nor checked.
    if (record.parts.objects.empty()) return;
    if (!record.parts_origin) fail(missing_key(where, "parts_origin"));
    object.parts_origin = finish_point(*record.parts_origin, where + "\"parts_origin\"");
    object.parts = std::move(record.parts.objects);
}

std::optional<ojson> shallow_at(const ojson& record, const char* key) {
    const auto it = record.find(key);
    if (it == record.end()) return std::nullopt;
    return shallow(*it);
}

// The empty prefix makes the fault begin with the place, as ContoursDraft wants it; take_base puts
// the key in front.
ContoursDraft contours_draft(const ojson& value) {
    ContoursDraft draft;
    try {
        draft.polys = contours_at(value, "");
    } catch (const std::runtime_error& e) {
        draft.fault = e.what();
    }
    return draft;
}

void parts_draft(const ojson& record, RecordDraft& draft) {
    const auto parts = record.find("parts");
    if (parts == record.end()) return;
    draft.parts_kind = parts->type();
    // parts_origin can stay unread here: take_parts treats null as no parts and fails on any other
    // kind before it needs the origin.
    if (!parts->is_array()) return;
    for (const ojson& part : *parts) {
        // Drafted and checked inside the callback, so that add catches the failure and puts "[i]:
        // " before it. The outer levels add their own prefix, giving "parts"[1]: and the reason
        // for a bad second part.
        draft.parts.add([&] { return finish_record(draft_of(part), ""); });
        if (!draft.parts.fault.empty()) break;
    }
    if (const auto origin = record.find("parts_origin"); origin != record.end())
        draft.parts_origin = point_draft(*origin);
}

}  // namespace

// NaN and infinity need no test of their own: neither compares as within MAX_COORD.
bool is_coordinate(const ojson& value) {
    return value.is_number() && std::abs(value.get<double>()) <= geometry::MAX_COORD;
}

// The braces evaluate left to right, so when both coordinates are bad the message is about [0].
Point finish_point(const PointDraft& point, const std::string& what) {
    if (point.kind != JsonKind::array || point.count != 2) fail(is_not(what, expected::pair) + found(point.kind));
    return {number_at(point.xy[0], what + "[0]", Bound::coordinate),
            number_at(point.xy[1], what + "[1]", Bound::coordinate)};
}

std::string point_fault(const PointDraft& point, const std::string& what) {
    try {
        finish_point(point, what);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

std::string nested_too_deeply() { return record_nested_deeper(MAX_NESTING); }

std::string not_a_contour(std::size_t i, JsonKind kind) {
    return is_not(index_text(i), expected::points) + found(kind);
}

std::string not_contours(JsonKind kind) { return is_not("", expected::contours) + found(kind); }

// The order of these steps is the order in which faults win: a record with no name and a bad base
// is reported for its name, wherever the keys stood.
CutObject finish_record(RecordDraft&& record, const std::string& where) {
    if (record.kind != JsonKind::object)
        fail(is_not(where + "zapisot na objektot", expected::json_object) + found(record.kind));
    const ojson& name = required(record.name, "name", where);
    if (!name.is_string()) fail(is_not(where + "\"name\"", expected::text) + found(name.type()));
    CutObject object;
    object.name = name.get<std::string>();
    object.base = take_base(record.base, where);
    object.x = number_at(required(record.x, "x", where), where + "\"x\"", Bound::coordinate);
    object.y = number_at(required(record.y, "y", where), where + "\"y\"", Bound::coordinate);
    object.sx = number_at(required(record.sx, "sx", where), where + "\"sx\"", Bound::scale);
    object.sy = number_at(required(record.sy, "sy", where), where + "\"sy\"", Bound::scale);
    object.rot = number_at(required(record.rot, "rot", where), where + "\"rot\"", Bound::any);
    object.text = take_text(record.text, where);
    take_parts(record, object, where);
    return object;
}

RecordDraft draft_of(const ojson& record) {
    RecordDraft draft;
    draft.kind = record.type();
    // The kind is enough, as finish_record fails on it before looking at anything else.
    if (!record.is_object()) return draft;
    draft.name = shallow_at(record, "name");
    if (const auto base = record.find("base"); base != record.end()) draft.base = contours_draft(*base);
    draft.x = shallow_at(record, "x");
    draft.y = shallow_at(record, "y");
    draft.sx = shallow_at(record, "sx");
    draft.sy = shallow_at(record, "sy");
    draft.rot = shallow_at(record, "rot");
    if (const auto text = record.find("text"); text != record.end()) draft.text = *text;
    parts_draft(record, draft);
    return draft;
}

}  // namespace workbench
