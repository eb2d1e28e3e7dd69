// An equation typed by the user, read and differentiated symbolically, compiled
// for evaluation in bulk. The header uses only the standard library and the
// numerical core's interface.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "equation_formulas.h"
#include "formula_error.h"

namespace formulas {

// Longest text and deepest nesting a formula may have. The nesting counts every
// parenthesis, unary sign, power and function call that is still open.
inline constexpr std::size_t kMaxFormulaCharacters = 400;
inline constexpr int kMaxFormulaDepth = 40;

// Which field a refusal concerns.
enum class FormulaField { Equation, ExactSolution, LeftCondition, RightCondition, StartApproximation };

struct TypedEquationResult {
    std::shared_ptr<const EquationFormulas> formulas;  // null when refused
    FormulaField field = FormulaField::Equation;
    FormulaError error;  // the refusal when formulas is null
};

// The texts of a typed problem. A condition is an equation in y and y' (and x, the
// end's abscissa), such as "y' = -1" or "y + 2*y' = 3"; empty: the end's value is
// given by Y0 or Yn.
struct TypedEquationTexts {
    TypedEquationTexts() = default;
    TypedEquationTexts(std::string equationText, std::string exactText, std::string leftText = {},
                       std::string rightText = {})
        : equation(std::move(equationText)), exactSolution(std::move(exactText)), left(std::move(leftText)),
          right(std::move(rightText))
    {
    }

    std::string equation, exactSolution;
    std::string left, right;
    // The first Newton iterate, a formula in x; empty: the straight line.
    std::string start;
    // A named parameter that every formula may use; empty name: none.
    std::string parameterName;
    double parameterValue = 0.0;
};

// Whether `name` can name a parameter: one name of the formula language that is
// none of its own (x, y, yp, pi, e, the functions).
bool IsParameterName(const std::string& name);

// Reads f(x, y, y'), the exact solution y(x) and the conditions; an exact solution
// or a condition that is empty (or only blanks) means none. Never throws: every
// failure is a refusal.
TypedEquationResult CompileTypedEquation(const TypedEquationTexts& texts);
TypedEquationResult CompileTypedEquation(const std::string& equation, const std::string& exactSolution);

// The processors this process may run on (as taskset or the affinity mask limit
// them), at least 1.
unsigned AvailableProcessors();

}  // namespace formulas
