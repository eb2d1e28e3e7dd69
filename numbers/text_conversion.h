// Reading numbers from field texts as the C library's strtod and atoi do (leading
// blanks skipped, the longest numeric prefix taken, 0 when there is none), but
// always with the decimal point, whatever the locale.
#pragma once

#include <optional>
#include <string_view>

double ReadDouble(std::string_view text);

// strtod's value when the whole text (but blanks before and after) is one number
// that strtod reads, hexadecimal, inf and nan included; nullopt otherwise.
std::optional<double> ReadWholeTextAsNumber(std::string_view text);

// atoi, with a value beyond the int range clamped to INT_MIN or INT_MAX.
int ReadInt(std::string_view text);
