#include "formula_parser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <vector>

#include "formula_limits.h"
#include "text_conversion.h"

namespace formulas {

namespace {
GiNaC::ex MagnitudeEval(const GiNaC::ex& u)
{
    if (GiNaC::is_exactly_a<GiNaC::numeric>(u))
        return GiNaC::abs(GiNaC::ex_to<GiNaC::numeric>(u));
    return magnitude(u).hold();
}
GiNaC::ex MagnitudeDerivative(const GiNaC::ex& u, unsigned) { return signum(u); }

GiNaC::ex SignumEval(const GiNaC::ex& u)
{
    if (GiNaC::is_exactly_a<GiNaC::numeric>(u) && GiNaC::ex_to<GiNaC::numeric>(u).is_real())
        return GiNaC::numeric(GiNaC::csgn(GiNaC::ex_to<GiNaC::numeric>(u)));
    return signum(u).hold();
}
// The sign is constant on either side of 0; at 0 the derivative that Newton's
// method would use is 0 as well.
GiNaC::ex SignumDerivative(const GiNaC::ex&, unsigned) { return 0; }
}  // namespace

REGISTER_FUNCTION(magnitude, eval_func(MagnitudeEval).derivative_func(MagnitudeDerivative))
REGISTER_FUNCTION(signum, eval_func(SignumEval).derivative_func(SignumDerivative))

namespace {
std::uint64_t ConstantKey(double value)
{
    if (std::isnan(value))
        return 0x7FF8000000000000ULL;  // every NaN the same key
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
}  // namespace

const GiNaC::realsymbol& FormulaSymbols::Constant(double value)
{
    const std::uint64_t key = ConstantKey(value);
    auto found = constants.find(key);
    if (found == constants.end())
        found = constants.emplace(key, std::make_pair(value, GiNaC::realsymbol("c" + std::to_string(constants.size()))))
                    .first;
    return found->second.second;
}

const GiNaC::realsymbol& FormulaSymbols::Zero()
{
    zeros.emplace_back("z" + std::to_string(zeros.size()));
    return zeros.back();
}

std::optional<double> FormulaSymbols::ValueOf(const GiNaC::symbol& symbol) const
{
    for (const GiNaC::realsymbol& zero : zeros)
        if (zero.is_equal(symbol))
            return 0.0;
    for (const auto& [key, constant] : constants)
        if (constant.second.is_equal(symbol))
            return constant.first;
    return std::nullopt;
}

namespace {
enum class Kind { Number, Name, Plus, Minus, Star, Slash, Caret, Open, Close, Square, Cube, End };

struct Token {
    Kind kind;
    std::size_t position;  // 1-based character position
    std::string text;      // the name, the number's digits, or the character
    double value = 0.0;    // numbers
};

// Thrown inside the reader, caught at its entry: the refusal.
struct Refusal {
    FormulaError error;
};

[[noreturn]] void Refuse(FormulaFault fault, std::size_t position, std::string token = std::string())
{
    throw Refusal{{fault, position, std::move(token)}};
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Where the number that starts at `i` ends: digits with a decimal point, or a
// decimal comma between two digits, then an exponent when 'e' or 'E' is followed
// by a digit or by a sign and a digit ("2e-x" is 2·e − x, "1e-3" a thousandth).
std::size_t NumberEnd(std::string_view text, std::size_t i)
{
    auto digitAt = [&](std::size_t k) { return k < text.size() && IsDigit(text[k]); };
    std::size_t end = i;
    while (end < text.size() &&
           (IsDigit(text[end]) || text[end] == '.' || (text[end] == ',' && end > i && digitAt(end - 1) && digitAt(end + 1))))
        ++end;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t k = end + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-'))
            ++k;
        if (digitAt(k)) {
            end = k;
            while (digitAt(end))
                ++end;
            // "1e3.5" and "1e3,5": a fractional exponent or a product? Neither is
            // guessed; the whole text is refused as a number.
            if (end < text.size() && (text[end] == '.' || (text[end] == ',' && digitAt(end + 1)))) {
                ++end;
                while (digitAt(end) || (end < text.size() && text[end] == '.'))
                    ++end;
            }
        }
    }
    return end;
}

// The value of a number token, as strtod reads it with the decimal point; one
// decimal separator at most, no separator in the exponent, and a value within
// the range of double (strtod would make 1e999 an infinity; typed, it is a slip).
double NumberValue(std::string& digits, std::size_t position)
{
    std::size_t separators = 0, exponent = digits.find_first_of("eE");
    for (std::size_t k = 0; k < digits.size(); ++k)
        if (digits[k] == '.' || digits[k] == ',') {
            if (k > exponent)
                Refuse(FormulaFault::BadNumber, position, digits);
            ++separators;
        }
    if (separators > 1 || digits == ".")
        Refuse(FormulaFault::BadNumber, position, digits);
    std::string point = digits;
    std::replace(point.begin(), point.end(), ',', '.');
    const std::optional<double> value = ReadWholeTextAsNumber(point);
    if (!value)
        Refuse(FormulaFault::BadNumber, position, digits);
    if (std::isinf(*value))
        Refuse(FormulaFault::NumberOutOfRange, position, digits);
    return *value;
}

// Bytes of a prime after a name: ' and its look-alikes ´ (acute accent) and ’
// (right single quotation mark); 0 when none follows.
std::size_t PrimeLength(std::string_view rest)
{
    if (rest.starts_with('\''))
        return 1;
    if (rest.starts_with("\xC2\xB4"))
        return 2;
    if (rest.starts_with("\xE2\x80\x99"))
        return 3;
    return 0;
}

// Characters of other keyboards and of typeset mathematics that mean an operator
// or a constant of the language.
struct Alias {
    const char* text;
    Kind kind;
};
const Alias kAliases[] = {
    {"\xC2\xB7", Kind::Star},       // · middle dot
    {"\xC3\x97", Kind::Star},       // × multiplication sign
    {"\xE2\x8B\x85", Kind::Star},   // ⋅ dot operator
    {"\xE2\x88\x92", Kind::Minus},  // − minus sign
    {"\xCF\x80", Kind::Name},       // π
};
const Alias* FindAlias(std::string_view rest)
{
    for (const Alias& alias : kAliases)
        if (rest.starts_with(alias.text))
            return &alias;
    return nullptr;
}

// The text as tokens; positions count characters (UTF-8 sequences), not bytes.
std::vector<Token> Tokenise(std::string_view text)
{
    std::vector<Token> tokens;
    std::size_t i = 0, position = 1;
    auto advance = [&](std::size_t bytes) {
        for (std::size_t k = 0; k < bytes; ++k)
            if (!IsContinuationByte(static_cast<unsigned char>(text[i + k])))
                ++position;
        i += bytes;
    };
    while (i < text.size()) {
        const char c = text[i];
        const std::size_t start = position;
        if (c == ' ' || c == '\t') {
            advance(1);
            continue;
        }
        if (IsDigit(c) || c == '.') {
            const std::size_t end = NumberEnd(text, i);
            std::string digits(text.substr(i, end - i));
            tokens.push_back({Kind::Number, start, digits, NumberValue(digits, start)});
            advance(end - i);
            continue;
        }
        if (IsLetter(c)) {
            std::size_t end = i;
            while (end < text.size() && (IsLetter(text[end]) || IsDigit(text[end]) || text[end] == '_'))
                ++end;
            // y' is one name; a prime after any other name makes an unknown one.
            // The accent and the closing quote that keyboards give for it are primes.
            std::string name(text.substr(i, end - i));
            if (const std::size_t prime = PrimeLength(text.substr(end)); prime > 0) {
                name += '\'';
                end += prime;
            }
            tokens.push_back({Kind::Name, start, std::move(name)});
            advance(end - i);
            continue;
        }
        const std::string_view rest = text.substr(i);
        if (const Alias* alias = FindAlias(rest)) {
            tokens.push_back({alias->kind, start, alias->kind == Kind::Name ? std::string("pi") : std::string(alias->text)});
            advance(std::string_view(alias->text).size());
            continue;
        }
        if (rest.starts_with("\xC2\xB2") || rest.starts_with("\xC2\xB3")) {
            tokens.push_back({rest[1] == '\xB2' ? Kind::Square : Kind::Cube, start, std::string(rest.substr(0, 2))});
            advance(2);
            continue;
        }
        Kind kind;
        switch (c) {
        case '+': kind = Kind::Plus; break;
        case '-': kind = Kind::Minus; break;
        case '*': kind = Kind::Star; break;
        case '/': kind = Kind::Slash; break;
        case '^': kind = Kind::Caret; break;
        case '(': kind = Kind::Open; break;
        case ')': kind = Kind::Close; break;
        default: {
            // The whole character, however many bytes it has.
            std::size_t end = i + 1;
            while (end < text.size() && IsContinuationByte(static_cast<unsigned char>(text[end])))
                ++end;
            Refuse(FormulaFault::BadCharacter, start, std::string(text.substr(i, end - i)));
        }
        }
        tokens.push_back({kind, start, std::string(1, c)});
        advance(1);
    }
    tokens.push_back({Kind::End, position, std::string()});
    return tokens;
}

using Unary = GiNaC::ex (*)(const GiNaC::ex&);

// The functions a formula may call (log is the natural logarithm).
struct FunctionEntry {
    const char* name;
    Unary build;
};
GiNaC::ex Sin(const GiNaC::ex& a) { return GiNaC::sin(a); }
GiNaC::ex Cos(const GiNaC::ex& a) { return GiNaC::cos(a); }
GiNaC::ex Tan(const GiNaC::ex& a) { return GiNaC::tan(a); }
GiNaC::ex Asin(const GiNaC::ex& a) { return GiNaC::asin(a); }
GiNaC::ex Acos(const GiNaC::ex& a) { return GiNaC::acos(a); }
GiNaC::ex Atan(const GiNaC::ex& a) { return GiNaC::atan(a); }
GiNaC::ex Sinh(const GiNaC::ex& a) { return GiNaC::sinh(a); }
GiNaC::ex Cosh(const GiNaC::ex& a) { return GiNaC::cosh(a); }
GiNaC::ex Tanh(const GiNaC::ex& a) { return GiNaC::tanh(a); }
GiNaC::ex Exp(const GiNaC::ex& a) { return GiNaC::exp(a); }
GiNaC::ex Log(const GiNaC::ex& a) { return GiNaC::log(a); }
GiNaC::ex Sqrt(const GiNaC::ex& a) { return GiNaC::sqrt(a); }
GiNaC::ex Abs(const GiNaC::ex& a) { return magnitude(a); }

const FunctionEntry kFunctions[] = {
    {"sin", Sin},   {"cos", Cos},   {"tan", Tan}, {"asin", Asin}, {"acos", Acos}, {"atan", Atan},
    {"sinh", Sinh}, {"cosh", Cosh}, {"tanh", Tanh}, {"exp", Exp},  {"log", Log},   {"log10", nullptr},
    {"sqrt", Sqrt}, {"abs", Abs},
    // The names students also write.
    {"ln", Log}, {"arcsin", Asin}, {"arccos", Acos}, {"arctan", Atan},
};

const FunctionEntry* FindFunction(const std::string& name)
{
    for (const FunctionEntry& entry : kFunctions)
        if (name == entry.name)
            return &entry;
    return nullptr;
}

class Reader {
public:
    Reader(std::vector<Token> tokens, FormulaUse use, FormulaSymbols& symbols)
        : tokens_(std::move(tokens)), use_(use), symbols_(symbols)
    {
    }

