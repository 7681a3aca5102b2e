/*
 * Turns JSON text into values by way of parse events. feed_json runs the parser through an adapter
 * that hands each event to a JsonSink, and a false from the sink ends the pass. JsonBuilder is the
 * sink that builds a whole value: it keeps one entry in open_ per unclosed object or array and
 * puts each finished value into the one around it. parse_json_bounded joins the two and throws
 * when the text is faulty or nested too deep.
 */
#include "json_reader.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "record_texts.h"

namespace workbench {

using ojson = nlohmann::ordered_json;

namespace {

// Where in the text the parser stopped, as "red L, kolona C".
std::string place_in(std::string_view text, std::size_t position) {
    // At the end of the input the position can lie one past the text, hence the limit.
    const std::string_view read = text.substr(0, std::min(position, text.size()));
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
    const std::size_t last_break = read.rfind('\n');
    const std::size_t line_start = last_break == std::string_view::npos ? 0 : last_break + 1;
    return "red " + std::to_string(line) + ", kolona " + std::to_string(position - line_start);
}

// What went wrong, from the parser's own message (its wording is fixed by the library). What
// it last read is left out: beside the place it adds nothing, and it may hold broken bytes.
std::string fault_of(const ojson::exception& e, std::string_view text, const std::string& last_read) {
    constexpr int NUMBER_OVERFLOW = 406;
    // The first match wins, so the order matters: "unexpected end of input" also contains
    // "expected end of input" and "unexpected", and the UTF-8 and control character messages also
    // say "invalid string".
    static constexpr std::pair<std::string_view, std::string_view> FAULTS[] = {
        {"unexpected end of input", "tekstot zavrsuva pred krajot na vrednosta"},
        {"UTF-8", "neispraven UTF-8 bajt"},
        {"control character", "kontrolen znak vo tekst mora da bide zapisan so \\u"},
        {"invalid string", "neispraven tekst vo navodnici"},
        {"invalid number", "neispraven broj"},
        {"invalid literal", "nepoznat zbor"},
        {"expected end of input", "ima tekst po krajot na vrednosta"},
        {"unexpected", "neocekuvan znak"},
    };
    if (e.id == NUMBER_OVERFLOW) return "brojot " + last_read + " e premnogu golem";
    // Asked before the table, where a blank text would be reported as one that ends too early.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return "tekstot e prazen";
    const std::string_view message = e.what();
    for (const auto& [english, ours] : FAULTS)
        if (message.find(english) != std::string_view::npos) return std::string(ours);
    return "neispravna sintaksa";
}

// Turns the parser's events into the sink's.
class SaxToSink final : public nlohmann::json_sax<ojson> {
 public:
    SaxToSink(std::string_view text, JsonSink& sink) : text_(text), sink_(sink) {}

    bool null() override { return sink_.value(ojson(nullptr)); }
    bool boolean(bool v) override { return sink_.value(ojson(v)); }
    bool number_integer(number_integer_t v) override { return sink_.value(ojson(v)); }
    bool number_unsigned(number_unsigned_t v) override { return sink_.value(ojson(v)); }
    bool number_float(number_float_t v, const string_t&) override { return sink_.value(ojson(v)); }
    bool string(string_t& v) override { return sink_.value(ojson(std::move(v))); }
    bool binary(binary_t&) override { return true; }  // JSON text has none
    // The element count is ignored, as JSON text does not announce it.
    bool start_object(std::size_t) override { return sink_.start(true); }
    bool key(string_t& v) override { return sink_.key(std::move(v)); }
    bool end_object() override { return sink_.end(); }
    bool start_array(std::size_t) override { return sink_.start(false); }
    bool end_array() override { return sink_.end(); }
    bool parse_error(std::size_t position, const std::string& last_read, const ojson::exception& e) override {
        reason_ = "greska vo " + place_in(text_, position) + ": " + fault_of(e, text_, last_read);
        return false;
    }

    const std::optional<std::string>& reason() const { return reason_; }

 private:
    std::string_view text_;
    JsonSink& sink_;
    std::optional<std::string> reason_;
};

using Members = std::vector<std::pair<std::string, ojson>>;

// A key given twice keeps its first place and its last value, as the parser's own builder does.
ojson object_of(Members&& members) {
    ojson out(ojson::value_t::object);
    auto& map = out.get_ref<ojson::object_t&>();
    map.reserve(members.size());  // no reallocation: the keys seen below stay where they are
    // Up to this many members a plain scan finds repeated keys; larger objects use the index, so
    // the work does not grow with the square of their size.
    constexpr std::size_t FEW = 16;
    std::unordered_map<std::string_view, std::size_t> index;
    for (auto& [key, value] : members) {
        // The map's size stands for "not seen yet"; a smaller value is the place of the earlier
        // member. With a:1, b:2, a:3 the third member finds 0, and the result is a:3, b:2.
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
        // emplace_back is the underlying vector's append and does not look for an equal key, so
        // the search above has to come first.
        map.emplace_back(std::move(key), std::move(value));
        // The index views the key stored in the map, since the member's own key has just been
        // moved from.
        if (members.size() > FEW) index.emplace(map.back().first, at);
    }
    return out;
}

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

}  // namespace

std::optional<std::string> feed_json(std::string_view text, JsonSink& sink) {
    SaxToSink sax(text, sink);
    // The result is dropped: it is false for a parse error and for a stopped sink alike, and the
    // reason tells them apart.
    ojson::sax_parse(text.begin(), text.end(), &sax);
    return sax.reason();
}

bool JsonBuilder::value(ojson&& scalar) {
    place(std::move(scalar));
    return true;
}

bool JsonBuilder::start(bool object) {
    // With a limit of 2, two arrays may be open and a third is refused. Scalars open nothing and
    // do not count.
    if (open_.size() >= max_depth_) {
        too_deep_ = true;
        return false;
    }
    open_.emplace_back().object = object;
    return true;
}

bool JsonBuilder::key(std::string&& key) {
    // Kept in the object's own entry, so the keys of a nested value cannot overwrite it before
    // that value is finished.
    open_.back().key = std::move(key);
    return true;
}

bool JsonBuilder::end() {
    // Taken off the stack before it is placed, so that place finds the enclosing entry at the
    // back.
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
        // Repeated keys are all kept here and settled by object_of when the object closes.
        into.members.emplace_back(std::move(into.key), std::move(value));
    } else {
        into.items.push_back(std::move(value));
    }
}

ojson parse_json_bounded(std::string_view text, std::size_t max_depth) {
    JsonBuilder builder(max_depth);
    const std::optional<std::string> reason = feed_json(text, builder);
    // Must come before take(): a stop for depth leaves no parse reason and no finished value. With
    // both checks passed the root is set, because depth is the builder's one cause to stop.
    if (builder.too_deep()) fail(json_nested_deeper(max_depth));
    if (reason) fail(not_json(*reason));
    return builder.take();
}

}  // namespace workbench
