#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "number_format.h"

TEST(FormatFixed, Examples)
{
    const struct { double value; int decimals; const char* text; } cases[] = {
        {1.0 / 3.0, 15, "0.333333333333333"}, {2.5, 15, "2.500000000000000"}, {1234.5678, 2, "1234.57"},
        {-0.5, 2, "-0.50"}, {2.7, 0, "3"}, {-0.001, 2, "-0.00"}, {0.0, 2, "0.00"}, {-0.0, 2, "-0.00"},
        {123456789012345.0, 15, "123456789012345.000000000000000"}, {0.125, 2, "0.12"}, {0.375, 2, "0.38"},
        {43.0 / 3.0, 15, "14.333333333333334"}, {14.333333333333332, 15, "14.333333333333332"},
        {std::numeric_limits<double>::infinity(), 3, "inf"}, {-std::numeric_limits<double>::infinity(), 3, "-inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

// Texts longer than 31 characters come back whole and equal to the C library's.
TEST(FormatFixed, AgreesWithTheCLibraryAtAnyLength)
{
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> exponent(-30, 300);
    char expected[2048];
    for (int round = 0; round < 2000; ++round) {
        const double value = std::pow(10.0, exponent(random)) * (round % 2 ? -1 : 1);
        const int decimals = static_cast<int>(random() % 60);
        std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
        ASSERT_EQ(FormatFixed(value, decimals), expected) << value << " " << decimals;
    }
    // Values with few digits, near ties and around the powers of two where the
    // ulp passes 10^-decimals.
    std::uniform_int_distribution<int> mantissa(-2000000, 2000000), scale(0, 12), power(-60, 60);
    for (int round = 0; round < 200000; ++round) {
        double value = mantissa(random) / std::pow(10.0, scale(random));
        if (round % 3 == 0)
            value = std::ldexp(1.0, power(random)) * (1 + mantissa(random) * 1e-16);
        if (round % 5 == 0)
            value = std::nextafter(value, round % 2 ? INFINITY : -INFINITY);
        const int decimals = static_cast<int>(random() % 20);
        std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
        ASSERT_EQ(FormatFixed(value, decimals), expected) << value << " " << decimals;
    }
    EXPECT_EQ(FormatFixed(0.5, 40).size(), 42u);
    EXPECT_EQ(FormatFixed(1e20, 12), "100000000000000000000.000000000000");
}

// The digits written without to_chars are its bytes: for any bit pattern, the
// magnitudes of a step log and a result file, exact ties, the edges where the
// scaled value leaves 64 bits, subnormals, and room that is just too short.
TEST(FormatFixed, WritesWhatToCharsWrites)
{
    std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 1e-5, 5e-6, -5e-6, 4.9999999999999996e-6,
                                  0.000015, 1e-12, 5e-13, 9.9999999999995, 18446744073709551615.0,
                                  18446744073709549568.0, 1e19, 1.8e19, 1e7, 1e8, 5e-324, -2.2250738585072014e-308,
                                  std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 random(2027);
    for (int round = 0; round < 300000; ++round) {
        std::uint64_t bits = random();
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
        // Around 1, where the solutions and the grid lie, and ties of k/2^j.
        values.push_back(std::ldexp(static_cast<double>(bits >> 11), -53 - static_cast<int>(random() % 40)));
        values.push_back(std::ldexp(static_cast<double>(random() % 4096) + 0.5, -static_cast<int>(random() % 24)));
    }
    char expected[400], written[400];
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double value = values[i];
        const int decimals = static_cast<int>(i % 21);
        const std::to_chars_result reference =
            std::to_chars(expected, expected + sizeof expected, value, std::chars_format::fixed, decimals);
        ASSERT_EQ(reference.ec, std::errc());
        const std::string_view text(expected, static_cast<std::size_t>(reference.ptr - expected));
        char* end = WriteFixedUpTo(written, written + sizeof written, value, decimals);
        ASSERT_NE(end, nullptr);
        ASSERT_EQ(std::string_view(written, static_cast<std::size_t>(end - written)), text) << value << " " << decimals;
        // Room of exactly the text's length, and one byte less.
        end = WriteFixedUpTo(written, written + text.size(), value, decimals);
        ASSERT_NE(end, nullptr);
        ASSERT_EQ(std::string_view(written, static_cast<std::size_t>(end - written)), text) << value << " " << decimals;
        ASSERT_EQ(WriteFixedUpTo(written, written + text.size() - 1, value, decimals), nullptr) << value;
    }
}

// A negative number of decimals acts as C's "%.*f" with a negative precision:
// as if none were given, six decimals.
TEST(FormatFixed, NegativeDecimalsGiveSixDecimals)
{
    EXPECT_EQ(FormatFixed(3.14159265, -3), "3.141593");
    EXPECT_EQ(FormatFixed(-2.0, INT_MIN), "-2.000000");
}

TEST(FormatInt, Extremes)
{
    EXPECT_EQ(FormatInt(0), "0");
    EXPECT_EQ(FormatInt(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(FormatInt(2147483647), "2147483647");
    EXPECT_EQ(FormatInt(-42), "-42");
}

// Long vectors are formatted in chunks on several threads; the text is the same.
TEST(FormatVector, LongVectorsGiveTheSameTextAsOneLoop)
{
    std::vector<double> values(200003);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = std::sin(static_cast<double>(i)) * 1000 / (1 + i % 7);
    std::string expected;
    for (double value : values)
        expected += FormatFixed(value, 5) + " ";
    EXPECT_EQ(FormatVector(values.data(), static_cast<int>(values.size()) - 2, 5), expected);
}

TEST(FormatVector, EntriesZeroToNPlusOneEachFollowedByABlank)
{
    const double values[] = {0, 0.5, 1};
    EXPECT_EQ(FormatVector(values, 1, 2), "0.00 0.50 1.00 ");
    EXPECT_EQ(FormatVector(values, -1, 2), "0.00 ");
    EXPECT_EQ(FormatVector(values, -2, 2), "");
    EXPECT_EQ(FormatVector(values, -7, 2), "");
    EXPECT_EQ(FormatVector(values, 1, 0), "0 0 1 ");
}

TEST(ToleranceExponentLabel, Table)
{
    const struct { double tol; const char* label; } cases[] = {
        {1e-8, "(10^-8)"}, {0.5, "(10^-1)"}, {0.001, "(10^-3)"}, {0.0999999, "(10^-2)"}, {1e-15, "(10^-15)"},
        {1.05, "(10^-2)"}, {1.0, "FEHLER"}, {0, "FEHLER"}, {1e-20, "FEHLER"}, {-1e-8, "(10^-1)"},
        {12.5, "(10^-1)"}, {100, "(10^-2)"}, {123, "(10^-1)"}, {1000, "(10^-3)"}, {4e-16, "FEHLER"},
        {5e-16, "(10^-15)"}, {2.0, "FEHLER"}, {9.0, "FEHLER"}, {1.5, "(10^-1)"}, {-10.5, "(10^-2)"},
        {-5.0, "(10^-1)"}, {50.0, "(10^-1)"}, {3.0, "FEHLER"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToleranceExponentLabel(c.tol), c.label) << c.tol;
}

// The scientific text is the C library's "%.*e" in the C locale, the tests' locale.
TEST(FormatScientific, AgreesWithTheCLibrary)
{
    std::mt19937_64 random(777);
    std::uniform_real_distribution<double> exponent(-320, 308);
    char expected[512];
    for (int round = 0; round < 20000; ++round) {
        const double value = std::pow(10.0, exponent(random)) * (round % 2 ? -1 : 1);
        const int digits = static_cast<int>(random() % 17);
        std::snprintf(expected, sizeof expected, "%.*e", digits, value);
        ASSERT_EQ(FormatScientific(value, digits), expected) << value << " " << digits;
    }
    EXPECT_EQ(FormatScientific(0.0, 3), "0.000e+00");
    EXPECT_EQ(FormatScientific(2.461772e-3, 6), "2.461772e-03");
    EXPECT_EQ(FormatScientific(std::numeric_limits<double>::infinity(), 2), "inf");
}

// The length measured without writing is that of the text, at the edges where
// rounding adds a digit (below each power of ten, at ties), for signs, zeros,
// huge values, values that are not finite and any number of decimals.
TEST(FixedTextLength, IsTheLengthOfTheText)
{
    std::vector<std::pair<double, int>> cases = {
        {9.9999995, 6},  {9.9999994999, 6}, {-9.9999995, 6}, {99.5, 0},   {99.49999999999999, 0}, {0.5, 0},
        {-0.0, 3},       {0.0, 0},          {-1e-300, 12},   {1e15, 2},   {999999999999999.9, 0}, {1e300, 12},
        {9.5, 0},        {8.5, 0},          {0.95, 1},       {9.95, 1},   {99.95, 1},             {5e-324, 400},
        {std::numeric_limits<double>::infinity(), 4},        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::quiet_NaN(), 5},       {-std::numeric_limits<double>::quiet_NaN(), 5},
        {123.456, -1},   {9.9999999, -7},   {0.999999999999999, 15}, {9.99999999999999e14, 3}};
    for (int k = 1; k <= 16; ++k)
        for (int decimals : {0, 1, 6, 12, 17}) {
            const double power = std::pow(10.0, k);
            for (double value : {power, std::nextafter(power, 0.0), power - 0.5 * std::pow(10.0, -decimals),
                                 std::nextafter(power - 0.5 * std::pow(10.0, -decimals), 0.0)})
                cases.push_back({value, decimals});
        }
    std::mt19937_64 random(99);
    std::uniform_real_distribution<double> exponent(-20, 20);
    for (int round = 0; round < 100000; ++round)
        cases.push_back({std::pow(10.0, exponent(random)) * (round % 2 ? -1 : 1), static_cast<int>(random() % 20)});
    for (const auto& [value, decimals] : cases)
        ASSERT_EQ(FixedTextLength(value, decimals), FormatFixed(value, decimals).size()) << value << " " << decimals;
}
