// A system of m coupled second-order equations typed by the user: the names of
// its unknowns, one right-hand side, exact solution, condition at each end and
// start approximation per unknown (parts separated by ";"), read and
// differentiated symbolically (the Jacobian blocks exact) and compiled for
// evaluation in bulk. The header uses only the standard library and the
// numerical core's interface.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "formula_error.h"
#include "system_formulas.h"
#include "typed_equation.h"

namespace formulas {

struct TypedSystemTexts {
    std::string unknowns;  // "u, v"
    // One part per unknown, in the order of the unknowns, separated by ";".
    std::string equation, exactSolution, left, right, start;
    std::string parameterName;
    double parameterValue = 0.0;
};

// Why a system was refused.
enum class SystemFault {
    None,
    NoUnknowns,         // no name given
    TooManyUnknowns,    // more than kMaxSystemUnknowns
    NameNotAllowed,     // a name that is no name of the formula language's own, or the parameter's
    NameTwice,          // a name given twice
    PartsMissing,       // fewer or more parts than unknowns (`parts`: how many were given)
    ConditionsMissing,  // Links or Rechts not given
    Formula,            // a part that is refused as a formula (`error`)
};

struct TypedSystemResult {
    std::shared_ptr<const SystemFormulas> formulas;  // null when refused
    SystemFault fault = SystemFault::None;
    FormulaField field = FormulaField::Equation;
    std::size_t part = 0;   // 1-based part of the field; 0: the field as a whole
    std::size_t parts = 0;  // PartsMissing: the parts given
    std::string name;       // NameNotAllowed, NameTwice: the name
    FormulaError error;     // Formula: the refusal of the part
};

// The names of `Unbekannte`, separated by ",", each trimmed.
std::vector<std::string> SystemUnknownNames(const std::string& unknowns);
// The parts of a field, separated by ";", each trimmed.
std::vector<std::string> SystemParts(const std::string& text);

// Never throws: every failure is a refusal.
TypedSystemResult CompileTypedSystem(const TypedSystemTexts& texts);

}  // namespace formulas
