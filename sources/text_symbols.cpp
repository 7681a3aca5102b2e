/*
 * Sorts characters into letters, symbols and inserts, groups them into runs for layout, and
 * converts between UTF-8 and code points. Working in code points makes one index one character,
 * even beyond U+FFFF.
 */
#include "text_symbols.h"

#include <QChar>
#include <QList>
#include <QString>
#include <algorithm>

namespace sources {

bool is_insert(char32_t ch) { return ch >= INSERT_FIRST && ch <= INSERT_LAST; }

// Math and currency signs such as a plain "+" or "$" fall in other Unicode categories and stay
// letters.
bool _is_symbol(char32_t ch) {
    if (std::find(MENU_EXTRA.begin(), MENU_EXTRA.end(), ch) != MENU_EXTRA.end()) return true;
    return QChar::category(ch) == QChar::Symbol_Other;
}

// Replaces one character by one, so the length and the positions stay the same.
std::u32string _sym_text(std::u32string_view t) {
    std::u32string out(t);
    for (char32_t& ch : out) {
        for (const auto& [menu, plain] : MENU_ASCII) {
            if (ch == menu) ch = plain;
        }
    }
    return out;
}

namespace {

RunKind kind_of(char32_t ch) {
    if (is_insert(ch)) return RunKind::insert;
    return _is_symbol(ch) ? RunKind::symbol : RunKind::letter;
}

}  // namespace

// Blanks count as letters, so a heart, a space and a heart make three runs. Two inserts in a row
// make two, and empty text makes none.
std::vector<Run> _runs(std::u32string_view text) {
    std::vector<Run> runs;
    for (const char32_t ch : text) {
        const RunKind kind = kind_of(ch);
        if (runs.empty() || kind == RunKind::insert || runs.back().kind != kind) {
            runs.push_back({kind, std::u32string(1, ch)});
        } else {
            runs.back().text.push_back(ch);
        }
    }
    return runs;
}

bool is_blank(char32_t ch) { return QChar::isSpace(ch); }

bool has_ink_char(std::u32string_view text) {
    return std::any_of(text.begin(), text.end(), [](char32_t ch) { return !is_blank(ch); });
}

std::u32string to_u32(std::string_view utf8) {
    const auto ucs4 = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

std::string to_utf8(std::u32string_view text) {
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

std::vector<std::u32string> split_lines(std::u32string_view text) {
    // Starting with one line means the result is never empty, even for empty text.
    std::vector<std::u32string> lines(1);
    for (const char32_t ch : text) {
        if (ch == U'\n')
            lines.emplace_back();
        else
            lines.back().push_back(ch);
    }
    return lines;
}

}  // namespace sources
