// The list entries of the five built-in problems as the dialog shows them: the
// labels of "DGL :" and "Exakt:" and the defaults of the number fields.
#pragma once

#include <string>
#include <utility>

// One default of a dialog field: either a literal text, set unchanged, or a number,
// set as FormatFixed(number, 15).
struct ProblemDefault {
    enum class Kind { Text, Number };
    Kind kind;
    std::string text;   // used when kind == Text
    double number;      // used when kind == Number

    static ProblemDefault Text(std::string value) { return {Kind::Text, std::move(value), 0.0}; }
    static ProblemDefault Number(double value) { return {Kind::Number, std::string(), value}; }
};

struct ProblemEntry {
    std::string equationLabel;       // shown in "DGL :"
    std::string exactSolutionLabel;  // shown in "Exakt:"
    ProblemDefault n, tol, x0, xn, y0, yn, itmax;
};

// The entry of problem 1..5; false (and entry untouched) for every other number.
bool FindProblemEntry(int problem, ProblemEntry& entry);
