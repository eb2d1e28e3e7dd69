// The texts of the command Genauigkeit: its log, its file's name and its refusals.
#pragma once

#include <string>

// The file of the values Genauigkeit delivers.
std::string AccuracyFileName(const std::string& outputBase);

// A Start of the study: "-->Start zu N=n, 2n und 4n", with the estimate of its
// EXT3 from the next Start and its true error where known (NaN: not shown).
void AppendAccuracyStartLine(std::string& log, int steps, double estimate, double trueError);
// The line that names the file and its columns.
void AppendAccuracyFileWritten(std::string& log, const std::string& outputBase, int steps);
void AppendAccuracyTime(std::string& log, double milliseconds);

// The last line: "Genauigkeit erreicht: N=<N>, geschätzter Fehler <e>", then
// ", tatsächlicher Fehler <t>" unless trueError is NaN.
void AppendAccuracyReached(std::string& log, int steps, double estimate, double trueError);
// "Genauigkeit nicht erreicht: " and the reason.
// The line break and the words that begin the line of AppendAccuracyNotReached.
const char* AccuracyNotReachedStart();
void AppendAccuracyNotReached(std::string& log, const std::string& reason);

// The reasons. `best`: the N whose values the file holds (0: none was written)
// and their estimate.
// `neededSteps`: the N the series says would reach the request (0: not known).
std::string AccuracyMemoryReason(long long nextSteps, long long neededSteps, int bestSteps, double bestEstimate);
// `reachable`: the smallest error the arithmetic gives; a request below it is
// said to be out of reach.
std::string AccuracyRoundingReason(double request, double reachable, int bestSteps, double bestEstimate);
// `cause`: FailureReason of the run.
std::string AccuracyRunFailedReason(long long runSteps, const std::string& cause, int bestSteps, double bestEstimate);

// A run on `runSteps` steps that missed its tolerance for `cause`, and the N the
// study tries instead.
void AppendAccuracyRetry(std::string& log, long long runSteps, const std::string& cause, long long retrySteps);

// The walk of the parameter `name` from `from` towards `to`: the values solved and
// the last one, and whether the study began again from its solution.
void AppendAccuracyParameterWalk(std::string& log, const std::string& name, double from, double to, double last,
                                 int values, bool reached);

// A requested accuracy that is no positive finite number, and a command run
// without one.
std::string AccuracyRequestRefusal();
std::string AccuracyRequestMissing();
