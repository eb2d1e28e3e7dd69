// Typed formulas: what they mean, their exact derivatives, what is refused, and
// values that do not depend on how the points are divided among threads.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <functional>
#include <vector>

#include "command_texts.h"
#include "problem_formulas.h"
#include "typed_equation.h"

namespace {
using formulas::CompileTypedEquation;

struct Values {
    double f, fy, fyp;
};

Values At(const EquationFormulas& equation, double x, double y, double yp)
{
    Values v{};
    equation.Evaluate(1, &x, &y, &yp, &v.f, &v.fy, &v.fyp);
    return v;
}

std::shared_ptr<const EquationFormulas> Compiled(const std::string& dgl, const std::string& exact = "")
{
    const auto result = CompileTypedEquation(dgl, exact);
    EXPECT_TRUE(result.formulas) << dgl << " / " << exact << ": "
                                 << FormulaRefusalMessage(result.field == formulas::FormulaField::ExactSolution,
                                                          result.error);
    return result.formulas;
}

const double kPoints[][3] = {{1.25, 0.75, -0.5}, {2.0, 2.5, 0.75}, {0.3, -1.7, 2.2}, {2.9, 0.1, -3.0}};

void ExpectClose(double expected, double actual, const std::string& what)
{
    EXPECT_NEAR(actual, expected, 1e-13 * std::max(1.0, std::fabs(expected))) << what;
}
}  // namespace

// The built-in problems' own labels mean what their formulas compute, derivatives
// included.
TEST(Formulas, BuiltInLabelsMeanTheirFormulas)
{
    const struct {
        const char *dgl, *exact;
        std::function<double(double, double, double)> f, fy, fyp;
        std::function<double(double)> y;
    } rows[] = {
        {"(32 + 2x³ - y*y') / 8", "x² + 16/x", problem_formulas::Problem1::F, problem_formulas::Problem1::Fy,
         problem_formulas::Problem1::Fyp, problem_formulas::Problem1::Exact},
        {"2y³ - 6y - 2x³", "x + 1/x", problem_formulas::Problem2::F, problem_formulas::Problem2::Fy,
         problem_formulas::Problem2::Fyp, problem_formulas::Problem2::Exact},
        {"y * (y² - y')", "1 / (1 + x)", problem_formulas::Problem3::F, problem_formulas::Problem3::Fy,
         problem_formulas::Problem3::Fyp, problem_formulas::Problem3::Exact},
        {"y' + 2*(y-log(x))³ - 1/x", "1/x + log(x)", problem_formulas::Problem4::F, problem_formulas::Problem4::Fy,
         problem_formulas::Problem4::Fyp, problem_formulas::Problem4::Exact},
        {"(x² * y'² - 9y² + 4x^6) / x^5", "x³ * log(x)", problem_formulas::Problem5::F,
         problem_formulas::Problem5::Fy, problem_formulas::Problem5::Fyp, problem_formulas::Problem5::Exact},
    };
    for (const auto& row : rows) {
        const auto equation = Compiled(row.dgl, row.exact);
        ASSERT_TRUE(equation);
        EXPECT_TRUE(equation->HasExact());
        for (const auto& p : kPoints) {
            const Values v = At(*equation, p[0], p[1], p[2]);
            ExpectClose(row.f(p[0], p[1], p[2]), v.f, std::string(row.dgl) + " f");
            ExpectClose(row.fy(p[0], p[1], p[2]), v.fy, std::string(row.dgl) + " f_y");
            ExpectClose(row.fyp(p[0], p[1], p[2]), v.fyp, std::string(row.dgl) + " f_y'");
            ExpectClose(row.y(p[0]), equation->Exact(p[0]), row.exact);
        }
    }
}

