// Numbers in options and scripts: read alike by every build, native and web, which is what keeps
// a script's traces the same on both.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "app/options.h"

namespace zibble {
namespace {

/// What from_chars makes of all of `text` (after one leading '+'): the native library's reader.
std::optional<double> by_from_chars(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

/// The same number, to the last bit and sign.
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(ReadNumber, AgreesWithFromCharsToTheLastBit) {
    const char* const words[] = {
        // plain and signed
        "0", "-0", "+0", "7", "-7", "+2.5", "+-1", "00000.5", ".5", "5.", "-.5", "0.0e5",
        // rounding: halfway cases, long mantissas, many digits
        "0.1", "0.3", "2.675", "9007199254740993", "123456789012345678901234567890",
        "0.1000000000000000055511151231257827", "1.00000000000000011102230246251565404",
        "3.14159265358979323846264338327950288",
        // exponents
        "1e5", "1E5", "1e+05", "1e-5", "-2.5E-3", "0e999999", "0e99999999999999999999",
        // the edges of a double: largest, smallest normal, subnormals, beyond
        "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "1e400",
        "-1e400", "2.2250738585072014e-308", "1e-310", "4.9e-324", "3e-324", "2.5e-324", "2e-324",
        "1e-400", "-1e-400", "1e99999999999999999999", "1e-99999999999999999999",
        // not numbers, or not only one
        "", "+", "-", ".", "-.", "++1", "--1", "+ 1", " 1", "1 ", "1e", "1e+", "1e-", "e5", ".e5",
        "1.2.3", "1..2", "1.5e5.3", "1e5e5", "0x10", "0x1p3", "inf", "-inf", "infinity", "nan",
        "nan(1)", "1,5", "1_000", "1f", "\xef\xbc\x91"};
    for (const char* word : words) {
        SCOPED_TRACE(std::string("\"") + word + "\"");
        const std::optional<double> expected = by_from_chars(word);
        const std::optional<double> read = read_number(word);
        ASSERT_EQ(read.has_value(), expected.has_value());
        if (read) {
            EXPECT_TRUE(same_bits(*read, *expected)) << *read << " vs " << *expected;
        }
    }
}

TEST(ReadNumber, TakesWhatPeopleWriteAndRefusesTheRest) {
    const struct {
        const char* word;
        std::optional<double> value;
    } cases[] = {
        {"+0.25", 0.25},          {"-3", -3.0},
        {"1e3", 1000.0},          {"4.", 4.0},
        {"1e-310", 1e-310},       {"1e400", std::nullopt},
        {"1e-400", std::nullopt}, {"inf", std::nullopt},
        {"0x10", std::nullopt},   {"1.5s", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(read_number(c.word), c.value);
    }
}

}  // namespace
}  // namespace zibble
