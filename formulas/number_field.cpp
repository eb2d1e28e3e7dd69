/*
 * Turns the text of a number field into a double or an int, or into a refusal that carries the
 * field, the fault and the text. The plain reading comes first; only a text it does not take whole
 * is tested for blanks and mixed separators and then evaluated as an expression. The whole-number
 * rules come last, so they hold for a value however it was read.
 */
#include "number_field.h"

#include <climits>
#include <cmath>
#include <string>

#include "compiled_program.h"
#include "formula_parser.h"
#include "text_conversion.h"

namespace formulas {
namespace {
FieldRefusal Refusal(NumberField field, FieldFault fault, std::string_view text, FormulaError formula = {})
{
    return {field, fault, std::move(formula), std::string(text)};
}

bool IsBlank(std::string_view text)
{
    for (const char c : text)
        if (c != ' ' && c != '\t')
            return false;
    return true;
}

// The first decimal comma and the first decimal point, as (1-based character
// position, separator) of the later one; position 0 when the text lacks either.
FormulaError LaterSeparator(std::string_view text)
{
    std::size_t comma = 0, point = 0, position = 0;
    for (const char c : text) {
        // A UTF-8 continuation byte (10xxxxxx) does not advance the position, so characters are
        // counted, not bytes: in "π,5." the comma is at 2 and the point at 4, and the point is
        // returned.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++position;
        if (c == ',' && comma == 0)
            comma = position;
        if (c == '.' && point == 0)
            point = position;
    }
    if (comma == 0 || point == 0)
        return {};
    return comma > point ? FormulaError{FormulaFault::BadCharacter, comma, ","}
                         : FormulaError{FormulaFault::BadCharacter, point, "."};
}

// A constant expression, evaluated by the same compiled operations as a formula.
std::variant<double, FormulaError> EvaluateConstant(std::string_view text)
{
    try {
        FormulaSymbols symbols;
        auto parsed = ParseFormula(std::string(text), FormulaUse::Constant, symbols);
        if (auto* error = std::get_if<FormulaError>(&parsed))
            return *error;
        const CompiledProgram program({std::get<GiNaC::ex>(parsed)}, symbols);
        std::vector<double> workspace = program.NewWorkspace();
        const double unused = 0.0;
        double value = 0.0;
        double* const outputs[1] = {&value};
        // A constant has no variables, so one dummy x makes a run of one point and y and y' may be
        // null.
        program.Run(1, &unused, nullptr, nullptr, outputs, workspace);
        return value;
    } catch (...) {
        return FormulaError{FormulaFault::NotEvaluable, 0, std::string()};
    }
}
}  // namespace

std::variant<double, FieldRefusal> ReadNumberField(NumberField field, std::string_view text)
{
    double value = 0.0;
    if (const std::optional<double> plain = ReadWholeTextAsNumber(text)) {
        value = *plain;
    } else {
        if (IsBlank(text))
            return Refusal(field, FieldFault::Empty, text);
        // Tested before the expression is parsed, so that "1.234,5" is refused as a mix of
        // separators, at the comma in position 6, and not with a fault of the parser.
        if (const FormulaError separator = LaterSeparator(text); separator.position > 0)
            return Refusal(field, FieldFault::CommaAndPoint, text, separator);
        auto evaluated = EvaluateConstant(text);
        if (auto* error = std::get_if<FormulaError>(&evaluated))
            return Refusal(field, FieldFault::Formula, text, *error);
        value = std::get<double>(evaluated);
    }
    if (IsWholeNumberField(field)) {
        // 2.5 differs from its floor 2 and is refused, 1000 passes; an infinity passes too and is
        // clamped below.
        if (std::isnan(value) || (std::isfinite(value) && value != std::floor(value)))
            return Refusal(field, FieldFault::NotWhole, text);
        // Clamped as atoi clamps (a digit string beyond the double range included):
        // the run limits then name the range that fits.
        value = std::fmax(std::fmin(value, static_cast<double>(INT_MAX)), static_cast<double>(INT_MIN));
    }
    return value;
}

std::variant<int, FieldRefusal> ReadWholeNumberField(NumberField field, std::string_view text)
{
    auto read = ReadNumberField(field, text);
    if (auto* refusal = std::get_if<FieldRefusal>(&read))
        return *refusal;
    // The cast relies on the clamping above, so the field must be a whole-number field; for
    // another one a fraction would be cut off.
    return static_cast<int>(std::get<double>(read));
}

}  // namespace formulas
