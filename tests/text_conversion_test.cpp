/*
 * Checks ReadDouble against strtod over a table of number texts, and ReadInt against a table of
 * fixed results, each with leading blanks, trailing text and out-of-range values.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "text_conversion.h"

// ReadDouble takes what strtod takes in the C locale.
TEST(ReadDouble, AgreesWithStrtodInTheCLocale)
{
    // strtod follows LC_NUMERIC: under a locale with a decimal comma the reference would read
    // "0,5" as 0.5 instead of stopping at 0.
    std::setlocale(LC_NUMERIC, "C");
    const char* texts[] = {"0.5", "  -1.25e3xyz", "+7", "0,5", "", "abc", "1e", "1e+", ".5", "-.5e-2", "  \t12",
                           "1e400", "-1e400", "1e-400", "0x1p3", "0x.8", "0x", "-0x1.8p1", "inf", "-Infinity",
                           "1.7976931348623157e308", "4.9e-324", "00012.50000", "- 3", "--3", "+-3", "14.333333333333334",
                           "0.00000001"};
    for (const char* text : texts) {
        char* end = nullptr;
        double expected = std::strtod(text, &end);
        if (end == text)
            expected = 0.0;  // no number: +0, where mingw's C library gives -0 for "- 3"
        const double actual = ReadDouble(text);
        // -0.0 == 0.0 holds, so the comparison of values alone would miss a wrong sign on zero.
        EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << text;
        EXPECT_EQ(actual, expected) << text;
    }
    // NaN equals nothing, itself included, so these texts cannot stand in the table above.
    EXPECT_TRUE(std::isnan(ReadDouble("nan")));
    EXPECT_TRUE(std::isnan(ReadDouble(" -nan(123)")));
}

TEST(ReadInt, AtoiWithClampedOverflow)
{
    const struct { const char* text; int value; } cases[] = {
        {"20", 20}, {"  -5x", -5}, {"+3", 3}, {"", 0}, {"x1", 0}, {"3.9", 3}, {"2147483647", INT_MAX},
        {"2147483648", INT_MAX}, {"-2147483648", INT_MIN}, {"-2147483649", INT_MIN},
        {"99999999999999999999999", INT_MAX}, {"-99999999999999999999999", INT_MIN}, {"0,5", 0}, {"- 1", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadInt(c.text), c.value) << c.text;
}
