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
#include "formula_limits.h"
#include "typed_equation_texts.h"

namespace formulas {

// Which field a refusal concerns.
enum class FormulaField { Equation, ExactSolution, LeftCondition, RightCondition, StartApproximation };

struct TypedEquationResult {
    std::shared_ptr<const EquationFormulas> formulas;  // null when refused
    FormulaField field = FormulaField::Equation;
    FormulaError error;  // the refusal when formulas is null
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
