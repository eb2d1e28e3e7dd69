/*
 * Turns the texts of a problem in m unknowns, with conditions at two ends, into compiled programs
 * and evaluates them in bulk. CompileTypedSystem checks the names, parses every formula,
 * differentiates the equations and conditions symbolically and hands the programs to a
 * TypedSystem. Callers keep one record per point while the programs take one array per input, so
 * SystemProgram gathers and scatters block by block. A refusal travels as an internal exception
 * that ends in CompileTypedSystem. The order of symbols, extra input pointers and outputs is
 * agreed between several functions, so a change to it must reach all of them.
 */
#include "typed_system.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <variant>

#include "block_parts.h"
#include "compiled_program.h"
#include "formula_parser.h"

namespace formulas {
namespace {
// Strips spaces and tabs only; a line break counts as text. Blank text gives an empty string.
std::string Trimmed(const std::string& text)
{
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::string();
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Splits into trimmed parts and keeps the empty ones: n separators give n + 1 parts, so "a;;b"
// gives "a", "" and "b", and empty text gives one empty part. Callers rely on the result never
// being an empty vector.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find(separator, begin);
        parts.push_back(Trimmed(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin)));
        if (end == std::string::npos)
            return parts;
        begin = end + 1;
    }
}

// A compiled program run on points whose unknowns lie side by side: the inputs
// are gathered per unknown, a block of points at a time, and the outputs
// scattered back.
class SystemProgram {
public:
    SystemProgram(const std::vector<GiNaC::ex>& outputs, const FormulaSymbols& symbols, int m)
        : program_(outputs, symbols), m_(static_cast<std::size_t>(m)), outputs_(outputs.size())
    {
    }

    // Runs the program over the points, blocks of them divided into parts on the
    // thread pool; store(k, begin, length, values) receives output k at points
    // begin ... begin + length - 1 (parts store at once, each its own points).
    template <class Store>
    void Run(std::size_t count, const double* x, const double* u, const double* s, Store&& store) const
    {
        // The spaces outlive the call, so later runs can reuse their buffers.
        RunInParts(count, spaces_, [&] { return NewSpace(); },
                   [&](std::size_t begin, std::size_t length, Space& space) {
                       // inputs: unknown j's values at [2j·B], its slopes at [(2j + 1)·B].
                       for (std::size_t j = 0; j < m_; ++j) {
                           double* const values = space.inputs.data() + 2 * j * kBlockPoints;
                           double* const slopes = values + kBlockPoints;
                           for (std::size_t p = 0; p < length; ++p) {
                               // Records are row-major: with m = 2, unknown 1 at point 3 is u[7].
                               // A null u or s is read as zeros, which lets StartValues run
                               // without unknowns.
                               values[p] = u ? u[(begin + p) * m_ + j] : 0.0;
                               slopes[p] = s ? s[(begin + p) * m_ + j] : 0.0;
                           }
                       }
                       // Unknown 0 goes in through the program's own y and y' arguments; the
                       // others follow through the extra pointers.
                       program_.Run(length, x + begin, space.inputs.data(), space.inputs.data() + kBlockPoints,
                                    space.extra.data(), space.outputs.data(), space.registers);
                       for (std::size_t k = 0; k < outputs_; ++k)
                           store(k, begin, length, space.results.data() + k * kBlockPoints);
                   });
    }

private:
    // What one part needs: the registers, a block of every input and output, and
    // the pointers to them.
    struct Space {
        std::vector<double> registers, inputs, results;
        std::vector<const double*> extra;
        std::vector<double*> outputs;
    };
    // The pointers lead into the vectors' heap buffers, so a Space may be moved but not copied: a
    // copy would still point at the buffers of the original.
    Space NewSpace() const
    {
        Space space{program_.NewWorkspace(), std::vector<double>(2 * m_ * kBlockPoints),
                    std::vector<double>(outputs_ * kBlockPoints), {}, {}};
        // Value then slope for unknowns 1 ... m - 1, the same order in which CompileTypedSystem
        // fills symbols.extraInputs. Unknown 0 is left out because it has arguments of its own.
        for (std::size_t j = 1; j < m_; ++j) {
            space.extra.push_back(space.inputs.data() + 2 * j * kBlockPoints);
            space.extra.push_back(space.inputs.data() + (2 * j + 1) * kBlockPoints);
        }
        for (std::size_t k = 0; k < outputs_; ++k)
            space.outputs.push_back(space.results.data() + k * kBlockPoints);
        return space;
    }

    CompiledProgram program_;
    std::size_t m_, outputs_;
    // One caller at a time (the solver's thread); each part in a space of its own,
    // whose pointers a move of the vector keeps (the buffers stay where they are).
    mutable std::vector<Space> spaces_;
};

