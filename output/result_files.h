// The texts of the result files: the single run and the three extrapolation files.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "finite_difference_newton.h"
#include "richardson_extrapolation.h"

class TextPool;

// Rows "x\tw\ty\te\n" with 12 decimals for points 0 ... n + 1, two empty lines,
// then "Maximaler Fehler: E zu N=n" without a line end.
std::string SingleRunFileText(const std::vector<ResultPoint>& points, double maxError, int n);

// The same text appended to `out` (into the room it has; the program's pool).
void AppendSingleRunFileText(std::string& out, const std::vector<ResultPoint>& points, double maxError, int n);

// The same text written in place for a gathering write: the rows in chunks on
// the program's pool, each chunk into its own region of `room`, which has
// `rowBytes` (at least the longest row) for every row; `pieces` are the chunks'
// texts in order, the last one `tail` (the lines after the rows).
struct PlacedFileText {
    std::vector<std::string_view> pieces;
    std::string tail;
};
void PlaceSingleRunFileText(char* room, std::size_t rowBytes, const std::vector<ResultPoint>& points,
                            double maxError, int n, PlacedFileText& placed);

// Start's three texts written in place the same way: room has numberBytes (at
// least the longest number with its separator) for every number of the three
// files, 11 per row; pieces[k] are file k's chunks in order.
void PlaceExtrapolationFileTexts(char* room, std::size_t numberBytes, const RichardsonTable& table,
                                 std::array<std::vector<std::string_view>, 3>& pieces);

// The files _1, _2 and _3: one line per point, values with 12 decimals separated by
// one blank, each line ending in "\n"; errors are signed, exact minus value.
std::array<std::string, 3> ExtrapolationFileTexts(const RichardsonTable& table);

// The same three texts appended one after the other to `out` (into the room it
// has; the program's pool); returns their lengths.
std::array<std::size_t, 3> AppendExtrapolationFileTexts(std::string& out, const RichardsonTable& table);

// The same texts, formatted on the threads of pool (see parallel_text.h).
std::string SingleRunFileText(TextPool& pool, const std::vector<ResultPoint>& points, double maxError, int n);
std::array<std::string, 3> ExtrapolationFileTexts(TextPool& pool, const RichardsonTable& table);
