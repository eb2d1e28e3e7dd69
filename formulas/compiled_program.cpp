#include "compiled_program.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <stdexcept>
#include <tuple>
#include <type_traits>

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
    case Op::Sign: return a > 0.0 ? 1.0 : a < 0.0 ? -1.0 : a == 0.0 ? 0.0 : a;  // NaN stays NaN
    }
    return std::numeric_limits<double>::quiet_NaN();
}

bool IsBinary(Op op) { return op == Op::Add || op == Op::Sub || op == Op::Mul || op == Op::Div || op == Op::Pow; }

// Integer powers up to this magnitude are products from the left, as the built-in
// problems form them; larger ones go through pow.
constexpr double kLargestProductPower = 32.0;

// A product as the compiler takes it: a numeric coefficient and factors base^exponent.
struct CanonicalProduct {
    GiNaC::numeric coefficient{1};
    std::vector<std::pair<GiNaC::ex, GiNaC::ex>> factors;  // base, summed exponent
};

// Keys of expressions that their structure alone determines, and the canonical
// form of products. The algebra library orders the terms of a sum or a product
// by hashes that mix in symbol serial numbers and type addresses, which differ
// from one program start (and one history of earlier formulas) to the next; it
// also takes the sign out of a sum inside a product so that the sum's first term
// in that order is positive, so -(a - b)·c in one start is (b - a)·c in the next.
// Compiled as the library holds them, such formulas round differently from start
// to start. Here the key of a variable, a constant (by its bits), a number, an
// operator and a function name make a 128-bit key of the structure, independent of
// the library's order: sums and products key their operands as a sorted multiset,
// and a sum inside a product is taken as A or -A, whichever has the smaller key.
class StructureOrder {
public:
    struct Key {
        std::uint64_t a = 0, b = 0;
        auto operator<=>(const Key&) const = default;
    };

    explicit StructureOrder(const FormulaSymbols& symbols) : symbols_(symbols) {}

    // The terms of a sum in the order of their keys.
    std::vector<GiNaC::ex> Terms(const GiNaC::ex& e)
    {
        // Sorted by key, equal keys in the library's order (a sort that allocates no
        // buffer of its own).
        std::vector<std::pair<Key, std::size_t>> keyed;
        for (std::size_t k = 0; k < e.nops(); ++k)
            keyed.emplace_back(KeyOf(e.op(k)), k);
        std::sort(keyed.begin(), keyed.end());
        std::vector<GiNaC::ex> terms;
        for (const auto& entry : keyed)
            terms.push_back(e.op(entry.second));
        return terms;
    }

    // A product (or a power, or any other expression as a product of one factor):
    // its coefficient, and its factors with the same base merged, each sum taken
    // with the sign of the smaller key where the exponent is an integer, in the
    // order of their keys.
    CanonicalProduct Canonical(const GiNaC::ex& e)
    {
        CanonicalProduct product;
        auto add = [&](const GiNaC::ex& factor) {
            if (GiNaC::is_a<GiNaC::numeric>(factor)) {
                product.coefficient = product.coefficient * GiNaC::ex_to<GiNaC::numeric>(factor);
                return;
            }
            const bool isPower = GiNaC::is_a<GiNaC::power>(factor);
            GiNaC::ex base = isPower ? factor.op(0) : factor;
            const GiNaC::ex exponent = isPower ? factor.op(1) : GiNaC::ex(1);
            if (GiNaC::is_a<GiNaC::add>(base) && GiNaC::is_a<GiNaC::numeric>(exponent) &&
                GiNaC::ex_to<GiNaC::numeric>(exponent).is_integer()) {
                const GiNaC::ex negated = -base;
                if (KeyOf(negated) < KeyOf(base)) {
                    base = negated;
                    if (GiNaC::ex_to<GiNaC::numeric>(exponent).is_odd())
                        product.coefficient = -product.coefficient;
                }
            }
            const auto same = std::find_if(product.factors.begin(), product.factors.end(),
                                           [&](const auto& known) { return known.first.is_equal(base); });
            if (same == product.factors.end())
                product.factors.emplace_back(base, exponent);
            else
                same->second = same->second + exponent;
        };
        if (GiNaC::is_a<GiNaC::mul>(e))
            for (std::size_t k = 0; k < e.nops(); ++k)
                add(e.op(k));
        else
            add(e);
        std::vector<std::pair<std::pair<Key, Key>, std::size_t>> keyed;
        for (std::size_t k = 0; k < product.factors.size(); ++k)
            keyed.push_back({{KeyOf(product.factors[k].first), KeyOf(product.factors[k].second)}, k});
        std::sort(keyed.begin(), keyed.end());
        std::vector<std::pair<GiNaC::ex, GiNaC::ex>> sorted;
        for (const auto& entry : keyed)
            sorted.push_back(product.factors[entry.second]);
        product.factors = std::move(sorted);
        return product;
    }