// Output k of m + 2m² (f, then f_u and f_s row-major) into its place of the
// point-by-point arrays: (array, offset in a point's record, record length).
struct Placed {
    double* array;
    std::size_t offset, stride;
};
// Inverts the output order made by WithJacobian. With m = 2, outputs 0-1 are f, 2-5 are f_u and
// 6-9 are f_s; output 7 gives offset 7 - 2 - 4 = 1 in fs, the derivative of part 0 by the slope of
// unknown 1.
Placed PlaceOf(std::size_t k, std::size_t m, double* f, double* fu, double* fs)
{
    if (k < m)
        return {f, k, m};
    if (k < m + m * m)
        return {fu, k - m, m * m};
    return {fs, k - m - m * m, m * m};
}

class TypedSystem final : public SystemFormulas {
public:
    TypedSystem(std::vector<std::string> names, SystemProgram equation, SystemProgram left, SystemProgram right,
                std::vector<std::optional<CompiledProgram>> exact, std::optional<SystemProgram> start)
        : names_(std::move(names)), equation_(std::move(equation)), left_(std::move(left)), right_(std::move(right)),
          exact_(std::move(exact)), start_(std::move(start))
    {
    }

    int Unknowns() const override { return static_cast<int>(names_.size()); }
    const std::vector<std::string>& Names() const override { return names_; }

    void Evaluate(std::size_t count, const double* x, const double* u, const double* s, double* f, double* fu,
                  double* fs) const override
    {
        const std::size_t m = names_.size();
        equation_.Run(count, x, u, s, [&](std::size_t k, std::size_t begin, std::size_t length, const double* values) {
            const Placed placed = PlaceOf(k, m, f, fu, fs);
            // Parts of the run write at the same time, but each only to the records of its own
            // points. With m = 2, output 3 at point 10 lands in fu[10·4 + 1].
            double* const out = placed.array + begin * placed.stride + placed.offset;
            for (std::size_t p = 0; p < length; ++p)
                out[p * placed.stride] = values[p];
        });
    }

    void Conditions(IntervalEnd end, double x, const double* u, const double* s, double* g, double* gu,
                    double* gs) const override
    {
        // The conditions use the same output order as the equations, so one end is simply a run
        // over a single point, and the offset alone gives the place.
        const std::size_t m = names_.size();
        (end == IntervalEnd::Left ? left_ : right_)
            .Run(1, &x, u, s, [&](std::size_t k, std::size_t, std::size_t, const double* values) {
                const Placed placed = PlaceOf(k, m, g, gu, gs);
                placed.array[placed.offset] = values[0];
            });
    }

    bool HasExact(int k) const override { return exact_[static_cast<std::size_t>(k)].has_value(); }
    // Fills values with NaN when unknown k has no exact solution. k is not checked against the
    // number of unknowns.
    void ExactValues(int k, std::size_t count, const double* x, double* values) const override
    {
        const std::optional<CompiledProgram>& program = exact_[static_cast<std::size_t>(k)];
        if (!program) {
            std::fill(values, values + count, std::numeric_limits<double>::quiet_NaN());
            return;
        }
        // The workspace is local, so this call touches none of the spaces shared by the other
        // runs.
        std::vector<double> workspace = program->NewWorkspace();
        for (std::size_t begin = 0; begin < count; begin += kBlockPoints) {
            // The program writes straight into the caller's array, a block at a time; the last
            // block may be shorter. No unknowns are passed, so the compiled formula must depend on
            // x alone.
            double* const outputs[1] = {values + begin};
            program->Run(std::min(kBlockPoints, count - begin), x + begin, nullptr, nullptr, outputs, workspace);
        }
    }

    bool HasStart() const override { return start_.has_value(); }
    // Writes m values per point, row-major like u. Without a start approximation the array is left
    // untouched, so ask HasStart first.
    void StartValues(std::size_t count, const double* x, double* values) const override
    {
        if (!start_)
            return;
        const std::size_t m = names_.size();
        start_->Run(count, x, nullptr, nullptr, [&](std::size_t k, std::size_t begin, std::size_t length, const double* v) {
            for (std::size_t p = 0; p < length; ++p)
                values[(begin + p) * m + k] = v[p];
        });
    }

private:
    std::vector<std::string> names_;
    SystemProgram equation_, left_, right_;
    std::vector<std::optional<CompiledProgram>> exact_;
    std::optional<SystemProgram> start_;
};

// Thrown by Refuse and caught only in CompileTypedSystem, so the parsing helpers can stop at any
// depth without passing a result back.
struct Refusal {
    TypedSystemResult result;
};