// The language: precedence, implicit products, names, functions; each formula with
// its value and its derivatives by y and y', written out by hand.
TEST(Formulas, LanguageAndExactDerivatives)
{
    using F = std::function<double(double, double, double)>;
    const struct {
        const char* text;
        F f, fy, fyp;
    } rows[] = {
        {"-y^2", [](double, double y, double) { return -(y * y); }, [](double, double y, double) { return -2 * y; },
         [](double, double, double) { return 0.0; }},
        {"2^-y*3", [](double, double y, double) { return 3 * std::pow(2.0, -y); },
         [](double, double y, double) { return -3 * std::log(2.0) * std::pow(2.0, -y); },
         [](double, double, double) { return 0.0; }},
        {"x^y^2", [](double x, double y, double) { return std::pow(x, y * y); },
         [](double x, double y, double) { return std::pow(x, y * y) * std::log(x) * 2 * y; },
         [](double, double, double) { return 0.0; }},
        {"1/2y", [](double, double y, double) { return y / 2; }, [](double, double, double) { return 0.5; },
         [](double, double, double) { return 0.0; }},
        {"(y+1)(yp-1) 2", [](double, double y, double p) { return (y + 1) * (p - 1) * 2; },
         [](double, double, double p) { return 2 * (p - 1); }, [](double, double y, double) { return 2 * (y + 1); }},
        {"y'² - yp", [](double, double, double p) { return p * p - p; }, [](double, double, double) { return 0.0; },
         [](double, double, double p) { return 2 * p - 1; }},
        {"e^y + pi", [](double, double y, double) { return std::exp(y) + M_PI; },
         [](double, double y, double) { return std::exp(y); }, [](double, double, double) { return 0.0; }},
        {"log10(abs(y)) + sqrt(x)", [](double x, double y, double) { return std::log10(std::fabs(y)) + std::sqrt(x); },
         [](double, double y, double) { return 1 / (y * std::log(10.0)); }, [](double, double, double) { return 0.0; }},
        {"sin(y)cos(yp) + tan(x)", [](double x, double y, double p) { return std::sin(y) * std::cos(p) + std::tan(x); },
         [](double, double y, double p) { return std::cos(y) * std::cos(p); },
         [](double, double y, double p) { return -std::sin(y) * std::sin(p); }},
        {"atan(y) + asin(y/4) + acos(yp/4)",
         [](double, double y, double p) { return std::atan(y) + std::asin(y / 4) + std::acos(p / 4); },
         [](double, double y, double) { return 1 / (1 + y * y) + 1 / std::sqrt(16 - y * y); },
         [](double, double, double p) { return -1 / std::sqrt(16 - p * p); }},
        {"sinh(y) cosh(yp) - tanh(y)", [](double, double y, double p) { return std::sinh(y) * std::cosh(p) - std::tanh(y); },
         [](double, double y, double p) { return std::cosh(y) * std::cosh(p) - (1 - std::tanh(y) * std::tanh(y)); },
         [](double, double y, double p) { return std::sinh(y) * std::sinh(p); }},
        {"exp(x*y) / log(x + 5)", [](double x, double y, double) { return std::exp(x * y) / std::log(x + 5); },
         [](double x, double y, double) { return x * std::exp(x * y) / std::log(x + 5); },
         [](double, double, double) { return 0.0; }},
        {"y³ + 0.5 + .25", [](double, double y, double) { return y * y * y + 0.75; },
         [](double, double y, double) { return 3 * y * y; }, [](double, double, double) { return 0.0; }},
    };
    for (const auto& row : rows) {
        const auto equation = Compiled(row.text);
        ASSERT_TRUE(equation);
        for (const auto& p : kPoints) {
            const Values v = At(*equation, p[0], p[1], p[2]);
            const double scale = 1e-12;
            EXPECT_NEAR(v.f, row.f(p[0], p[1], p[2]), scale * std::max(1.0, std::fabs(v.f))) << row.text;
            EXPECT_NEAR(v.fy, row.fy(p[0], p[1], p[2]), scale * std::max(1.0, std::fabs(v.fy))) << row.text;
            EXPECT_NEAR(v.fyp, row.fyp(p[0], p[1], p[2]), scale * std::max(1.0, std::fabs(v.fyp))) << row.text;
        }
    }
    // The derivative of y^3 is finite where y is zero.
    const auto cube = Compiled("2y³");
    EXPECT_EQ(At(*cube, 1.0, 0.0, 0.0).fy, 0.0);
}

