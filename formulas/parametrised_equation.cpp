/*
 * Compiles the equation, the conditions at both ends and the start approximation with the
 * parameter left open, then evaluates them for whatever parameter value a call brings. The
 * constructor does all parsing and differentiation with one symbol table; the evaluating methods
 * only write p into a workspace and run a finished program. Rows are evaluated in blocks with one
 * space per part, single points through programs that own their workspace. The mutable workspaces
 * are shared between calls, so evaluations on one object must not overlap.
 */
#include "parametrised_equation.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

#include "block_parts.h"
#include "compiled_program.h"
#include "formula_parser.h"

namespace formulas {
namespace {
bool IsBlank(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Throws on a refusal instead of returning it: the texts were accepted before, so the caller has
// no refusal to report here.
GiNaC::ex Parsed(const std::string& text, FormulaUse use, FormulaSymbols& symbols)
{
    auto parsed = ParseFormula(text, use, symbols);
    if (std::holds_alternative<FormulaError>(parsed))
        throw std::invalid_argument("formula refused");
    return std::get<GiNaC::ex>(parsed);
}

// A program with one workspace, run at one point at a time (the ends).
struct PointProgram {
    PointProgram(const std::vector<GiNaC::ex>& outputs, const FormulaSymbols& symbols)
        : program(outputs, symbols), workspace(program.NewWorkspace())
    {
    }
    void Run(double x, double y, double yp, double p, double* const* outputs) const
    {
        // The parameter's value lives in the workspace, not in the program, so it is set before
        // the run, each time.
        program.SetParameter(workspace, p);
        program.Run(1, &x, &y, &yp, outputs, workspace);
    }
    // Declared before workspace: members are initialised in this order, and the workspace is made
    // from the program.
    CompiledProgram program;
    mutable std::vector<double> workspace;  // one caller at a time: the continuation
};

class ParametrisedEquation final : public ParametrisedFormulas {
public:
    explicit ParametrisedEquation(const TypedEquationTexts& texts)
    {
        // These three must be set before the first text is parsed, since the parser looks the name
        // up in them. As an input the parameter stays a symbol; as a number it would leave nothing
        // to differentiate by.
        symbols_.parameterName = texts.parameterName;
        symbols_.parameterValue = texts.parameterValue;
        symbols_.parameterAsInput = true;
        const GiNaC::ex f = Parsed(texts.equation, FormulaUse::Equation, symbols_);
        // For a parameter a and the equation a*y the outputs are a*y, a, 0 and y. EvaluateRows and
        // At list their output arrays in this same order.
        const std::vector<GiNaC::ex> outputs{f, f.diff(symbols_.y), f.diff(symbols_.yp), f.diff(symbols_.parameter)};
        equation_.emplace(outputs, symbols_);
        point_.emplace(outputs, symbols_);
        const std::string* conditions[2] = {&texts.left, &texts.right};
        for (int end = 0; end < 2; ++end) {
            const std::string& text = *conditions[end];
            if (IsBlank(text))
                continue;
            const std::size_t equals = text.find('=');
            if (equals == std::string::npos)
                throw std::invalid_argument("condition refused");
            // The condition becomes g = 0: "y' = a*y" gives g = y' - a*y, with the derivatives -a
            // by y, 1 by y' and -y by a.
            const GiNaC::ex g = Parsed(text.substr(0, equals), FormulaUse::Equation, symbols_) -
                                Parsed(text.substr(equals + 1), FormulaUse::Equation, symbols_);
            // Asked of the built expression, not of the text, so a y' that cancels on subtraction
            // does not count.
            namesSlope_[end] = g.has(symbols_.yp);
            condition_[end].emplace(
                std::vector<GiNaC::ex>{g, g.diff(symbols_.y), g.diff(symbols_.yp), g.diff(symbols_.parameter)},
                symbols_);
        }
        // Parsed as a formula of x alone (and the parameter), which is why StartValues may pass
        // null for y and y'.
        if (!IsBlank(texts.start))
            start_.emplace(std::vector<GiNaC::ex>{Parsed(texts.start, FormulaUse::ExactSolution, symbols_)}, symbols_);
    }

    void EvaluateRows(const InteriorRows& rows, int first, int last, double p, double* f, double* fy, double* fyp,
                      double* fp) const override
    {
        // Without this, a range with last below first - 1 would turn into a huge unsigned count.
        if (last < first)
            return;
        RunInParts(
            static_cast<std::size_t>(last - first) + 1, spaces_,
            [&] { return PartSpace{equation_->NewWorkspace(), std::vector<double>(3 * kBlockPoints, 0.0)}; },
            [&](std::size_t begin, std::size_t length, PartSpace& space) {
                // The spaces outlive the call, so their registers may still hold the p of an
                // earlier one; each part sets its own.
                equation_->SetParameter(space.registers, p);
                double* const x = space.inputs.data();
                double* const y = x + kBlockPoints;
                double* const yp = y + kBlockPoints;
                // begin counts from the first row asked for: with first = 101 and begin = 50 the
                // part starts at row 151 and writes from f[50] on.
                const int row = first + static_cast<int>(begin);
                for (std::size_t j = 0; j < length; ++j) {
                    const int i = row + static_cast<int>(j);
                    x[j] = rows.X(i);
                    y[j] = rows.w[i];
                    yp[j] = rows.Slope(i);
                }
                double* const outputs[4] = {f + begin, fy + begin, fyp + begin, fp + begin};
                equation_->Run(length, x, y, yp, outputs, space.registers);
            });
    }

    PointValues At(double x, double y, double yp, double p) const override
    {
        PointValues values{};
        double* const outputs[4] = {&values.f, &values.fy, &values.fyp, &values.fp};
        point_->Run(x, y, yp, p, outputs);
        return values;
    }

    bool HasCondition(IntervalEnd end) const override { return condition_[Index(end)].has_value(); }
    bool ConditionNamesSlope(IntervalEnd end) const override { return namesSlope_[Index(end)]; }

    // Only to be called when HasCondition(end) is true, as the optional is dereferenced unchecked.
    // The derivative by the parameter leaves through gp, beside the three values returned.
    ConditionValues ConditionAt(IntervalEnd end, double x, double y, double yp, double p, double& gp) const override
    {
        ConditionValues values{};
        double* const outputs[4] = {&values.g, &values.gy, &values.gyp, &gp};
        condition_[Index(end)]->Run(x, y, yp, p, outputs);
        return values;
    }

    bool HasStart() const override { return start_.has_value(); }

    void StartValues(std::size_t count, const double* x, double p, double* values) const override
    {
        // Without a start approximation the values are left untouched, so HasStart is to be asked
        // first.
        if (!start_)
            return;
        std::vector<double> workspace = start_->NewWorkspace();
        start_->SetParameter(workspace, p);
        // A run takes at most kBlockPoints points; the last one takes what remains, and a count of
        // 0 runs nothing.
        for (std::size_t begin = 0; begin < count; begin += kBlockPoints) {
            double* const outputs[1] = {values + begin};
            start_->Run(std::min(kBlockPoints, count - begin), x + begin, nullptr, nullptr, outputs, workspace);
        }
    }

private:
    struct PartSpace {
        std::vector<double> registers, inputs;
    };
    static int Index(IntervalEnd end) { return end == IntervalEnd::Left ? 0 : 1; }

    FormulaSymbols symbols_;
    std::optional<CompiledProgram> equation_;  // f, f_y, f_y', f_p over blocks of rows
    std::optional<PointProgram> point_;       // the same at one point
    std::optional<PointProgram> condition_[2];
    bool namesSlope_[2] = {false, false};
    std::optional<CompiledProgram> start_;
    // One caller at a time evaluates; each part has a space of its own.
    mutable std::vector<PartSpace> spaces_;
};
}  // namespace

std::unique_ptr<const ParametrisedFormulas> CompileParametrised(const TypedEquationTexts& texts)
{
    return std::make_unique<ParametrisedEquation>(texts);
}

}  // namespace formulas
