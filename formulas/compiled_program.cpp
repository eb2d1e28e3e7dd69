#include "compiled_program.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <tuple>

namespace formulas {
namespace {
using Op = CompiledProgram::Op;

// One operation on doubles, the same at compile time (folding) and at run time.
inline double Apply(Op op, double a, double b)
{
    switch (op) {
    case Op::Add: return a + b;
    case Op::Sub: return a - b;
    case Op::Mul: return a * b;
    case Op::Div: return a / b;
    case Op::Neg: return -a;
    case Op::Pow: return std::pow(a, b);
    case Op::Sqrt: return std::sqrt(a);
    case Op::Sin: return std::sin(a);
    case Op::Cos: return std::cos(a);
    case Op::Tan: return std::tan(a);
    case Op::Asin: return std::asin(a);
    case Op::Acos: return std::acos(a);
    case Op::Atan: return std::atan(a);
    case Op::Sinh: return std::sinh(a);
    case Op::Cosh: return std::cosh(a);
    case Op::Tanh: return std::tanh(a);
    case Op::Exp: return std::exp(a);
    case Op::Log: return std::log(a);
    case Op::Abs: return std::fabs(a);
    }
    return std::numeric_limits<double>::quiet_NaN();
}

bool IsBinary(Op op) { return op == Op::Add || op == Op::Sub || op == Op::Mul || op == Op::Div || op == Op::Pow; }

// Integer powers up to this magnitude are products from the left, as the built-in
// problems form them; larger ones go through pow.
constexpr double kLargestProductPower = 32.0;

// The value graph before registers are given out: inputs, constants and nodes, each
// node after its operands.
class Builder {
public:
    explicit Builder(const FormulaSymbols& symbols) : symbols_(symbols)
    {
        for (int input = 0; input < 3; ++input)
            values_.push_back({Kind::Input, 0.0, Op::Add, input, 0});
    }

    int Compile(const GiNaC::ex& e)
    {
        const auto found = memo_.find(e);
        if (found != memo_.end())
            return found->second;
        const int value = CompileNew(e);
        memo_.emplace(e, value);
        return value;
    }

    enum class Kind { Input, Constant, Node };
    struct Value {
        Kind kind;
        double constant;
        Op op;
        int a, b;
    };
    const std::vector<Value>& Values() const { return values_; }

private:
    int Constant(double value)
    {
        // NaN compares unequal to itself; keep one key for it.
        const double key = std::isnan(value) ? std::numeric_limits<double>::quiet_NaN() : value;
        if (std::isnan(key)) {
            if (nanValue_ < 0) {
                nanValue_ = static_cast<int>(values_.size());
                values_.push_back({Kind::Constant, key, Op::Add, 0, 0});
            }
            return nanValue_;
        }
        const auto found = constants_.find(key);
        if (found != constants_.end())
            return found->second;
        const int id = static_cast<int>(values_.size());
        values_.push_back({Kind::Constant, key, Op::Add, 0, 0});
        constants_.emplace(key, id);
        return id;
    }

    bool IsConstant(int value) const { return values_[static_cast<std::size_t>(value)].kind == Kind::Constant; }
    double ConstantOf(int value) const { return values_[static_cast<std::size_t>(value)].constant; }

    int Node(Op op, int a, int b = 0)
    {
        if (IsConstant(a) && (!IsBinary(op) || IsConstant(b)))
            return Constant(Apply(op, ConstantOf(a), IsBinary(op) ? ConstantOf(b) : 0.0));
        const auto key = std::make_tuple(op, a, IsBinary(op) ? b : 0);
        const auto found = nodes_.find(key);
        if (found != nodes_.end())
            return found->second;
        if (++nodeCount_ > kMaxInstructions)
            throw std::length_error("formula program too long");
        const int id = static_cast<int>(values_.size());
        values_.push_back({Kind::Node, 0.0, op, a, IsBinary(op) ? b : 0});
        nodes_.emplace(key, id);
        return id;
    }

    static double NumericValue(const GiNaC::ex& e)
    {
        const GiNaC::ex value = e.evalf();
        if (!GiNaC::is_a<GiNaC::numeric>(value) || !GiNaC::ex_to<GiNaC::numeric>(value).is_real())
            return std::numeric_limits<double>::quiet_NaN();  // e.g. sqrt(-1): not a real number
        return GiNaC::ex_to<GiNaC::numeric>(value).to_double();
    }

