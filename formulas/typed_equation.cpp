#include "typed_equation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "block_parts.h"
#include "compiled_program.h"
#include "formula_parser.h"
#include "parametrised_equation.h"
#include "row_stream.h"
#include "thread_pool.h"
#include "usable_threads.h"

namespace formulas {
namespace {
// Rows evaluated while the caller sweeps others need only as many threads as
// keep ahead of the sweep (which takes a chunk itself when it gets there first),
// and each thread woken costs the caller (and on a busy machine may take its
// processor). One thread keeps ahead of the sweep with about kCostAheadPerThread
// additions' worth per row; forming a row's x and y' costs about kRowInputsCost.
constexpr double kCostAheadPerThread = 20.0;
constexpr double kRowInputsCost = 5.0;

// x and y' of rows row ... row + length - 1, by the operations InteriorRows uses,
// in loops without branches that the compiler vectorises.
KOVRANE_BLOCK_VARIANTS void RowInputs(const InteriorRows& rows, int row, std::size_t length, double* __restrict x,
                                      double* __restrict yp)
{
    const double h = rows.h, x0 = rows.x0, h2 = rows.h + rows.h;
    const double* const before = rows.w + row - 1;
    const double* const after = rows.w + row + 1;
    for (std::size_t j = 0; j < length; ++j)
        x[j] = static_cast<double>(row + static_cast<int>(j)) * h + x0;
    // Row n, then row 1 (which wins when n = 1), as InteriorRows::X has them.
    if (row + static_cast<int>(length) - 1 == rows.n)
        x[length - 1] = rows.xn - h;
    if (row == 1)
        x[0] = h + x0;
    for (std::size_t j = 0; j < length; ++j)
        yp[j] = (after[j] - before[j]) / h2;
}

// g, g_y and g_y' of a condition, run at one point at a time.
class TypedCondition final : public EndCondition {
public:
    TypedCondition(CompiledProgram program, bool namesSlope)
        : program_(std::move(program)), workspace_(program_.NewWorkspace()), namesSlope_(namesSlope)
    {
    }

    bool NamesSlope() const override { return namesSlope_; }

    ConditionValues At(double x, double y, double yp) const override
    {
        ConditionValues values{};
        double* const outputs[3] = {&values.g, &values.gy, &values.gyp};
        program_.Run(1, &x, &y, &yp, outputs, workspace_);
        return values;
    }

private:
    CompiledProgram program_;
    mutable std::vector<double> workspace_;  // one caller at a time: the solver
    bool namesSlope_;
};

class TypedEquation final : public EquationFormulas {
public:
    TypedEquation(CompiledProgram equation, std::optional<CompiledProgram> exact,
                  std::unique_ptr<TypedCondition> left, std::unique_ptr<TypedCondition> right,
                  std::optional<CompiledProgram> start)
        : equation_(std::move(equation)), exact_(std::move(exact)), left_(std::move(left)), right_(std::move(right)),
          start_(std::move(start)),
          threadsAhead_(static_cast<std::size_t>(std::ceil((equation_.CostPerPoint() + kRowInputsCost) / kCostAheadPerThread)))
    {
    }

    ~TypedEquation() override
    {
        try {
            FinishRows();
        } catch (...) {
            // A failure of rows nobody waits for any more.
        }
    }

    bool HasStart() const override { return start_.has_value(); }

    // The continuation's formulas, compiled beside these when a parameter is named.
    void SetParametrised(std::unique_ptr<const ParametrisedFormulas> parametrised)
    {
        parametrised_ = std::move(parametrised);
    }
    const ParametrisedFormulas* Parametrised() const override { return parametrised_.get(); }

    void StartValues(std::size_t count, const double* x, double* values) const override
    {
        if (!start_)
            return;
        std::vector<double> workspace = start_->NewWorkspace();
        for (std::size_t begin = 0; begin < count; begin += kBlockPoints) {
            double* const outputs[1] = {values + begin};
            start_->Run(std::min(kBlockPoints, count - begin), x + begin, nullptr, nullptr, outputs, workspace);
        }
    }

