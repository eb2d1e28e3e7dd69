// Newton's method for the central-difference equations of a system of m coupled
// second-order equations u'' = f(x, u, u') with m conditions at each end, on an
// equal grid with n interior points. As FiniteDifferenceNewton: the caller owns
// the loop, each Iterate() is one Newton step (the block rows of block_rows.h,
// one block Crout sweep, the correction) and returns the norm of the correction
// over every component.
#pragma once

#include <cstddef>
#include <vector>

#include "system_formulas.h"

struct SystemProblem {
    int n = 1;  // interior points, at least 1
    double x0 = 0.0, xn = 1.0;
    const SystemFormulas* formulas = nullptr;  // held by the caller
    // A converged solution to start from (continuing from it), held by the caller
    // while Initialise runs: its abscissae in the order of its grid and its values
    // point by point; each unknown interpolated linearly onto this grid. Null: the
    // start approximation, if any, else 0.
    const std::vector<double>* previousX = nullptr;
    const std::vector<double>* previousValues = nullptr;
};

// One point of a system's result pass.
struct SystemResultPoint {
    double x;  // i * h + X0
    // Per unknown k: computed[k], exact[k] (NaN without one), error[k] = |computed - exact|.
    std::vector<double> computed, exact, error;
};

class SystemNewton {
public:
    // Doubles held per grid point for m unknowns (for memory estimates).
    static std::size_t DoublesPerPoint(int m) { return static_cast<std::size_t>(m) * static_cast<std::size_t>(m + 3); }

    // The grid and the first iterate: the start approximation, or 0. False when
    // n < 1, m is not 2 ... kMaxSystemUnknowns or the memory cannot be had.
    bool Initialise(const SystemProblem& problem);

    // One Newton step; returns the largest |correction| of a value (every
    // component, the end points included; NaN when one of them is NaN).
    double Iterate();

    int Unknowns() const { return m_; }
    int InteriorPoints() const { return problem_.n; }
    const SystemProblem& Problem() const { return problem_; }
    double StepWidth() const { return h_; }
    // The value of unknown k at point i = 0 ... n + 1, and the last correction.
    double Value(int i, int k) const { return w_[Index(i, k)]; }
    double Correction(int i, int k) const { return correction_[Index(i, k)]; }
    // All values, point by point.
    const double* Approximation() const { return w_.data(); }
    // The slope of unknown k at an end (an unknown of the system).
    double EndSlope(IntervalEnd end, int k) const { return slope_[end == IntervalEnd::Left ? 0 : 1][static_cast<std::size_t>(k)]; }

    double GridAbscissa(int i) const { return static_cast<double>(i) * h_ + problem_.x0; }

    std::size_t HeldBytes() const
    {
        return (w_.capacity() + correction_.capacity() + u_.capacity() + z_.capacity() + buffer_.capacity()) *
               sizeof(double);
    }

private:
    std::size_t Index(int i, int k) const
    {
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(m_) + static_cast<std::size_t>(k);
    }
    template <int M>
    double Step();

    SystemProblem problem_;
    int m_ = 0;
    double h_ = 0.0;
    std::vector<double> w_, correction_;  // (n + 2)·m values, point by point
    std::vector<double> slope_[2];        // m slopes at each end
    std::vector<double> u_, z_;           // the sweep's U blocks and z
    std::vector<double> buffer_;          // a run of points' x, slopes, f, f_u, f_s
};

// The result pass over points 0 ... n + 1 (points resized to n + 2); returns the
// largest error over every component (strictly greater replaces; NaN errors never
// count), NaN when no unknown has an exact solution.
double ComputeSystemResultPass(const SystemNewton& solver, std::vector<SystemResultPoint>& points);