    // base^exponent with the exponent's value: integer powers as products.
    int Power(int base, int exponent)
    {
        if (IsConstant(exponent)) {
            const double n = ConstantOf(exponent);
            if (n == std::floor(n) && std::fabs(n) <= kLargestProductPower) {
                if (n == 0.0)
                    return Constant(1.0);
                int product = base;
                for (int k = 1; k < static_cast<int>(std::fabs(n)); ++k)
                    product = Node(Op::Mul, product, base);
                return n > 0.0 ? product : Node(Op::Div, Constant(1.0), product);
            }
            if (n == 0.5)
                return Node(Op::Sqrt, base);
            if (n == -0.5)
                return Node(Op::Div, Constant(1.0), Node(Op::Sqrt, base));
        }
        return Node(Op::Pow, base, exponent);
    }

    // Whether an exponent is negative, so that its factor belongs in a denominator.
    bool IsNegative(int exponent) const { return IsConstant(exponent) && ConstantOf(exponent) < 0.0; }

    int Product(const GiNaC::ex& e)
    {
        // Factors with the same base are one power (y^c * y^(-1) is y^(c-1)), so
        // that the derivative of y^3 is finite where y is zero.
        std::vector<std::pair<GiNaC::ex, GiNaC::ex>> factors;  // base, summed exponent
        double coefficient = 1.0;
        for (std::size_t k = 0; k < e.nops(); ++k) {
            const GiNaC::ex factor = e.op(k);
            if (GiNaC::is_a<GiNaC::numeric>(factor)) {
                coefficient = coefficient * NumericValue(factor);
                continue;
            }
            const bool isPower = GiNaC::is_a<GiNaC::power>(factor);
            const GiNaC::ex base = isPower ? factor.op(0) : factor;
            const GiNaC::ex exponent = isPower ? factor.op(1) : GiNaC::ex(1);
            const auto same = std::find_if(factors.begin(), factors.end(),
                                           [&](const auto& known) { return known.first.is_equal(base); });
            if (same == factors.end())
                factors.emplace_back(base, exponent);
            else
                same->second = same->second + exponent;
        }
        // Constant factors first, so that they fold together; then the others; the
        // factors with negative exponents divide.
        std::vector<int> numerator, denominator;
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto& [base, exponent] : factors) {
                const int baseValue = Compile(base);
                int exponentValue = Compile(exponent);
                if (IsConstant(baseValue) != (pass == 0))
                    continue;
                if (IsNegative(exponentValue)) {
                    exponentValue = Constant(-ConstantOf(exponentValue));
                    denominator.push_back(Power(baseValue, exponentValue));
                } else {
                    numerator.push_back(Power(baseValue, exponentValue));
                }
            }
        }
        int result = -1;
        for (const int factor : numerator)
            result = result < 0 ? factor : Node(Op::Mul, result, factor);
        int divisor = -1;
        for (const int factor : denominator)
            divisor = divisor < 0 ? factor : Node(Op::Mul, divisor, factor);
        if (result < 0)
            result = Constant(1.0);
        if (divisor >= 0)
            result = Node(Op::Div, result, divisor);
        if (coefficient == -1.0)
            return Node(Op::Neg, result);
        if (coefficient != 1.0)
            return Node(Op::Mul, Constant(coefficient), result);
        return result;
    }

    int Sum(const GiNaC::ex& e)
    {
        int result = -1;
        for (std::size_t k = 0; k < e.nops(); ++k) {
            const GiNaC::ex term = e.op(k);
            // A term with a negative coefficient is subtracted.
            bool negative = false;
            if (GiNaC::is_a<GiNaC::numeric>(term))
                negative = NumericValue(term) < 0.0;
            else if (GiNaC::is_a<GiNaC::mul>(term) && GiNaC::is_a<GiNaC::numeric>(term.op(term.nops() - 1)))
                negative = NumericValue(term.op(term.nops() - 1)) < 0.0;
            if (result < 0) {
                result = Compile(term);
                continue;
            }
            result = negative ? Node(Op::Sub, result, Compile(-term)) : Node(Op::Add, result, Compile(term));
        }
        return result < 0 ? Constant(0.0) : result;
    }

