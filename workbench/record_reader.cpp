/*
 * Builds CutObjects from the events of a JSON parse, with no JSON tree of the list. frames_ has
 * one entry for each open array or object, and the role of the top entry decides where the next
 * event goes; records_ is the stack of open records, since parts put records inside records. A
 * record is drafted as its keys arrive and goes through finish_record when it closes. A bad record
 * only leaves a fault while the events go on, whereas too deep nesting stops them.
 * parse_object_records runs this over a text that is one array.
 */
#include "record_reader.h"

#include <stdexcept>
#include <string_view>

#include "object_record.h"
#include "record_texts.h"

namespace workbench {

using geometry::CutObject;
using ojson = nlohmann::ordered_json;

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// A value in a list of records that is not an object gives this record's failure.
CutObject not_a_record(JsonKind kind) {
    // finish_record always throws for a kind other than object, so the message is the same as for
    // a record read from a built value.
    RecordDraft draft;
    draft.kind = kind;
    return finish_record(std::move(draft), "");
}

}  // namespace

bool RecordListReader::value(ojson&& scalar) {
    if (frames_.empty()) return false;
    Frame& f = frames_.back();
    switch (f.role) {
        case Role::list:
            // This count numbers the records for too_deep; the ListDraft keeps its own for the
            // other faults.
            ++f.count;
            current_list().add([&] { return not_a_record(scalar.type()); });
            break;
        case Role::record:
            put_in_record(f.field, std::move(scalar));
            break;
        case Role::contours:
        case Role::contour:
            // A scalar is never a contour or a point, so this only notes the fault, and the role
            // given back is not needed.
            open_in_base(f.role, scalar.type());
            break;
        case Role::point:
            point_.add(std::move(scalar));
            break;
        case Role::text:
            text_.value(std::move(scalar));
            break;
        case Role::skip:
            break;
    }
    return true;
}

// The first call opens the list itself and answers false for an object. Later calls push one frame
// each, even for a skipped value, so that each end() has a frame to pop.
bool RecordListReader::start(bool object) {
    if (!opened_) {
        opened_ = true;
        frames_.push_back({Role::list});
        return !object;
    }
    // frames_ holds the list and the levels of the open record: the new one is one deeper.
    if (frames_.size() > MAX_NESTING) return too_deep();
    const JsonKind kind = structured_kind(object);
    Frame& f = frames_.back();
    Role role = Role::skip;
    switch (f.role) {
        case Role::list:
            ++f.count;
            role = open_in_list(kind);
            break;
        case Role::record:
            role = open_in_record(f.field, kind);
            break;
        case Role::contours:
        case Role::contour:
            role = open_in_base(f.role, kind);
            break;
        case Role::point:
            // A nested array or object counts as one value: [1, [2]] has two and fails because the
            // second is not a number. Its contents fall under a skip frame and never reach point_.
            point_.add(ojson(kind));
            break;
        case Role::text:
            text_.start(object);
            role = Role::text;
            break;
        case Role::skip:
            break;
    }
    // Comes last because the helpers above take frames_.back() as the parent, and because growing
    // frames_ may leave f dangling.
    frames_.push_back({role});
    return true;
}

// The field is kept in the frame of its own record, so the keys of a part do not disturb the
// record around it.
bool RecordListReader::key(std::string&& key) {
    Frame& f = frames_.back();
    if (f.role == Role::record) f.field = field_of(key);
    if (f.role == Role::text) text_.key(std::move(key));
    return true;
}

bool RecordListReader::end() {
    // Copied before the pop, after which the parent is on top, as close_point expects.
    const Role role = frames_.back().role;
    frames_.pop_back();
    switch (role) {
        case Role::record:
            close_record();
            break;
        case Role::contour:
            base().polys.back().shrink_to_fit();  // growth left up to twice the room needed
            break;
        case Role::point:
            close_point();
            break;
        case Role::text:
            text_.end();
            // Inner levels of the text have the same role, so only the end that completes the
            // builder stores it.
            if (text_.complete()) records_.back()->text = text_.take();
            break;
        default:
            break;
    }
    return true;
}

RecordListReader::Field RecordListReader::field_of(std::string_view key) {
    static constexpr std::pair<std::string_view, Field> FIELDS[] = {
        {"name", Field::name},   {"base", Field::base},
        {"x", Field::x},         {"y", Field::y},
        {"sx", Field::sx},       {"sy", Field::sy},
        {"rot", Field::rot},     {"text", Field::text},
        {"parts", Field::parts}, {"parts_origin", Field::parts_origin},
    };
    for (const auto& [name, field] : FIELDS)
        if (name == key) return field;
    return Field::other;
}

// For the single-value fields only. The default is rot, so callers must deal with base, text,
// parts, parts_origin and other first, or those would overwrite it.
std::optional<ojson>& RecordListReader::single_value(RecordDraft& record, Field field) {
    switch (field) {
        case Field::name:
            return record.name;
        case Field::x:
            return record.x;
        case Field::y:
            return record.y;
        case Field::sx:
            return record.sx;
        case Field::sy:
            return record.sy;
        default:
            return record.rot;
    }
}

RecordListReader::Role RecordListReader::open_in_list(JsonKind kind) {
    ListDraft& list = current_list();
    if (kind != JsonKind::object) {
        list.add([&] { return not_a_record(kind); });
        return Role::skip;
    }
    if (!list.fault.empty()) {  // the list fails already: the rest is only looked through
        // Counted by hand, since this record never gets to close_record, where add would count it.
        ++list.count;
        return Role::skip;
    }
    records_.push_back(std::make_unique<RecordDraft>());
    return Role::record;
}

