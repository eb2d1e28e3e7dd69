// Richardson extrapolation of three solutions on N, 2N and 4N steps, taken at the
// points of the N-step grid.
#pragma once

#include <cstddef>
#include <vector>

#include "equation_formulas.h"

// The double nearest 1/3 and 1/15; the differences are multiplied by them.
inline constexpr double kOneThird = 0.3333333333333333;
inline constexpr double kOneFifteenth = 0.06666666666666667;

struct ExtrapolationValues {
    double ext1, ext2, ext3;
};

inline ExtrapolationValues Extrapolate(double yN, double y2N, double y4N)
{
    const double ext1 = (4.0 * y2N - yN) * kOneThird;
    const double ext2 = (4.0 * y4N - y2N) * kOneThird;
    const double ext3 = (16.0 * ext2 - ext1) * kOneFifteenth;
    return {ext1, ext2, ext3};
}

// Entry i of every column belongs to point i of the N-step grid, i = 0 ... N.
struct RichardsonTable {
    std::vector<double> x, yN, y2N, y4N, ext1, ext2, ext3, exact;

    // Room for points 0 ... steps; false when the memory cannot be had.
    bool Resize(int steps);
    std::size_t Size() const { return x.size(); }

    // Columns ext1, ext2, ext3 from yN, y2N, y4N, and the exact solution at x: of
    // the catalogue, or of `formulas` for a typed equation (NaN without one, and
    // where the typed one is nowhere finite on the grid).
    void Complete(int problem, const EquationFormulas* formulas = nullptr);
    // Whether some exact value is finite.
    bool HasExactValues() const;
};
