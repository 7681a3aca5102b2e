#include "svg_number.h"

#include <algorithm>
#include <array>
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
// Its value is the integer of all its digits times 10^(exponent - fraction digits); that
// integer is gathered on the way as `mantissa` without its trailing zeros, counted apart.
struct DecimalToken {
    std::size_t length = 0;  // 0 when there is none
    bool negative = false;
    std::uint64_t mantissa = 0;
    int significant = 0;        // digits of the mantissa
    bool fits = true;           // false once the mantissa would pass 19 digits
    std::int64_t zeros = 0;     // zero digits after the mantissa's last digit
    std::int64_t fraction = 0;  // digits after the point
    std::int64_t exponent = 0;  // of the 'e' part
};

constexpr int MAX_DIGITS = 19;                     // what a 64-bit mantissa always holds
constexpr std::int64_t EXPONENT_HELD = 1'000'000;  // far beyond any value, far below overflow

constexpr std::array<std::uint64_t, MAX_DIGITS + 1> POW10_INT = [] {
    std::array<std::uint64_t, MAX_DIGITS + 1> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

void add_digit(DecimalToken& t, unsigned d) {
    if (d == 0) {
        ++t.zeros;
        return;
    }
    if (t.mantissa == 0) {
        t.mantissa = d, t.significant = 1;
    } else if (t.fits && t.significant + t.zeros + 1 <= MAX_DIGITS) {
        t.mantissa = t.mantissa * POW10_INT[static_cast<std::size_t>(t.zeros + 1)] + d;
        t.significant += static_cast<int>(t.zeros + 1);
    } else {
        t.fits = false;
    }
    t.zeros = 0;
}

std::size_t read_digits(std::string_view s, std::size_t i, DecimalToken& t) {
    for (; i < s.size(); ++i) {
        const unsigned d = static_cast<unsigned char>(s[i]) - unsigned{'0'};
        if (d > 9) break;
        add_digit(t, d);
    }
    return i;
}

// The 'e' part at s[i], when it has digits; returns the position after it.
std::size_t read_exponent(std::string_view s, std::size_t i, DecimalToken& t) {
    if (i >= s.size() || (s[i] != 'e' && s[i] != 'E')) return i;
    std::size_t j = i + 1;
    const bool minus = j < s.size() && s[j] == '-';
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const std::size_t from = j;
    std::int64_t e = 0;
    for (; j < s.size() && is_digit(s[j]); ++j) e = std::min<std::int64_t>(e * 10 + (s[j] - '0'), EXPONENT_HELD);
    if (j == from) return i;
    t.exponent = minus ? -e : e;
    return j;
}

DecimalToken scan_token(std::string_view s) {
    DecimalToken t;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) t.negative = s[i++] == '-';
    const std::size_t int_from = i;
    i = read_digits(s, i, t);
    std::size_t digits = i - int_from;
    if (i < s.size() && s[i] == '.') {
        const std::size_t j = read_digits(s, i + 1, t);
        t.fraction = static_cast<std::int64_t>(j - (i + 1));
        digits += j - (i + 1);
        if (digits > 0) i = j;
    }
    if (digits == 0) return {};
    t.length = read_exponent(s, i, t);
    return t;
}

// The nearest double when the mantissa and the power of ten are both exact doubles: one
// correctly rounded multiplication or division, as from_chars rounds.
std::optional<double> exact_value(const DecimalToken& t) {
    static constexpr double POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (!t.fits) return std::nullopt;
    if (t.mantissa == 0) return t.negative ? -0.0 : 0.0;
    const std::int64_t e = t.zeros + t.exponent - t.fraction;
    if (t.mantissa > (std::uint64_t{1} << 53) || e < -22 || e > 22) return std::nullopt;
    const double m = static_cast<double>(t.mantissa);
    const double v = e >= 0 ? m * POW10[e] : m / POW10[-e];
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