    int CompileNew(const GiNaC::ex& e)
    {
        if (GiNaC::is_a<GiNaC::symbol>(e)) {
            const GiNaC::symbol& symbol = GiNaC::ex_to<GiNaC::symbol>(e);
            if (symbol.is_equal(symbols_.x))
                return 0;
            if (symbol.is_equal(symbols_.y))
                return 1;
            if (symbol.is_equal(symbols_.yp))
                return 2;
            const std::optional<double> value = symbols_.ValueOf(symbol);
            if (!value)
                throw std::domain_error("unknown symbol");
            return Constant(*value);
        }
        if (GiNaC::is_a<GiNaC::numeric>(e) || GiNaC::is_a<GiNaC::constant>(e))
            return Constant(NumericValue(e));
        if (GiNaC::is_a<GiNaC::add>(e))
            return Sum(e);
        if (GiNaC::is_a<GiNaC::mul>(e))
            return Product(e);
        if (GiNaC::is_a<GiNaC::power>(e)) {
            const int base = Compile(e.op(0));
            const int exponent = Compile(e.op(1));
            if (IsNegative(exponent))
                return Node(Op::Div, Constant(1.0), Power(base, Constant(-ConstantOf(exponent))));
            return Power(base, exponent);
        }
        if (GiNaC::is_a<GiNaC::function>(e) && e.nops() == 1) {
            static const std::map<std::string, Op> kFunctions{
                {"sin", Op::Sin},   {"cos", Op::Cos},   {"tan", Op::Tan},   {"asin", Op::Asin}, {"acos", Op::Acos},
                {"atan", Op::Atan}, {"sinh", Op::Sinh}, {"cosh", Op::Cosh}, {"tanh", Op::Tanh}, {"exp", Op::Exp},
                {"log", Op::Log},   {"abs", Op::Abs},
            };
            const auto found = kFunctions.find(GiNaC::ex_to<GiNaC::function>(e).get_name());
            if (found != kFunctions.end())
                return Node(found->second, Compile(e.op(0)));
        }
        throw std::domain_error("expression outside the formula language");
    }

    const FormulaSymbols& symbols_;
    std::vector<Value> values_;
    std::map<GiNaC::ex, int, GiNaC::ex_is_less> memo_;
    std::map<double, int> constants_;
    std::map<std::tuple<Op, int, int>, int> nodes_;
    int nanValue_ = -1;
    std::size_t nodeCount_ = 0;
};
}  // namespace

CompiledProgram::CompiledProgram(const std::vector<GiNaC::ex>& outputs, const FormulaSymbols& symbols)
{
    Builder builder(symbols);
    std::vector<int> results;
    for (const GiNaC::ex& output : outputs)
        results.push_back(builder.Compile(output));
    const auto& values = builder.Values();

    // Only what an output needs, in the order of the graph (operands first).
    std::vector<char> needed(values.size(), 0);
    for (const int result : results)
        needed[static_cast<std::size_t>(result)] = 1;
    for (std::size_t k = values.size(); k-- > 0;) {
        const auto& value = values[k];
        if (needed[k] && value.kind == Builder::Kind::Node) {
            needed[static_cast<std::size_t>(value.a)] = 1;
            if (IsBinary(value.op))
                needed[static_cast<std::size_t>(value.b)] = 1;
        }
    }
    // The last instruction that reads each value; outputs live to the end.
    constexpr std::size_t kForever = static_cast<std::size_t>(-1);
    std::vector<std::size_t> lastUse(values.size(), 0);
    for (std::size_t k = 0; k < values.size(); ++k) {
        const auto& value = values[k];
        if (needed[k] && value.kind == Builder::Kind::Node) {
            lastUse[static_cast<std::size_t>(value.a)] = k;
            if (IsBinary(value.op))
                lastUse[static_cast<std::size_t>(value.b)] = k;
        }
    }
    for (const int result : results)
        lastUse[static_cast<std::size_t>(result)] = kForever;

    // Slots: the inputs, one per constant, then temporaries that are reused once
    // their value is read for the last time.
    std::vector<std::uint32_t> slot(values.size(), 0);
    for (std::size_t k = 0; k < values.size(); ++k) {
        const auto& value = values[k];
        if (value.kind == Builder::Kind::Input)
            slot[k] = static_cast<std::uint32_t>(value.a);
        else if (value.kind == Builder::Kind::Constant && needed[k]) {
            slot[k] = static_cast<std::uint32_t>(slots_++);
            constants_.emplace_back(slot[k], value.constant);
        }
    }
    std::vector<std::uint32_t> free;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const auto& value = values[k];
        if (!needed[k] || value.kind != Builder::Kind::Node)
            continue;
        const std::uint32_t a = slot[static_cast<std::size_t>(value.a)];
        const std::uint32_t b = IsBinary(value.op) ? slot[static_cast<std::size_t>(value.b)] : 0;
        // An operand read here for the last time frees its slot for the result
        // (each point reads its operands before it writes its result).
        auto release = [&](int operand) {
            const auto& used = values[static_cast<std::size_t>(operand)];
            if (used.kind == Builder::Kind::Node && lastUse[static_cast<std::size_t>(operand)] == k)
                free.push_back(slot[static_cast<std::size_t>(operand)]);
        };
        release(value.a);
        if (IsBinary(value.op) && value.b != value.a)
            release(value.b);
        std::uint32_t result;
        if (!free.empty()) {
            result = free.back();
            free.pop_back();
        } else {
            result = static_cast<std::uint32_t>(slots_++);
        }
        slot[k] = result;
        code_.push_back({value.op, result, a, b});
    }
    for (const int result : results)
        outputs_.push_back(slot[static_cast<std::size_t>(result)]);
}

