// The cascade of style rules: which rules match an element and in what order they apply,
// whichever part of each selector the sheet files it under.
#include <gtest/gtest.h>

#include <string>

#include "svg_style.h"

using namespace geometry::svg;

namespace {

// The values of the matching declarations, lowest precedence first, e.g. "c a d".
std::string cascade(const StyleSheet& sheet, const ElementKey& el) {
    std::string out;
    for (const Declaration& d : sheet.matching(el)) out += (out.empty() ? "" : " ") + d.value;
    return out;
}

}  // namespace

TEST(SvgStyleSheet, CompoundSelectorsMatchByEveryPartInSpecificityThenSheetOrderTable) {
    struct Case {
        const char* name;
        const char* css;
        ElementKey el;
        const char* values;
    };
    const char* shared = ".st.c1{fill:a} .st.c2{fill:b} .st{fill:c} .c1.st{fill:d}";
    const char* mixed = "rect.st.c1{fill:e} .st.c1{fill:f} #x.st{fill:g} *{fill:h} circle.c1{fill:i}";
    const Case cases[] = {
        {"shared class first and last", shared, {"rect", "", "st c1"}, "c a d"},
        {"classes in the other order", shared, {"rect", "", "c1 st"}, "c a d"},
        {"only the shared class", shared, {"rect", "", "st"}, "c"},
        {"only the own class", shared, {"rect", "", "c1"}, ""},
        {"another own class", shared, {"path", "", "c2 st"}, "c b"},
        {"type, id, classes and universal", mixed, {"rect", "x", "c1 st st"}, "h f e g"},
        {"type decides", mixed, {"circle", "", "c1 st"}, "h i f"},
        {"id missing", mixed, {"rect", "y", "st"}, "h"},
        {"class written twice matches once", ".a{fill:j} .a.a{fill:k}", {"rect", "", "a  a"}, "j k"},
        {"group of selectors", ".p, #q, ellipse.p{fill:l}", {"ellipse", "q", "p"}, "l l l"},
    };
    for (const Case& c : cases) {
        StyleSheet sheet;
        sheet.add(c.css);
        EXPECT_EQ(cascade(sheet, c.el), c.values) << c.name;
    }
}

// Thousands of rules sharing one class, over two sheets: each element gets exactly its own
// rules and the shared ones, in the cascade's order.
TEST(SvgStyleSheet, ManyRulesSharingAClassGiveEachElementItsOwn) {
    StyleSheet sheet;
    std::string first, second;
    for (int i = 0; i < 3000; ++i) first += ".st.c" + std::to_string(i) + "{fill:own" + std::to_string(i) + "}";
    first += ".st{fill:shared}";
    for (int i = 0; i < 3000; ++i) second += "rect.c" + std::to_string(i) + ".st{fill:typed" + std::to_string(i) + "}";
    sheet.add(first);
    sheet.add(second);
    for (int i : {0, 1, 1234, 2999}) {
        const std::string n = std::to_string(i);
        const std::string own = "c" + n, shared_first = "st " + own, shared_last = own + " st";
        const std::string own_values = "shared own" + n, all_values = own_values + " typed" + n;
        EXPECT_EQ(cascade(sheet, {"rect", "", shared_first}), all_values) << i;
        EXPECT_EQ(cascade(sheet, {"path", "", shared_last}), own_values) << i;
        EXPECT_EQ(cascade(sheet, {"rect", "", own}), "") << i;
    }
}
