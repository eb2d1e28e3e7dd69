// Conditions on y' (and mixed ones) at the ends of a typed equation: the error of a
// run falls by 4 per halving of h and Start's extrapolations keep their orders,
// read from the files kovrane-batch writes; conditions that are no conditions are
// refused with their field and character.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>

#include "batch_process.h"
#include "analysis_texts.h"
#include "command_texts.h"
#include "exercise_settings.h"
#include "typed_equation.h"

namespace {
struct ConditionProblem {
    const char* name;
    const char* exercise;  // the settings but N and Ausgabe
};

void PrintTo(const ConditionProblem& c, std::ostream* out) { *out << c.name; }

// The largest magnitude of each column after the first of a result file's rows.
std::vector<double> ColumnMaxima(const std::string& text)
{
    std::vector<double> maxima;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<double> row;
        for (double value; fields >> value;)
            row.push_back(value);
        if (row.size() < 2)
            continue;
        maxima.resize(std::max(maxima.size(), row.size() - 1), 0.0);
        for (std::size_t k = 1; k < row.size(); ++k)
            maxima[k - 1] = std::max(maxima[k - 1], std::fabs(row[k]));
    }
    return maxima;
}

class EndConditions : public ::testing::TestWithParam<ConditionProblem> {};
}  // namespace

