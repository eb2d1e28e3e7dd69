// The texts of a system of equations: its refusals, its step log, its result
// files and Start's summary, with the columns of every unknown side by side.
#pragma once

#include <string>
#include <vector>

#include "typed_system.h"

// Why a typed system was refused, naming the key and the part.
std::string SystemRefusalMessage(const formulas::TypedSystemResult& result);

// The step log of a system: "Iterationsschritt: k\r\n", then one line per unknown
// "Y(NAME): " with its values at points 0 ... n + 1; after the step one line per
// unknown "V(NAME): " with its correction, and the norm over every component as
// the scalar log has it.
void AppendSystemStepValues(std::string& log, long long step, const std::vector<std::string>& names,
                            const double* values, int n, int decimals);
void AppendSystemStepCorrection(std::string& log, const std::vector<std::string>& names, const double* corrections,
                                int n, int decimals, double norm);

// The single-run file of a system: per point x, then per unknown its value, exact
// value and error (tab-separated, 12 decimals), then the closing line with the
// largest error over every component.
void AppendSystemSingleRunFileText(std::string& out, const std::vector<double>& x, const std::vector<double>& values,
                                   const std::vector<double>& exact, int m, double maxError, int n);

// Start's three files of a system at the N + 1 points of the coarsest grid, each
// file's columns per unknown after x: _1 EXT3 and the exact value, _2 the errors
// of EXT1, EXT2 and EXT3, _3 those of Y(N), Y(2N) and Y(4N). `columns[c]` holds
// column c (yN, y2N, y4N, ext1, ext2, ext3, exact) at [i·m + k].
void AppendSystemExtrapolationFileTexts(std::string texts[3], const std::vector<double>& x,
                                        const std::vector<double> columns[7], int m);
// Start's summary for a system, the columns named per unknown.
std::string SystemExtrapolationSummary(const std::string& outputBase, const std::vector<std::string>& names, int n,
                                       bool written, double milliseconds);
// Why the dialog does not open a system's exercise (kovrane-batch runs it).
std::string SystemNotInTheDialogReason();
// Prüfe on a system's exercise: kovrane-batch opens it, the dialog not yet.
std::string SystemExerciseCheckedText(const std::string& file);
// Commands that do not take systems yet.
std::string SystemCommandNotAvailableMessage(const std::string& command);
