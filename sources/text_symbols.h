// The characters of a text: insert characters that stand for inserted drawings, symbols
// drawn from the symbol font, and the runs a line is laid out in.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sources {

// Family of the font symbols are drawn in; glyphs it lacks come from the system's fallback.
inline constexpr std::string_view SYMBOL_FONT = "Arial";

// Inserted drawings are written as characters of the private use area.
inline constexpr char32_t INSERT_FIRST = 0xE000;
inline constexpr char32_t INSERT_LAST = 0xF8FF;

struct Symbol {
    char32_t ch;
    std::string_view label;
};

inline constexpr std::array<Symbol, 3> SYMBOLS_HEARTS{{
    {U'\u2665', "Srce"},
    {U'\u2764', "Srce (polno)"},
    {U'\u2766', "Srce so list"},
}};
inline constexpr std::array<Symbol, 4> SYMBOLS_STARS{{
    {U'\u2605', "Zvezda"},
    {U'\u2726', "Zvezda (4 kraka)"},
    {U'\u2736', "Zvezda (6 kraka)"},
    {U'\u2739', "Zvezda (12 kraka)"},
}};
inline constexpr std::array<Symbol, 3> SYMBOLS_SNOW{{
    {U'\u2744', "Snegulka"},
    {U'\u2745', "Snegulka 2"},
    {U'\u2746', "Snegulka 3"},
}};
inline constexpr std::array<Symbol, 5> SYMBOLS_NATURE{{
    {U'\u273F', "Cvet"},
    {U'\u2740', "Cvet 2"},
    {U'\u2618', "Detelina"},
    {U'\u2600', "Sonce"},
    {U'\u263E', "Mesecina"},
}};
inline constexpr std::array<Symbol, 4> SYMBOLS_FAITH{{
    {U'\u271D', "Krst"},
    {U'\u2626', "Pravoslaven krst"},
    {U'\u2721', "Davidova zvezda"},
    {U'\u262A', "Polumesecina"},
}};
inline constexpr std::array<Symbol, 6> SYMBOLS_THINGS{{
    {U'\u266A', "Nota"},
    {U'\u266B', "Noti"},
    {U'\u26BD', "Topka"},
    {U'\u2693', "Kotva"},
    {U'\u2708', "Avion"},
    {U'\u263A', "Smesko"},
}};
inline constexpr std::array<Symbol, 4> SYMBOLS_SIGNS{{
    {U'\uFF06', "& (i)"},
    {U'\uFF0B', "+ (plus)"},
    {U'\u2022', "Tocka"},
    {U'\u2013', "Crtica"},
}};

// The symbol menu: its groups in order, each a list of characters with their labels.
inline constexpr std::array<std::span<const Symbol>, 7> SYMBOLS{
    SYMBOLS_HEARTS, SYMBOLS_STARS, SYMBOLS_SNOW, SYMBOLS_NATURE, SYMBOLS_FAITH, SYMBOLS_THINGS, SYMBOLS_SIGNS,
};

// The menu's fullwidth signs are drawn as the plain ones, in the symbol font.
inline constexpr std::array<std::pair<char32_t, char32_t>, 2> MENU_ASCII{{
    {U'\uFF06', U'&'},
    {U'\uFF0B', U'+'},
}};
// Menu characters that are symbols although Unicode does not class them so.
inline constexpr std::array<char32_t, 4> MENU_EXTRA = {U'\uFF06', U'\uFF0B', U'\u2022', U'\u2013'};

enum class RunKind { letter = 0, symbol = 1, insert = 2 };

// Characters laid out together: letters in the letter font, symbols in the symbol font, or
// one insert character.
struct Run {
    RunKind kind;
    std::u32string text;
    friend bool operator==(const Run&, const Run&) = default;
};

bool is_insert(char32_t ch);
bool _is_symbol(char32_t ch);
// The text with the menu's fullwidth signs replaced by the plain ones.
std::u32string _sym_text(std::u32string_view t);
std::vector<Run> _runs(std::u32string_view text);

// Unicode whitespace.
bool is_blank(char32_t ch);
bool has_ink_char(std::u32string_view text);  // holds a character that is not whitespace

std::u32string to_u32(std::string_view utf8);
std::string to_utf8(std::u32string_view text);
// The text split at "\n"; a final "\n" makes a last, empty line.
std::vector<std::u32string> split_lines(std::u32string_view text);

}  // namespace sources
