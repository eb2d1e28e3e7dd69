/*
 * Fills the table in stages: Resize gives all eight columns the same length, then Complete derives
 * the extrapolations and exact values from x and the three solutions, which must be in place by
 * then.
 */
#include "richardson_extrapolation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "problem_catalogue.h"

bool RichardsonTable::Resize(int steps)
{
    // steps = 4 gives 5 points; a negative count gives an empty table and still succeeds.
    const std::size_t points = steps < 0 ? 0 : static_cast<std::size_t>(steps) + 1;
    try {
        for (auto* column : {&x, &yN, &y2N, &y4N, &ext1, &ext2, &ext3, &exact})
            column->assign(points, 0.0);
    } catch (const std::bad_alloc&) {
        for (auto* column : {&x, &yN, &y2N, &y4N, &ext1, &ext2, &ext3, &exact})
            std::vector<double>().swap(*column);
        return false;
    }
    return true;
}

void RichardsonTable::Complete(int problem, const EquationFormulas* formulas)
{
    // Formulas passed along with a catalogue problem are ignored.
    const EquationFormulas* typed = problem == kOwnEquationProblem ? formulas : nullptr;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Errors that fall by four per halving cancel: 1.4, 1.1 and 1.025 all extrapolate to 1.
        const ExtrapolationValues values = Extrapolate(yN[i], y2N[i], y4N[i]);
        ext1[i] = values.ext1;
        ext2[i] = values.ext2;
        ext3[i] = values.ext3;
        if (!typed)
            exact[i] = ExactSolution(x[i], problem);
    }
    if (typed)
        typed->ExactValues(x.size(), x.data(), 1, exact.data(), 1);
    // A typed exact solution that is nowhere finite on the grid is none.
    if (typed && !HasExactValues())
        std::fill(exact.begin(), exact.end(), std::numeric_limits<double>::quiet_NaN());
}

bool RichardsonTable::HasExactValues() const
{
    return std::any_of(exact.begin(), exact.end(), [](double value) { return std::isfinite(value); });
}
