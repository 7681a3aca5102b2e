// Reading JSON text in one pass of parse events: the parser keeps its own nesting on the heap,
// a sink decides what is kept, and whatever is built is built without recursion. So no input,
// however deep, can exhaust the stack, and what a reader does not keep is never built.
#pragma once

#include <cstddef>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace workbench {

// A value nested deeper than this is refused before anything deeper is built: every real
// record is far shallower, and copying or walking a hostile one recursively would exhaust
// the stack.
inline constexpr std::size_t MAX_NESTING = 256;

// Receives the events of a parse in the order of the text. Each returns false to stop it.
class JsonSink {
 public:
    virtual ~JsonSink() = default;
    virtual bool value(nlohmann::ordered_json&& scalar) = 0;  // null, true/false, a number or a string
    virtual bool start(bool object) = 0;                      // an object (true) or an array opens
    virtual bool key(std::string&& key) = 0;                  // the key of the next member
    virtual bool end() = 0;                                   // the innermost open one closes
};

// Runs one pass of the parser over text. Returns the reason when the text is not JSON (where
// the parser stopped and why, in the program's words); nothing when it is, or when the sink
// stopped.
std::optional<std::string> feed_json(std::string_view text, JsonSink& sink);

// Builds the value whose events it is given. Nothing is built recursively and no built
// value is copied (a copy of a deep value recurses once per level).
class JsonBuilder final : public JsonSink {
 public:
    explicit JsonBuilder(std::size_t max_depth = std::numeric_limits<std::size_t>::max()) : max_depth_(max_depth) {}

    bool value(nlohmann::ordered_json&& scalar) override;
    bool start(bool object) override;  // false when it would open more than max_depth levels
    bool key(std::string&& key) override;
    bool end() override;

    bool complete() const { return open_.empty() && root_.has_value(); }
    bool too_deep() const { return too_deep_; }
    // The value; only once complete.
    nlohmann::ordered_json take() { return std::move(*root_); }

 private:
    struct Open {
        bool object = false;
        std::string key;                                                      // of the next member
        nlohmann::ordered_json::array_t items;                                // of an array
        std::vector<std::pair<std::string, nlohmann::ordered_json>> members;  // of an object, as read
    };
    void place(nlohmann::ordered_json&& value);

    std::vector<Open> open_;
    std::optional<nlohmann::ordered_json> root_;
    std::size_t max_depth_;
    bool too_deep_ = false;
};

// Parses text into a value, refusing more than max_depth levels of nesting before anything
// deeper is built. Throws std::runtime_error: "ne e vaziecki JSON: ..." with the parser's
// reason, or "JSON vrednosta e vgnezdena podlaboko od N nivoa". For the stored text of a record.
nlohmann::ordered_json parse_json_bounded(std::string_view text, std::size_t max_depth = MAX_NESTING);

// The kind of the value that opens with start(object).
inline nlohmann::ordered_json::value_t structured_kind(bool object) {
    return object ? nlohmann::ordered_json::value_t::object : nlohmann::ordered_json::value_t::array;
}

}  // namespace workbench
