// The limits the commands are admitted against: the largest N of Compute, Start
// and Fortsetzung for their settings, and the refusals that name it.
#pragma once

#include <optional>
#include <string>

#include "process_memory.h"
#include "run_ledger.h"
#include "run_settings.h"

// The limits of Compute for these settings: the largest N, and the refusal when N
// lies outside 1 ... largest.
struct ComputeLimits {
    long long maximum = 0;
    std::optional<std::string> refusal;
};
ComputeLimits CheckComputeLimits(const RunSettings& settings, const RunBudgets& budgets);

// Start's limits: the refusal when settings.n lies outside 2 ... the largest N.
struct ExtrapolationLimits {
    long long finest = 0;        // the largest N of a Compute with these settings
    long long largestSteps = 0;  // the largest N of Start: its finest run fits
    std::optional<std::string> refusal;
};
ExtrapolationLimits CheckExtrapolationLimits(const RunSettings& settings, const RunBudgets& budgets);

// What no N mends, asked first by every command's admission: an output base that
// holds a NUL, and a Komma and ITMAX whose log and files alone, for one interior
// point, need more than the cap (`shape`: the command's run).
std::optional<std::string> RefusedForEveryN(const RunSettings& settings, const RunShape& shape, const RunBudgets& cap);

// The limits with the memory the process can have now (`readings`, and `released`:
// the bytes the command frees before its run): a refusal that names a range that
// holds now, or the budgets the run may use; RefusedForEveryN first.
struct LimitsNow {
    std::optional<std::string> refusal;
    RunBudgets budgets;
};
LimitsNow CheckComputeNow(const RunSettings& settings, const RunBudgets& cap, const MemoryReadings& readings,
                          double released);
// Eigenwert: N from 2 up to what its ledger (EigenvalueShapeOf) allows.
LimitsNow CheckEigenvalueNow(const RunSettings& settings, const RunBudgets& cap, const MemoryReadings& readings,
                             double released);
// Fortsetzung: N from 1 up to what its ledger (ContinuationShapeOf) allows.
// Without a turning point's grids of N, 2N and 4N steps: CheckContinuationWithoutLimitsNow.
LimitsNow CheckContinuationWithoutLimitsNow(const RunSettings& settings, const RunBudgets& cap,
                                            const MemoryReadings& readings, double released);
LimitsNow CheckContinuationNow(const RunSettings& settings, const RunBudgets& cap, const MemoryReadings& readings,
                               double released);
LimitsNow CheckExtrapolationNow(const RunSettings& settings, const RunBudgets& cap, const MemoryReadings& readings,
                                double released);
