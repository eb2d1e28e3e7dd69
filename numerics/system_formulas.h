// A system of m coupled second-order equations u_k'' = f_k(x, u, u'), k = 1 ... m,
// with m conditions at each end, as the block solver takes it: the right-hand
// sides with their exact Jacobian blocks, the conditions with theirs, the exact
// solutions and a start approximation. Values of the m unknowns at one point lie
// side by side (point by point, in the order of the unknowns).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "equation_formulas.h"

// The most unknowns of a system.
inline constexpr int kMaxSystemUnknowns = 8;

class SystemFormulas {
public:
    virtual ~SystemFormulas() = default;

    virtual int Unknowns() const = 0;
    virtual const std::vector<std::string>& Names() const = 0;

    // At the points i = 0 ... count - 1 with abscissa x[i], values u[i·m + j] and
    // slopes s[i·m + j]: f[i·m + k] = f_k, fu[(i·m + k)·m + j] = df_k/du_j and
    // fs[(i·m + k)·m + j] = df_k/du_j'. Each point's values depend on it alone.
    virtual void Evaluate(std::size_t count, const double* x, const double* u, const double* s, double* f, double* fu,
                          double* fs) const = 0;

    // The m conditions at an end, at the end's values u and slopes s: g[k] = g_k,
    // gu[k·m + j] = dg_k/du_j, gs[k·m + j] = dg_k/du_j'.
    virtual void Conditions(IntervalEnd end, double x, const double* u, const double* s, double* g, double* gu,
                            double* gs) const = 0;

    // The exact solution of unknown k, where one was given: values[i] at x[i].
    virtual bool HasExact(int k) const = 0;
    virtual void ExactValues(int k, std::size_t count, const double* x, double* values) const = 0;

    // The first Newton iterate of every unknown at the points x[i] into
    // values[i·m + k]; without one every unknown starts at 0.
    virtual bool HasStart() const { return false; }
    virtual void StartValues(std::size_t /*count*/, const double* /*x*/, double* /*values*/) const {}
};
