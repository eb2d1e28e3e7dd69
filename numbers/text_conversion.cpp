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

// For a text that from_chars found out of range: true when its value is too
// large (overflow), false when it is too small (underflow). `hex`: hexadecimal
// digits (after "0x"), each worth 4 binary places, and a binary exponent after
// 'p'; else decimal digits and a decimal exponent after 'e'. The magnitude is the
// exponent of the first significant digit, plus one place, plus the exponent.
bool Overflows(std::string_view digits, bool hex)
{
    const auto isDigit = [hex](char c) { return hex ? IsHexDigit(c) : IsDigit(c); };
    const long long place = hex ? 4 : 1;
    std::size_t i = 0;
    long long magnitude = 0;
    bool seenSignificant = false;
    long long leadingFractionZeros = 0;
    while (i < digits.size() && isDigit(digits[i])) {
        if (digits[i] != '0' || seenSignificant) {
            seenSignificant = true;
            magnitude += place;
        }
        ++i;
    }
    if (i < digits.size() && digits[i] == '.') {
        ++i;
        while (i < digits.size() && isDigit(digits[i])) {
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
        magnitude = -place * leadingFractionZeros;
    const char marker = hex ? 'p' : 'e';
    if (i < digits.size() && (digits[i] == marker || digits[i] == marker - 'a' + 'A')) {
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
            value = Overflows(hex, true) ? std::numeric_limits<double>::infinity() : 0.0;
        return {negative ? -value : value, offset + 2 + static_cast<std::size_t>(result.ptr - hex.data())};
    }
    const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument)
        return {};
    if (result.ec == std::errc::result_out_of_range)
        value = Overflows(rest, false) ? std::numeric_limits<double>::infinity() : 0.0;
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
