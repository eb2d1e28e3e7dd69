#include "text_conversion.h"

#include <charconv>
#include <climits>
#include <limits>
#include <optional>
#include <system_error>

namespace {
bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// For a decimal text that from_chars found out of range: true when its value is
// too large (overflow), false when it is too small (underflow).
bool DecimalOverflows(std::string_view digits)
{
    std::size_t i = 0;
    long long magnitude = 0;  // decimal exponent of the first significant digit, plus one
    bool seenSignificant = false;
    long long leadingFractionZeros = 0;
    while (i < digits.size() && IsDigit(digits[i])) {
        if (digits[i] != '0' || seenSignificant) {
            seenSignificant = true;
            ++magnitude;
        }
        ++i;
    }
    if (i < digits.size() && digits[i] == '.') {
        ++i;
        while (i < digits.size() && IsDigit(digits[i])) {
            if (!seenSignificant) {
                if (digits[i] == '0')
                    ++leadingFractionZeros;
                else
                    seenSignificant = true;
            }
            ++i;
        }
    }
    if (magnitude == 0)
        magnitude = -leadingFractionZeros;
    if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < digits.size() && (digits[i] == '+' || digits[i] == '-'))
            negative = digits[i++] == '-';
        long long exponent = 0;
        while (i < digits.size() && IsDigit(digits[i])) {
            if (exponent < 100000000)
                exponent = exponent * 10 + (digits[i] - '0');
            ++i;
        }
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0;
}
// The text after the leading blanks and an optional sign, as strtod and atoi see it.
std::string_view SkipBlanksAndSign(std::string_view text, bool& negative)
{
    std::size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    return text.substr(i);
}
}  // namespace

namespace {
// For a hexadecimal text (after "0x") that from_chars found out of range: true
// when its value is too large, false when it is too small. The magnitude is the
// binary exponent of the first nonzero digit plus the exponent after 'p'.
bool HexOverflows(std::string_view digits)
{
    std::size_t i = 0;
    long long magnitude = 0;
    bool seenSignificant = false;
    long long leadingFractionZeros = 0;
    while (i < digits.size() && IsHexDigit(digits[i])) {
        if (digits[i] != '0' || seenSignificant) {
            seenSignificant = true;
            magnitude += 4;
        }
        ++i;
    }
    if (i < digits.size() && digits[i] == '.') {
        ++i;
        while (i < digits.size() && IsHexDigit(digits[i])) {
            if (!seenSignificant) {
                if (digits[i] == '0')
                    ++leadingFractionZeros;
                else
                    seenSignificant = true;
            }
            ++i;
        }
    }
    if (magnitude == 0)
        magnitude = -4 * leadingFractionZeros;
    if (i < digits.size() && (digits[i] == 'p' || digits[i] == 'P')) {
        ++i;
        bool negative = false;
        if (i < digits.size() && (digits[i] == '+' || digits[i] == '-'))
            negative = digits[i++] == '-';
        long long exponent = 0;
        while (i < digits.size() && IsDigit(digits[i])) {
            if (exponent < 100000000)
                exponent = exponent * 10 + (digits[i] - '0');
            ++i;
        }
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0;
}

struct Reading {
    double value = 0.0;
    std::size_t used = 0;  // characters strtod would consume; 0 when no number
};

// What strtod reads from the start of `text` in the C locale, and how far.
Reading ReadPrefix(std::string_view text)
{
    bool negative = false;
    const std::string_view rest = SkipBlanksAndSign(text, negative);
    const std::size_t offset = text.size() - rest.size();
    if (rest.empty() || rest[0] == '+' || rest[0] == '-')
        return {};

    double value = 0.0;
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        // Hexadecimal floating text; "0x" without a hex digit after it reads as 0,
        // the "0" alone.
        const std::string_view hex = rest.substr(2);
        if (hex.empty() || !(IsHexDigit(hex[0]) || (hex[0] == '.' && hex.size() > 1 && IsHexDigit(hex[1]))))
            return {negative ? -0.0 : 0.0, offset + 1};
        const auto result = std::from_chars(hex.data(), hex.data() + hex.size(), value, std::chars_format::hex);
        if (result.ec == std::errc::result_out_of_range)
            value = HexOverflows(hex) ? std::numeric_limits<double>::infinity() : 0.0;
        return {negative ? -value : value, offset + 2 + static_cast<std::size_t>(result.ptr - hex.data())};
    }
    const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument)
        return {};
    if (result.ec == std::errc::result_out_of_range)
        value = DecimalOverflows(rest) ? std::numeric_limits<double>::infinity() : 0.0;
    return {negative ? -value : value, offset + static_cast<std::size_t>(result.ptr - rest.data())};
}
}  // namespace

double ReadDouble(std::string_view text) { return ReadPrefix(text).value; }

std::optional<double> ReadWholeTextAsNumber(std::string_view text)
{
    const Reading reading = ReadPrefix(text);
    if (reading.used == 0)
        return std::nullopt;
    for (std::size_t i = reading.used; i < text.size(); ++i)
        if (!IsCSpace(text[i]))
            return std::nullopt;
    return reading.value;
}

int ReadInt(std::string_view text)
{
    bool negative = false;
    const std::string_view digits = SkipBlanksAndSign(text, negative);
    std::size_t i = 0;
    constexpr long long kCap = static_cast<long long>(INT_MAX) + 1;
    long long magnitude = 0;
    while (i < digits.size() && IsDigit(digits[i])) {
        magnitude = magnitude * 10 + (digits[i] - '0');
        if (magnitude > kCap)
            magnitude = kCap;  // clamped: the rest of the digits cannot bring it back
        ++i;
    }
    if (negative)
        return static_cast<int>(-magnitude);
    return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}
