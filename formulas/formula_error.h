// Why a typed formula was refused: the fault, where it stands and what stands there.
#pragma once

#include <cstddef>
#include <string>

// Why a typed formula was refused.
enum class FormulaFault {
    Empty,             // nothing typed where a formula is needed
    BadCharacter,      // a character that belongs to no token
    BadNumber,         // a number with more than one decimal separator, or "1e3.5"
    NumberOutOfRange,  // a number beyond the largest double, such as 1e999
    UnknownName,       // a name that is no variable, constant or function
    NotAllowedHere,    // y or y' in the exact solution, x in a number field
    BadCall,           // y or y' called with anything but (x)
    MissingParenthesis,  // a function name without "(" after it
    OperandExpected,   // "x + * y", "x +", "()"
    ClosingExpected,   // "(x + 1"
    UnexpectedClosing, // "x)"
    TooLong,           // more characters than the limit
    TooDeep,           // more nesting than the limit
    TooLarge,          // the formula and its derivatives need too many operations
    NotEvaluable,      // it cannot be formed, e.g. 1/(x - x) or log(0*x)
    NotAnEquation,     // a condition without "=" (token empty) or with a second "=" (token "=")
    NoUnknown,         // a condition in which neither y nor y' remains
};

// A refusal: what, where (1-based character position in the typed text; 0 when it
// concerns the whole text) and the offending name or character.
struct FormulaError {
    FormulaFault fault = FormulaFault::Empty;
    std::size_t position = 0;
    std::string token;
};
