// The typed equation compiled a second time, with its parameter as an input of the
// programs, for the continuation: f and its derivatives by y, y' and the
// parameter; each condition with its derivatives by y, y' and the parameter; the
// start approximation at any value of the parameter.
#pragma once

#include <memory>

#include "equation_formulas.h"
#include "typed_equation_texts.h"

namespace formulas {

// The texts as CompileTypedEquation accepted them (with a parameter named). Throws
// std::length_error when a program would be too long, and whatever the algebra
// library throws.
std::unique_ptr<const ParametrisedFormulas> CompileParametrised(const TypedEquationTexts& texts);

}  // namespace formulas