// Refusals: the fault, the character it concerns, and the message. Sizes that the
// algebra library would blow up are refused or stay small.
TEST(Formulas, Refusals)
{
    const std::string tooLong(formulas::kMaxFormulaCharacters - 1, '+');
    const struct {
        std::string dgl, exact;
        bool inExact;
        FormulaFault fault;
        std::size_t position;
        std::string message;  // empty: not checked
    } rows[] = {
        {" \t", "", false, FormulaFault::Empty, 0, "Die Gleichung (DGL :) ist leer. Es wurde nichts berechnet."},
        {"x + * y", "", false, FormulaFault::OperandExpected, 5,
         "Die Gleichung (DGL :) hat einen Operanden erwartet, nicht \"*\" (Zeichen 5). Es wurde nichts berechnet."},
        {"x +", "", false, FormulaFault::OperandExpected, 4,
         "Die Gleichung (DGL :) endet, wo ein Operand fehlt (Zeichen 4). Es wurde nichts berechnet."},
        {"()", "", false, FormulaFault::OperandExpected, 2, ""},
        {"(x + 1", "", false, FormulaFault::ClosingExpected, 7, ""},
        {"sin(x", "", false, FormulaFault::ClosingExpected, 6,
         "Die Gleichung (DGL :) endet vor einer schließenden Klammer (Zeichen 6). Es wurde nichts berechnet."},
        {"x)", "", false, FormulaFault::UnexpectedClosing, 2,
         "Die Gleichung (DGL :) hat eine schließende Klammer zu viel (Zeichen 2). Es wurde nichts berechnet."},
        {"sin x", "", false, FormulaFault::MissingParenthesis, 5,
         "Die Gleichung (DGL :) braucht nach \"sin\" eine öffnende Klammer (Zeichen 5). Es wurde nichts berechnet."},
        {"2x³ + ä", "", false, FormulaFault::BadCharacter, 7,
         "Die Gleichung (DGL :) enthält das unerlaubte Zeichen \"ä\" (Zeichen 7). Es wurde nichts berechnet."},
        {"sin(x, y)", "", false, FormulaFault::BadCharacter, 6, ""},
        {"x = y", "", false, FormulaFault::BadCharacter, 3, ""},
        {"1.2.3 * y", "", false, FormulaFault::BadNumber, 1,
         "Die Gleichung (DGL :) enthält die ungültige Zahl \"1.2.3\" (Zeichen 1). Es wurde nichts berechnet."},
        {"1e3.5 * y", "", false, FormulaFault::BadNumber, 1,
         "Die Gleichung (DGL :) enthält die ungültige Zahl \"1e3.5\" (Zeichen 1). Es wurde nichts berechnet."},
        {"2ex", "", false, FormulaFault::UnknownName, 2, ""},
        {"Pi + I + Euler", "", false, FormulaFault::UnknownName, 1, ""},
        {"x' + y", "", false, FormulaFault::UnknownName, 1, ""},
        {"y + gamma(x)", "", false, FormulaFault::UnknownName, 5, ""},
        {"y", "x² + y", true, FormulaFault::NotAllowedHere, 6,
         "Die exakte Lösung (Exakt:) darf nur von x abhängen, nicht von \"y\" (Zeichen 6). Es wurde nichts berechnet."},
        {"y", "yp", true, FormulaFault::NotAllowedHere, 1, ""},
        {"y", "sin(", true, FormulaFault::OperandExpected, 5, ""},
        {tooLong + "x+1", "", false, FormulaFault::TooLong, formulas::kMaxFormulaCharacters + 1,
         "Die Gleichung (DGL :) ist länger als 400 Zeichen (Zeichen 401). Es wurde nichts berechnet."},
        {std::string(41, '(') + "y" + std::string(41, ')'), "", false, FormulaFault::TooDeep, 41,
         "Die Gleichung (DGL :) ist zu tief geschachtelt (Zeichen 41). Es wurde nichts berechnet."},
        {std::string(41, '-') + "y", "", false, FormulaFault::TooDeep, 41, ""},
        {"y/(x-x)", "", false, FormulaFault::NotEvaluable, 2, ""},
        {"log(y - y)", "", false, FormulaFault::NotEvaluable, 1, ""},
        {"x + 1/(y-y)", "", false, FormulaFault::NotEvaluable, 6, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dgl + " / " + row.exact);
        const auto result = CompileTypedEquation(row.dgl, row.exact);
        ASSERT_FALSE(result.formulas);
        EXPECT_EQ(result.field == formulas::FormulaField::ExactSolution, row.inExact);
        EXPECT_EQ(result.error.fault, row.fault);
        EXPECT_EQ(result.error.position, row.position);
        if (!row.message.empty()) {
            EXPECT_EQ(FormulaRefusalMessage(row.inExact, result.error), row.message);
        }
    }
    // Numbers enter as doubles, never as exact numbers of the algebra: a tower of
    // powers is an infinity at once, not millions of digits.
    const auto tower = Compiled("9^9^9^9 + y");
    EXPECT_EQ(At(*tower, 1.0, 1.0, 1.0).f, INFINITY);
    // Cancelled terms are numbers of the algebra; their powers are taken in double.
    const auto cancelled = Compiled("(x/x + x/x)^(x/x + x/x)^(x/x + x/x)^(x/x + x/x)^(x/x + x/x)^(x/x + x/x) + y");
    EXPECT_EQ(At(*cancelled, 1.0, 1.0, 1.0).f, INFINITY);
    // At the limits: accepted.
    EXPECT_TRUE(CompileTypedEquation(std::string(40, '(') + "y" + std::string(40, ')'), "").formulas);
    // Derivatives that grow with the product rule stay within the instruction limit
    // or are refused as too large, never unbounded.
    std::string nested = "y";
    for (int k = 0; k < 38; ++k)
        nested = "sin(" + nested + ")";
    EXPECT_TRUE(CompileTypedEquation(nested, "").formulas);
}