TEST_P(EndConditions, KeepTheOrdersOfEveryColumn)
{
    const ScratchFolder folder;
    ScratchFolder::Write(folder.File("a.kovrane"),
                         std::string(GetParam().exercise) + "N = 8\nTOL = 1e-13\nITMAX = 30\nAusgabe = lauf\n");
    const ProgramRun run = RunBatch({"a.kovrane", "Berechne", "Start"}, folder.Path());
    ASSERT_EQ(run.status, 0) << run.err << run.out;

    // _3: the errors of Y(N), Y(2N), Y(4N) at the points of the N-step grid, the
    // end points with a condition on y' among them.
    const std::vector<double> runs = ColumnMaxima(ScratchFolder::Read(folder.File("lauf_3.txt")));
    ASSERT_EQ(runs.size(), 3u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_GT(runs[k] / runs[k + 1], 3.6) << "Y run " << k;
        EXPECT_LT(runs[k] / runs[k + 1], 4.4) << "Y run " << k;
    }
    // _2: EXT1 from Y(N) and Y(2N), EXT2 from Y(2N) and Y(4N), both of order 4,
    // and EXT3 of order 6 from them.
    const std::vector<double> extrapolated = ColumnMaxima(ScratchFolder::Read(folder.File("lauf_2.txt")));
    ASSERT_EQ(extrapolated.size(), 3u);
    EXPECT_GT(extrapolated[0] / extrapolated[1], 13.0);
    EXPECT_LT(extrapolated[0] / extrapolated[1], 19.0);
    EXPECT_LT(extrapolated[2], extrapolated[1] / 20.0);
    // The single-run file of Start's finest run keeps its layout: x, value, exact
    // value and error in 4N + 2 rows, the end points included, and the closing line.
    const std::string single = ScratchFolder::Read(folder.File("lauf.txt"));
    EXPECT_EQ(std::count(single.begin(), single.end(), '\n'), 4 * 8 + 2 + 1);
    EXPECT_EQ(ColumnMaxima(single).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    TypedProblems, EndConditions,
    ::testing::Values(
        ConditionProblem{"slope at the left", "DGL = -y\nExakt = cos(x)\nLinks = y' = 0\nYn = cos(1)\n"},
        ConditionProblem{"slope at the right", "DGL = y\nExakt = exp(x)\nRechts = y' = exp(1)\nY0 = 1\n"},
        ConditionProblem{"slopes at both ends", "DGL = y + x\nExakt = cosh(x) - x\nX0 = 0\nXn = 1\n"
                                                "Links = y' = -1\nRechts = y' = sinh(1) - 1\n"},
        ConditionProblem{"Robin condition", "DGL = -y\nExakt = sin(x) + cos(x)\nLinks = y + 2*y' = 3\n"
                                            "Yn = sin(1) + cos(1)\n"},
        ConditionProblem{"nonlinear conditions", "DGL = 1.5y²\nExakt = 4/(1+x)²\nY0 = 4\nYn = 1\n"
                                                 "Links = y' = -y^2/2\nRechts = y^2 = 1\n"}));

// A refused condition names its field and its character, in the dialog's words.
TEST(EndConditions, AreRefusedWithTheirFieldAndCharacter)
{
    struct Refused {
        const char* left;
        const char* right;
        const char* message;
    };
    const Refused rows[] = {
        {"y' 0", "", "Die Bedingung Links (bei X0) ist keine Gleichung: es fehlt \"=\", etwa y' = 0"},
        {"", "y = 0 = 1", "Die Bedingung Rechts (bei Xn) enthält mehr als ein \"=\" (Zeichen 7)"},
        {"x = 1", "", "Die Bedingung Links (bei X0) enthält weder y noch y'"},
        {"", "y - y = 2", "Die Bedingung Rechts (bei Xn) enthält weder y noch y'"},
        {"y' =", "", "Die Bedingung Links (bei X0) endet, wo ein Operand fehlt (Zeichen 5)"},
        {"= y", "", "Die Bedingung Links (bei X0) hat einen Operanden erwartet, nicht \"=\" (Zeichen 1)"},
        {"", "y' = 2z", "Die Bedingung Rechts (bei Xn) enthält den unbekannten Namen \"z\" (Zeichen 7)"},
        {"y' = 1", "y +* 1 = 0", "Die Bedingung Rechts (bei Xn) hat einen Operanden erwartet, nicht \"*\" (Zeichen 4)"},
    };
    for (const Refused& row : rows) {
        const auto result = formulas::CompileTypedEquation({"y", "", row.left, row.right});
        EXPECT_FALSE(result.formulas) << row.message;
        EXPECT_EQ(TypedEquationRefusalMessage(result), std::string(row.message) + ". Es wurde nichts berechnet.");
    }
    // Blank conditions are none: the ends keep Y0 and Yn.
    const auto blank = formulas::CompileTypedEquation({"y", "", " ", "\t"});
    ASSERT_TRUE(blank.formulas);
    EXPECT_EQ(blank.formulas->Condition(IntervalEnd::Left), nullptr);
    EXPECT_EQ(blank.formulas->Condition(IntervalEnd::Right), nullptr);
}

// An end whose condition names y' has its row at the end itself; where f is not
// finite there whatever y and y' are, every command that solves is refused before
// a step is taken, with the end and its x, and writes no file. A singularity in y
// alone is left to the run.
TEST(EndConditions, WhereFIsNotFiniteAtASlopeEndAreRefusedBeforeAnythingRuns)
{
    struct Case {
        const char* name;
        const char* exercise;
        std::optional<IntervalEnd> refused;  // none: admitted
        double x;
    };
    const Case cases[] = {
        {"Emden's equation, y' = 0 at x = 0",
         "DGL = -2/x*y' - y^5\nExakt = (1 + x^2/3)^(-1/2)\nLinks = y' = 0\nX0 = 0\nXn = 1\nYn = 0.8660254037844386\n",
         IntervalEnd::Left, 0.0},
        {"1/(Xn - x) at the right end", "DGL = -1/(2 - x)*y' + y\nRechts = y' = 0\nX0 = 0\nXn = 2\nY0 = 1\n",
         IntervalEnd::Right, 2.0},
        {"the slope of both ends, the right one not finite",
         "DGL = -y + log(1 - x)\nLinks = y' = 1\nRechts = y' = 0\nX0 = 0\nXn = 1\n", IntervalEnd::Right, 1.0},
        {"not finite in y alone", "DGL = -y + 1/(y - 5)\nLinks = y' = 0\nX0 = 0\nXn = 1\nY0 = 5\nYn = 5\n",
         std::nullopt, 0.0},
        {"the same term away from x = 0", "DGL = -2/x*y' - y^5\nLinks = y' = -0.5/(3*(1 + 0.25/3)^1.5)\n"
                                          "X0 = 0.5\nXn = 1\nYn = 0.8660254037844386\n",
         std::nullopt, 0.0},
    };
    for (const Case& c : cases) {
        for (const char* command : {"Berechne", "Start"}) {
            const ScratchFolder folder;
            ScratchFolder::Write(folder.File("a.kovrane"), std::string("Funktion = 6\n") + c.exercise +
                                                               "N = 8\nTOL = 1e-12\nITMAX = 20\nAusgabe = lauf\n");
            const ProgramRun run = RunBatch({"a.kovrane", command}, folder.Path());
            const std::string said = run.out + run.err;
            if (c.refused) {
                EXPECT_NE(run.status, 0) << c.name << ", " << command;
                EXPECT_NE(said.find(NonFiniteEndRefusal(*c.refused, c.x)), std::string::npos)
                    << c.name << ", " << command << ": " << said;
                EXPECT_EQ(said.find("Iterationsschritt"), std::string::npos) << c.name << ", " << command;
                EXPECT_FALSE(std::filesystem::exists(folder.File("lauf.txt"))) << c.name << ", " << command;
            } else {
                EXPECT_EQ(said.find("Rand (X"), std::string::npos) << c.name << ", " << command << ": " << said;
                EXPECT_NE(said.find("Iterationsschritt: 1"), std::string::npos) << c.name << ", " << command;
            }
        }
    }
    EXPECT_EQ(NonFiniteEndRefusal(IntervalEnd::Right, 2.5),
              "Am rechten Rand (Xn, x = 2.5) ist f für jedes geprüfte y und y' nicht endlich (nan oder inf); die "
              "Zeile der Differenzengleichung dort ist nicht zu bilden. Das Intervall an diesem Rand verkürzen oder "
              "f dort endlich schreiben. Es wurde nichts berechnet.");
}

// Reports and captions name the conditions where they replace Y0 or Yn.
TEST(EndConditions, AreNamedInReportsAndCaptions)
{
    AnalysisContext context("Funktion 6 (eigene)", 10, true);
    context.equation = "-y";
    context.xn = 1.0;
    context.y0 = 0.5;
    context.yn = 0.25;
    context.leftCondition = "y' = 0";
    const auto heading = ReportHeading(context, false);
    ASSERT_GE(heading.size(), 4u);
    EXPECT_EQ(DelimitedText({heading[3]}, TableDialect::Tab), "Randbedingungen\tLinks\ty' = 0\ty(Xn) = Yn\t0.25\n");
    EXPECT_EQ(PlotCaption(context, false)[1], "auf [0, 1], bei x = 0: y' = 0, y(1) = 0.25; N = 10 innere Punkte, TOL = 0");
}
