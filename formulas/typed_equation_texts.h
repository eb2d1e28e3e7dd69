// What the user typed for a problem of entry 6, as texts.
#pragma once

#include <string>
#include <utility>

namespace formulas {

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

}  // namespace formulas
