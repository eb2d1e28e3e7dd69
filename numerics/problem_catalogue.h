// The five built-in test problems y'' = f(x, y, y') with known exact solutions.
#pragma once

#include <string>

// Value returned by every function of the catalogue for a problem number outside 1..5.
inline constexpr double kUnknownProblemValue = 13371337.0;

double EvalF(double x, double y, double yp, int problem);
double EvalFy(double x, double y, double yp, int problem);
double EvalFyp(double x, double y, double yp, int problem);
double ExactSolution(double x, int problem);