    Key KeyOf(const GiNaC::ex& e)
    {
        const auto known = keys_.find(e);
        if (known != keys_.end())
            return known->second;
        const Key key = NewKey(e);
        keys_.emplace(e, key);
        return key;
    }

private:
    enum Tag : std::uint64_t { X = 1, Y, Yp, ConstantSymbol, Number, Sum, Product, Function, Other, Parameter, ExtraInput };

    static Key Mix(Key h, Key v)
    {
        h.a ^= v.a + 0x9E3779B97F4A7C15ULL + (h.a << 6) + (h.a >> 2);
        h.a *= 0xFF51AFD7ED558CCDULL;
        h.b ^= v.b + 0xC2B2AE3D27D4EB4FULL + (h.b << 7) + (h.b >> 3);
        h.b *= 0xC4CEB9FE1A85EC53ULL;
        return h;
    }
    static Key Leaf(std::uint64_t tag, std::uint64_t value) { return Mix({tag, ~tag}, {value, value ^ 0x5851F42D4C957F2DULL}); }
    static std::uint64_t TextHash(const std::string& text)
    {
        std::uint64_t h = 0xCBF29CE484222325ULL;
        for (const unsigned char c : text)
            h = (h ^ c) * 0x100000001B3ULL;
        return h;
    }
    static std::uint64_t NumberHash(const GiNaC::numeric& number)
    {
        std::ostringstream text;
        text << number;  // exact: integers and fractions
        return TextHash(text.str());
    }
    static Key Multiset(Key h, std::vector<Key> parts)
    {
        std::sort(parts.begin(), parts.end());
        for (const Key& part : parts)
            h = Mix(h, part);
        return h;
    }

    Key NewKey(const GiNaC::ex& e)
    {
        if (GiNaC::is_a<GiNaC::symbol>(e)) {
            if (e.is_equal(symbols_.x))
                return Leaf(X, 0);
            if (e.is_equal(symbols_.y))
                return Leaf(Y, 0);
            if (e.is_equal(symbols_.yp))
                return Leaf(Yp, 0);
            if (symbols_.parameterAsInput && e.is_equal(symbols_.parameter))
                return Leaf(Parameter, 0);
            for (std::size_t k = 0; k < symbols_.extraInputs.size(); ++k)
                if (e.is_equal(symbols_.extraInputs[k]))
                    return Leaf(ExtraInput, k);
            const std::optional<double> value = symbols_.ValueOf(GiNaC::ex_to<GiNaC::symbol>(e));
            std::uint64_t bits = 0;
            if (value)
                std::memcpy(&bits, &*value, sizeof bits);
            return Leaf(ConstantSymbol, bits);
        }
        if (GiNaC::is_a<GiNaC::numeric>(e))
            return Leaf(Number, NumberHash(GiNaC::ex_to<GiNaC::numeric>(e)));
        if (GiNaC::is_a<GiNaC::add>(e)) {
            std::vector<Key> terms;
            for (std::size_t k = 0; k < e.nops(); ++k)
                terms.push_back(KeyOf(e.op(k)));
            return Multiset(Leaf(Sum, e.nops()), std::move(terms));
        }
        if (GiNaC::is_a<GiNaC::mul>(e) || GiNaC::is_a<GiNaC::power>(e)) {
            const CanonicalProduct product = Canonical(e);
            Key h = Leaf(Product, NumberHash(product.coefficient));
            for (const auto& [base, exponent] : product.factors)
                h = Mix(Mix(h, KeyOf(base)), KeyOf(exponent));
            return h;
        }
        if (GiNaC::is_a<GiNaC::function>(e)) {
            Key h = Leaf(Function, TextHash(GiNaC::ex_to<GiNaC::function>(e).get_name()));
            for (std::size_t k = 0; k < e.nops(); ++k)
                h = Mix(h, KeyOf(e.op(k)));
            return h;
        }
        std::ostringstream text;
        text << e;
        return Leaf(Other, TextHash(text.str()));
    }

