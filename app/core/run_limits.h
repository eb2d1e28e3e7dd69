// How large a run may be before its arrays, its step log and its result file
// outgrow the memory that the program allows itself. Checked before anything is
// allocated, and again while the run writes its step log and files.
#pragma once

#include <cstddef>

// Memory a run may use in all: arrays, the step log and the text of a result file.
inline constexpr unsigned long long kRunMemoryBudget = 2ull << 30;

// The step log is held once, but a text that grows by doubling its room holds up
// to three times its length while it moves to a larger buffer.
inline constexpr double kLogGrowthFactor = 3.0;

struct RunBudgets {
    double memoryBytes = static_cast<double>(kRunMemoryBudget);
};

// Characters of one number of the step log, its blank included, for values up to
// `largestValue` in magnitude.
double StepLogNumberBytes(int decimals, double largestValue);

// The largest number of interior points that a Compute with at most `steps`
// Newton steps and `decimals` decimals in its step log may have (0 when not even
// one point fits). `largestValue` is the largest magnitude the step log starts
// with (the boundary values): its integer digits widen every number.
long long MaximumInteriorPoints(long long steps, int decimals, double largestValue = 0.0,
                                const RunBudgets& budgets = RunBudgets());

// Bytes counted for the result file's row of one grid point.
inline constexpr double kResultFileRowBytes = 80.0;

// The bytes the limits count for the single-run file of `gridPoints` points.
double ResultFileBytes(std::size_t gridPoints);

// The bytes the limits count for a step log of at most `steps` steps over
// `gridPoints` points (once: without the room it takes while it grows).
double StepLogBytes(long long steps, int decimals, double largestValue, std::size_t gridPoints);

// Whether a step log of `logBytes` stays within the budget.
bool StepLogFits(double logBytes, const RunBudgets& budgets);

// Whether a text of `textBytes` fits beside a step log of `logBytes`.
bool TextFits(double textBytes, double logBytes, const RunBudgets& budgets);