    GiNaC::ex Formula()
    {
        GiNaC::ex result = Expression();
        if (Peek().kind == Kind::Close)
            Refuse(FormulaFault::UnexpectedClosing, Peek().position, ")");
        if (Peek().kind != Kind::End)
            Refuse(FormulaFault::OperandExpected, Peek().position, Peek().text);
        return result;
    }

private:
    const Token& Peek() const { return tokens_[next_]; }
    const Token& Take() { return tokens_[next_++]; }

    // Every nesting level that the descent opens; the bound keeps the recursion of
    // this reader and of the algebra library's walks over the tree short.
    class Level {
    public:
        Level(Reader& reader, std::size_t position) : reader_(reader)
        {
            if (++reader_.depth_ > kMaxFormulaDepth)
                Refuse(FormulaFault::TooDeep, position);
        }
        ~Level() { --reader_.depth_; }

    private:
        Reader& reader_;
    };

    // The library's operations throw on forms such as 1/(x - x); the refusal then
    // points at the operator.
    static GiNaC::ex Build(std::size_t position, const std::function<GiNaC::ex()>& build)
    {
        try {
            return build();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            Refuse(FormulaFault::NotEvaluable, position);
        }
    }

    // A power of two numbers (they arise where terms cancel, as in (x/x + x/x)^9)
    // is taken in double: the library would take it exactly, and a tower of such
    // powers has more digits than any memory holds.
    GiNaC::ex Pow(std::size_t position, const GiNaC::ex& base, const GiNaC::ex& exponent)
    {
        if (GiNaC::is_a<GiNaC::numeric>(base) && GiNaC::is_a<GiNaC::numeric>(exponent)) {
            const GiNaC::numeric& b = GiNaC::ex_to<GiNaC::numeric>(base);
            const GiNaC::numeric& e = GiNaC::ex_to<GiNaC::numeric>(exponent);
            if (!b.is_real() || !e.is_real())
                Refuse(FormulaFault::NotEvaluable, position);
            return symbols_.Constant(std::pow(b.to_double(), e.to_double()));
        }
        return Build(position, [&] { return GiNaC::pow(base, exponent); });
    }