std::vector<double> CompiledProgram::NewWorkspace() const
{
    std::vector<double> workspace(slots_ * kBlockPoints, 0.0);
    for (const auto& [at, value] : constants_)
        std::fill_n(workspace.begin() + static_cast<std::ptrdiff_t>(at * kBlockPoints), kBlockPoints, value);
    return workspace;
}

namespace {
template <class Operation>
inline void Loop(std::size_t count, double* result, const double* a, const double* b, Operation operation)
{
    for (std::size_t j = 0; j < count; ++j)
        result[j] = operation(a[j], b[j]);
}
template <class Operation>
inline void Loop(std::size_t count, double* result, const double* a, Operation operation)
{
    for (std::size_t j = 0; j < count; ++j)
        result[j] = operation(a[j]);
}
}  // namespace

void CompiledProgram::Run(std::size_t count, const double* x, const double* y, const double* yp,
                          double* const* outputs, std::vector<double>& workspace) const
{
    double* const base = workspace.data();
    auto at = [&](std::uint32_t s) -> const double* {
        switch (s) {
        case 0: return x;
        case 1: return y;
        case 2: return yp;
        default: return base + static_cast<std::size_t>(s) * kBlockPoints;
        }
    };
    for (const Instruction& instruction : code_) {
        double* const r = base + static_cast<std::size_t>(instruction.result) * kBlockPoints;
        const double* const a = at(instruction.a);
        const double* const b = at(instruction.b);
        switch (instruction.op) {
        case Op::Add: Loop(count, r, a, b, [](double u, double v) { return u + v; }); break;
        case Op::Sub: Loop(count, r, a, b, [](double u, double v) { return u - v; }); break;
        case Op::Mul: Loop(count, r, a, b, [](double u, double v) { return u * v; }); break;
        case Op::Div: Loop(count, r, a, b, [](double u, double v) { return u / v; }); break;
        case Op::Pow: Loop(count, r, a, b, [](double u, double v) { return Apply(Op::Pow, u, v); }); break;
        case Op::Neg: Loop(count, r, a, [](double u) { return -u; }); break;
        case Op::Sqrt: Loop(count, r, a, [](double u) { return std::sqrt(u); }); break;
        case Op::Abs: Loop(count, r, a, [](double u) { return std::fabs(u); }); break;
        default: {
            const Op op = instruction.op;
            Loop(count, r, a, [op](double u) { return Apply(op, u, 0.0); });
            break;
        }
        }
    }
    for (std::size_t k = 0; k < outputs_.size(); ++k)
        std::copy_n(at(outputs_[k]), count, outputs[k]);
}

}  // namespace formulas
