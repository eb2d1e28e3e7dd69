// An equation that is not built in: the solver takes its right-hand side f, the
// derivatives by y and y' and the exact solution through this interface, so that
// the numerical core needs no parser and the five built-in problems keep their
// inlined formulas.
#pragma once

#include <cstddef>
#include <string>

class RowStream;

// The number of the list entry whose equation the user types.
inline constexpr int kOwnEquationProblem = 6;

// Rows first ... last of the difference equations for the approximation w with n
// interior points: row i stands at X(i) with y = w[i] and y' = Slope(i), formed as
// the solver forms them (row 1 from X0, row n from Xn, the others as i * h + X0).
struct InteriorRows {
    int n;
    double h, x0, xn;
    const double* w;  // entries 0 ... n + 1

    double X(int i) const { return i == 1 ? h + x0 : i == n ? xn - h : static_cast<double>(i) * h + x0; }
    double Slope(int i) const { return (w[i + 1] - w[i - 1]) / (h + h); }
};

// The end of the interval a condition stands at.
enum class IntervalEnd { Left, Right };

// g(x, y, y') and its derivatives by y and y' at one point.
struct ConditionValues {
    double g, gy, gyp;
};

// A condition g(x, y, y') = 0 at an end of the interval instead of y = Y0 or y = Yn.
class EndCondition {
public:
    virtual ~EndCondition() = default;
    // Whether g depends on y': then the slope at that end is an unknown of its own.
    virtual bool NamesSlope() const = 0;
    virtual ConditionValues At(double x, double y, double yp) const = 0;
};

// A typed equation whose parameter is an input of its formulas, so that they are
// evaluated at any value of it without being read again: the continuation's
// formulas. Each evaluation also gives the derivative by the parameter.
class ParametrisedFormulas {
public:
    virtual ~ParametrisedFormulas() = default;

    // f, f_y, f_y' and f_p of rows first ... last at the parameter's value p, into
    // f[i - first] and so on; computed the same way on any number of threads.
    virtual void EvaluateRows(const InteriorRows& rows, int first, int last, double p, double* f, double* fy,
                              double* fyp, double* fp) const = 0;
    // The same at one point (an end of the interval): {f, f_y, f_y', f_p}.
    struct PointValues {
        double f, fy, fyp, fp;
    };
    virtual PointValues At(double x, double y, double yp, double p) const = 0;

    // The condition at an end, as EquationFormulas::Condition gives it; with its
    // derivative by the parameter in `gp`.
    virtual bool HasCondition(IntervalEnd end) const = 0;
    virtual bool ConditionNamesSlope(IntervalEnd end) const = 0;
    virtual ConditionValues ConditionAt(IntervalEnd end, double x, double y, double yp, double p, double& gp) const = 0;

    // The start approximation at the parameter's value p (see EquationFormulas).
    virtual bool HasStart() const = 0;
    virtual void StartValues(std::size_t count, const double* x, double p, double* values) const = 0;
};

class EquationFormulas {
public:
    virtual ~EquationFormulas() = default;

    // f, df/dy and df/dy' of rows first ... last into f[i - first] and so on; the
    // rows may be computed on several threads, each the same way on any of them.
    virtual void EvaluateRows(const InteriorRows& rows, int first, int last, double* f, double* fy,
                              double* fyp) const = 0;

    // Rows evaluated on other threads while the caller sweeps them: StartRowStream
    // lets threads of the formulas take the stream's chunks ahead of the caller,
    // who evaluates (EvaluateRows) any chunk it reaches before they take it;
    // FinishRows returns when those threads have left the stream, and rethrows
    // what one of them threw. One stream at a time, whose w and ring the caller
    // leaves alone until it has finished. Each chunk gets the values EvaluateRows
    // gives, whichever thread evaluates it. False: the formulas take no part, and
    // the caller evaluates the rows in passes (the default).
    virtual bool StartRowStream(RowStream&) const { return false; }
    virtual void FinishRows() const {}

    // f, df/dy and df/dy' at the points (x[i], y[i], yp[i]), i = 0 ... count - 1.
    // Each value depends on its own point alone, computed the same way however the
    // points are divided among threads.
    virtual void Evaluate(std::size_t count, const double* x, const double* y, const double* yp, double* f, double* fy,
                          double* fyp) const = 0;

    // Whether an exact solution was given; without one Exact() is NaN.
    virtual bool HasExact() const = 0;
    virtual double Exact(double x) const = 0;
    // Exact() at count abscissae in bulk: x[k * xStride] into values[k * valueStride]
    // (strides in doubles, so that the abscissae and values may lie in records).
    // Each value is the one Exact() gives.
    virtual void ExactValues(std::size_t count, const double* x, std::size_t xStride, double* values,
                             std::size_t valueStride) const
    {
        for (std::size_t k = 0; k < count; ++k)
            values[k * valueStride] = Exact(x[k * xStride]);
    }

    // A start approximation: the first Newton iterate at the abscissae x[i] into
    // values[i], i = 0 ... count - 1. Without one the start is the straight line.
    virtual bool HasStart() const { return false; }
    virtual void StartValues(std::size_t /*count*/, const double* /*x*/, double* /*values*/) const {}

    // The condition typed for an end; null: the end's value is given (Y0 or Yn).
    virtual const EndCondition* Condition(IntervalEnd /*end*/) const { return nullptr; }

    // The same formulas with the parameter as an input, when a parameter is named;
    // null otherwise. They live as long as these.
    virtual const ParametrisedFormulas* Parametrised() const { return nullptr; }
};
