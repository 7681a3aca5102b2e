// Numbers of attribute text: every token the SVG grammar allows reads as the nearest double,
// and exactly the token is consumed.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <regex>
#include <string>

#include "svg_number.h"

using namespace geometry::svg;

namespace {

struct Read {
    bool found = false;
    double value = 0.0;
    std::size_t consumed = 0;
    bool out_of_range = false;  // left to the test of such values in the reader's tests
};

// The grammar written as a regular expression (after whitespace and at most one comma), the
// value by from_chars on the token.
Read reference(const std::string& text) {
    static const std::regex grammar(
        R"(^[ \t\n\r\f]*(,[ \t\n\r\f]*)?([+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?))");
    std::smatch m;
    if (!std::regex_search(text, m, grammar)) return {};
    const std::string token = m.str(2);
    const std::size_t sign = token[0] == '+' ? 1 : 0;
    Read r{true, 0.0, static_cast<std::size_t>(m.length(0))};
    const auto [end, ec] = std::from_chars(token.data() + sign, token.data() + token.size(), r.value);
    r.out_of_range = ec == std::errc::result_out_of_range;
    EXPECT_EQ(end, token.data() + token.size()) << token;
    return r;
}

Read scanned(const std::string& text) {
    NumberScanner scan(text);
    const auto v = scan.number();
    return {v.has_value(), v.value_or(0.0), scan.pos()};
}

std::string digits(std::mt19937_64& rng, int most) {
    std::string out;
    const int n = std::uniform_int_distribution<int>(0, most)(rng);
    for (int i = 0; i < n; ++i) {
        // zeros often, as exporters pad numbers with them
        const int d = std::uniform_int_distribution<int>(0, 14)(rng);
        out += static_cast<char>('0' + (d >= 10 ? 0 : d));
    }
    return out;
}

// A random token: sign, digits, point, digits, exponent, each possibly missing or broken,
// followed by something that ends it.
std::string random_token(std::mt19937_64& rng) {
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    std::string t;
    if (chance(0.3)) t += chance(0.5) ? '-' : '+';
    t += digits(rng, 22);
    if (chance(0.6)) t += '.' + digits(rng, 22);
    if (chance(0.3)) {
        t += chance(0.5) ? 'e' : 'E';
        if (chance(0.5)) t += chance(0.5) ? '-' : '+';
        t += digits(rng, 3);
    }
    static const char* ends[] = {"", " 5", ",1", ".5", "e", "-3", "x", "E+"};
    return t + ends[std::uniform_int_distribution<int>(0, 7)(rng)];
}

}  // namespace

TEST(SvgNumbers, RandomTokensReadAsTheNearestDoubleAndConsumeTheToken) {
    std::mt19937_64 rng(4242);
    for (int i = 0; i < 200000; ++i) {
        const std::string text = random_token(rng);
        const Read want = reference(text);
        if (want.out_of_range) continue;
        const Read got = scanned(text);
        ASSERT_EQ(got.found, want.found) << '"' << text << '"';
        if (!want.found) continue;
        ASSERT_EQ(got.consumed, want.consumed) << '"' << text << '"';
        // the same bits: a sign of zero or a last bit is a different drawing
        ASSERT_EQ(std::memcmp(&got.value, &want.value, sizeof(double)), 0)
            << '"' << text << "\": " << got.value << " vs " << want.value;
    }
}

TEST(SvgNumbers, TokensAtTheEdgesOfExactArithmeticTable) {
    const char* texts[] = {"9007199254740992",
                           "9007199254740993",
                           "9007199254740995",
                           "1e22",
                           "1e23",
                           "123456789012345678",
                           "1.7976931348623157e308",
                           "4100.000000000000000",
                           "22.092000000000002",
                           "0.1",
                           "-0",
                           "-0.000e5",
                           "0.0000000000000000000000001",
                           "1234567890123456789012e-10",
                           "5e-324",
                           "2.2250738585072014e-308",
                           "00000000000000000000000000001.5",
                           ".5e+0",
                           "7.e2"};
    for (const char* text : texts) {
        const Read want = reference(text), got = scanned(text);
        ASSERT_TRUE(want.found && got.found) << text;
        EXPECT_EQ(got.consumed, want.consumed) << text;
        EXPECT_EQ(std::memcmp(&got.value, &want.value, sizeof(double)), 0) << text << ": " << got.value;
    }
}
