#include "text_conversion.h"

#include <charconv>
#include <climits>
#include <limits>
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

double ReadDouble(std::string_view text)
{
    bool negative = false;
    const std::string_view rest = SkipBlanksAndSign(text, negative);
    if (rest.empty() || rest[0] == '+' || rest[0] == '-')
        return 0.0;

    double value = 0.0;
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        // Hexadecimal floating text; "0x" without a hex digit after it reads as 0.
        const std::string_view hex = rest.substr(2);
        if (!hex.empty() && (IsHexDigit(hex[0]) || (hex[0] == '.' && hex.size() > 1 && IsHexDigit(hex[1])))) {
            const auto result = std::from_chars(hex.data(), hex.data() + hex.size(), value, std::chars_format::hex);
            if (result.ec == std::errc::result_out_of_range) {
                // Out of range: overflow unless the binary exponent is negative.
                const auto p = hex.find_first_of("pP");
                const bool tiny = p != std::string_view::npos && p + 1 < hex.size() && hex[p + 1] == '-';
                value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
            }
        }
        return negative ? -value : value;
    }
    const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument)
        return 0.0;
    if (result.ec == std::errc::result_out_of_range)
        value = DecimalOverflows(rest) ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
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
