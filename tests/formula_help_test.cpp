// The formula help says only what the formula reader does: every number, name,
// function and reading it shows, and its example, held against the reader.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "formula_help.h"
#include "typed_equation.h"

namespace {
using formulas::CompileTypedEquation;

const double kXs[] = {0.3, 0.55, 0.8};  // inside the domains of asin and acos

// f(x, y, y') of an equation at a few points.
std::vector<double> EquationValues(const std::string& equation)
{
    // The empty second argument leaves out the exact solution, so only the equation is under test.
    const auto compiled = CompileTypedEquation(equation, "");
    // EXPECT rather than ASSERT, since a fatal gtest assertion cannot be used in a function that
    // returns a value. A refused equation yields an empty vector, which callers notice by its
    // size.
    EXPECT_TRUE(compiled.formulas) << equation << " refused at " << compiled.error.position;
    std::vector<double> values;
    if (!compiled.formulas)
        return values;
    for (const double x : kXs) {
        // x, y and y' differ at each point, so a reading that confuses them changes the result: x
        // = 0.3 gives y = 0.375 and y' = 0.2, x = 0.8 gives y = 1 and y' = -0.3.
        const double y = 1.25 * x, yp = 0.5 - x;
        double f = 0, fy = 0, fyp = 0;
        compiled.formulas->Evaluate(1, &x, &y, &yp, &f, &fy, &fyp);
        values.push_back(f);
    }
    return values;
}

void ExpectSameValues(const FormulaHelpReading& reading)
{
    // If one side is refused the sizes are 0 and 3, and the size check returns before the loop
    // indexes past the shorter vector.
    const std::vector<double> written = EquationValues(reading.written), meant = EquationValues(reading.meaning);
    ASSERT_EQ(written.size(), meant.size()) << reading.written;
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_DOUBLE_EQ(written[i], meant[i]) << reading.written << " against " << reading.meaning;
}
}  // namespace

TEST(FormulaHelp, EveryNumberReadsAsItsValue)
{
    for (const FormulaHelpNumber& number : HelpSamples().numbers) {
        // The number stands in as the exact solution of a dummy equation, so Exact hands back its
        // value directly; being constant, it can be asked at any x.
        const auto compiled = CompileTypedEquation("0", number.text);
        ASSERT_TRUE(compiled.formulas) << number.text;
        EXPECT_EQ(compiled.formulas->Exact(0.5), number.value) << number.text;
    }
}

TEST(FormulaHelp, EveryNameAndFunctionIsKnownAndEveryReadingHolds)
{
    const FormulaHelpSamples& samples = HelpSamples();
    for (const std::string& name : samples.names)
        EXPECT_EQ(EquationValues(name).size(), std::size(kXs)) << name;
    // x/4 keeps the argument between 0.075 and 0.2. Only acceptance is checked here, not the
    // values.
    for (const std::string& function : samples.functions)
        EXPECT_EQ(EquationValues(function + "(x/4)").size(), std::size(kXs)) << function;
    for (const auto* group : {&samples.aliases, &samples.synonyms, &samples.readings})
        for (const FormulaHelpReading& reading : *group)
            ExpectSameValues(reading);
    // The readings are no identities: each pair differs in its text.
    for (const FormulaHelpReading& reading : samples.readings)
        EXPECT_NE(reading.written, reading.meaning);
}

TEST(FormulaHelp, TheExampleIsProblemOneAndTheTextShowsEverySample)
{
    const FormulaHelpSamples& samples = HelpSamples();
    const auto compiled = CompileTypedEquation(samples.equation, samples.exactSolution);
    ASSERT_TRUE(compiled.formulas);
    // y = x² + 16/x solves y'' = (32 + 2x³ - y y') / 8.
    for (const double x : kXs) {
        // By hand, y y' = 2x³ + 16 - 256/x³, so the right side becomes 2 + 32/x³, the second
        // derivative of y.
        const double y = x * x + 16 / x, yp = 2 * x - 16 / (x * x), ypp = 2 + 32 / (x * x * x);
        double f = 0, fy = 0, fyp = 0;
        compiled.formulas->Evaluate(1, &x, &y, &yp, &f, &fy, &fyp);
        // The tolerance is relative because y'' runs from 64.5 at x = 0.8 to about 1187 at x =
        // 0.3.
        EXPECT_NEAR(f, ypp, 1e-12 * std::abs(ypp));
        EXPECT_DOUBLE_EQ(compiled.formulas->Exact(x), y);
    }
    const std::string& help = FormulaLanguageHelp();
    for (const FormulaHelpNumber& number : samples.numbers)
        EXPECT_NE(help.find(number.text), std::string::npos) << number.text;
    for (const auto* group : {&samples.aliases, &samples.synonyms, &samples.readings})
        for (const FormulaHelpReading& reading : *group)
            EXPECT_NE(help.find(reading.written + " ist " + reading.meaning), std::string::npos) << reading.written;
    EXPECT_NE(help.find(samples.equation), std::string::npos);
}
