// Reads a typed formula into a symbolic expression. The language is what a student
// writes: numbers with a decimal point, x, y, y' (also yp), + - * / ^, parentheses,
// unary signs, pi, e, the functions of kFunctionNames, implicit products ("2x",
// "3(x+1)", "(x+1)(x-1)") and the superscripts ² and ³.
//
// Numbers become symbols of their own (one per value), never exact numbers of the
// algebra library: it would fold "9^9^9" into a number of millions of digits. Their
// values are kept beside the expression and enter only as doubles.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include <ginac/ginac.h>

#include "equation_formulas.h"
#include "typed_equation.h"

namespace formulas {

// The symbols of one equation: the variables and the numbers with their values.
struct FormulaSymbols {
    GiNaC::realsymbol x{"x"}, y{"y"}, yp{"yp"};
    // Every number and constant that occurs, by value: the same value is the same
    // symbol, so that "2x - 2x" cancels.
    std::map<double, GiNaC::realsymbol> constants;
    const GiNaC::realsymbol& Constant(double value);
    // The value of a symbol that stands for a number; nullopt for the variables.
    std::optional<double> ValueOf(const GiNaC::symbol& symbol) const;
};

// `allowSolution`: y and y' may occur (the right-hand side); not in the exact
// solution. Every fault of the text, and every exception of the library while it
// builds the expression, comes back as a FormulaError.
std::variant<GiNaC::ex, FormulaError> ParseFormula(const std::string& text, bool allowSolution,
                                                   FormulaSymbols& symbols);

}  // namespace formulas
