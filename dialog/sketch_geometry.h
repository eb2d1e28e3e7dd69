// The sketch inside the group box "Skizze": the axes with their arrowheads, and
// for Draw the letters, the ticks with their values, the problem's name and the
// polyline of the series, as drawing operations in client pixels.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dialog_window.h"
#include "finite_difference_newton.h"

// The axes alone, as every paint shows them.
std::vector<DrawOperation> SketchAxes();

// The whole sketch of points 0 ... N + 1 of the series (x, y hold `count` valid
// points). The polyline leaves out a point (but the last) on the same pixel as
// the one before it: a line to it would draw nothing. Points that the series does not hold are not drawn: with N + 2 > count
// the points the series has are drawn; with no points, or N below -1, only the
// axes and the letters.
std::vector<DrawOperation> SketchOperations(const double* x, const double* y, std::size_t count, int n,
                                            const std::string& problemName);
// The same for result points: x and the computed value.
std::vector<DrawOperation> SketchOperations(const std::vector<ResultPoint>& points, int n,
                                            const std::string& problemName);

// double to a 32-bit pixel value or scale: truncation toward zero, clamped to the
// int range, NaN as 0.
int TruncateToInt(double value);
