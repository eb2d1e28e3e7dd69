// The texts of the command Eigenwert: its log, its file's name and its refusals.
#pragma once

#include <string>

std::string EigenvalueFileName(const std::string& outputBase);

// "Eigenwert k in NAME auf N, 2N und 4N Schritten:" (the log's first line).
void AppendEigenvalueHeading(std::string& log, int k, const std::string& name, int steps);
// "-->N=s: NAME=WERT, m Newton-Schritte" (12 decimals).
void AppendEigenvalueGridLine(std::string& log, int steps, const std::string& name, double value, long long newton);
// "-->Extrapoliert: EXT1 ..., EXT2 ..., EXT3 ..." of the three values.
void AppendEigenvalueExtrapolationLine(std::string& log, const std::string& name, double ext1, double ext2,
                                       double ext3);
void AppendEigenvalueFileWritten(std::string& log, const std::string& outputBase, int steps);
void AppendEigenvalueTime(std::string& log, double milliseconds);
// The last line: "Eigenwert k: NAME=WERT (geschätzter Fehler E)".
std::string EigenvalueFoundText(int k, const std::string& name, double limit, double estimate);
// The last line when it was not found: "Eigenwert nicht gefunden: " and the reason.
std::string EigenvalueNotFoundText(const std::string& reason);
std::string EigenvalueNotConvergedReason(int steps, long long newtonSteps);
std::string EigenvalueWrongFunctionReason(int k, int steps, int signChanges);

// The refusals before anything runs, each a whole message; the reasons of a
// problem that is not linear and homogeneous, each as "Eigenwert nicht gefunden: "
// follows it.
std::string EigenvalueNoParameterRefusal();
std::string EigenvalueNoIndexRefusal();
std::string EigenvalueTooFewStepsRefusal();
std::string EigenvalueNotLinearReason(const std::string& name);
std::string EigenvalueNotHomogeneousReason();
std::string EigenvalueNoParameterReason(const std::string& name);
std::string EigenvalueEndNotHomogeneousReason();
