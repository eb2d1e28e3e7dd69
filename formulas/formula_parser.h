// Reads a typed formula into a symbolic expression. The language is what a student
// writes: numbers with a decimal point or a decimal comma and an exponent ("1e-3"),
// x, y, y' (also yp, y(x), y'(x)), + - * / ^, parentheses, unary signs, pi, e, the
// functions of kFunctions, implicit products ("2x", "3(x+1)", "(x+1)(x-1)"), the
// superscripts ² and ³, and the look-alikes of other keyboards (· × − π ´ ’).
//
// Numbers become symbols of their own (one per value), never exact numbers of the
// algebra library: it would fold "9^9^9" into a number of millions of digits. Their
// values are kept beside the expression and enter only as doubles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <ginac/ginac.h>

#include "equation_formulas.h"
#include "formula_error.h"

namespace formulas {

// |u| and the sign of u (0 at 0) as functions of the algebra, with |u|' = sign(u)·u'.
// The library's own abs differentiates to u·u'/|u|, which is 0/0 at u = 0 although
// the function is smooth on either side of the kink.
DECLARE_FUNCTION_1P(magnitude)
DECLARE_FUNCTION_1P(signum)

// The symbols of one equation: the variables and the numbers with their values.
struct FormulaSymbols {
    GiNaC::realsymbol x{"x"}, y{"y"}, yp{"yp"};
    // Every number and constant that occurs, keyed by the bits of its value (every
    // NaN one key; -0 apart from 0): the same value is the same symbol, so that
    // "2x - 2x" cancels, and a NaN is never taken for another number.
    std::map<std::uint64_t, std::pair<double, GiNaC::realsymbol>> constants;
    const GiNaC::realsymbol& Constant(double value);
    // A zero that is typed: a symbol of its own each time, so that 0/0 is 0/0 (NaN
    // when it is evaluated), not a quotient of one symbol that cancels to 1.
    std::deque<GiNaC::realsymbol> zeros;
    const GiNaC::realsymbol& Zero();
    // A named parameter: its name stands for its value, as if the number were typed;
    // or, with parameterAsInput, for the symbol `parameter`, an input of the
    // compiled programs that is set before each run (the continuation's formulas).
    std::string parameterName;
    double parameterValue = 0.0;
    bool parameterAsInput = false;
    GiNaC::realsymbol parameter{"parameter"};
    // The unknowns of a system, in order (empty: the one unknown y). Unknown 0 is
    // y and y'; unknown k > 0 is extraInputs[2k - 2] and its slope
    // extraInputs[2k - 1], inputs of the compiled programs after x, y and y'.
    std::vector<std::string> unknownNames;
    std::vector<GiNaC::realsymbol> extraInputs;
    // The value of a symbol that stands for a number; nullopt for the variables.
    std::optional<double> ValueOf(const GiNaC::symbol& symbol) const;
};

// Where a formula stands: the right-hand side may use x, y and y', the exact
// solution x alone, a number field no variable at all.
enum class FormulaUse { Equation, ExactSolution, Constant };

// Every fault of the text, and every exception of the library while it builds the
// expression, comes back as a FormulaError.
std::variant<GiNaC::ex, FormulaError> ParseFormula(const std::string& text, FormulaUse use, FormulaSymbols& symbols);

// "LEFT = RIGHT", each side a formula of the equation's variables: LEFT - RIGHT.
// A refusal's position counts the characters of the whole text.
std::variant<GiNaC::ex, FormulaError> ParseEquation(const std::string& text, FormulaSymbols& symbols);

}  // namespace formulas
