// The five built-in test problems y'' = f(x, y, y') with known exact solutions.
#pragma once

#include <string>

#include "unknown_problem.h"

double EvalF(double x, double y, double yp, int problem);
double EvalFy(double x, double y, double yp, int problem);
double EvalFyp(double x, double y, double yp, int problem);
double ExactSolution(double x, int problem);