    const FormulaSymbols& symbols_;
    // Keyed by the expressions themselves (the map keeps them alive), never by an
    // address that a later expression could take over.
    std::map<GiNaC::ex, Key, GiNaC::ex_is_less> keys_;
};

// The value graph before registers are given out: inputs, constants and nodes, each
// node after its operands.
class Builder {
public:
    explicit Builder(const FormulaSymbols& symbols) : symbols_(symbols), order_(symbols)
    {
        const int inputs = 3 + static_cast<int>(symbols.extraInputs.size());
        for (int input = 0; input < inputs; ++input)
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

    // Parameter: the continuation's parameter, a value that is set before each run
    // and so never folded.
    enum class Kind { Input, Constant, Node, Parameter };
    struct Value {
        Kind kind;
        double constant;
        Op op;
        int a, b;
    };
    const std::vector<Value>& Values() const { return values_; }

private:
    // One value per constant, keyed by its bits: every NaN is one key, and -0 is
    // kept apart from 0 (a map of doubles would merge them, and a NaN key would
    // equal every other).
    int Constant(double value)
    {
        std::uint64_t key = 0x7FF8000000000000ULL;
        if (!std::isnan(value))
            std::memcpy(&key, &value, sizeof key);
        const auto found = constants_.find(key);
        if (found != constants_.end())
            return found->second;
        const int id = static_cast<int>(values_.size());
        values_.push_back({Kind::Constant, std::isnan(value) ? std::numeric_limits<double>::quiet_NaN() : value,
                           Op::Add, 0, 0});
        constants_.emplace(key, id);
        return id;
    }

    int ParameterValue()
    {
        if (parameter_ < 0) {
            parameter_ = static_cast<int>(values_.size());
            values_.push_back({Kind::Parameter, 0.0, Op::Add, 0, 0});
        }
        return parameter_;
    }

    bool IsConstant(int value) const { return values_[static_cast<std::size_t>(value)].kind == Kind::Constant; }
    double ConstantOf(int value) const { return values_[static_cast<std::size_t>(value)].constant; }

    // Whether v is a power of two whose reciprocal is a normal double: then a / v
    // and a * (1 / v) round the same real number, for every a (0, inf, NaN too).
    static bool HasExactReciprocal(double v)
    {
        int exponent = 0;
        const double mantissa = std::frexp(v, &exponent);
        return std::isfinite(v) && std::fabs(mantissa) == 0.5 && exponent >= -1020 && exponent <= 1023;
    }

    int Node(Op op, int a, int b = 0)
    {
        if (IsConstant(a) && (!IsBinary(op) || IsConstant(b)))
            return Constant(Apply(op, ConstantOf(a), IsBinary(op) ? ConstantOf(b) : 0.0));
        // A division by a power of two is the multiplication by its reciprocal, bit
        // for bit, at a fraction of a division's cost.
        if (op == Op::Div && IsConstant(b) && HasExactReciprocal(ConstantOf(b)))
            return Node(Op::Mul, a, Constant(1.0 / ConstantOf(b)));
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

    // A product in its canonical form (see StructureOrder), times `sign`.
    int Product(const GiNaC::ex& e, double sign = 1.0)
    {
        // Factors with the same base are one power (y^c * y^(-1) is y^(c-1)), so
        // that the derivative of y^3 is finite where y is zero.
        const CanonicalProduct product = order_.Canonical(e);
        const auto& factors = product.factors;
        const double coefficient = sign * NumericValue(product.coefficient);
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
        for (const GiNaC::ex& term : order_.Terms(e)) {
            // A term with a negative coefficient is subtracted.
            const bool isNumber = GiNaC::is_a<GiNaC::numeric>(term);
            const bool negative = isNumber ? NumericValue(term) < 0.0
                                           : order_.Canonical(term).coefficient.is_negative();
            if (result < 0)
                result = Compile(term);
            else if (!negative)
                result = Node(Op::Add, result, Compile(term));
            else
                result = Node(Op::Sub, result, isNumber ? Compile(-term) : Product(term, -1.0));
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
            if (symbols_.parameterAsInput && symbol.is_equal(symbols_.parameter))
                return ParameterValue();
            for (std::size_t k = 0; k < symbols_.extraInputs.size(); ++k)
                if (symbol.is_equal(symbols_.extraInputs[k]))
                    return 3 + static_cast<int>(k);
            const std::optional<double> value = symbols_.ValueOf(symbol);
            if (!value)
                throw std::domain_error("unknown symbol");
            return Constant(*value);
        }
        if (GiNaC::is_a<GiNaC::numeric>(e) || GiNaC::is_a<GiNaC::constant>(e))
            return Constant(NumericValue(e));
        if (GiNaC::is_a<GiNaC::add>(e))
            return Sum(e);
        if (GiNaC::is_a<GiNaC::mul>(e) || GiNaC::is_a<GiNaC::power>(e))
            return Product(e);
        if (GiNaC::is_a<GiNaC::function>(e) && e.nops() == 1) {
            static const std::map<std::string, Op> kFunctions{
                {"sin", Op::Sin},   {"cos", Op::Cos},   {"tan", Op::Tan},   {"asin", Op::Asin}, {"acos", Op::Acos},
                {"atan", Op::Atan}, {"sinh", Op::Sinh}, {"cosh", Op::Cosh}, {"tanh", Op::Tanh}, {"exp", Op::Exp},
                {"log", Op::Log},   {"magnitude", Op::Abs}, {"signum", Op::Sign},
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
    std::map<std::uint64_t, int> constants_;
    std::map<std::tuple<Op, int, int>, int> nodes_;
    StructureOrder order_;
    std::size_t nodeCount_ = 0;
    int parameter_ = -1;
};
}  // namespace

CompiledProgram::CompiledProgram(const std::vector<GiNaC::ex>& outputs, const FormulaSymbols& symbols)
{
    inputs_ = 3 + symbols.extraInputs.size();
    slots_ = inputs_;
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
        } else if (value.kind == Builder::Kind::Parameter && needed[k]) {
            slot[k] = static_cast<std::uint32_t>(slots_++);
            parameterSlot_ = slot[k];
        }
    }
    std::vector<std::uint32_t> free;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const auto& value = values[k];
        if (!needed[k] || value.kind != Builder::Kind::Node)
            continue;
        const std::uint32_t a = slot[static_cast<std::size_t>(value.a)];
        const std::uint32_t b = IsBinary(value.op) ? slot[static_cast<std::size_t>(value.b)] : 0;
        // The result takes a slot that no operand of this instruction holds, so
        // that the loops over a block write no array they read (and vectorise);
        // an operand read here for the last time frees its slot afterwards.
        std::uint32_t result;
        if (!free.empty()) {
            result = free.back();
            free.pop_back();
        } else {
            result = static_cast<std::uint32_t>(slots_++);
        }
        auto release = [&](int operand) {
            const auto& used = values[static_cast<std::size_t>(operand)];
            if (used.kind == Builder::Kind::Node && lastUse[static_cast<std::size_t>(operand)] == k)
                free.push_back(slot[static_cast<std::size_t>(operand)]);
        };
        release(value.a);
        if (IsBinary(value.op) && value.b != value.a)
            release(value.b);
        slot[k] = result;
        code_.push_back({value.op, kNoOutput, result, a, b});
    }
    for (const int result : results)
        outputs_.push_back(slot[static_cast<std::size_t>(result)]);

    // An output computed by an instruction, read by none after it and the slot of
    // no other output, is written in place by that instruction.
    written_.assign(outputs_.size(), 0);
    for (std::size_t k = 0; k < outputs_.size() && k < kNoOutput; ++k) {
        const std::uint32_t s = outputs_[k];
        if (std::count(outputs_.begin(), outputs_.end(), s) != 1)
            continue;
        std::size_t producer = code_.size();
        for (std::size_t p = code_.size(); p-- > 0;)
            if (code_[p].result == s) {
                producer = p;
                break;
            }
        if (producer == code_.size())
            continue;  // an input or a constant
        const bool readLater = std::any_of(code_.begin() + static_cast<std::ptrdiff_t>(producer) + 1, code_.end(),
                                           [&](const Instruction& later) {
                                               return later.a == s || (IsBinary(later.op) && later.b == s);
                                           });
        if (readLater)
            continue;
        code_[producer].output = static_cast<std::uint8_t>(k);
        written_[k] = 1;
    }
}

double CompiledProgram::CostPerPoint() const
{
    double cost = 0.0;
    for (const Instruction& instruction : code_) {
        switch (instruction.op) {
        case Op::Add: case Op::Sub: case Op::Mul: case Op::Neg: case Op::Abs: case Op::Sign: cost += 1.0; break;
        case Op::Div: case Op::Sqrt: cost += 4.0; break;
        default: cost += 40.0; break;
        }
    }
    return cost;
}

std::vector<double> CompiledProgram::NewWorkspace() const
{
    std::vector<double> workspace(slots_ * kBlockPoints, 0.0);
    for (const auto& [at, value] : constants_)
        std::fill_n(workspace.begin() + static_cast<std::ptrdiff_t>(at * kBlockPoints), kBlockPoints, value);
    return workspace;
}

void CompiledProgram::SetParameter(std::vector<double>& workspace, double value) const
{
    if (parameterSlot_ != 0)
        std::fill_n(workspace.begin() + static_cast<std::ptrdiff_t>(parameterSlot_ * kBlockPoints), kBlockPoints,
                    value);
}

namespace {
// The loops of one instruction over a block. No result array is read by its
// instruction, so the pointers are restrict; with the block's full length as a
// constant the compiler vectorises them at -O2. Each element goes through the
// same IEEE operation as a scalar would.
template <class Count, class Operation>
inline void Loop(Count count, double* __restrict result, const double* __restrict a, const double* __restrict b,
                 Operation operation)
{
    for (std::size_t j = 0; j < count; ++j)
        result[j] = operation(a[j], b[j]);
}
template <class Count, class Operation>
inline void Loop(Count count, double* __restrict result, const double* __restrict a, Operation operation)
{
    for (std::size_t j = 0; j < count; ++j)
        result[j] = operation(a[j]);
}

using WholeBlock = std::integral_constant<std::size_t, kBlockPoints>;
}  // namespace

template <class Count>
KOVRANE_BLOCK_VARIANTS void CompiledProgram::Execute(Count count, const double* x, const double* y, const double* yp,
                              const double* const* extra, double* const* outputs, double* base) const
{
    auto at = [&](std::uint32_t s) -> const double* {
        switch (s) {
        case 0: return x;
        case 1: return y;
        case 2: return yp;
        default:
            return s < inputs_ ? extra[s - 3] : base + static_cast<std::size_t>(s) * kBlockPoints;
        }
    };
    for (const Instruction& instruction : code_) {
        double* const r = instruction.output != kNoOutput
                              ? outputs[instruction.output]
                              : base + static_cast<std::size_t>(instruction.result) * kBlockPoints;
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
        case Op::Sign: Loop(count, r, a, [](double u) { return Apply(Op::Sign, u, 0.0); }); break;
        default: {
            const Op op = instruction.op;
            Loop(count, r, a, [op](double u) { return Apply(op, u, 0.0); });
            break;
        }
        }
    }
    for (std::size_t k = 0; k < outputs_.size(); ++k)
        if (!written_[k])
            std::copy_n(at(outputs_[k]), static_cast<std::size_t>(count), outputs[k]);
}

void CompiledProgram::Run(std::size_t count, const double* x, const double* y, const double* yp,
                          double* const* outputs, std::vector<double>& workspace) const
{
    Run(count, x, y, yp, nullptr, outputs, workspace);
}

void CompiledProgram::Run(std::size_t count, const double* x, const double* y, const double* yp,
                          const double* const* extra, double* const* outputs, std::vector<double>& workspace) const
{
    if (count == kBlockPoints)
        Execute(WholeBlock{}, x, y, yp, extra, outputs, workspace.data());
    else
        Execute(count, x, y, yp, extra, outputs, workspace.data());
}

}  // namespace formulas
