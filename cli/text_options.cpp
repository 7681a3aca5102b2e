/*
 * Turns command line options for texts and shapes into cut objects in two stages. The take
 * functions check each value at once and store it in a TextOptions, throwing TextOptionError on a
 * bad one and returning false for an option that is not theirs. Only make_text_objects builds
 * geometry, after the options are gathered. The text parameters and the shape sizes are therefore
 * shared: an option given after --text still applies to that text, and a repeated number option
 * keeps its last value. Number options are table driven, and the same field records supply their
 * ranges and the defaults in the help.
 */
#include "text_options.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <string_view>

#include "cut_job.h"
#include "qtcompat.h"
#include "shape_fields.h"
#include "shapes.h"
#include "text_fields.h"
#include "text_tool.h"

namespace cli {

using geometry::NumberField;
using nlohmann::ordered_json;

namespace {

// Ties an option to a text field; set_number stores the value in the JSON parameters under the
// field's key.
struct TextNumber {
    std::string_view option;
    const NumberField* field;  // its key is the record's key
};

// A row added here is parsed by set_number without further code, but text_help lists its lines
// separately and needs one too.
constexpr std::array<TextNumber, 7> TEXT_NUMBERS{{
    {"--height", &sources::TEXT_HEIGHT},
    {"--spacing", &sources::TEXT_SPACING},
    {"--line", &sources::TEXT_LINE},
    {"--base-h", &sources::TEXT_BASE_H},
    {"--base-overlap", &sources::TEXT_BASE_OVERLAP},
    {"--base-margin", &sources::TEXT_BASE_MARGIN},
    {"--sym-scale", &sources::TEXT_SYM_SCALE},
}};

// Shape sizes are plain doubles in TextOptions, so a row names its destination by member pointer
// instead of by a JSON key.
struct ShapeNumber {
    std::string_view option;
    const NumberField* field;
    double TextOptions::*member;
};

constexpr std::array<ShapeNumber, 3> SHAPE_NUMBERS{{
    {"--shape-w", &sources::SHAPE_W, &TextOptions::shape_w},
    {"--shape-h", &sources::SHAPE_H, &TextOptions::shape_h},
    {"--shape-r", &sources::SHAPE_R, &TextOptions::shape_r},
}};

// The alignments by their index in the record.
constexpr std::array<std::string_view, 3> ALIGN_KEYS = {"left", "center", "right"};

// Shortest decimal form that reads back as the same double, whatever the locale: 10.0 gives "10"
// and 0.1 gives "0.1". to_chars writes no terminating null, so the end comes from r.ptr.
std::string shown(double v) {
    std::array<char, 64> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    return {buf.data(), r.ptr};
}

// Parses the whole text as one finite number, then checks it against the field's range before the
// field takes it.
double field_number(const std::string& opt, const std::string& text, const NumberField& f) {
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    // The end check refuses trailing characters: "12mm" parses as 12 but stops at the "m".
    // from_chars also accepts "inf" and "nan", which isfinite turns away, and it reports a number
    // too large for a double through ec.
    if (text.empty() || r.ec != std::errc{} || r.ptr != end || !std::isfinite(v)) {
        throw TextOptionError(opt + ": ocekuvam broj, a dobiv \"" + text + "\"");
    }
    if (!f.in_range(v))
        throw TextOptionError(opt + ": vrednosta mora da bide " + f.range_text() + ", a dobiv " + shown(v));
    return f.take(v);
}

// "\n" starts a new line and "\\" is one backslash; a real line break stays one.
std::string unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Other backslash pairs, and a lone backslash at the end, pass through unchanged. The
        // bound on i + 1 comes first, so that the lookahead stays inside the text.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            out += text[i + 1] == 'n' ? '\n' : '\\';
            // Skips the second character of the pair. Without this, two backslashes followed by
            // "n" would have the second one read again as the start of a line break.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Keeps a text with line breaks on one line of an error message; backslashes are not doubled.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// Joins the keys with last_sep before the final one: ", " and " ili " give "left, center ili
// right", while the help passes "|" for both. A single key gets no separator.
template <class Keys>
std::string key_list(const Keys& keys, const char* sep, const char* last_sep) {
    std::string text;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) text += i + 1 == keys.size() ? last_sep : sep;
        text += keys[i];
    }
    return text;
}

void set_align(TextOptions& t, const std::string& val) {
    const auto it = std::find(ALIGN_KEYS.begin(), ALIGN_KEYS.end(), val);
    if (it == ALIGN_KEYS.end()) {
        throw TextOptionError("--align: ocekuvam " + key_list(ALIGN_KEYS, ", ", " ili ") + ", a dobiv \"" + val + "\"");
    }
    // The record holds the position in ALIGN_KEYS, so "center" is stored as 1; reordering the keys
    // would change what is stored.
    t.params["align"] = static_cast<int>(it - ALIGN_KEYS.begin());
}

// Accepts the kinds in sources::KINDS, while the message and the help name them literally.
// Repeating a kind adds another object.
void add_shape(TextOptions& t, const std::string& val) {
    const bool known = std::any_of(sources::KINDS.begin(), sources::KINDS.end(),
                                   [&](const sources::ShapeKind& k) { return k.key == val; });
    if (!known) throw TextOptionError("--shape: ocekuvam rect ili ellipse, a dobiv \"" + val + "\"");
    t.shapes.push_back(val);
}

// False means that no table has the option, and take_text_option goes on to the others; a bad
// value of a known option throws instead.
bool set_number(TextOptions& t, const std::string& opt, const std::string& val) {
    for (const TextNumber& n : TEXT_NUMBERS) {
        if (opt != n.option) continue;
        t.params[std::string(n.field->key)] = field_number(opt, val, *n.field);
        return true;
    }
    for (const ShapeNumber& n : SHAPE_NUMBERS) {
        if (opt != n.option) continue;
        t.*n.member = field_number(opt, val, *n.field);
        return true;
    }
    return false;
}

