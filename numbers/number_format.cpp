#include "number_format.h"

#include "parallel_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace {
int EffectiveDecimals(int decimals) { return decimals < 0 ? 6 : decimals; }

// The decimals up to which ExactFixedDigits works: 10^19 is the largest power of
// ten below 2^64, and a mantissa times 5^19 stays below 2^98.
constexpr int kExactDecimals = 19;

constexpr std::array<std::uint64_t, kExactDecimals + 1> Powers(std::uint64_t base)
{
    std::array<std::uint64_t, kExactDecimals + 1> powers{};
    std::uint64_t power = 1;
    for (auto& entry : powers) {
        entry = power;
        power *= base;
    }
    return powers;
}
constexpr auto kPowersOfFive = Powers(5);
constexpr auto kPowersOfTen = Powers(10);

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// value * 10^precision rounded to the nearest integer, ties to even, from the
// exact binary value (as the C library's "%.*f" rounds); false when the value is
// not finite, the precision beyond kExactDecimals or the result not below 2^64.
// value = m * 2^e, so value * 10^p = m * 5^p * 2^(e + p): one exact product and
// a shift.
inline bool ScaledAndRounded(double value, int precision, std::uint64_t& rounded)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased == 0x7ff || precision > kExactDecimals)
        return false;
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent = -1074;
    if (biased != 0) {
        mantissa |= std::uint64_t{1} << 52;
        exponent = biased - 1075;
    }
    using Wide = unsigned __int128;
    const Wide scaled = static_cast<Wide>(mantissa) * kPowersOfFive[static_cast<std::size_t>(precision)];
    const int shift = exponent + precision;
    if (shift >= 0) {
        if (shift >= 64 || (scaled >> (64 - shift)) != 0)
            return false;
        rounded = static_cast<std::uint64_t>(scaled << shift);
        return true;
    }
    if (shift <= -100) {  // scaled < 2^98: below half a unit
        rounded = 0;
        return true;
    }
    const int down = -shift;
    Wide whole = scaled >> down;
    const Wide rest = scaled - (whole << down);
    const Wide half = static_cast<Wide>(1) << (down - 1);
    if (rest > half || (rest == half && (whole & 1) != 0))
        ++whole;
    if ((whole >> 64) != 0)
        return false;
    rounded = static_cast<std::uint64_t>(whole);
    return true;
}

// count (at most 8) digits of number, the last at end - 1, leading zeros included.
inline void WriteShortDigitsBackwards(char* end, std::uint32_t number, int count)
{
    for (; count >= 2; count -= 2) {
        const std::uint32_t pair = (number % 100) * 2;
        number /= 100;
        end -= 2;
        end[0] = kDigitPairs[pair];
        end[1] = kDigitPairs[pair + 1];
    }
    if (count == 1)
        *--end = static_cast<char>('0' + number % 10);
}

// count digits of number, the last at end - 1, leading zeros included; eight at
// a time in 32-bit arithmetic.
inline void WriteDigitsBackwards(char* end, std::uint64_t number, int count)
{
    constexpr std::uint64_t kEightDigits = 100000000;
    for (; count > 8; count -= 8) {
        WriteShortDigitsBackwards(end, static_cast<std::uint32_t>(number % kEightDigits), 8);
        number /= kEightDigits;
        end -= 8;
    }
    WriteShortDigitsBackwards(end, static_cast<std::uint32_t>(number), count);
}

inline int DigitCount(std::uint64_t number)
{
    int digits = 1;
    while (digits <= kExactDecimals && number >= kPowersOfTen[static_cast<std::size_t>(digits)])
        ++digits;
    return digits;
}

// The text of value with `precision` decimals, byte for byte what std::to_chars
// with the fixed format writes, for values whose scaled value fits 64 bits (every
// number of a step log or a result file in practice); nullptr for the others.
// Several times faster than to_chars, which works in arbitrary precision.
template <int Precision>
char* ExactFixedDigits(char* at, double value, int precision)
{
    if constexpr (Precision >= 0)
        precision = Precision;
    std::uint64_t rounded = 0;
    if (!ScaledAndRounded(value, precision, rounded))
        return nullptr;
    if (std::signbit(value))
        *at++ = '-';
    const std::uint64_t unit = kPowersOfTen[static_cast<std::size_t>(precision)];
    const std::uint64_t whole = rounded / unit;
    const int wholeDigits = DigitCount(whole);
    at += wholeDigits;
    WriteDigitsBackwards(at, whole, wholeDigits);
    if (precision == 0)
        return at;
    *at++ = '.';
    at += precision;
    WriteDigitsBackwards(at, rounded - whole * unit, precision);
    return at;
}

char* ExactFixed(char* at, double value, int precision)
{
    // The step log's and the result files' decimals get divisions by constants.
    switch (precision) {
    case 5:
        return ExactFixedDigits<5>(at, value, precision);
    case 12:
        return ExactFixedDigits<12>(at, value, precision);
    default:
        return ExactFixedDigits<-1>(at, value, precision);
    }
}
}  // namespace

char* WriteFixedUpTo(char* at, char* end, double value, int decimals)
{
    const int precision = EffectiveDecimals(decimals);
    // The exact path writes at most 1 + 20 + 1 + 19 bytes; in shorter room it
    // writes into a buffer first.
    constexpr std::ptrdiff_t kExactRoom = 41;
    if (end - at >= kExactRoom) {
        if (char* written = ExactFixed(at, value, precision))
            return written;
    } else {
        char buffer[kExactRoom];
        if (char* written = ExactFixed(buffer, value, precision)) {
            if (written - buffer > end - at)
                return nullptr;
            return std::copy(buffer, written, at);
        }
    }
    const std::to_chars_result result = std::to_chars(at, end, value, std::chars_format::fixed, precision);
    return result.ec == std::errc() ? result.ptr : nullptr;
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
    if (char* written = WriteFixedUpTo(buffer, buffer + sizeof buffer, value, decimals)) {
        out.append(buffer, written);
        return;
    }
    // Longer than the small buffer: format straight into the text, then trim.
    const std::size_t start = out.size();
    out.resize(start + FixedTextBound(value, decimals));
    const std::to_chars_result result = std::to_chars(out.data() + start, out.data() + out.size(), value,
                           std::chars_format::fixed, precision);
    out.resize(static_cast<std::size_t>(result.ptr - out.data()));
}

std::size_t FixedTextRoom(int decimals) { return FixedTextBound(std::numeric_limits<double>::max(), decimals); }

char* WriteFixed(char* at, double value, int decimals)
{
    return WriteFixedUpTo(at, at + FixedTextRoom(decimals), value, decimals);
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
    const auto item = [values, decimals, itemRoom](char* at, std::size_t i) {
        at = WriteFixedUpTo(at, at + itemRoom, values[i], decimals);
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