    const EndCondition* Condition(IntervalEnd end) const override
    {
        return end == IntervalEnd::Left ? left_.get() : right_.get();
    }

    void Evaluate(std::size_t count, const double* x, const double* y, const double* yp, double* f, double* fy,
                  double* fyp) const override
    {
        InParts(count, equation_, spaces_, [&](std::size_t begin, std::size_t length, PartSpace& space) {
            double* const outputs[3] = {f + begin, fy + begin, fyp + begin};
            equation_.Run(length, x + begin, y + begin, yp + begin, outputs, space.registers);
        });
    }

    void EvaluateRows(const InteriorRows& rows, int first, int last, double* f, double* fy, double* fyp) const override
    {
        if (last < first)
            return;
        InParts(static_cast<std::size_t>(last - first) + 1, equation_, spaces_,
                [&](std::size_t begin, std::size_t length, PartSpace& space) {
                    RowBlock(rows, first + static_cast<int>(begin), length, f + begin, fy + begin, fyp + begin, space);
                });
    }

    bool StartRowStream(RowStream& stream) const override
    {
        FinishRows();
        // Threads of the pool take the chunks ahead of the sweep; without them the
        // sweep evaluates every chunk itself, each while it is in the cache.
        std::size_t threads = std::min(threadsAhead_, stream.Chunks());
        if (threads > 0)
            threads = std::min(threads, SharedThreadPoolThreads() - 1);
        if (threads == 0)
            return true;
        ahead_.lease.emplace(SharedThreadPool());
        if (!ahead_.lease->Held() || SharedThreadPool().Threads() < 2) {
            ahead_.lease.reset();
            return true;
        }
        threads = std::min(threads, SharedThreadPool().Threads() - 1);
        while (aheadSpaces_.size() < threads)
            aheadSpaces_.push_back(NewPartSpace(equation_));
        ahead_.stream = &stream;
        SharedThreadPool().Start(threads, [this](std::size_t thread) {
            RowStream& job = *ahead_.stream;
            const InteriorRows& rows = job.Rows();
            try {
                for (std::size_t chunk = 0; job.TakeNext(chunk);) {
                    if (!job.WaitForSlot(chunk))
                        return;
                    const int first = job.FirstRow(chunk);
                    const std::size_t count = static_cast<std::size_t>(job.LastRow(chunk) - first) + 1;
                    double* const f = job.F(chunk);
                    double* const fy = job.Fy(chunk);
                    double* const fyp = job.Fyp(chunk);
                    for (std::size_t begin = 0; begin < count; begin += kBlockPoints)
                        RowBlock(rows, first + static_cast<int>(begin), std::min(kBlockPoints, count - begin),
                                 f + begin, fy + begin, fyp + begin, aheadSpaces_[thread]);
                    job.Written(chunk);
                }
            } catch (...) {
                job.Fail();
                throw;
            }
        });
        return true;
    }

    void FinishRows() const override
    {
        if (!ahead_.lease)
            return;
        struct Release {
            Ahead& job;
            ~Release()
            {
                job.lease.reset();
                job.stream = nullptr;
            }
        } release{ahead_};
        SharedThreadPool().Wait();
    }

    bool HasExact() const override { return exact_.has_value(); }

    double Exact(double x) const override
    {
        if (!exact_)
            return std::numeric_limits<double>::quiet_NaN();
        if (exactWorkspace_.empty())
            exactWorkspace_ = exact_->NewWorkspace();
        double value = 0.0;
        double* const outputs[1] = {&value};
        exact_->Run(1, &x, nullptr, nullptr, outputs, exactWorkspace_);
        return value;
    }

