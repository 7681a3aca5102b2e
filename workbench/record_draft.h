// An object record as read so far, before it is checked and made a CutObject. Both readers
// fill one: the one that walks a built JSON value and the one that takes the events of a
// parse. finish_record then checks the pieces in one fixed order, so that a record gives the
// same message whichever way it was read and whatever the order of its keys.
#pragma once

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cut_object.h"
#include "record_texts.h"

namespace workbench {

// "[i]", the place of a value in an array as messages give it.
inline std::string index_text(std::size_t i) {
    std::string text = "[";
    text += std::to_string(i);
    text += ']';
    return text;
}

// A point [x, y] as read: what kind of value it was, how many values it held and the first
// two of them (an array or object among them as an empty one of its kind).
struct PointDraft {
    PointDraft() = default;
    explicit PointDraft(JsonKind of) : kind(of) {}

    JsonKind kind = JsonKind::array;
    std::size_t count = 0;
    std::array<nlohmann::ordered_json, 2> xy;

    void add(nlohmann::ordered_json&& value) {
        if (count < 2) xy[count] = std::move(value);
        ++count;
    }
};

// A list of contours as read, or the first fault met in it: the message without the name of
// the key in front, e.g. "[2][7] ne e par [x, y] (najdeno: lista)".
struct ContoursDraft {
    geometry::Polys polys;
    std::string fault;
};

// Object records read one after another. After the first one that cannot be read, the
// others are no longer kept.
struct ListDraft {
    std::vector<geometry::CutObject> objects;
    std::string fault;      // "[i]: reason" of that first one
    std::size_t count = 0;  // records met so far

    // Adds what read gives as the next record, or keeps its failure as the fault.
    template <class Read>
    void add(Read&& read) {
        const std::size_t i = count++;
        if (!fault.empty()) return;
        try {
            objects.push_back(read());
        } catch (const std::runtime_error& e) {
            fault = index_text(i) + ": " + e.what();
            objects.clear();
        }
    }
};

struct RecordDraft {
    JsonKind kind = JsonKind::object;  // of the record itself
    // As read; an array or object where a single value belongs is kept as an empty one of its kind.
    std::optional<nlohmann::ordered_json> name, x, y, sx, sy, rot;
    std::optional<ContoursDraft> base;
    std::optional<nlohmann::ordered_json> text;  // whole
    std::optional<JsonKind> parts_kind;
    ListDraft parts;
    std::optional<PointDraft> parts_origin;
};

// Whether a value can be taken as a coordinate as it stands: a finite number within MAX_COORD.
bool is_coordinate(const nlohmann::ordered_json& value);

// The point, or std::runtime_error saying what is wrong with it, the message beginning with what.
geometry::Point finish_point(const PointDraft& point, const std::string& what);

// The message of a contour that is not a list of points, e.g. "[3] ne e lista od tocki (najdeno: broj)".
std::string not_a_contour(std::size_t i, JsonKind kind);
// The message of a "base" that is not a list of contours, after the key's name.
std::string not_contours(JsonKind kind);

// The message of a point that cannot be read, beginning with what.
std::string point_fault(const PointDraft& point, const std::string& what);

// The reason a record nested more than MAX_NESTING levels deep is refused.
std::string nested_too_deeply();

// The checked CutObject, or std::runtime_error naming the first offending key; messages
// begin with where.
geometry::CutObject finish_record(RecordDraft&& record, const std::string& where);

// The same checks on a built value, for a record read from a JSON value.
RecordDraft draft_of(const nlohmann::ordered_json& record);

}  // namespace workbench