// A repeated key starts over with a fresh draft, which drops the earlier value and its fault, so
// the last one counts.
RecordListReader::Role RecordListReader::open_in_record(Field field, JsonKind kind) {
    RecordDraft& record = *records_.back();
    const bool array = kind == JsonKind::array;
    switch (field) {
        case Field::base:
            record.base = ContoursDraft{};
            if (!array) record.base->fault = not_contours(kind);
            return array ? Role::contours : Role::skip;
        case Field::text:
            text_ = JsonBuilder();
            // The opening event is fed in too, because the matching end() will be passed on to the
            // builder.
            text_.start(!array);
            return Role::text;
        case Field::parts:
            record.parts_kind = kind;
            record.parts = ListDraft{};
            return array ? Role::list : Role::skip;
        case Field::parts_origin:
            point_ = PointDraft{kind};
            if (!array) record.parts_origin = point_;
            return array ? Role::point : Role::skip;
        case Field::other:
            return Role::skip;
        default:
            single_value(record, field) = ojson(kind);
            return Role::skip;
    }
}

// Null comes this way as well: for "base" it is a fault, while finish_record takes a null "text"
// or "parts" as none.
void RecordListReader::put_in_record(Field field, ojson&& scalar) {
    RecordDraft& record = *records_.back();
    switch (field) {
        case Field::base:
            record.base = ContoursDraft{{}, not_contours(scalar.type())};
            break;
        case Field::text:
            record.text = std::move(scalar);
            break;
        case Field::parts:
            record.parts_kind = scalar.type();
            record.parts = ListDraft{};
            break;
        case Field::parts_origin:
            record.parts_origin = PointDraft{scalar.type()};
            break;
        case Field::other:
            break;
        default:
            single_value(record, field) = std::move(scalar);
    }
}

// A value in "base" (a contour) or in a contour (a point); only an array is opened.
RecordListReader::Role RecordListReader::open_in_base(Role parent, JsonKind kind) {
    const std::size_t at = frames_.back().count++;
    ContoursDraft& contours = base();
    // The first fault stands, and the rest of "base" is passed over.
    if (!contours.fault.empty()) return Role::skip;
    const bool array = kind == JsonKind::array;
    if (parent == Role::contours) {
        if (!array) contours.fault = not_a_contour(at, kind);
        if (array) contours.polys.emplace_back();
        return array ? Role::contour : Role::skip;
    }
    // One point_ serves the whole reader, as a point is never opened inside another.
    point_ = PointDraft{kind};
    if (!array) contours.fault = point_fault(point_, point_label());
    return array ? Role::point : Role::skip;
}

// The record leaves records_ before current_list() is asked, so that a finished part joins the
// list around it and not its own.
void RecordListReader::close_record() {
    std::unique_ptr<RecordDraft> record = std::move(records_.back());
    records_.pop_back();
    current_list().add([&] { return finish_record(std::move(*record), ""); });
}

void RecordListReader::close_point() {
    // The point's own frame is gone, so the top one tells whose point it was. An origin is stored
    // unchecked, because it matters only if the record turns out to have parts.
    if (frames_.back().role == Role::record) {
        records_.back()->parts_origin = point_;
        return;
    }
    ContoursDraft& contours = base();
    // Passes just the points finish_point accepts, so good ones cost no label and bad ones are
    // sure of a message below.
    if (point_.count == 2 && is_coordinate(point_.xy[0]) && is_coordinate(point_.xy[1])) {
        contours.polys.back().push_back({point_.xy[0].get<double>(), point_.xy[1].get<double>()});
        return;
    }
    contours.fault = point_fault(point_, point_label());
}

// "[i][k]" of the point met last in the open contour.
std::string RecordListReader::point_label() const {
    // The counts are already past the point, hence the - 1: at the second point of the first
    // contour they are 1 and 2, which gives "[0][1]". The contour must be the top frame, as it is
    // before a point is pushed and after it is popped.
    const std::size_t i = frames_[frames_.size() - 2].count - 1;
    const std::size_t k = frames_.back().count - 1;
    return index_text(i) + index_text(k);
}

// With N for MAX_NESTING, the start of level N + 1 finds N + 1 frames, the list and N levels, and
// ends here. The fault names the outermost record, however deep in its parts the level lies; an
// earlier fault stands.
bool RecordListReader::too_deep() {
    if (list_.fault.empty()) list_.fault = index_text(frames_.front().count - 1) + ": " + nested_too_deeply();
    list_.objects.clear();
    return false;
}

namespace {

// The clipboard's payload: one array of object records.
class RecordArraySink final : public JsonSink {
 public:
    bool value(ojson&& scalar) override {
        return reader_.opened() ? reader_.value(std::move(scalar)) : refuse(scalar.type());
    }
    // Only the first event can be refused: once the array is open, everything goes to the reader.
    bool start(bool object) override {
        return reader_.opened() || !object ? reader_.start(object) : refuse(JsonKind::object);
    }
    bool key(std::string&& key) override { return reader_.key(std::move(key)); }
    bool end() override { return reader_.end(); }

    std::vector<CutObject> take() {
        // Asked first, since a refused payload never reached the reader, which has no fault to
        // show for it.
        if (root_) fail(text_not_records(*root_));
        if (!reader_.fault().empty()) fail(reader_.fault());
        return reader_.take();
    }

 private:
    bool refuse(JsonKind kind) {
        root_ = kind;
        return false;
    }

    RecordListReader reader_;
    std::optional<JsonKind> root_;  // the kind of a payload that is not an array
};

}  // namespace

std::vector<CutObject> parse_object_records(std::string_view text) {
    RecordArraySink sink;
    // Record faults are kept, not thrown, during the parse, so a bad record followed by a syntax
    // error is reported as not JSON.
    if (const std::optional<std::string> reason = feed_json(text, sink)) fail(not_json(*reason));
    return sink.take();
}

}  // namespace workbench
