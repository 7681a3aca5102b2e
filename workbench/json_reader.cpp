#include "json_reader.h"

#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace workbench {

using ojson = nlohmann::ordered_json;

namespace {

// nlohmann's messages begin with "[json.exception.parse_error.101] "; the rest is the reason.
std::string parse_reason(const std::exception& e) {
    const std::string what = e.what();
    const auto close = what.find("] ");
    return close == std::string::npos ? what : what.substr(close + 2);
}

// Turns the parser's events into the sink's.
class SaxToSink final : public nlohmann::json_sax<ojson> {
 public:
    explicit SaxToSink(JsonSink& sink) : sink_(sink) {}

    bool null() override { return sink_.value(ojson(nullptr)); }
    bool boolean(bool v) override { return sink_.value(ojson(v)); }
    bool number_integer(number_integer_t v) override { return sink_.value(ojson(v)); }
    bool number_unsigned(number_unsigned_t v) override { return sink_.value(ojson(v)); }
    bool number_float(number_float_t v, const string_t&) override { return sink_.value(ojson(v)); }
    bool string(string_t& v) override { return sink_.value(ojson(std::move(v))); }
    bool binary(binary_t&) override { return true; }  // JSON text has none
    bool start_object(std::size_t) override { return sink_.start(true); }
    bool key(string_t& v) override { return sink_.key(std::move(v)); }
    bool end_object() override { return sink_.end(); }
    bool start_array(std::size_t) override { return sink_.start(false); }
    bool end_array() override { return sink_.end(); }
    bool parse_error(std::size_t, const std::string&, const ojson::exception& e) override {
        reason_ = parse_reason(e);
        return false;
    }

    const std::optional<std::string>& reason() const { return reason_; }

 private:
    JsonSink& sink_;
    std::optional<std::string> reason_;
};

using Members = std::vector<std::pair<std::string, ojson>>;

// A key given twice keeps its first place and its last value, as the parser's own builder does.
ojson object_of(Members&& members) {
    ojson out(ojson::value_t::object);
    auto& map = out.get_ref<ojson::object_t&>();
    map.reserve(members.size());  // no reallocation: the keys seen below stay where they are
    constexpr std::size_t FEW = 16;
    std::unordered_map<std::string_view, std::size_t> index;
    for (auto& [key, value] : members) {
        std::size_t at = map.size();
        if (members.size() <= FEW) {
            for (std::size_t i = 0; i < map.size(); ++i)
                if (map.begin()[i].first == key) at = i;
        } else if (const auto it = index.find(key); it != index.end()) {
            at = it->second;
        }
        if (at < map.size()) {
            map.begin()[at].second = std::move(value);
            continue;
        }
        map.emplace_back(std::move(key), std::move(value));
        if (members.size() > FEW) index.emplace(map.back().first, at);
    }
    return out;
}

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

}  // namespace

std::optional<std::string> feed_json(std::string_view text, JsonSink& sink) {
    SaxToSink sax(sink);
    ojson::sax_parse(text.begin(), text.end(), &sax);
    return sax.reason();
}

bool JsonBuilder::value(ojson&& scalar) {
    place(std::move(scalar));
    return true;
}

bool JsonBuilder::start(bool object) {
    if (open_.size() >= max_depth_) {
        too_deep_ = true;
        return false;
    }
    open_.emplace_back().object = object;
    return true;
}

bool JsonBuilder::key(std::string&& key) {
    open_.back().key = std::move(key);
    return true;
}

bool JsonBuilder::end() {
    Open done = std::move(open_.back());
    open_.pop_back();
    if (done.object) {
        place(object_of(std::move(done.members)));
    } else {
        ojson array(ojson::value_t::array);
        array.get_ref<ojson::array_t&>() = std::move(done.items);
        place(std::move(array));
    }
    return true;
}

void JsonBuilder::place(ojson&& value) {
    if (open_.empty()) {
        root_ = std::move(value);
    } else if (Open& into = open_.back(); into.object) {
        into.members.emplace_back(std::move(into.key), std::move(value));
    } else {
        into.items.push_back(std::move(value));
    }
}

ojson parse_json_bounded(std::string_view text, std::size_t max_depth) {
    JsonBuilder builder(max_depth);
    const std::optional<std::string> reason = feed_json(text, builder);
    if (builder.too_deep()) fail("the JSON value is nested deeper than " + std::to_string(max_depth) + " levels");
    if (reason) fail("not valid JSON: " + *reason);
    return builder.take();
}

}  // namespace workbench