    static bool StartsOperand(Kind kind) { return kind == Kind::Number || kind == Kind::Name || kind == Kind::Open; }

    GiNaC::ex Expression()
    {
        GiNaC::ex sum = Term();
        while (Peek().kind == Kind::Plus || Peek().kind == Kind::Minus) {
            const Token& op = Take();
            const GiNaC::ex right = Term();
            sum = Build(op.position, [&] { return op.kind == Kind::Plus ? sum + right : sum - right; });
        }
        return sum;
    }

    // Products and quotients from the left; an operand right after another one is
    // multiplied ("2x", "(x+1)(x-1)", "2 pi").
    GiNaC::ex Term()
    {
        GiNaC::ex product = Factor();
        for (;;) {
            const Token& next = Peek();
            if (next.kind == Kind::Star || next.kind == Kind::Slash) {
                const Token& op = Take();
                const GiNaC::ex right = Factor();
                product = Build(op.position, [&] { return op.kind == Kind::Star ? product * right : product / right; });
            } else if (StartsOperand(next.kind)) {
                const std::size_t position = next.position;
                const GiNaC::ex right = Factor();
                product = Build(position, [&] { return product * right; });
            } else {
                return product;
            }
        }
    }

    // Signs bind looser than powers: -x^2 is -(x^2), 2^-x is 2^(-x).
    GiNaC::ex Factor()
    {
        if (Peek().kind == Kind::Plus || Peek().kind == Kind::Minus) {
            const Token& sign = Take();
            Level level(*this, sign.position);
            const GiNaC::ex operand = Factor();
            return sign.kind == Kind::Plus ? operand : Build(sign.position, [&] { return -operand; });
        }
        return Power();
    }

