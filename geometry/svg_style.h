// The style cascade of SVG, as far as drawing needs it: which elements are shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace geometry::svg {

struct Declaration {
    std::string property;  // lower case
    std::string value;     // lower case, trimmed, without "!important"
    bool important = false;
};

// "fill:red; display : none !important" -> its declarations in order.
std::vector<Declaration> parse_declarations(std::string_view text);

// What selectors match against: an element's name, id and class attribute.
struct ElementKey {
    std::string_view type;
    std::string_view id;
    std::string_view classes;  // whitespace-separated
};

// Rules of the <style> sheets of a document. Selectors: type, '*', .class, #id, compounds of
// them (rect.cls-1#a) and comma-separated groups. Rules with other selectors never match.
class StyleSheet {
 public:
    void add(std::string_view css);  // one sheet, in document order

    // Declarations of the matching rules, lowest precedence first: by specificity, then order.
    std::vector<Declaration> matching(const ElementKey& el) const;

 private:
    struct Selector {
        std::string type;  // empty for any
        std::string id;
        std::vector<std::string> classes;
        int specificity = 0;
    };
    struct Rule {
        Selector selector;
        std::size_t order = 0;
        std::vector<Declaration> declarations;
    };
    using Index = std::unordered_map<std::string, std::vector<std::size_t>>;

    static std::optional<Selector> parse_selector(std::string_view text);
    static bool matches(const Selector& s, const ElementKey& el);
    void add_rule(std::string_view selectors, std::string_view block);
    std::size_t add_one(std::string_view css, std::size_t from, std::size_t open);
    void file_rule(const Selector& sel, std::size_t at);
    std::vector<std::size_t> candidates(const ElementKey& el) const;

    std::vector<Rule> rules_;
    // Each rule is filed once, under its id, else one of its classes, else its type, so that an
    // element is tried only against rules that can match it.
    Index by_id_, by_class_, by_type_;
    std::vector<std::size_t> universal_;
};

// The sources of one element's style, each possibly absent.
struct StyleSources {
    ElementKey key;
    std::optional<std::string_view> display_attr;  // presentation attributes
    std::optional<std::string_view> visibility_attr;
    std::optional<std::string_view> style_attr;
};

// Declared (not yet inherited) values of the two properties that decide drawing.
struct DeclaredStyle {
    std::optional<std::string> display;
    std::optional<std::string> visibility;  // "visible", "hidden", "collapse" or "inherit"
};

// Presentation attributes < sheet rules < style attribute < !important rules < !important
// style attribute; declarations with values the property does not take are dropped.
DeclaredStyle declared_style(const StyleSheet& sheet, const StyleSources& src);

// Whether an element with this declared visibility, inside a parent of the given computed
// visibility, is visible.
bool computed_visible(const DeclaredStyle& style, bool parent_visible);

}  // namespace geometry::svg