    void ExactValues(std::size_t count, const double* x, std::size_t xStride, double* values,
                     std::size_t valueStride) const override
    {
        if (!exact_) {
            for (std::size_t k = 0; k < count; ++k)
                values[k * valueStride] = std::numeric_limits<double>::quiet_NaN();
            return;
        }
        InParts(count, *exact_, exactSpaces_, [&](std::size_t begin, std::size_t length, PartSpace& space) {
            // Records are gathered into the block's inputs and the values scattered
            // back; arrays are read and written in place.
            const double* in = x + begin;
            if (xStride != 1) {
                double* const gathered = space.inputs.data();
                for (std::size_t j = 0; j < length; ++j)
                    gathered[j] = x[(begin + j) * xStride];
                in = gathered;
            }
            double* const out = valueStride == 1 ? values + begin : space.inputs.data() + kBlockPoints;
            double* const outputs[1] = {out};
            exact_->Run(length, in, nullptr, nullptr, outputs, space.registers);
            if (valueStride != 1)
                for (std::size_t j = 0; j < length; ++j)
                    values[(begin + j) * valueStride] = out[j];
        });
    }

private:
    // What one part needs: the program's registers and two blocks of inputs.
    struct PartSpace {
        std::vector<double> registers, inputs;
    };
    static PartSpace NewPartSpace(const CompiledProgram& program)
    {
        return {program.NewWorkspace(), std::vector<double>(2 * kBlockPoints, 0.0)};
    }

    // The rows row ... row + length - 1 of one block: x and y' formed by
    // RowInputs, y read where it lies.
    void RowBlock(const InteriorRows& rows, int row, std::size_t length, double* f, double* fy, double* fyp,
                  PartSpace& space) const
    {
        double* const x = space.inputs.data();
        double* const yp = x + kBlockPoints;
        RowInputs(rows, row, length, x, yp);
        double* const outputs[3] = {f, fy, fyp};
        equation_.Run(length, x, rows.w + row, yp, outputs, space.registers);
    }

    template <class Block>
    static void InParts(std::size_t count, const CompiledProgram& program, std::vector<PartSpace>& spaces,
                        const Block& block)
    {
        RunInParts(count, spaces, [&] { return NewPartSpace(program); }, block);
    }

    // The stream whose chunks threads of the pool take (StartRowStream), with the
    // pool's lease held until FinishRows.
    struct Ahead {
        std::optional<ThreadPool::Lease> lease;
        RowStream* stream = nullptr;
    };

