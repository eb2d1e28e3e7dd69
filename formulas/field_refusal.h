// Why the text of a number field was refused. The reading itself is in
// formulas/number_field.h; the message is FieldRefusalMessage (command_texts.h).
#pragma once

#include <string>

#include "formula_error.h"

// The number fields of a run, in the order they are read.
enum class NumberField { N, Tol, X0, Xn, Y0, Yn, Itmax, Komma };

// The field's name as its label shows it: "N", "TOL", "X0", ... "Komma".
const char* NumberFieldName(NumberField field);
// N, ITMAX and Komma hold whole numbers.
bool IsWholeNumberField(NumberField field);

enum class FieldFault {
    Empty,          // nothing but blanks
    CommaAndPoint,  // both a decimal comma and a decimal point; `formula.token` is the later one
    NotWhole,       // a whole-number field whose value is not a whole number
    Formula,        // the text is no constant expression; `formula` says why
    EmptyInterval,  // X0 = Xn (reported for Xn)
    NotFinite,      // X0 or Xn is nan or infinite: no interval
    BelowZero,      // TOL below 0 (or nan): no norm reaches it
};

struct FieldRefusal {
    NumberField field = NumberField::N;
    FieldFault fault = FieldFault::Empty;
    // For Formula: the fault, its 1-based character position and the character or
    // name. For CommaAndPoint the position and character of the separator.
    FormulaError formula;
    std::string text;  // the field's text as typed
};
