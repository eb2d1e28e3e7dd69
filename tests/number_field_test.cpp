// The reading of the number fields: plain numbers exactly as strtod reads them,
// decimal commas, constant expressions, whole-number fields, and every refusal
// with its message.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "run_settings.h"
#include "command_texts.h"
#include "number_field.h"

namespace {
using formulas::ReadNumberField;

// Gives the raw pattern of a double for comparison. Unlike ==, comparing patterns tells -0.0 from
// 0.0 and lets a NaN equal an identical NaN, so the tests can demand the same result down to the
// sign of zero.
std::uint64_t Bits(double value)
{
    std::uint64_t bits;
    // Copying the bytes is the defined way to see a double as an integer; reading it through a
    // cast pointer would break the aliasing rules.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Number texts as people and programs write them: signs, blanks, digits around
// a point, exponents near the ends of the double range, long mantissas, hex.
std::string GeneratedNumber(std::mt19937_64& random)
{
    // Returns 0 to n-1, so pick(4) == 0 holds about one time in four. n must be positive, since it
    // is the divisor of the remainder.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };
    // A count of 0 gives an empty text, which is how forms with nothing after the point, such as
    // "12.", come about.
    auto digits = [&](int count) {
        std::string text;
        for (int k = 0; k < count; ++k)
            text += static_cast<char>('0' + pick(10));
        return text;
    };
    std::string text(pick(3) == 0 ? " " : "");
    text += pick(4) == 0 ? "-" : pick(8) == 0 ? "+" : "";
    // About one text in ten is hexadecimal. At least one digit follows "0x", because a bare "0x"
    // is no number and is refused. The digits drawn are 0 to 9 only, so the letters a to f don't
    // occur here.
    if (pick(10) == 0) {
        text += "0x" + digits(1 + pick(3)) + (pick(2) ? "." + digits(pick(20)) : "");
        // The exponent is a decimal count of powers of two: "0x12.5p-3" is 18.3125 / 8 =
        // 2.2890625. It runs up to 1199 in both directions, far enough to overflow to infinity and
        // to underflow to zero.
        text += "p" + std::string(pick(2) ? "-" : "") + std::to_string(pick(1200));
        return text;
    }
    // No digit before the point in a quarter of the cases, otherwise mostly 1 to 6 and now and
    // then up to 40, more than a double can hold, so that rounding is exercised.
    const int before = pick(4) == 0 ? 0 : 1 + pick(pick(5) == 0 ? 40 : 6);
    // With nothing before the point at least one digit must follow it, since a lone "." is no
    // number; otherwise 0 to 24 digits follow.
    const int after = before == 0 ? 1 + pick(25) : pick(25);
    text += digits(before);
    // With after == 0 a point is still written now and then, giving texts such as "12.".
    if (after > 0 || pick(4) == 0)
        text += "." + digits(after);
    // A third of the exponents lie between 280 and 339, around the limits near 1e308 and 1e-324,
    // and so reach infinity, subnormal numbers and zero; the others stay below 30.
    if (pick(2))
        text += std::string(pick(2) ? "e" : "E") + (pick(2) ? "-" : pick(3) == 0 ? "+" : "") +
                std::to_string(pick(3) == 0 ? 280 + pick(60) : pick(30));
    // strtod stops in front of trailing blanks, so the test has to allow them in the unread rest.
    text += pick(5) == 0 ? "  " : "";
    return text;
}
}  // namespace

// Every text that strtod reads whole gives strtod's double, bit for bit: what a
// plain number meant before, it means now.
TEST(NumberField, PlainNumbersAreStrtodsDoubles)
{
    // strtod takes its decimal point from the locale. Under one with a decimal comma it would stop
    // at the "." and the expected values would be wrong.
    std::setlocale(LC_NUMERIC, "C");
    std::mt19937_64 random(20261230);
    int compared = 0;
    for (int k = 0; k < 5000; ++k) {
        const std::string text = GeneratedNumber(random);
        char* end = nullptr;
        const double expected = std::strtod(text.c_str(), &end);
        // Checks the generator, not the reader: if anything but blanks were left over, the
        // expected value would belong to only a part of the text.
        ASSERT_EQ(std::string(end).find_first_not_of(' '), std::string::npos) << text;
        const auto read = ReadNumberField(NumberField::Y0, text);
        ASSERT_TRUE(std::holds_alternative<double>(read)) << text;
        ASSERT_EQ(Bits(std::get<double>(read)), Bits(expected)) << text;
        ++compared;
    }
    EXPECT_EQ(compared, 5000);
    // The ends of the range and strtod's words.
    for (const char* text : {"1e999", "-1e999", "1e-999", "4.9e-324", "2.4e-324", "inf", "-Infinity", "NAN",
                             "0x1p-1075", "0x1.8p1", "0x1p1024",
                             "0x0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                             "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                             "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                             "00000000000000000000000000000000000001p+5",
                             "0x10000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                             "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                             "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                             "000000000000000000000000000000000000000p-5"}) {
        // Some of these sit on rounding borders: 0x1p-1075 is exactly half the smallest subnormal
        // and goes to the even neighbour 0, 2.4e-324 lies just below that half, and 0x1p1024 is
        // the first power of two past the range.
        const double expected = std::strtod(text, nullptr);
        const auto read = ReadNumberField(NumberField::Tol, text);
        // A plain number that overflows is accepted as infinity, whereas "2*1e999", an expression,
        // is refused in the Refusals test.
        ASSERT_TRUE(std::holds_alternative<double>(read)) << text;
        EXPECT_EQ(Bits(std::get<double>(read)), Bits(expected)) << text;
    }
}

// Decimal commas, constant expressions and whole numbers: each text with the
// double it must give.
TEST(NumberField, CommasExpressionsAndWholeNumbers)
{
    const struct {
        NumberField field;
        const char* text;
        double value;
    } cases[] = {
        {NumberField::Y0, "0,5", 0.5},
        {NumberField::Tol, "0,00000001", 1e-8},
        {NumberField::Yn, " -1,25e3 ", -1250.0},
        {NumberField::Yn, "1/3", 1.0 / 3.0},
        {NumberField::Yn, "43/3", 14.333333333333334},
        {NumberField::Xn, "pi/2", 3.141592653589793 / 2.0},
        {NumberField::Xn, "π/2", 3.141592653589793 / 2.0},
        {NumberField::Tol, "2*10^-3", 2.0 * std::pow(10.0, -3.0)},
        {NumberField::Tol, "10^−8", 1e-8},
        {NumberField::X0, "exp(1)", std::exp(1.0)},
        {NumberField::X0, "ln(e)", 1.0},
        {NumberField::X0, "- 3", -3.0},
        {NumberField::Y0, "2·0,5", 1.0},
        {NumberField::N, "1e3", 1000.0},
        {NumberField::N, "2*500", 1000.0},
        {NumberField::N, "2 × 500", 1000.0},
        {NumberField::N, "20.0", 20.0},
        {NumberField::N, "0x10", 16.0},
        {NumberField::Itmax, "-3", -3.0},
        {NumberField::Komma, "99999999999", 2147483647.0},           // clamped, as atoi clamps
        {NumberField::N, "-1e20", -2147483648.0},
    };
    for (const auto& c : cases) {
        const auto read = ReadNumberField(c.field, c.text);
        // The streamed message is evaluated only when the assertion fails, so the std::get for the
        // refusal doesn't throw on a successful read.
        ASSERT_TRUE(std::holds_alternative<double>(read))
            << c.text << ": " << FieldRefusalMessage(std::get<FieldRefusal>(read));
        EXPECT_EQ(std::get<double>(read), c.value) << c.text;
    }
    EXPECT_EQ(std::get<int>(formulas::ReadWholeNumberField(NumberField::N, "2*500")), 1000);
    // Digits beyond the double range clamp as well.
    EXPECT_EQ(std::get<int>(formulas::ReadWholeNumberField(NumberField::N, std::string(400, '9'))), 2147483647);
    // A NaN is unequal to itself, hence isnan. TOL takes "nan" as a number, while the whole-number
    // field Komma refuses it as NotWhole.
    EXPECT_TRUE(std::isnan(std::get<double>(ReadNumberField(NumberField::Tol, "nan"))));
    // Each typed 0 is a number of its own, so 0/0 is not a quotient that cancels to 1.
    EXPECT_TRUE(std::isnan(std::get<double>(ReadNumberField(NumberField::Tol, "0/0"))));
    EXPECT_EQ(std::get<double>(ReadNumberField(NumberField::Tol, "1/0")), INFINITY);
}

// Whatever is no number is refused with the field, and where it helps the
// character, in the message; whole-number fields refuse fractions.
TEST(NumberField, Refusals)
{
    // An empty message means that only field, fault and text are compared. Positions in the
    // messages count from 1: in "1.000,5" the comma is character 6.
    const struct {
        NumberField field;
        std::string text;
        FieldFault fault;
        std::string message;
    } cases[] = {
        {NumberField::N, "", FieldFault::Empty, "Das Feld N ist leer. Es wurde nichts berechnet."},
        {NumberField::Tol, " \t ", FieldFault::Empty, "Das Feld TOL ist leer. Es wurde nichts berechnet."},
        {NumberField::N, "20abc", FieldFault::Formula,
         "Das Feld N enthält den unbekannten Namen \"abc\" (Zeichen 3). Es wurde nichts berechnet."},
        {NumberField::Y0, "17 Meter", FieldFault::Formula,
         "Das Feld Y0 enthält den unbekannten Namen \"Meter\" (Zeichen 4). Es wurde nichts berechnet."},
        {NumberField::N, "20.7", FieldFault::NotWhole,
         "Das Feld N muss eine ganze Zahl enthalten, nicht \"20.7\". Es wurde nichts berechnet."},
        {NumberField::Komma, "nan", FieldFault::NotWhole, ""},
        {NumberField::Itmax, "10/4", FieldFault::NotWhole, ""},
        {NumberField::X0, "1.000,5", FieldFault::CommaAndPoint,
         "Das Feld X0 enthält ein Dezimalkomma und einen Dezimalpunkt; bitte nur eines davon verwenden (Zeichen 6). "
         "Es wurde nichts berechnet."},
        {NumberField::X0, "2x", FieldFault::Formula,
         "Das Feld X0 muss eine Zahl enthalten, nicht die Variable \"x\" (Zeichen 2). Es wurde nichts berechnet."},
        {NumberField::Yn, "y(1)", FieldFault::Formula, ""},
        {NumberField::Tol, "1e-8 €", FieldFault::Formula,
         "Das Feld TOL enthält das unerlaubte Zeichen \"€\" (Zeichen 6). Es wurde nichts berechnet."},
        {NumberField::Tol, "2*1e999", FieldFault::Formula,
         "Das Feld TOL enthält die Zahl \"1e999\", die größer ist als die größte darstellbare Zahl (etwa 1.8e308) "
         "(Zeichen 3). Es wurde nichts berechnet."},
        {NumberField::Yn, "1/(3-3)+", FieldFault::Formula, ""},
        {NumberField::Y0, "0x", FieldFault::Formula, ""},
        {NumberField::Y0, "1,", FieldFault::Formula, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = ReadNumberField(c.field, c.text);
        ASSERT_TRUE(std::holds_alternative<FieldRefusal>(read));
        const FieldRefusal& refusal = std::get<FieldRefusal>(read);
        EXPECT_EQ(refusal.field, c.field);
        EXPECT_EQ(refusal.fault, c.fault);
        // The refusal carries the text as typed, blanks included, as the case " \t " shows.
        EXPECT_EQ(refusal.text, c.text);
        if (!c.message.empty()) {
            EXPECT_EQ(FieldRefusalMessage(refusal), c.message);
        }
    }
}

// The settings: every field read in its order, the first refusal returned, the
// empty interval refused; X0 > Xn is a problem of its own.
TEST(NumberField, RunSettings)
{
    // The order is N, TOL, X0, Xn, Y0, Yn, ITMAX, Komma and the output base; the cases below
    // change single fields of this valid set.
    const FieldTexts plain{"3", "1e-8", "1", "3", "17", "43/3", "10", "5", "lauf"};
    const RunSettingsReading read = ReadRunSettings(1, plain);
    ASSERT_FALSE(read.refusal);
    EXPECT_EQ(read.settings.n, 3);
    EXPECT_EQ(read.settings.yn, 14.333333333333334);
    EXPECT_EQ(read.settings.decimals, 5);
    EXPECT_EQ(read.settings.outputBase, "lauf");

    FieldTexts two = plain;
    two.tol = "klein";
    two.komma = "viele";
    // Both TOL and Komma are unreadable here, and TOL is reported because it is read first.
    const RunSettingsReading first = ReadRunSettings(1, two);
    ASSERT_TRUE(first.refusal);
    EXPECT_EQ(first.refusal->field, NumberField::Tol);
    // The output base is filled in even when a number field is refused.
    EXPECT_EQ(first.settings.outputBase, "lauf");

    FieldTexts empty = plain;
    // "1,0" and the "1" in X0 differ as texts but are the same number, so the interval check has
    // to compare the values read.
    empty.xn = "1,0";
    const RunSettingsReading interval = ReadRunSettings(1, empty);
    ASSERT_TRUE(interval.refusal);
    EXPECT_EQ(interval.refusal->fault, FieldFault::EmptyInterval);

    FieldTexts descending = plain;
    descending.x0 = "3";
    descending.xn = "1";
    EXPECT_FALSE(ReadRunSettings(1, descending).refusal);
}
