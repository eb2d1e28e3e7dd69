// One reading of the number fields (N, TOL, X0, Xn, Y0, Yn, ITMAX, Komma) for
// every client: the dialog, the commands, the exercise files.
//
// A text that strtod reads whole (blanks around it aside) gives strtod's double in
// the C locale, hexadecimal, inf, nan, overflow and underflow included, so that a
// plain number means what it always meant. Any other text is a constant expression
// of the formula language (formula_parser.h), evaluated in double: "0,5", "1/3",
// "pi/2", "2*10^-3", "exp(1)". A text with both a decimal comma and a decimal point
// is refused, as is every text that is no such expression ("20abc", "17 Meter", an
// empty field). N, ITMAX and Komma take whole numbers only ("1e3", "2*500"; not
// "20.7", nor nan); a value beyond the int range, infinities included, is clamped
// to it, as atoi clamps a long digit string.
#pragma once

#include <string_view>
#include <variant>

#include "field_refusal.h"

namespace formulas {

// The value of a field that holds any number; for a whole-number field (see
// IsWholeNumberField) the value is whole and within the int range.
std::variant<double, FieldRefusal> ReadNumberField(NumberField field, std::string_view text);

// The same for N, ITMAX and Komma (a whole-number field), as an int.
std::variant<int, FieldRefusal> ReadWholeNumberField(NumberField field, std::string_view text);

}  // namespace formulas
