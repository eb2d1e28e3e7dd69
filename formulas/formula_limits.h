// How long and how deep a typed formula may be.
#pragma once

#include <cstddef>

namespace formulas {

// Longest text and deepest nesting a formula may have. The nesting counts every
// parenthesis, unary sign, power and function call that is still open.
inline constexpr std::size_t kMaxFormulaCharacters = 400;
inline constexpr int kMaxFormulaDepth = 40;

}  // namespace formulas
