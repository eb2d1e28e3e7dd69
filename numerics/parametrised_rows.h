// The difference rows of a parametrised problem on one grid, in the layout the
// solution curve and its events solve on: every end an unknown (an end whose value
// is given as the row y - Y = 0), and the slope at an end whose condition names y'
// an unknown of its own (difference_rows.h), so that the system keeps one
// tridiagonal shape. The unknowns are ordered (s0, y0, y1, ..., y_{n+1}, s_{n+1}),
// the slopes only where they are unknowns.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "difference_rows.h"
#include "equation_formulas.h"

class ParametrisedRows {
public:
    // Doubles held per interior point.
    static constexpr std::size_t kDoublesPerPoint = 4;

    // The grid of n interior points of [x0, xn]; y0 and yn are the given end values
    // where an end carries no condition. False when n < 1 or the memory cannot be
    // had.
    bool Initialise(int n, double x0, double y0, double xn, double yn, const ParametrisedFormulas& formulas);

    int InteriorPoints() const { return n_; }
    double StepWidth() const { return h_; }
    double X0() const { return x0_; }
    double Xn() const { return xn_; }
    double Y0() const { return y0_; }
    double Yn() const { return yn_; }
    std::size_t Unknowns() const { return unknowns_; }
    // The entry of y0 among the unknowns (1 with an unknown slope at X0).
    int First() const { return first_; }
    bool SlopeUnknown(IntervalEnd end) const { return slope_[end == IntervalEnd::Left ? 0 : 1]; }
    const ParametrisedFormulas& Formulas() const { return *formulas_; }
    std::size_t HeldBytes() const;

    // The rows at the unknowns w and the parameter p, the first row first:
    // visit(row, DifferenceRow, F_p), F_p the derivative of the row's residual by
    // the parameter.
    template <class Visit>
    void Form(const double* w, double p, Visit&& visit);

private:
    int n_ = 0;
    double h_ = 0.0, x0_ = 0.0, y0_ = 0.0, xn_ = 0.0, yn_ = 0.0;
    const ParametrisedFormulas* formulas_ = nullptr;
    bool condition_[2] = {false, false}, slope_[2] = {false, false};
    int first_ = 0;
    std::size_t unknowns_ = 0;
    std::vector<double> f_, fy_, fyp_, fp_;  // of the interior rows
};

template <class Visit>
void ParametrisedRows::Form(const double* w, double p, Visit&& visit)
{
    const int n = n_;
    const double h = h_, x0 = x0_, xn = xn_;
    const ParametrisedFormulas& formulas = *formulas_;
    const double* const y = w + first_;
    formulas.EvaluateRows(InteriorRows{n, h, x0, xn, y}, 1, n, p, f_.data(), fy_.data(), fyp_.data(), fp_.data());

    std::size_t row = 0;
    const auto emit = [&](const DifferenceRow& r, double Fp) { visit(row++, r, Fp); };
    const auto atEnd = [&](double x, double value, double slope) {
        const ParametrisedFormulas::PointValues end = formulas.At(x, value, slope, p);
        return std::pair{RowValues{end.fy, end.fyp, end.f}, ParameterColumn(end.fp, h)};
    };

    if (slope_[0]) {
        double gp = 0.0;
        const ConditionValues g = formulas.ConditionAt(IntervalEnd::Left, x0, y[0], w[0], p, gp);
        emit(LeftSlopeConditionRow(g.g, g.gy, g.gyp), gp);
        const auto [values, Fp] = atEnd(x0, y[0], w[0]);
        emit(LeftGhostRow(values, h, y[0], y[1], w[0]), Fp);
    } else if (condition_[0]) {
        double gp = 0.0;
        const ConditionValues g = formulas.ConditionAt(IntervalEnd::Left, x0, y[0], 0.0, p, gp);
        emit(ValueConditionRow(g.g, g.gy), gp);
    } else {
        emit(GivenEndRow(y[0], y0_), 0.0);
    }

    for (int i = 1; i <= n; ++i) {
        const std::size_t k = static_cast<std::size_t>(i - 1);
        emit(InteriorRow({fy_[k], fyp_[k], f_[k]}, h, y[i - 1], y[i], y[i + 1]), ParameterColumn(fp_[k], h));
    }

    if (slope_[1]) {
        const double s = w[unknowns_ - 1];
        const auto [values, Fp] = atEnd(xn, y[n + 1], s);
        emit(RightGhostRow(values, h, y[n], y[n + 1], s), Fp);
        double gp = 0.0;
        const ConditionValues g = formulas.ConditionAt(IntervalEnd::Right, xn, y[n + 1], s, p, gp);
        emit(RightSlopeConditionRow(g.g, g.gy, g.gyp), gp);
    } else if (condition_[1]) {
        double gp = 0.0;
        const ConditionValues g = formulas.ConditionAt(IntervalEnd::Right, xn, y[n + 1], 0.0, p, gp);
        emit(ValueConditionRow(g.g, g.gy), gp);
    } else {
        emit(GivenEndRow(y[n + 1], yn_), 0.0);
    }
}