// Callers count part from 1, with 0 meaning the field as a whole; parts is the number found in the
// text, given when that number is the trouble.
[[noreturn]] void Refuse(SystemFault fault, FormulaField field, std::size_t part = 0, std::size_t parts = 0,
                         std::string name = {}, FormulaError error = {})
{
    TypedSystemResult result;
    result.fault = fault;
    result.field = field;
    result.part = part;
    result.parts = parts;
    result.name = std::move(name);
    result.error = std::move(error);
    throw Refusal{std::move(result)};
}

// The m parts of a field; refused unless there are m.
std::vector<std::string> Parts(const std::string& text, std::size_t m, FormulaField field)
{
    std::vector<std::string> parts = SystemParts(text);
    if (parts.size() != m)
        Refuse(SystemFault::PartsMissing, field, 0, parts.size());
    return parts;
}

GiNaC::ex Parsed(std::variant<GiNaC::ex, FormulaError> parsed, FormulaField field, std::size_t part)
{
    if (auto* error = std::get_if<FormulaError>(&parsed))
        Refuse(SystemFault::Formula, field, part, 0, {}, *error);
    return std::get<GiNaC::ex>(parsed);
}

// The symbols of unknown k's value and slope.
const GiNaC::realsymbol& ValueSymbol(const FormulaSymbols& symbols, std::size_t k)
{
    // The extra inputs hold pairs from unknown 1 on: unknown 1 has its value at index 0 and slope
    // at 1, unknown 2 at 2 and 3.
    return k == 0 ? symbols.y : symbols.extraInputs[2 * k - 2];
}
const GiNaC::realsymbol& SlopeSymbol(const FormulaSymbols& symbols, std::size_t k)
{
    return k == 0 ? symbols.yp : symbols.extraInputs[2 * k - 1];
}

// The values and both Jacobian blocks (row-major) of m expressions.
std::vector<GiNaC::ex> WithJacobian(const std::vector<GiNaC::ex>& parts, const FormulaSymbols& symbols)
{
    const std::size_t m = parts.size();
    std::vector<GiNaC::ex> outputs(parts);
    // All derivatives by values come first, then all by slopes, each block with the part as row
    // and the unknown as column; PlaceOf depends on this. The blocks are square because Parts has
    // enforced as many parts as unknowns.
    for (const bool slope : {false, true})
        for (std::size_t k = 0; k < m; ++k)
            for (std::size_t j = 0; j < m; ++j)
                outputs.push_back(parts[k].diff(slope ? SlopeSymbol(symbols, j) : ValueSymbol(symbols, j)));
    return outputs;
}
}  // namespace

std::vector<std::string> SystemUnknownNames(const std::string& unknowns) { return Split(unknowns, ','); }
std::vector<std::string> SystemParts(const std::string& text) { return Split(text, ';'); }

