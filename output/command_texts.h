// The texts of the commands: the step log, the summaries and the messages.
// Together with the number formatting and the file texts, every text the program
// writes comes from output/.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "equation_formulas.h"
#include "formula_error.h"
#include "newton_failure.h"
#include "field_refusal.h"

// The refusal of a typed equation whose f is not finite at an end of the interval
// (at x = X0 or x = Xn) for every y and y' tried there: nothing has run.
std::string NonFiniteEndRefusal(IntervalEnd end, double x);

// ---- The step log of one run ---------------------------------------------------

// "Iterationsschritt: k\r\nY: " — the values of the approximation follow.
void AppendStepHeading(std::string& log, long long step);
// "V: " — the values of the correction follow.
void AppendCorrectionHeading(std::string& log);
// "\r\nNorm von V: NORM     Länge der Vektoren: LENGTH\r\n\r\n", the norm with
// `decimals` decimals.
void AppendStepEnd(std::string& log, double norm, int decimals, int vectorLength);
// "Toleranz in Schritt k erreicht --> Abbruch\r\n"
void AppendToleranceReached(std::string& log, long long step);
// "Daten in Datei BASE.txt geschrieben.\r\n"
void AppendFileWritten(std::string& log, const std::string& outputBase);
// The line that ends a run whose values outgrew the memory, and its message.
void AppendOversizedRun(std::string& log, long long step);
std::string OversizedRunMessage(long long step);
// The same for a run whose log outgrew the memory with its steps, its values no
// wider than at the start.
void AppendLogOutgrownRun(std::string& log, long long step);
std::string LogOutgrownRunMessage(long long step);
// The line that ends the step log of a Compute that wrote no file because its
// run did not reach the tolerance TOL in |ITMAX| steps, or because ITMAX allows
// no step; the values as they were read.
// `reason` (FailureReason) stands between the two sentences.
void AppendToleranceNotReached(std::string& log, double tol, long long steps, int itmax,
                               const std::string& outputBase, const std::string& reason);
// The line that ends the step log of a Compute whose norm reached TOL in `steps`
// steps from a difference matrix too near to singular (`reason`,
// IllConditionedReason): no file.
void AppendCorrectionsUntrustworthy(std::string& log, long long steps, const std::string& reason,
                                    const std::string& outputBase);
void AppendNoNewtonStep(std::string& log, int itmax, const std::string& outputBase);
// "Benötigte Zeit: MS ms" with 12 decimals, without a line end.
void AppendComputeTime(std::string& log, double milliseconds);
// The folder the files of a command went into, where that is not the working folder.
void AppendFilesFolder(std::string& log, const std::string& folder);

// Why a run missed the tolerance, and what to change: one sentence "Ursache: ...".
// `ownEquation`: the typed equation, whose start approximation can be chosen.
std::string FailureReason(const NewtonFailure& failure, bool ownEquation);
// A difference matrix too near to singular for TOL (the conditioning its pivots
// show): "Ursache: ..." with the figure; no start approximation is named, as none
// cures it.
std::string IllConditionedReason(double conditioning);

// ---- Start ------------------------------------------------------------------------

// The end of a series whose run on `runName` = `runSteps` steps did not converge,
// for `reason` (FailureReason).
void AppendExtrapolationAborted(std::string& log, const char* runName, int runSteps, const std::string& reason);
// The summary of a series over n, 2n and 4n steps, with the files written or not
// (`unchanged`: and left as they were, rather than cut by a write in place), and
// the time in milliseconds.
std::string ExtrapolationSummary(const std::string& outputBase, int n, bool written, double milliseconds,
                                 bool unchanged = true);

// ---- GnuPG ------------------------------------------------------------------------

// "\r\n-->GNUPlot Skript in BASE_skript.plt gespeichert", the name as gnuplot's
// command line takes it (GnuplotCommandLineName).
void AppendPlotScriptSaved(std::string& log, const std::string& outputBase);
// CSV: "\r\n-->Lösung in NAME gespeichert", and the refusal before any Compute.
void AppendSolutionCsvSaved(std::string& log, const std::string& name);
std::string SolutionCsvWithoutSolutionMessage();

