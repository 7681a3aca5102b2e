#include "svg_number.h"

#include <charconv>
#include <limits>

namespace geometry::svg {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the number token at the start of s (0 when there is none), by the SVG grammar:
// sign? (digits ('.' digits?)? | '.' digits) (('e'|'E') sign? digits)?
std::size_t number_token_length(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        std::size_t j = i + 1;
        std::size_t frac = 0;
        while (j < s.size() && is_digit(s[j])) ++j, ++frac;
        if (digits + frac > 0) i = j, digits += frac;
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t exp = 0;
        while (j < s.size() && is_digit(s[j])) ++j, ++exp;
        if (exp > 0) i = j;
    }
    return i;
}

// A token too large or too small for a double: infinity for overflow, zero for underflow.
// Callers drop shapes whose points are not finite.
double out_of_range_value(std::string_view token) {
    const bool negative = token.front() == '-';
    const std::size_t e = token.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < token.size() && token[e + 1] == '-';
    const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -magnitude : magnitude;
}

}  // namespace

void NumberScanner::skip_spaces() {
    while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
}

void NumberScanner::skip_separators() {
    skip_spaces();
    if (pos_ < s_.size() && s_[pos_] == ',') {
        ++pos_;
        skip_spaces();
    }
}

bool NumberScanner::at_end() {
    skip_separators();
    return pos_ >= s_.size();
}

std::optional<double> NumberScanner::number() {
    skip_separators();
    const std::string_view rest = s_.substr(pos_);
    const std::size_t n = number_token_length(rest);
    if (n == 0) return std::nullopt;
    // from_chars takes no leading '+'
    const std::size_t sign = rest[0] == '+' ? 1 : 0;
    double v = 0.0;
    const auto [end, ec] = std::from_chars(rest.data() + sign, rest.data() + n, v);
    if (ec == std::errc::result_out_of_range) {
        v = out_of_range_value(rest.substr(0, n));
    } else if (ec != std::errc() || end != rest.data() + n) {
        return std::nullopt;
    }
    pos_ += n;
    return v;
}

std::optional<bool> NumberScanner::flag() {
    skip_separators();
    if (pos_ < s_.size() && (s_[pos_] == '0' || s_[pos_] == '1')) return s_[pos_++] == '1';
    return std::nullopt;
}

std::vector<double> parse_numbers(std::string_view text) {
    NumberScanner scan(text);
    std::vector<double> out;
    while (auto v = scan.number()) out.push_back(*v);
    return out;
}

namespace {

// Pixels per unit; empty for an unknown unit.
std::optional<double> unit_factor(std::string_view unit) {
    if (unit.empty() || unit == "px") return 1.0;
    if (unit == "mm") return PX_PER_INCH / 25.4;
    if (unit == "cm") return PX_PER_INCH / 2.54;
    if (unit == "in") return PX_PER_INCH;
    if (unit == "pt") return PX_PER_INCH / 72.0;
    if (unit == "pc") return PX_PER_INCH / 6.0;
    if (unit == "em") return 16.0;  // the default font size
    if (unit == "ex") return 8.0;
    return std::nullopt;
}

}  // namespace

std::optional<double> parse_length(std::string_view text, double percent_of) {
    NumberScanner scan(trim(text));
    const auto v = scan.number();
    if (!v) return std::nullopt;
    const std::string_view unit = trim(scan.rest());
    if (unit == "%") return *v / 100.0 * percent_of;
    const auto factor = unit_factor(unit);
    if (!factor) return std::nullopt;
    return *v * *factor;
}

bool is_percentage(std::string_view text) {
    text = trim(text);
    return !text.empty() && text.back() == '%';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace geometry::svg