    // x^y^z is x^(y^z).
    GiNaC::ex Power()
    {
        const GiNaC::ex base = Superscripts();
        if (Peek().kind != Kind::Caret)
            return base;
        const Token& caret = Take();
        Level level(*this, caret.position);
        const GiNaC::ex exponent = Factor();
        return Pow(caret.position, base, exponent);
    }

    GiNaC::ex Superscripts()
    {
        GiNaC::ex value = Primary();
        while (Peek().kind == Kind::Square || Peek().kind == Kind::Cube) {
            const Token& power = Take();
            Level level(*this, power.position);
            const GiNaC::ex exponent = symbols_.Constant(power.kind == Kind::Square ? 2.0 : 3.0);
            value = Pow(power.position, value, exponent);
        }
        return value;
    }

    GiNaC::ex Primary()
    {
        const Token& token = Peek();
        switch (token.kind) {
        case Kind::Number:
            Take();
            return token.value == 0.0 ? symbols_.Zero() : symbols_.Constant(token.value);
        case Kind::Name:
            return Name();
        case Kind::Open: {
            Take();
            Level level(*this, token.position);
            GiNaC::ex inner = Expression();
            Close();
            return inner;
        }
        case Kind::Close:
            Refuse(FormulaFault::OperandExpected, token.position, ")");
        default:
            Refuse(FormulaFault::OperandExpected, token.position, token.text);
        }
    }

    void Close()
    {
        if (Peek().kind != Kind::Close)
            Refuse(FormulaFault::ClosingExpected, Peek().position, Peek().text);
        Take();
    }

    GiNaC::ex Name()
    {
        const Token& name = Take();
        if (name.text == "x") {
            if (use_ == FormulaUse::Constant)
                Refuse(FormulaFault::NotAllowedHere, name.position, name.text);
            return symbols_.x;
        }
        if (!symbols_.unknownNames.empty()) {
            // A system: its unknowns and their derivatives by their names; y is no
            // variable unless it is named.
            const std::vector<std::string>& names = symbols_.unknownNames;
            for (std::size_t k = 0; k < names.size(); ++k) {
                const bool value = name.text == names[k];
                if (!value && name.text != names[k] + "'")
                    continue;
                if (use_ != FormulaUse::Equation)
                    Refuse(FormulaFault::NotAllowedHere, name.position, name.text);
                SolutionCall(name);
                if (k == 0)
                    return value ? symbols_.y : symbols_.yp;
                return symbols_.extraInputs[2 * k - (value ? 2 : 1)];
            }
            if (name.text == "y" || name.text == "yp" || name.text == "y'" || name.text.ends_with('\''))
                Refuse(FormulaFault::UnknownName, name.position, name.text);
        }
        if (name.text == "y" || name.text == "yp" || name.text == "y'") {
            if (use_ != FormulaUse::Equation)
                Refuse(FormulaFault::NotAllowedHere, name.position, name.text);
            SolutionCall(name);
            return name.text == "y" ? symbols_.y : symbols_.yp;
        }
        if (!symbols_.parameterName.empty() && name.text == symbols_.parameterName && symbols_.parameterAsInput)
            return symbols_.parameter;
        if (!symbols_.parameterName.empty() && name.text == symbols_.parameterName)
            return symbols_.parameterValue == 0.0 ? symbols_.Zero() : symbols_.Constant(symbols_.parameterValue);
        if (name.text == "pi")
            return symbols_.Constant(3.141592653589793);
        if (name.text == "e")
            return symbols_.Constant(2.718281828459045);
        const FunctionEntry* function = FindFunction(name.text);
        if (!function)
            Refuse(FormulaFault::UnknownName, name.position, name.text);
        if (Peek().kind != Kind::Open)
            Refuse(FormulaFault::MissingParenthesis, Peek().position, name.text);
        Level level(*this, Take().position);
        const GiNaC::ex argument = Expression();
        Close();
        if (!function->build) {  // log10(a) = log(a) / log(10)
            const GiNaC::ex ten = symbols_.Constant(10.0);
            return Build(name.position, [&] { return GiNaC::log(argument) / GiNaC::log(ten); });
        }
        return Build(name.position, [&] { return function->build(argument); });
    }