// Evaluating many points at once, on several threads, gives every point the bits
// that evaluating it alone gives; without an exact solution Exact is NaN.
TEST(Formulas, BulkValuesDoNotDependOnTheThreads)
{
    const auto equation = Compiled("(32 + 2x³ - y*y') / 8 + sin(x y) exp(-y'²)");
    const std::size_t count = 300001;
    std::vector<double> x(count), y(count), yp(count), f(count), fy(count), fyp(count);
    for (std::size_t i = 0; i < count; ++i) {
        x[i] = 1.0 + 2.0 * static_cast<double>(i) / count;
        y[i] = 17.0 - std::sqrt(static_cast<double>(i)) * 0.01;
        yp[i] = std::cos(static_cast<double>(i));
    }
    equation->Evaluate(count, x.data(), y.data(), yp.data(), f.data(), fy.data(), fyp.data());
    for (std::size_t i = 0; i < count; i += 997) {
        const Values alone = At(*equation, x[i], y[i], yp[i]);
        ASSERT_EQ(alone.f, f[i]) << i;
        ASSERT_EQ(alone.fy, fy[i]) << i;
        ASSERT_EQ(alone.fyp, fyp[i]) << i;
    }
    EXPECT_FALSE(equation->HasExact());
    EXPECT_TRUE(std::isnan(equation->Exact(1.0)));
}

// A division by a constant gives the bits of the division, also where the program
// multiplies by the reciprocal instead (powers of two whose reciprocal is a
// normal number): at zeros, subnormals, the largest numbers, infinities and NaN;
// an output that another output reads, and two outputs that are one value, too.
TEST(Formulas, DivisionsByConstantsKeepTheirBits)
{
    // Divisors as the language reads them (2^-1070 is 1 / 2^1070, which is 0).
    const char* const divisors[] = {"8", "0.5", "-1024", "2^-1020", "2^1022", "2^1023", "2^-1070", "3", "0.1"};
    const double ys[] = {0.0, -0.0, 1.0, -3.0, 0.7, 5e-324, 1e-310, std::numeric_limits<double>::min(),
                         std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (const char* const text : divisors) {
        // f = exp(y) * y/d: f_y reads f's value; f_y' = 0 is a constant output.
        const auto equation = Compiled("exp(y) * y / (" + std::string(text) + ")", text);
        ASSERT_TRUE(equation);
        const double divisor = equation->Exact(0.0);
        std::vector<double> x(std::size(ys), 1.0), yp(std::size(ys), 0.0), f(std::size(ys)), fy(std::size(ys)),
            fyp(std::size(ys));
        equation->Evaluate(std::size(ys), x.data(), ys, yp.data(), f.data(), fy.data(), fyp.data());
        for (std::size_t k = 0; k < std::size(ys); ++k) {
            const double y = ys[k];
            const Values alone = At(*equation, 1.0, y, 0.0);
            EXPECT_EQ(bits(alone.f), bits(f[k])) << text << " y " << y;
            EXPECT_EQ(bits(alone.fy), bits(fy[k])) << text << " y " << y;
            EXPECT_EQ(fyp[k], 0.0);
            const double expected = (std::exp(y) * y) / divisor;
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(f[k])) << text << " y " << y;
            else
                EXPECT_EQ(bits(f[k]), bits(expected)) << text << " y " << y;
        }
    }
}

