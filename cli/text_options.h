// The text and shape options of volmarin-gcode: texts set as the text dialog sets them and
// basic shapes as the shape dialog makes them, with those dialogs' ranges and defaults, made
// into new objects for the cut.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "cut_object.h"

namespace cli {

// A text or shape option that cannot be taken; what() is the whole message.
class TextOptionError : public std::runtime_error {
 public:
    using std::runtime_error::runtime_error;
};

struct TextOptions {
    std::vector<std::string> texts;   // one text object for each, "\n" starting a new line
    nlohmann::ordered_json params;    // the text parameters every text is set with
    std::vector<std::string> shapes;  // one shape of each kind given
    double shape_w;
    double shape_h;
    double shape_r;

    TextOptions();
    bool any() const { return !texts.empty() || !shapes.empty(); }
};

// Takes an option without a value (--bold, --no-bold, --italic, --base); false for others.
bool take_text_flag(TextOptions& t, const std::string& opt);
// Takes a text or shape option with its value; false when `opt` is none of them. Throws
// TextOptionError for an unknown alignment or shape, or a number outside its field's range.
bool take_text_option(TextOptions& t, const std::string& opt, const std::string& val);

// A new object, not yet placed, and the line that announces it.
struct MadeObject {
    geometry::CutObject obj;
    std::string line;
};

// The text objects (each with its record) and then the shapes, in the order given. Glyph
// outlines are made under a QGuiApplication of their own when there is none, on the offscreen
// platform when no display is named and QT_QPA_PLATFORM is not set. Throws TextOptionError for
// a text that yields no contours.
std::vector<MadeObject> make_text_objects(const TextOptions& t);

// The help lines of these options, each laid out by `line(option, text)`.
std::string text_help(const std::function<std::string(const std::string&, const std::string&)>& line);

}  // namespace cli
