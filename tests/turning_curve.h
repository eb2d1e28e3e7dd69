// A small continuation outcome for the analysis tests: a curve that turns back at
// lambda = 3.513831 and comes back on the upper branch, as a continuation of
// Bratu's problem from 0 towards 3.6 does.
#pragma once

#include "continuation_outcome.h"

inline ContinuationOutcome TurningCurve()
{
    ContinuationOutcome outcome;
    outcome.end = ContinuationOutcome::End::LeftRange;
    outcome.parameterName = "lambda";
    outcome.range = {0.0, 3.6};
    outcome.interiorPoints = 100;
    outcome.points = {{0.0, 0.0, 1}, {1.0, 0.14, 3}, {2.0, 0.31, 3}, {3.0, 0.61, 4}, {3.45, 0.98, 4},
                      {3.4, 1.7, 5},  {2.5, 2.6, 4},  {1.0, 4.3, 4},  {-0.1, 7.5, 5}};
    outcome.turningPoints = {{3.513831, 1.3863}};
    outcome.fileWritten = true;
    outcome.milliseconds = 12.5;
    return outcome;
}
