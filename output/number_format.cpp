#include "number_format.h"

#include "parallel_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace {
int EffectiveDecimals(int decimals) { return decimals < 0 ? 6 : decimals; }
}

std::size_t FixedTextBound(double value, int decimals)
{
    // sign + integer digits (at most 309 for a double) + point + decimals
    std::size_t integerDigits = 1;
    if (std::isfinite(value)) {
        const double magnitude = std::fabs(value);
        if (magnitude >= 1.0)
            integerDigits = static_cast<std::size_t>(std::log10(magnitude)) + 2;
    } else {
        integerDigits = 4;  // "-nan", "inf"
    }
    return 2 + integerDigits + static_cast<std::size_t>(EffectiveDecimals(decimals));
}

namespace {
// |value| below 2^kExactShortestExponent[p] has an ulp below 10^-p, so the exact
// value lies within half of 10^-p of its shortest round-trip text; when that text
// has at most p decimals it is then also the text of "%.pf", padded with zeros.
// The exponent is floor(53 - p log2 10), never an integer for p > 0.
int ShortestTextExponent(int precision)
{
    return static_cast<int>(std::floor(53.0 - static_cast<double>(precision) * 3.321928094887362));
}

bool AppendShortestFixed(std::string& out, double value, int precision)
{
    if (precision > 300 || !(std::fabs(value) < std::ldexp(1.0, ShortestTextExponent(precision))))
        return false;
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return false;
    const char* point = std::find(buffer, result.ptr, '.');
    const int decimals = point == result.ptr ? 0 : static_cast<int>(result.ptr - point - 1);
    if (decimals > precision)
        return false;
    out.append(buffer, result.ptr);
    if (precision > 0) {
        if (point == result.ptr)
            out.push_back('.');
        out.append(static_cast<std::size_t>(precision - decimals), '0');
    }
    return true;
}
}  // namespace

void AppendFixed(std::string& out, double value, int decimals)
{
    const int precision = EffectiveDecimals(decimals);
    if (AppendShortestFixed(out, value, precision))
        return;
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (result.ec == std::errc()) {
        out.append(buffer, result.ptr);
        return;
    }
    // Longer than the small buffer: format straight into the text, then trim.
    const std::size_t start = out.size();
    out.resize(start + FixedTextBound(value, decimals));
    result = std::to_chars(out.data() + start, out.data() + out.size(), value,
                           std::chars_format::fixed, precision);
    out.resize(static_cast<std::size_t>(result.ptr - out.data()));
}

std::string FormatFixed(double value, int decimals)
{
    std::string text;
    AppendFixed(text, value, decimals);
    return text;
}

std::string FormatInt(int value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

void AppendVector(std::string& out, const double* values, int n, int decimals)
{
    if (n < -1)
        return;
    const std::size_t count = static_cast<std::size_t>(n) + 2;
    const std::size_t bytesPerItem = static_cast<std::size_t>(EffectiveDecimals(decimals)) + 6;
    AppendInParallel(out, count, bytesPerItem, [&](std::string& text, std::size_t i) {
        AppendFixed(text, values[i], decimals);
        text.push_back(' ');
    });
}

std::string FormatVector(const double* values, int n, int decimals)
{
    std::string text;
    AppendVector(text, values, n, decimals);
    return text;
}

std::string ToleranceExponentLabel(double tol)
{
    const std::string s = FormatFixed(tol, 15);
    for (std::size_t i = 2; i < s.size(); ++i) {
        if (s[i] != '0')
            return "(10^-" + FormatInt(static_cast<int>(i) - 1) + ")";
    }
    return "FEHLER";
}