// A QGuiApplication for as long as glyph outlines are made, when the program has none.
class GlyphApplication {
 public:
    GlyphApplication() {
        // Qt allows one application object per process, so an existing one is used and app_ stays
        // empty.
        if (QCoreApplication::instance() != nullptr) return;
        // Must precede the construction below, which picks the platform. The variable stays set
        // after this object is gone.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        qtcompat::prepare_application();
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }

 private:
    // QGuiApplication keeps references to argc and argv, so these members are declared before app_
    // and destroyed after it.
    int argc_ = 1;
    char name_[16] = "volmarin-gcode";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

MadeObject made(geometry::CutObject obj) {
    // Built before obj is moved from, since it reads the object's name and sizes.
    std::string line = geometry::imported_line(obj.name, obj.size(), obj.base.size());
    return {std::move(obj), std::move(line)};
}

MadeObject text_object(const ordered_json& params, const std::string& text) {
    // A copy, so that one text's "text" entry does not reach the shared parameters; it is moved
    // into the object last, after the name and contours are made from it.
    ordered_json p = params;
    p["text"] = text;
    const geometry::Polys polys = sources::make_text_polys(p);
    if (polys.empty()) throw TextOptionError("--text \"" + escaped(text) + "\": tekstot nema nitu edna kontura");
    geometry::CutObject obj(sources::_text_name(p), polys);
    obj.text = std::move(p);
    return made(std::move(obj));
}

std::string field_help(const std::string& what, const NumberField& f) {
    return what + ", " + f.range_text() + " (" + shown(f.def) + ")";
}

}  // namespace

// Starts from the field defaults, so options that are not given need no handling later.
TextOptions::TextOptions()
    : params(sources::DEFAULT_PARAMS),
      shape_w(sources::SHAPE_W.def),
      shape_h(sources::SHAPE_H.def),
      shape_r(sources::SHAPE_R.def) {}

bool take_text_flag(TextOptions& t, const std::string& opt) {
    if (opt == "--bold" || opt == "--no-bold") {
        t.params["bold"] = opt == "--bold";
    } else if (opt == "--italic") {
        t.params["italic"] = true;
    } else if (opt == "--base") {
        t.params["base"] = true;
    } else {
        return false;
    }
    return true;
}

bool take_text_option(TextOptions& t, const std::string& opt, const std::string& val) {
    if (set_number(t, opt, val)) return true;
    if (opt == "--text") {
        t.texts.push_back(unescaped(val));
    } else if (opt == "--font") {
        if (val.empty()) throw TextOptionError("--font: nedostasuva familija na fontot");
        t.params["family"] = val;
    } else if (opt == "--align") {
        set_align(t, val);
    } else if (opt == "--shape") {
        add_shape(t, val);
    } else {
        return false;
    }
    return true;
}

std::vector<MadeObject> make_text_objects(const TextOptions& t) {
    std::vector<MadeObject> out;
    if (!t.texts.empty()) {
        // One application serves all the texts and ends with this block; shapes are made without
        // it.
        const GlyphApplication app;
        for (const std::string& text : t.texts) out.push_back(text_object(t.params, text));
    }
    for (const std::string& kind : t.shapes) {
        const ordered_json p = sources::shape_params(kind, t.shape_w, t.shape_h, t.shape_r);
        out.push_back(made(geometry::CutObject(sources::shape_name(p), sources::make_shape_polys(p))));
    }
    return out;
}

// Ranges and defaults of the number options are read from their fields, so a changed field shows
// up here by itself.
std::string text_help(const std::function<std::string(const std::string&, const std::string&)>& line) {
    using namespace sources;
    std::string u = line("--text TEKST", "tekst za secenje, \\n vo nego zapocnuva nov red; sekoj --text e objekt");
    u += line("--font FAMILIJA", "font na bukvite (" + std::string(TEXT_FAMILY_DEFAULT) + ")");
    u += line("--bold, --no-bold", "zadebeleni bukvi ili ne (zadebeleni)");
    u += line("--italic", "zakoseni bukvi");
    u += line("--height MM", field_help("visina na golema bukva", TEXT_HEIGHT));
    u += line("--spacing MM", field_help("rastojanie megju bukvi, negativno gi preklopuva", TEXT_SPACING));
    u += line("--line PROCENT", field_help("prored", TEXT_LINE));
    u += line("--align " + key_list(ALIGN_KEYS, "|", "|"),
              "poramnuvanje na redovite (" + std::string(ALIGN_KEYS[0]) + ")");
    u += line("--base", "postament: zaednicka greda pod bukvite");
    u += line("--base-h MM", field_help("visina na gredata", TEXT_BASE_H));
    u += line("--base-overlap MM", field_help("preklop na gredata so bukvite", TEXT_BASE_OVERLAP));
    u += line("--base-margin MM", field_help("dodatok na gredata levo/desno", TEXT_BASE_MARGIN));
    u += line("--sym-scale PROCENT", field_help("golemina na simbolite vo odnos na bukvite", TEXT_SYM_SCALE));
    u += line("--shape rect|ellipse", "pravoagolnik ili krug / elipsa; sekoj --shape e objekt");
    u += line("--shape-w MM", field_help("sirina na oblikot", SHAPE_W));
    u += line("--shape-h MM", field_help("visina na oblikot", SHAPE_H));
    u += line("--shape-r MM", field_help("zaobleni agli na pravoagolnikot", SHAPE_R));
    return u;
}

}  // namespace cli
