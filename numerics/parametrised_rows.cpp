/*
 * Sets up the grid and the four arrays, one entry per interior row, that Form later overwrites.
 * Initialise must have succeeded before Form runs, and the formulas are kept by pointer, so they
 * must outlive this object.
 */
#include "parametrised_rows.h"

#include <new>

bool ParametrisedRows::Initialise(int n, double x0, double y0, double xn, double yn,
                                  const ParametrisedFormulas& formulas)
{
    if (n < 1)
        return false;
    n_ = n;
    x0_ = x0;
    y0_ = y0;
    xn_ = xn;
    yn_ = yn;
    formulas_ = &formulas;
    for (int end = 0; end < 2; ++end) {
        const IntervalEnd at = end == 0 ? IntervalEnd::Left : IntervalEnd::Right;
        condition_[end] = formulas.HasCondition(at);
        slope_[end] = condition_[end] && formulas.ConditionNamesSlope(at);
    }
    // With n = 3 and an unknown slope at the left end only, y0 is entry 1 of 6 unknowns.
    first_ = slope_[0] ? 1 : 0;
    unknowns_ = static_cast<std::size_t>(n) + 2 + (slope_[0] ? 1 : 0) + (slope_[1] ? 1 : 0);
    h_ = (xn - x0) / static_cast<double>(n + 1);
    try {
        for (auto* array : {&f_, &fy_, &fyp_, &fp_})
            array->assign(static_cast<std::size_t>(n), 0.0);
    } catch (const std::bad_alloc&) {
        for (auto* array : {&f_, &fy_, &fyp_, &fp_})
            std::vector<double>().swap(*array);
        return false;
    }
    return true;
}

std::size_t ParametrisedRows::HeldBytes() const
{
    return (f_.capacity() + fy_.capacity() + fyp_.capacity() + fp_.capacity()) * sizeof(double);
}