// ---- How files were written ------------------------------------------------------
// Each note begins a line of its own with "-->" and ends with "\r\n".

// While a write waits for another program that writes the same files.
void AppendOtherWriterWaiting(std::string& log, const std::string& fileName);
// After Start's summary, which replaced the log: the write had waited.
void AppendOtherWriterWaited(std::string& log, const std::string& fileName);
// A set of files that a killed write had left partly replaced, put right before
// this write: completed (all new) or rolled back (all as before).
void AppendInterruptedSetRecovered(std::string& log, const std::vector<std::string>& fileNames, bool completed);
// Files written in place because their folder takes no new file: not atomic; when
// the write failed at `failedName`, the files may be incomplete.
void AppendWrittenInPlace(std::string& log, const std::vector<std::string>& fileNames, bool ok,
                          const std::string& failedName);
// A file of the set is the open exercise: nothing of the set was written.
void AppendExerciseKeptIntact(std::string& log, const std::string& fileName);
std::string ExerciseKeptIntactMessage(const std::string& fileName);

// ---- Messages ---------------------------------------------------------------------

// The refusal of an N outside 1 ... maximum for Compute, or of ITMAX and Komma too
// large for any N (maximum < 1).
std::string ComputeLimitMessage(long long maximum, int decimals, long long steps);
// Start's refusals: no N fits at all, no N of at least 2 fits, or N outside 2 ... largest.
std::string ExtrapolationLimitMessage(long long finest, long long largestSteps, int decimals, long long steps);
// The single-run file could not be written (the base and "schreiben" are not
// separated, as the message has always been).
std::string SingleRunWriteFailedMessage(const std::string& outputBase);
// A named file could not be written.
std::string WriteFailedMessage(const std::string& fileName);
// Memory the run needed could not be had while it ran (n: the N of the fields).
std::string RunMemoryShortMessage(long long n);
// The refusal of an N that the program allows, but that does not fit the memory
// the process can have now; `largest` (below `lowest` when none fits) is the
// largest N that does.
std::string MemoryShortRefusal(long long n, long long lowest, long long largest);
// The refusal of Berechne and Start of an output base that holds a NUL: the
// system would cut a file's name there.
std::string OutputBaseNulMessage();
// GnuPG's refusal of an output base that holds a control character: gnuplot
// would read a line break in it as the end of a command.
std::string PlotScriptControlCharacterMessage();
// GnuPG: a base that gnuplot cannot read as a quoted name (GnuplotCanQuote).
std::string PlotScriptQuoteMessage();
// The result file to open does not exist.
std::string ResultFileMissingMessage();
// The result file exists, but the desktop did not open it.
std::string ResultFileNotOpenedMessage(const std::string& fileName);

// The step count in a message: values beyond the int range show as INT_MAX.
std::string StepsText(long long steps);

// ---- A typed equation -------------------------------------------------------------

// The line after "Daten in Datei" of a typed equation without an exact solution.
void AppendNoExactSolution(std::string& log);
// Start's note for the same case, after its summary.
void AppendExtrapolationNoExactSolution(std::string& log);
// The refusal of a typed formula, naming the field, the fault and its position.
std::string FormulaRefusalMessage(bool exactSolution, const FormulaError& error);
// The refusal of a condition typed for the left (X0) or the right end (Xn).
std::string ConditionRefusalMessage(bool right, const FormulaError& error);
// A refused start approximation (a formula in x).
std::string StartApproximationRefusalMessage(const FormulaError& error);

// ---- The number fields ------------------------------------------------------------

// The refusal of a number field's text, naming the field and, where it helps, the
// character: "Das Feld Y0 enthält den unbekannten Namen "Meter" (Zeichen 4). Es
// wurde nichts berechnet."
std::string FieldRefusalMessage(const FieldRefusal& refusal);
