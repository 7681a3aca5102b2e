#include "svg_number.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

namespace geometry::svg {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number token at the start of a text, by the SVG grammar:
// sign? (digits ('.' digits?)? | '.' digits) (('e'|'E') sign? digits)?
// with its first 19 significant digits gathered on the way.
struct DecimalToken {
    std::size_t length = 0;  // 0 when there is none
    bool negative = false;
    std::uint64_t mantissa = 0;  // the significant digits read
    int exponent = 0;            // value = mantissa * 10^exponent, when all digits were read
    bool all_digits = true;      // false beyond 19 significant digits
};

constexpr int MAX_DIGITS = 19;  // what a 64-bit mantissa holds

// Adds one digit; `fraction` digits lower the exponent, integer digits past the limit raise it.
void add_digit(DecimalToken& t, int& significant, char c, bool fraction) {
    const int d = c - '0';
    if (t.mantissa == 0 && d == 0) {
        if (fraction) --t.exponent;
        return;
    }
    if (significant < MAX_DIGITS) {
        t.mantissa = t.mantissa * 10 + static_cast<std::uint64_t>(d);
        ++significant;
        if (fraction) --t.exponent;
    } else {
        t.all_digits = false;
        if (!fraction) ++t.exponent;
    }
}

// The exponent's digits, held far below overflow: any value beyond takes from_chars's path.
int exponent_value(std::string_view digits) {
    int e = 0;
    for (char c : digits) e = std::min(e * 10 + (c - '0'), 100000);
    return e;
}

DecimalToken scan_token(std::string_view s) {
    DecimalToken t;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) t.negative = s[i++] == '-';
    int significant = 0;
    std::size_t digits = 0;
    for (; i < s.size() && is_digit(s[i]); ++i, ++digits) add_digit(t, significant, s[i], false);
    if (i < s.size() && s[i] == '.') {
        std::size_t j = i + 1;
        for (; j < s.size() && is_digit(s[j]); ++j, ++digits) add_digit(t, significant, s[j], true);
        if (digits > 0) i = j;
    }
    if (digits == 0) return {};
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        const bool minus = j < s.size() && s[j] == '-';
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        const std::size_t from = j;
        while (j < s.size() && is_digit(s[j])) ++j;
        if (j > from) {
            const int e = exponent_value(s.substr(from, j - from));
            t.exponent += minus ? -e : e;
            i = j;
        }
    }
    t.length = i;
    return t;
}

// The nearest double when the mantissa (without its trailing zeros) and the power of ten are
// both exact doubles: one correctly rounded multiplication or division, as from_chars rounds.
std::optional<double> exact_value(DecimalToken t) {
    static constexpr double POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (!t.all_digits) return std::nullopt;
    if (t.mantissa == 0) return t.negative ? -0.0 : 0.0;
    while (t.mantissa % 10 == 0) t.mantissa /= 10, ++t.exponent;
    if (t.mantissa > (std::uint64_t{1} << 53) || t.exponent < -22 || t.exponent > 22) return std::nullopt;
    const double m = static_cast<double>(t.mantissa);
    const double v = t.exponent >= 0 ? m * POW10[t.exponent] : m / POW10[-t.exponent];
    return t.negative ? -v : v;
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
    const DecimalToken token = scan_token(rest);
    const std::size_t n = token.length;
    if (n == 0) return std::nullopt;
    double v = 0.0;
    if (const auto exact = exact_value(token)) {
        v = *exact;
    } else {
        // from_chars takes no leading '+'
        const std::size_t sign = rest[0] == '+' ? 1 : 0;
        const auto [end, ec] = std::from_chars(rest.data() + sign, rest.data() + n, v);
        if (ec == std::errc::result_out_of_range) {
            v = out_of_range_value(rest.substr(0, n));
        } else if (ec != std::errc() || end != rest.data() + n) {
            return std::nullopt;
        }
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
