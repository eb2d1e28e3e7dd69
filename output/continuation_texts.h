// The texts of the command Fortsetzung: its log (a heading, a line per point and
// per turning point, the end), its file BASE_fortsetzung.txt and its refusals.
#pragma once

#include <string>
#include <vector>

#include "curve_point.h"

// The file of the curve.
std::string ContinuationFileName(const std::string& outputBase);
// The solution at the curve's last point: BASE_fortsetzung_loesung.txt.
std::string ContinuationSolutionFileName(const std::string& outputBase);

// "Fortsetzung in NAME von A bis B mit N=n:" (the log's first line).
void AppendContinuationHeading(std::string& log, const std::string& name, double from, double to, int n);
// "-->Punkt k: NAME=..., max |y|=..., s Newton-Schritte" with the log's decimals.
void AppendCurvePointLine(std::string& log, long long point, const std::string& name, double parameter,
                          double maxAbs, long long steps, int decimals);
// "Umkehrpunkt bei NAME=WERT (max |y| = M)", 12 decimals: the file's line too.
std::string TurningPointText(const std::string& name, double parameter, double maxAbs);
void AppendTurningPointLine(std::string& log, const std::string& name, double parameter, double maxAbs);
// "Umkehrpunkt extrapoliert: NAME=WERT (geschätzter Fehler E)": the file's line too.
std::string TurningPointLimitText(const std::string& name, double limit, double estimate);
void AppendTurningPointLimitLine(std::string& log, const std::string& name, double limit, double estimate);
// "Verzweigungspunkt bei NAME=WERT (max |y| = M)" and "Verzweigungspunkt
// extrapoliert: NAME=WERT (geschätzter Fehler E)": the file's lines too.
std::string BranchPointText(const std::string& name, double parameter, double maxAbs);
void AppendBranchPointLine(std::string& log, const std::string& name, double parameter, double maxAbs);
std::string BranchPointLimitText(const std::string& name, double limit, double estimate);
void AppendBranchPointLimitLine(std::string& log, const std::string& name, double limit, double estimate);
// Abzweigen: the curve goes on along the other branch.
void AppendBranchSwitchLine(std::string& log);
// Why a turning point (`branch`: a branch point) was not extrapolated: N below 2,
// the memory for the finer grids, or its system on `steps` steps did not converge.
void AppendPointNotExtrapolatedTooFewSteps(std::string& log, bool branch);
void AppendPointNotExtrapolatedMemory(std::string& log, int steps, bool branch);
void AppendTurningPointNotExtrapolated(std::string& log, int steps);
void AppendBranchPointNotExtrapolated(std::string& log, int steps);
void AppendContinuationFileWritten(std::string& log, const std::string& outputBase, const std::string& name);
void AppendContinuationTime(std::string& log, double milliseconds);

// The last line, by how the curve ended (`points` followed, `turns` turning
// points found).
// `branches`: branch points found, named only when there are any.
std::string ContinuationLeftRangeText(const std::string& name, double from, double to, long long points,
                                      long long turns, long long branches = 0);
std::string ContinuationStepLimitText(long long points, long long turns, long long branches = 0);
// `notFinite`: the corrector's last values were nan or inf (the equation, a
// condition or a derivative by the parameter not defined there).
std::string ContinuationCorrectorFailedText(const std::string& name, double parameter, long long points,
                                            bool notFinite = false);
// Newton did not reach TOL at A within ITMAX steps; `reason` as FailureReason says it.
std::string ContinuationStartFailedText(const std::string& name, double from, double tol, long long steps,
                                        const std::string& reason);
// A last line on a line of its own in the log.
void AppendContinuationEnd(std::string& log, const std::string& text);

// BASE_fortsetzung.txt: "parameter<TAB>max |y|<TAB>steps" a row, 12 decimals,
// then two empty lines, a line for each turning point, and a line for each one
// extrapolated.
void AppendContinuationFileText(std::string& text, const std::string& name, const std::vector<CurvePoint>& points,
                                const std::vector<TurningPoint>& turns);

// The refusals before anything runs.
std::string ContinuationNoParameterRefusal();
std::string ContinuationNoRangeRefusal();
std::string ContinuationRangeRefusal();
// The log's lines of its points, with `decimals` decimals each number, need more
// memory than a run may have.
std::string ContinuationDecimalsRefusal(int decimals);
// |B - A| overflows, is below `leastWidth` or below `leastRelative` times the
// larger of |A| and |B|: the curve's steps cannot be taken.
std::string ContinuationRangeWidthRefusal(double from, double to, double leastWidth, double leastRelative);