// What students type means what the plain language means: each formula with its
// meaning, which must compile to the same values, bit for bit.
TEST(Formulas, NotationsStudentsWrite)
{
    const struct {
        const char *typed, *meaning;
    } rows[] = {
        {"1e-3*y + x", "0.001*y + x"},
        {"2.5e-1*y", "0.25*y"},
        {"2.5E+4 + 1e3y", "25000 + 1000*y"},
        {"0,5*y - 1,25", "0.5*y - 1.25"},
        {"2e", "2*e"},
        {"2e-x", "2*e - x"},
        {"2e^y", "2*e^y"},
        {"y(x) + 1", "y + 1"},
        {"y'(x) - y (x)", "y' - y"},
        {"ln(x) + arctan(y) + arcsin(y/4) + arccos(y'/4)", "log(x) + atan(y) + asin(y/4) + acos(y'/4)"},
        {"2·y × x − 1", "2*y*x - 1"},
        {"π y", "pi*y"},
        {"y´ + 2y’", "y' + 2*y'"},
        {"1e-999 + y", "0 + y"},  // below the smallest double: 0, as strtod reads it
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        const auto typed = Compiled(row.typed), meaning = Compiled(row.meaning);
        ASSERT_TRUE(typed && meaning);
        for (const auto& p : kPoints) {
            const Values a = At(*typed, p[0], p[1], p[2]), b = At(*meaning, p[0], p[1], p[2]);
            EXPECT_EQ(a.f, b.f);
            EXPECT_EQ(a.fy, b.fy);
            EXPECT_EQ(a.fyp, b.fyp);
        }
    }
    const struct {
        std::string text;
        FormulaFault fault;
        std::size_t position;
        std::string message;
    } refusals[] = {
        {"y(2) + x", FormulaFault::BadCall, 2,
         "Die Gleichung (DGL :) darf \"y\" nur als y(x) schreiben, nicht mit einem anderen Argument (Zeichen 2). "
         "Es wurde nichts berechnet."},
        {"y'(x+1)", FormulaFault::BadCall, 3, ""},
        {"x + y (1)", FormulaFault::BadCall, 7, ""},
        {"1e999*y", FormulaFault::NumberOutOfRange, 1,
         "Die Gleichung (DGL :) enthält die Zahl \"1e999\", die größer ist als die größte darstellbare Zahl (etwa "
         "1.8e308) (Zeichen 1). Es wurde nichts berechnet."},
        {"y + 2*1" + std::string(400 - 8, '0'), FormulaFault::NumberOutOfRange, 7, ""},
        {"1e3,5*y", FormulaFault::BadNumber, 1, ""},
        {"2,5.1*y", FormulaFault::BadNumber, 1, ""},
        {"y + ,5", FormulaFault::BadCharacter, 5, ""},
    };
    for (const auto& row : refusals) {
        SCOPED_TRACE(row.text);
        const auto result = CompileTypedEquation(row.text, "");
        ASSERT_FALSE(result.formulas);
        EXPECT_EQ(result.error.fault, row.fault);
        EXPECT_EQ(result.error.position, row.position);
        if (!row.message.empty()) {
            EXPECT_EQ(FormulaRefusalMessage(false, result.error), row.message);
        }
    }
}

// |u| has the derivative sign(u)·u', 0 at the kink, never 0/0; elsewhere the
// derivative of u or of -u.
TEST(Formulas, AbsoluteValueAtItsKink)
{
    const auto equation = Compiled("abs(y) - 1 + 3abs(y' - 2)");
    for (const double y : {0.0, -0.0, 2.0, -2.0}) {
        const Values v = At(*equation, 0.5, y, 2.0);
        EXPECT_EQ(v.fy, y > 0 ? 1.0 : y < 0 ? -1.0 : 0.0) << y;
        EXPECT_EQ(v.fyp, 0.0);
        EXPECT_EQ(v.f, std::fabs(y) - 1.0);
    }
    EXPECT_EQ(At(*equation, 0.5, 1.0, 1.0).fyp, -3.0);
    EXPECT_TRUE(std::isnan(At(*equation, 0.5, NAN, 1.0).fy));
}

// A NaN among a formula's numbers is a number of its own: it neither takes the
// place of another number nor lends its value to one, in whichever order they
// come. (-x/x)^(x/x/(x/x + x/x)) is (-1)^(1/2), folded to NaN when the formula is
// read; (-x/x)^(x/(2x)) when it is compiled.
TEST(Formulas, ANaNConstantLeavesTheOtherNumbersAlone)
{
    for (const char* text : {"6 + (-x/x)^(x/x/(x/x + x/x)) + 3y", "(-x/x)^(x/x/(x/x + x/x)) + 6 + 3y",
                             "3y + 6 - (-x/x)^(x/(2x))", "(-x/x)^(x/(2x)) + 6 + 3y"}) {
        SCOPED_TRACE(text);
        const auto equation = Compiled(text);
        ASSERT_TRUE(equation);
        const Values v = At(*equation, 1.5, 2.0, 0.0);
        EXPECT_TRUE(std::isnan(v.f));
        EXPECT_EQ(v.fy, 3.0);
        EXPECT_EQ(v.fyp, 0.0);
    }
}
