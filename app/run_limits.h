// How large a run may be before its arrays and its step log outgrow the memory,
// or its publications the time, that the program allows itself. Checked before
// anything is allocated, and again while the run writes its step log and files.
#pragma once

#include <cstddef>

// Memory a run may use in all: arrays, the step log and its copies in the field
// and the log control, and the text of a result file.
inline constexpr unsigned long long kRunMemoryBudget = 2ull << 30;

// Every publication of the step log hands the whole log so far to the log control,
// which at least compares it with what it shows; over all steps that is about
// steps^2 times the bytes of one step. Bounded so that a run ends within seconds.
inline constexpr double kPublicationByteBudget = 4e10;

struct RunBudgets {
    double memoryBytes = static_cast<double>(kRunMemoryBudget);
    double publicationBytes = kPublicationByteBudget;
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

// Whether a step log of `logBytes` (held three times), after `publishedBytes`
// handed to the log control so far, stays within the budgets.
bool StepLogFits(double logBytes, double publishedBytes, const RunBudgets& budgets);

// Whether a text of `textBytes` fits beside a step log of `logBytes`.
bool TextFits(double textBytes, double logBytes, const RunBudgets& budgets);
