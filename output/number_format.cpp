#include "number_format.h"

#include "parallel_text.h"

#include <charconv>
#include <cmath>
#include <limits>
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

void AppendFixed(std::string& out, double value, int decimals)
{
    // The fixed format with the precision is the text of "%.*f" for every double.
    const int precision = EffectiveDecimals(decimals);
    char buffer[64];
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

std::size_t FixedTextRoom(int decimals) { return FixedTextBound(std::numeric_limits<double>::max(), decimals); }

char* WriteFixed(char* at, double value, int decimals)
{
    return std::to_chars(at, at + FixedTextRoom(decimals), value, std::chars_format::fixed,
                         EffectiveDecimals(decimals))
        .ptr;
}

FixedTextMeasure::FixedTextMeasure(int decimals)
    : decimals_(decimals),
      precision_(EffectiveDecimals(decimals)),
      // Rounding carries into a new digit only when the value lies within half a
      // unit of the last decimal below a power of ten; twice that margin leaves
      // room for the rounding of the margin itself.
      margin_(2.0 * PowerOfTen(-static_cast<double>(EffectiveDecimals(decimals)))),
      tail_(precision_ > 0 ? 1 + static_cast<std::size_t>(precision_) : 0)
{
}

std::size_t FixedTextMeasure::operator()(double value) const
{
    // The powers of ten up to 10^15 are exact doubles; beyond them, near them and
    // for values that are not finite the text is written to be measured.
    static constexpr double kPowers[] = {1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                         1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double magnitude = std::fabs(value);
    if (magnitude < 1e15) {
        std::size_t digits = 1;
        while (magnitude >= kPowers[digits - 1])
            ++digits;
        // Close below the power the difference is exact (Sterbenz).
        if (kPowers[digits - 1] - magnitude > margin_)
            return (std::signbit(value) ? 1 : 0) + digits + tail_;
    }
    if (precision_ <= 64) {
        char buffer[400];
        return static_cast<std::size_t>(WriteFixed(buffer, value, decimals_) - buffer);
    }
    std::string text;
    AppendFixed(text, value, decimals_);
    return text.size();
}

std::size_t FixedTextLength(double value, int decimals) { return FixedTextMeasure(decimals)(value); }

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

namespace {
// On pool, or on the program's pool when pool is null.
void AppendVectorOn(TextPool* pool, std::string& out, const double* values, int n, int decimals)
{
    if (n < -1)
        return;
    const std::size_t count = static_cast<std::size_t>(n) + 2;
    const std::size_t bytesPerItem = static_cast<std::size_t>(EffectiveDecimals(decimals)) + 6;
    const std::size_t itemRoom = FixedTextRoom(decimals) + 1;
    const int precision = EffectiveDecimals(decimals);
    const auto item = [values, precision, itemRoom](char* at, std::size_t i) {
        at = std::to_chars(at, at + itemRoom, values[i], std::chars_format::fixed, precision).ptr;
        *at++ = ' ';
        return at;
    };
    if (pool)
        AppendWrittenInParallel(*pool, out, count, bytesPerItem, itemRoom, item);
    else
        AppendWrittenInParallel(out, count, bytesPerItem, itemRoom, item);
}
}  // namespace

void AppendVector(std::string& out, const double* values, int n, int decimals)
{
    AppendVectorOn(nullptr, out, values, n, decimals);
}

void AppendVector(TextPool& pool, std::string& out, const double* values, int n, int decimals)
{
    AppendVectorOn(&pool, out, values, n, decimals);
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

std::string FormatShortest(double value)
{
    if (std::isnan(value))
        return "nan";  // without the sign bit that to_chars may show
    char buffer[64];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string FormatScientific(double value, int digits)
{
    // std::to_chars knows no locale: its text is the C locale's at any setting.
    char buffer[512];
    const int precision = std::clamp(digits, 0, 400);
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, precision);
    if (result.ec != std::errc())
        return std::string();
    return std::string(buffer, result.ptr);
}

double PowerOfTen(double exponent)
{
    const std::string text = "1e" + std::to_string(static_cast<long long>(exponent));
    double value = 0.0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
        return std::pow(10.0, exponent);  // beyond the doubles: 0 or infinity
    return value;
}
