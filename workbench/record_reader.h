// Reads a JSON array of object records straight from the events of a parse: the points of
// every contour go into polylines as they come, no JSON value of a record is built but its
// text record, and a record nested deeper than MAX_NESTING stops the parse at that level.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_reader.h"
#include "record_draft.h"

namespace workbench {

class RecordListReader final : public JsonSink {
 public:
    // The first event must open the array.
    bool value(nlohmann::ordered_json&& scalar) override;
    bool start(bool object) override;  // false for a record nested too deeply
    bool key(std::string&& key) override;
    bool end() override;

    // Whether the array has opened, and whether it has closed again.
    bool opened() const { return opened_; }
    bool done() const { return opened_ && frames_.empty(); }
    // "[i]: reason" for the first record that cannot be read or that is nested too deeply;
    // empty when every record read.
    const std::string& fault() const { return list_.fault; }
    // The records, in order.
    std::vector<geometry::CutObject> take() { return std::move(list_.objects); }

 private:
    // What the innermost open array or object is.
    enum class Role : unsigned char { list, record, contours, contour, point, text, skip };
    // The key of a record whose value comes next.
    enum class Field : unsigned char { other, name, x, y, sx, sy, rot, base, text, parts, parts_origin };
    struct Frame {
        Role role;
        Field field = Field::other;  // of a record
        std::size_t count = 0;       // values met so far in an array
    };

    static Field field_of(std::string_view key);
    static std::optional<nlohmann::ordered_json>& single_value(RecordDraft& record, Field field);
    Role open_in_list(JsonKind kind);
    Role open_in_record(Field field, JsonKind kind);
    Role open_in_base(Role parent, JsonKind kind);
    void put_in_record(Field field, nlohmann::ordered_json&& scalar);
    void close_record();
    void close_point();
    bool too_deep();
    // The list the innermost open record, or the next one, belongs to.
    ListDraft& current_list() { return records_.empty() ? list_ : records_.back()->parts; }
    ContoursDraft& base() { return *records_.back()->base; }
    std::string point_label() const;

    std::vector<Frame> frames_;
    std::vector<std::unique_ptr<RecordDraft>> records_;  // the open ones, outermost first
    PointDraft point_;                                   // the open point
    JsonBuilder text_;                                   // the open text record
    ListDraft list_;
    bool opened_ = false;
};

}  // namespace workbench
