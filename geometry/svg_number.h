// Number lists of SVG attributes: "10,20 -5.5.5", "1e-3", flags written without separators.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace geometry::svg {

// Reads numbers one by one from attribute text, skipping whitespace and single commas.
class NumberScanner {
 public:
    explicit NumberScanner(std::string_view text) : s_(text) {}

    std::optional<double> number();  // empty (and nothing consumed) when no number follows
    std::optional<bool> flag();      // a single '0' or '1' as arc flags are written
    void skip_separators();          // whitespace and at most one comma
    void skip_spaces();
    bool at_end();  // only whitespace/commas left
    char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
    void advance() { ++pos_; }
    std::size_t pos() const { return pos_; }
    std::string_view rest() const { return s_.substr(pos_); }

 private:
    std::string_view s_;
    std::size_t pos_ = 0;
};

// Every number of a list such as a viewBox or polygon points, stopping at the first bad token.
std::vector<double> parse_numbers(std::string_view text);

inline constexpr double PX_PER_INCH = 96.0;

// A length such as "10", "10px", "2.5mm", "1in", "50%" in pixels (user units); a percentage
// is taken of `percent_of`. Empty when the text is not a length.
std::optional<double> parse_length(std::string_view text, double percent_of);

// Whether the length text is a percentage.
bool is_percentage(std::string_view text);

// The text with surrounding whitespace removed.
std::string_view trim(std::string_view text);

}  // namespace geometry::svg