// Stops at the first refusal, so the order of the checks decides which one the user sees. No
// exception leaves it, and formulas stays null unless everything compiled.
TypedSystemResult CompileTypedSystem(const TypedSystemTexts& texts)
{
    try {
        const std::vector<std::string> names = SystemUnknownNames(texts.unknowns);
        const std::size_t m = names.size();
        // An empty list still splits into one empty name, so this is how "no unknowns" shows.
        if (m == 1 && names[0].empty())
            Refuse(SystemFault::NoUnknowns, FormulaField::Equation);
        // Checked before anything is parsed, since the outputs grow as m + 2m²: 10 for two
        // unknowns, 21 for three.
        if (m > static_cast<std::size_t>(kMaxSystemUnknowns))
            Refuse(SystemFault::TooManyUnknowns, FormulaField::Equation, 0, m);
        for (std::size_t k = 0; k < m; ++k) {
            const std::string& name = names[k];
            // "y" needs its own exception because IsParameterName rejects it as a name of the
            // language. An unknown may not share the parameter's name either, or a formula using
            // it would be ambiguous.
            if ((name != "y" && !IsParameterName(name)) || name == texts.parameterName)
                Refuse(SystemFault::NameNotAllowed, FormulaField::Equation, k + 1, 0, name);
            // Searches only the names before k, so the later one is reported: "u, v, u" is refused
            // at part 3.
            if (std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(k), name) !=
                names.begin() + static_cast<std::ptrdiff_t>(k))
                Refuse(SystemFault::NameTwice, FormulaField::Equation, k + 1, 0, name);
        }
        // GiNaC tells symbols apart by identity, not by name, so parsing, differentiation and
        // compilation must all use this one set.
        FormulaSymbols symbols;
        symbols.parameterName = texts.parameterName;
        symbols.parameterValue = texts.parameterValue;
        symbols.unknownNames = names;
        // The first unknown uses symbols.y and symbols.yp whatever its name, so the extra symbols
        // begin with the second.
        for (std::size_t k = 1; k < m; ++k) {
            symbols.extraInputs.emplace_back(names[k]);
            symbols.extraInputs.emplace_back(names[k] + "'");
        }

        std::vector<GiNaC::ex> equations;
        const std::vector<std::string> equationParts = Parts(texts.equation, m, FormulaField::Equation);
        for (std::size_t k = 0; k < m; ++k)
            equations.push_back(
                Parsed(ParseFormula(equationParts[k], FormulaUse::Equation, symbols), FormulaField::Equation, k + 1));

        std::vector<GiNaC::ex> conditions[2];
        const std::pair<const std::string*, FormulaField> ends[2] = {{&texts.left, FormulaField::LeftCondition},
                                                                     {&texts.right, FormulaField::RightCondition}};
        for (int end = 0; end < 2; ++end) {
            const auto& [text, field] = ends[end];
            // Tested before the split so that a blank end is reported as missing conditions and
            // not as a wrong number of parts.
            if (Trimmed(*text).empty())
                Refuse(SystemFault::ConditionsMissing, field);
            const std::vector<std::string> parts = Parts(*text, m, field);
            for (std::size_t k = 0; k < m; ++k) {
                const GiNaC::ex g = Parsed(ParseEquation(parts[k], symbols), field, k + 1);
                // Looks in the parsed expression for any value or slope. A condition without one,
                // such as "x = 0", would give a row of zeros in both Jacobian blocks and constrain
                // nothing.
                bool namesUnknown = false;
                for (std::size_t j = 0; j < m; ++j)
                    namesUnknown = namesUnknown || g.has(ValueSymbol(symbols, j)) || g.has(SlopeSymbol(symbols, j));
                if (!namesUnknown)
                    Refuse(SystemFault::Formula, field, k + 1, 0, {}, {FormulaFault::NoUnknown, 0, std::string()});
                conditions[end].push_back(g);
            }
        }

        // Each unknown may have an exact solution or not: with two unknowns, "sin(x);" gives one
        // for the first only. A wholly blank field skips the count of parts.
        std::vector<std::optional<GiNaC::ex>> exact(m);
        if (!Trimmed(texts.exactSolution).empty()) {
            const std::vector<std::string> parts = Parts(texts.exactSolution, m, FormulaField::ExactSolution);
            for (std::size_t k = 0; k < m; ++k)
                if (!parts[k].empty())
                    exact[k] = Parsed(ParseFormula(parts[k], FormulaUse::ExactSolution, symbols),
                                      FormulaField::ExactSolution, k + 1);
        }
        // An empty part starts its unknown at zero, whereas a blank field means no start at all.
        // With two unknowns, ";" is therefore a start of zeros for both.
        std::optional<std::vector<GiNaC::ex>> start;
        if (!Trimmed(texts.start).empty()) {
            const std::vector<std::string> parts = Parts(texts.start, m, FormulaField::StartApproximation);
            start.emplace();
            for (std::size_t k = 0; k < m; ++k)
                start->push_back(parts[k].empty() ? GiNaC::ex(symbols.Constant(0.0))
                                                  : Parsed(ParseFormula(parts[k], FormulaUse::ExactSolution, symbols),
                                                           FormulaField::StartApproximation, k + 1));
        }

        const int unknowns = static_cast<int>(m);
        TypedSystemResult result;
        result.field = FormulaField::Equation;
        // Turns a std::length_error from building the programs into TooLarge; the outer handler
        // would report it as NotEvaluable. The Refuse in this handler is caught by the outer try.
        try {
            SystemProgram equation(WithJacobian(equations, symbols), symbols, unknowns);
            SystemProgram left(WithJacobian(conditions[0], symbols), symbols, unknowns);
            SystemProgram right(WithJacobian(conditions[1], symbols), symbols, unknowns);
            std::vector<std::optional<CompiledProgram>> exactPrograms(m);
            for (std::size_t k = 0; k < m; ++k)
                if (exact[k])
                    exactPrograms[k].emplace(std::vector<GiNaC::ex>{*exact[k]}, symbols);
            std::optional<SystemProgram> startProgram;
            if (start)
                startProgram.emplace(*start, symbols, unknowns);
            result.formulas = std::make_shared<TypedSystem>(names, std::move(equation), std::move(left),
                                                            std::move(right), std::move(exactPrograms),
                                                            std::move(startProgram));
        } catch (const std::length_error&) {
            Refuse(SystemFault::Formula, FormulaField::Equation, 0, 0, {}, {FormulaFault::TooLarge, 0, std::string()});
        }
        return result;
    } catch (const Refusal& refusal) {
        return refusal.result;
    } catch (...) {
        // Whatever else is thrown, by GiNaC or by a failed allocation for example, becomes a
        // general refusal without a part number.
        TypedSystemResult result;
        result.fault = SystemFault::Formula;
        result.error = {FormulaFault::NotEvaluable, 0, std::string()};
        return result;
    }
}

}  // namespace formulas
