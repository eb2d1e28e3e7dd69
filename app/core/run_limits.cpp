#include "run_limits.h"

#include <algorithm>
#include <cmath>

#include "finite_difference_newton.h"
#include "number_format.h"

namespace {
// The fixed text of one Newton step: its headings, the norm and the length.
constexpr double kStepTextBytes = 150.0;
}

double StepLogNumberBytes(int decimals, double largestValue)
{
    const double effectiveDecimals = decimals < 0 ? 6.0 : static_cast<double>(decimals);
    const double bound = static_cast<double>(FixedTextBound(std::isfinite(largestValue) ? largestValue : 0.0, decimals));
    return std::max(effectiveDecimals + 8.0, bound + 1.0);
}

long long MaximumInteriorPoints(long long steps, int decimals, double largestValue, const RunBudgets& budgets)
{
    // Per grid point: the solver's arrays, the sketch series, the result points and
    // the result file's row (about 80 bytes), and for every Newton step two
    // numbers of the step log (sign, integer digits, point, decimals and a blank),
    // counted with the room the log takes while it grows.
    const double numberBytes = StepLogNumberBytes(decimals, largestValue);
    const double stepCount = static_cast<double>(std::max(steps, 1LL));
    const double logBytesPerStep = 2.0 * numberBytes;  // per point
    const double memoryPerPoint = static_cast<double>((FiniteDifferenceNewton::kDoublesPerPoint + 2) * sizeof(double) +
                                                      sizeof(ResultPoint)) +
                                  kResultFileRowBytes + kLogGrowthFactor * stepCount * logBytesPerStep;
    const double byMemory = (budgets.memoryBytes - kLogGrowthFactor * stepCount * kStepTextBytes) / memoryPerPoint;
    const double points = byMemory - 2.0;
    if (!(points >= 1.0))
        return 0;
    return points > 2147483647.0 ? 2147483647LL : static_cast<long long>(points);
}

double ResultFileBytes(std::size_t gridPoints) { return static_cast<double>(gridPoints) * kResultFileRowBytes + 100.0; }

double StepLogBytes(long long steps, int decimals, double largestValue, std::size_t gridPoints)
{
    const double stepCount = static_cast<double>(std::max(steps, 1LL));
    return stepCount * (2.0 * static_cast<double>(gridPoints) * StepLogNumberBytes(decimals, largestValue) + kStepTextBytes);
}

bool StepLogFits(double logBytes, const RunBudgets& budgets) { return kLogGrowthFactor * logBytes <= budgets.memoryBytes; }

bool TextFits(double textBytes, double logBytes, const RunBudgets& budgets)
{
    return kLogGrowthFactor * logBytes + textBytes <= budgets.memoryBytes;
}
