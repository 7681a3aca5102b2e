#include "svg_style.h"

#include <algorithm>
#include <cctype>

#include "svg_number.h"

namespace geometry::svg {

namespace {

constexpr char BLOCK_OPEN = '{';
constexpr char BLOCK_CLOSE = '}';

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return out;
}

bool is_ident_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// The text without CSS comments and the HTML comment markers sheets may be wrapped in.
std::string strip_comments(std::string_view css) {
    std::string out;
    out.reserve(css.size());
    for (std::size_t i = 0; i < css.size();) {
        if (css.compare(i, 2, "/*") == 0) {
            const std::size_t end = css.find("*/", i + 2);
            i = end == std::string_view::npos ? css.size() : end + 2;
        } else if (css.compare(i, 4, "<!--") == 0) {
            i += 4;
        } else if (css.compare(i, 3, "-->") == 0) {
            i += 3;
        } else {
            out += css[i++];
        }
    }
    return out;
}

// Position of the '}' that closes the block opening at `open`, nested blocks included; the
// end of the text when the block is left open, as CSS closes it there.
std::size_t block_end(std::string_view css, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < css.size(); ++i) {
        if (css[i] == BLOCK_OPEN) ++depth;
        if (css[i] == BLOCK_CLOSE && --depth == 0) return i;
    }
    return css.size();
}

// Calls f with each part of s between separators, empty parts included.
template <class F>
void for_each_part(std::string_view s, char sep, F f) {
    std::size_t from = 0;
    while (true) {
        const std::size_t at = s.find(sep, from);
        f(s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return;
        from = at + 1;
    }
}

// Calls f with each whitespace-separated name of a class attribute.
template <class F>
void for_each_class(std::string_view classes, F f) {
    for (std::size_t i = 0; i < classes.size();) {
        while (i < classes.size() && std::isspace(static_cast<unsigned char>(classes[i]))) ++i;
        std::size_t j = i;
        while (j < classes.size() && !std::isspace(static_cast<unsigned char>(classes[j]))) ++j;
        if (j > i) f(classes.substr(i, j - i));
        i = j;
    }
}

bool has_class(std::string_view classes, std::string_view name) {
    bool found = false;
    for_each_class(classes, [&](std::string_view c) { found = found || c == name; });
    return found;
}

bool valid_visibility(std::string_view v) {
    return v == "visible" || v == "hidden" || v == "collapse" || v == "inherit";
}

bool valid_display(std::string_view v) { return !v.empty() && std::all_of(v.begin(), v.end(), is_ident_char); }

// Applies one declaration to the style when its property is one we track and its value valid.
void apply(DeclaredStyle& style, const Declaration& d) {
    if (d.property == "display" && valid_display(d.value)) style.display = d.value;
    if (d.property == "visibility" && valid_visibility(d.value)) style.visibility = d.value;
}

}  // namespace

namespace {

bool equals_lower(std::string_view text, std::string_view lower_name) {
    if (text.size() != lower_name.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower_name[i]) return false;
    }
    return true;
}

bool decides_drawing(std::string_view property) {
    return equals_lower(property, "display") || equals_lower(property, "visibility");
}

// The declarations of the text whose property passes `wanted`, in order; a property is
// compared before anything of the declaration is copied.
template <class Wanted>
std::vector<Declaration> declarations_where(std::string_view text, Wanted wanted) {
    std::vector<Declaration> out;
    for_each_part(text, ';', [&](std::string_view part) {
        const std::size_t colon = part.find(':');
        if (colon == std::string_view::npos) return;
        const std::string_view property = trim(part.substr(0, colon));
        if (property.empty() || !wanted(property)) return;
        Declaration d;
        d.property = lower(property);
        std::string_view value = trim(part.substr(colon + 1));
        if (const std::size_t bang = value.rfind('!');
            bang != std::string_view::npos && lower(trim(value.substr(bang + 1))) == "important") {
            d.important = true;
            value = trim(value.substr(0, bang));
        }
        d.value = lower(value);
        out.push_back(std::move(d));
    });
    return out;
}

}  // namespace

std::vector<Declaration> parse_declarations(std::string_view text) {
    return declarations_where(text, [](std::string_view) { return true; });
}

std::optional<StyleSheet::Selector> StyleSheet::parse_selector(std::string_view text) {
    text = trim(text);
    if (text.empty()) return std::nullopt;
    Selector sel;
    std::size_t i = 0;
    auto ident = [&] {
        const std::size_t from = i;
        while (i < text.size() && is_ident_char(text[i])) ++i;
        return text.substr(from, i - from);
    };
    if (text[0] == '*') {
        ++i;
    } else if (is_ident_char(text[0])) {
        sel.type = std::string(ident());
        sel.specificity += 1;
    }
    while (i < text.size()) {
        const char kind = text[i++];
        const std::string_view name = ident();
        if (name.empty() || (kind != '.' && kind != '#')) return std::nullopt;  // combinators and the rest
        if (kind == '.') sel.classes.emplace_back(name), sel.specificity += 100;
        if (kind == '#') {
            if (!sel.id.empty() && sel.id != name) return std::nullopt;
            sel.id = std::string(name);
            sel.specificity += 10000;
        }
    }
    return sel;
}

