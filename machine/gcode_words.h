// The words of a G-code line as the link needs them: the feed it programs and the dwell it
// asks for. Comments are skipped; anything that is not a word is passed over.
#pragma once

#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace machine {

struct GcodeWord {
    char letter;  // upper case
    double value;
};

inline std::vector<GcodeWord> gcode_words(std::string_view line) {
    std::vector<GcodeWord> words;
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return k < line.size() ? static_cast<unsigned char>(line[k]) : 0; };
    while (i < line.size()) {
        const unsigned char c = at(i);
        if (c == ';') break;
        if (c == '(') {
            const auto close = line.find(')', i);
            if (close == std::string_view::npos) break;
            i = close + 1;
            continue;
        }
        ++i;
        if (!std::isalpha(c)) continue;
        while (at(i) == ' ') ++i;
        const std::size_t from = i;
        if (at(i) == '+' || at(i) == '-') ++i;
        while (std::isdigit(at(i)) || at(i) == '.') ++i;
        // from_chars takes no "+" and, unlike strtod, ignores the locale a Qt program sets.
        const std::size_t digits = at(from) == '+' ? from + 1 : from;
        double value = 0.0;
        const char* last = line.data() + i;
        const auto [end, err] = std::from_chars(line.data() + digits, last, value);
        if (i > digits && err == std::errc() && end == last) words.push_back({char(std::toupper(c)), value});
    }
    return words;
}

// The value of the last word with `letter`, if any.
inline std::optional<double> gcode_word(std::string_view line, char letter) {
    std::optional<double> found;
    for (const GcodeWord& w : gcode_words(line))
        if (w.letter == letter) found = w.value;
    return found;
}

// Seconds of a "G4" dwell the line asks for, 0 for any other line.
inline double dwell_seconds(std::string_view line) {
    bool dwell = false;
    for (const GcodeWord& w : gcode_words(line))
        if (w.letter == 'G' && w.value == 4.0) dwell = true;
    const auto p = gcode_word(line, 'P');
    return dwell && p && *p > 0.0 ? *p : 0.0;
}

}  // namespace machine