    // y(x) and y'(x) are the unknown function and its derivative in function
    // notation; y followed by any other parenthesis would be a product that no one
    // means, so it is refused.
    void SolutionCall(const Token& name)
    {
        if (Peek().kind != Kind::Open)
            return;
        const Token& open = Take();
        if (Peek().kind == Kind::Name && Peek().text == "x" && tokens_[next_ + 1].kind == Kind::Close) {
            next_ += 2;
            return;
        }
        Refuse(FormulaFault::BadCall, open.position, name.text);
    }

    std::vector<Token> tokens_;
    std::size_t next_ = 0;
    int depth_ = 0;
    FormulaUse use_;
    FormulaSymbols& symbols_;
};
}  // namespace

std::variant<GiNaC::ex, FormulaError> ParseFormula(const std::string& text, FormulaUse use, FormulaSymbols& symbols)
{
    try {
        std::size_t characters = 0;
        for (const char c : text) {
            if (!IsContinuationByte(static_cast<unsigned char>(c)))
                ++characters;
            if (characters > kMaxFormulaCharacters)
                return FormulaError{FormulaFault::TooLong, kMaxFormulaCharacters + 1, std::string()};
        }
        std::vector<Token> tokens = Tokenise(text);
        if (tokens.size() == 1)
            return FormulaError{FormulaFault::Empty, 0, std::string()};
        Reader reader(std::move(tokens), use, symbols);
        return reader.Formula();
    } catch (const Refusal& refusal) {
        return refusal.error;
    } catch (...) {
        // Whatever else the library throws (its memory included) refuses the text.
        return FormulaError{FormulaFault::NotEvaluable, 0, std::string()};
    }
}

namespace {
std::size_t Characters(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// One side of a condition; `offset`: the characters before it in the typed text,
// so that a refusal names the character of the whole condition.
std::variant<GiNaC::ex, FormulaError> ParseSide(std::string_view text, std::size_t offset, FormulaSymbols& symbols)
{
    auto side = ParseFormula(std::string(text), FormulaUse::Equation, symbols);
    if (auto* error = std::get_if<FormulaError>(&side)) {
        if (error->fault == FormulaFault::Empty)
            // "= 3" or "y' =": the side of the equation that is missing.
            return FormulaError{FormulaFault::OperandExpected, offset == 0 ? 1 : offset + Characters(text) + 1,
                                offset == 0 ? std::string("=") : std::string()};
        if (error->position > 0)
            error->position += offset;
    }
    return side;
}

}  // namespace

std::variant<GiNaC::ex, FormulaError> ParseEquation(const std::string& text, FormulaSymbols& symbols)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos)
        return FormulaError{FormulaFault::NotAnEquation, 0, std::string()};
    if (const std::size_t second = text.find('=', equals + 1); second != std::string::npos)
        return FormulaError{FormulaFault::NotAnEquation, Characters(std::string_view(text).substr(0, second)) + 1, "="};
    const std::string_view whole(text);
    auto left = ParseSide(whole.substr(0, equals), 0, symbols);
    if (auto* error = std::get_if<FormulaError>(&left))
        return *error;
    auto right = ParseSide(whole.substr(equals + 1), Characters(whole.substr(0, equals + 1)), symbols);
    if (auto* error = std::get_if<FormulaError>(&right))
        return *error;
    return std::get<GiNaC::ex>(left) - std::get<GiNaC::ex>(right);
}

}  // namespace formulas