bool StyleSheet::matches(const Selector& s, const ElementKey& el) {
    if (!s.type.empty() && s.type != el.type) return false;
    if (!s.id.empty() && s.id != el.id) return false;
    return std::all_of(s.classes.begin(), s.classes.end(),
                       [&](const std::string& c) { return has_class(el.classes, c); });
}

// Files the rule under its id, else the one of its classes with the fewest rules filed so far,
// else its type: an element is then tried against a rule only when it has that key, and a
// class every rule shares (".st.c1", ".st.c2", ...) does not make each element try them all.
void StyleSheet::file_rule(const Selector& sel, std::size_t at) {
    if (!sel.id.empty()) return by_id_[sel.id].push_back(at);
    if (!sel.classes.empty()) {
        std::vector<std::size_t>* least = nullptr;
        for (const std::string& c : sel.classes) {
            std::vector<std::size_t>& bucket = by_class_[c];
            if (!least || bucket.size() < least->size()) least = &bucket;
        }
        return least->push_back(at);
    }
    if (!sel.type.empty()) return by_type_[sel.type].push_back(at);
    universal_.push_back(at);
}

void StyleSheet::add_rule(std::string_view selectors, std::string_view block) {
    const std::vector<Declaration> decls = parse_declarations(block);
    if (decls.empty()) return;
    for_each_part(selectors, ',', [&](std::string_view text) {
        auto sel = parse_selector(text);
        if (!sel) return;
        const std::size_t at = rules_.size();
        file_rule(*sel, at);
        rules_.push_back({std::move(*sel), at, decls});
    });
}

// Where reading goes on after the rule or at-rule that starts at `from`, whose block opens at
// `open`; an at-rule (@media, @font-face, @import ...;) is passed over, not applied.
std::size_t StyleSheet::add_one(std::string_view css, std::size_t from, std::size_t open) {
    const std::string_view prelude = trim(css.substr(from, open - from));
    const std::size_t close = block_end(css, open);
    const std::size_t end = std::min(close + 1, css.size());
    if (!prelude.empty() && prelude[0] == '@')
        return prelude.find(';') != std::string_view::npos ? css.find(';', from) + 1 : end;
    add_rule(prelude, css.substr(open + 1, close - open - 1));
    return end;
}

void StyleSheet::add(std::string_view css_text) {
    const std::string css = strip_comments(css_text);
    for (std::size_t i = 0; i < css.size();) {
        const std::size_t open = css.find(BLOCK_OPEN, i);
        if (open == std::string::npos) return;
        i = add_one(css, i, open);
    }
}

// Rules filed under the element's id, one of its classes or its type, and the universal
// ones, in sheet order.
std::vector<std::size_t> StyleSheet::candidates(const ElementKey& el) const {
    std::vector<std::size_t> out = universal_;
    auto take = [&](const Index& index, std::string_view key) {
        if (key.empty()) return;
        if (const auto it = index.find(std::string(key)); it != index.end()) {
            out.insert(out.end(), it->second.begin(), it->second.end());
        }
    };
    take(by_id_, el.id);
    take(by_type_, el.type);
    for_each_class(el.classes, [&](std::string_view c) { take(by_class_, c); });
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());  // a class written twice
    return out;
}

std::vector<Declaration> StyleSheet::matching(const ElementKey& el) const {
    if (rules_.empty()) return {};
    std::vector<const Rule*> hits;
    for (std::size_t i : candidates(el)) {
        if (matches(rules_[i].selector, el)) hits.push_back(&rules_[i]);
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Rule* a, const Rule* b) { return a->selector.specificity < b->selector.specificity; });
    std::vector<Declaration> out;
    for (const Rule* r : hits) out.insert(out.end(), r->declarations.begin(), r->declarations.end());
    return out;
}

DeclaredStyle declared_style(const StyleSheet& sheet, const StyleSources& src) {
    DeclaredStyle style;
    if (src.display_attr) apply(style, {"display", lower(trim(*src.display_attr)), false});
    if (src.visibility_attr) apply(style, {"visibility", lower(trim(*src.visibility_attr)), false});
    const std::vector<Declaration> rules = sheet.matching(src.key);
    const std::vector<Declaration> inline_decls =
        src.style_attr ? declarations_where(*src.style_attr, decides_drawing) : std::vector<Declaration>{};
    for (bool important : {false, true}) {
        for (const Declaration& d : rules) {
            if (d.important == important) apply(style, d);
        }
        for (const Declaration& d : inline_decls) {
            if (d.important == important) apply(style, d);
        }
    }
    return style;
}

bool computed_visible(const DeclaredStyle& style, bool parent_visible) {
    if (!style.visibility || *style.visibility == "inherit") return parent_visible;
    return *style.visibility == "visible";
}

}  // namespace geometry::svg
