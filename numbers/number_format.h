// Every number the program shows or writes becomes text here. The decimal
// separator is always the point, whatever the locale.
#pragma once

#include <string>

class TextPool;

// value with `decimals` digits after the point, the text of C's "%.*f" (rounded
// from the exact binary value, ties to even). Texts of any length are returned
// whole. A negative `decimals` acts as C's "%.*f" with a negative precision does:
// as if no precision were given, so six decimals.
std::string FormatFixed(double value, int decimals);

// The same text appended to `out`, without a temporary string.
void AppendFixed(std::string& out, double value, int decimals);

// The same text written at `at`, which has room for FixedTextRoom(decimals)
// bytes; returns its end. For long texts built in place (see parallel_text.h).
char* WriteFixed(char* at, double value, int decimals);
// The same text written at `at` when it fits before `end`; returns its end, or
// nullptr when it does not fit.
char* WriteFixedUpTo(char* at, char* end, double value, int decimals);
// Room for the text of any double with `decimals` decimals.
std::size_t FixedTextRoom(int decimals);
// The exact length of that text, found without writing it for all but values
// near a power of ten, huge ones and those that are not finite: a text can be
// measured first and then written straight into its place.
std::size_t FixedTextLength(double value, int decimals);
// The same for many values with the same decimals.
class FixedTextMeasure {
public:
    explicit FixedTextMeasure(int decimals);
    std::size_t operator()(double value) const;

private:
    int decimals_, precision_;
    double margin_;       // below a power of ten, the distance within which rounding may carry
    std::size_t tail_;    // the point and the decimals
};

// value in decimal, "-" before a negative one.
std::string FormatInt(int value);

// Entries 0 ... n + 1 of values, each as FormatFixed(entry, decimals) followed by
// one blank; n < -1 gives the empty text.
std::string FormatVector(const double* values, int n, int decimals);
void AppendVector(std::string& out, const double* values, int n, int decimals);
// The same on the threads of pool (long rows; see parallel_text.h).
void AppendVector(TextPool& pool, std::string& out, const double* values, int n, int decimals);

// Upper bound of the characters AppendFixed writes for one value.
std::size_t FixedTextBound(double value, int decimals);

// "(10^-k)" naming the first position from 2 on of FormatFixed(tol, 15) that is
// not "0", or "FEHLER" when there is none.
std::string ToleranceExponentLabel(double tol);

// The shortest text that reads back as `value` ("1e-08", "0.5", "0", "-1", "inf",
// "nan"): a value as it was read, for messages.
std::string FormatShortest(double value);

// 10^exponent (a whole number) as the double nearest to it, read from "1e<exponent>":
// the pow of some C libraries (mingw's) misses it by an ulp where glibc's does not.
double PowerOfTen(double exponent);

// value as C's "%.*e" in the C locale: one digit, the point, `digits` digits, "e"
// and a signed exponent of at least two digits ("2.461772e-03").
std::string FormatScientific(double value, int digits);