    CompiledProgram equation_;  // outputs f, f_y, f_y'
    std::optional<CompiledProgram> exact_;
    std::unique_ptr<TypedCondition> left_, right_;
    std::optional<CompiledProgram> start_;
    std::unique_ptr<const ParametrisedFormulas> parametrised_;
    // One caller at a time evaluates (the solver's thread); each part uses the
    // space of its own, on whichever thread runs it. Rows in flight use spaces of
    // their own, so that the caller may evaluate single points meanwhile.
    mutable std::vector<PartSpace> spaces_, aheadSpaces_, exactSpaces_;
    mutable Ahead ahead_;
    std::size_t threadsAhead_;  // the threads whose rows keep ahead of the sweep
    mutable std::vector<double> exactWorkspace_;
};

bool IsBlank(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// g = left side - right side of "LEFT = RIGHT", with its derivatives compiled.
std::variant<std::unique_ptr<TypedCondition>, FormulaError> CompileCondition(const std::string& text,
                                                                               FormulaSymbols& symbols)
{
    auto parsed = ParseEquation(text, symbols);
    if (auto* error = std::get_if<FormulaError>(&parsed))
        return *error;
    const GiNaC::ex g = std::get<GiNaC::ex>(parsed);
    const bool namesSlope = g.has(symbols.yp);
    if (!namesSlope && !g.has(symbols.y))
        return FormulaError{FormulaFault::NoUnknown, 0, std::string()};
    CompiledProgram program({g, g.diff(symbols.y), g.diff(symbols.yp)}, symbols);
    return std::make_unique<TypedCondition>(std::move(program), namesSlope);
}
}  // namespace

bool IsParameterName(const std::string& name)
{
    if (name.empty() || name.size() > 40)
        return false;
    // As a formula of its own it must be one unknown name, and only that.
    FormulaSymbols symbols;
    auto parsed = ParseFormula(name, FormulaUse::Equation, symbols);
    const auto* error = std::get_if<FormulaError>(&parsed);
    return error && error->fault == FormulaFault::UnknownName && error->position == 1 && error->token == name;
}

unsigned AvailableProcessors() { return static_cast<unsigned>(std::max<std::size_t>(UsableThreadCount(), 1)); }

TypedEquationResult CompileTypedEquation(const std::string& equation, const std::string& exactSolution)
{
    return CompileTypedEquation(TypedEquationTexts(equation, exactSolution));
}

TypedEquationResult CompileTypedEquation(const TypedEquationTexts& texts)
{
    const std::string& equation = texts.equation;
    const std::string& exactSolution = texts.exactSolution;
    TypedEquationResult result;
    try {
        FormulaSymbols symbols;
        symbols.parameterName = texts.parameterName;
        symbols.parameterValue = texts.parameterValue;
        auto f = ParseFormula(equation, FormulaUse::Equation, symbols);
        if (auto* error = std::get_if<FormulaError>(&f)) {
            result.error = *error;
            return result;
        }
        std::optional<GiNaC::ex> exact;
        if (!IsBlank(exactSolution)) {
            result.field = FormulaField::ExactSolution;
            auto parsed = ParseFormula(exactSolution, FormulaUse::ExactSolution, symbols);
            if (auto* error = std::get_if<FormulaError>(&parsed)) {
                result.error = *error;
                return result;
            }
            exact = std::get<GiNaC::ex>(parsed);
        }
        std::optional<GiNaC::ex> start;
        if (!IsBlank(texts.start)) {
            result.field = FormulaField::StartApproximation;
            auto parsed = ParseFormula(texts.start, FormulaUse::ExactSolution, symbols);
            if (auto* error = std::get_if<FormulaError>(&parsed)) {
                result.error = *error;
                return result;
            }
            start = std::get<GiNaC::ex>(parsed);
        }
        std::unique_ptr<TypedCondition> conditions[2];
        const std::pair<const std::string*, FormulaField> typedConditions[2] = {
            {&texts.left, FormulaField::LeftCondition}, {&texts.right, FormulaField::RightCondition}};
        for (int k = 0; k < 2; ++k) {
            const auto& [text, field] = typedConditions[k];
            if (IsBlank(*text))
                continue;
            result.field = field;
            try {
                auto condition = CompileCondition(*text, symbols);
                if (auto* error = std::get_if<FormulaError>(&condition)) {
                    result.error = *error;
                    return result;
                }
                conditions[k] = std::move(std::get<std::unique_ptr<TypedCondition>>(condition));
            } catch (const std::length_error&) {
                result.error = {FormulaFault::TooLarge, 0, std::string()};
                return result;
            }
        }
        // The derivatives are exact: symbolic, in the algebra library.
        result.field = FormulaField::Equation;
        const GiNaC::ex rhs = std::get<GiNaC::ex>(f);
        const GiNaC::ex fy = rhs.diff(symbols.y);
        const GiNaC::ex fyp = rhs.diff(symbols.yp);
        try {
            CompiledProgram program({rhs, fy, fyp}, symbols);
            std::optional<CompiledProgram> exactProgram;
            if (exact) {
                result.field = FormulaField::ExactSolution;
                exactProgram.emplace(std::vector<GiNaC::ex>{*exact}, symbols);
            }
            std::optional<CompiledProgram> startProgram;
            if (start) {
                result.field = FormulaField::StartApproximation;
                startProgram.emplace(std::vector<GiNaC::ex>{*start}, symbols);
            }
            result.field = FormulaField::Equation;
            auto typed = std::make_shared<TypedEquation>(std::move(program), std::move(exactProgram),
                                                         std::move(conditions[0]), std::move(conditions[1]),
                                                         std::move(startProgram));
            // With a parameter named, the same texts once more with the parameter as
            // an input; its programs are longer by the derivatives by it.
            if (!texts.parameterName.empty())
                typed->SetParametrised(CompileParametrised(texts));
            result.formulas = std::move(typed);
        } catch (const std::length_error&) {
            result.error = {FormulaFault::TooLarge, 0, std::string()};
        }
    } catch (...) {
        // The algebra library throws on what it cannot form or differentiate;
        // nothing of it leaves this function.
        result.formulas.reset();
        result.error = {FormulaFault::NotEvaluable, 0, std::string()};
    }
    return result;
}

}  // namespace formulas
