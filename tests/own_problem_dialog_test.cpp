// The window "Eigene Aufgabe" over the fake window: its fields are the exercise's
// further settings, typed ones change what Berechne solves, refused ones stop
// every command before it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "own_problem_template.h"
#include "dialog_test_support.h"
#include "fake_own_problem_view.h"
#include "exercise_file.h"

namespace {
struct OwnProblemFixture : DialogFixture {
    FakeOwnProblemView own;

    OwnProblemFixture() { dialog.AttachOwnProblemView(&own); }

    // Entry 6 with Bratu's problem y'' = -lambda*exp(y), y(0) = y(1) = 0, N = 100,
    // lambda = 3.5, typed into both windows.
    void TypeBratu()
    {
        window.SelectListEntry(IDC_PROBLEM_LIST, 5);
        window.Click(IDC_OWN_PROBLEM);
        const std::pair<int, const char*> fields[] = {{IDC_DGL, "-lambda*exp(y)"}, {IDC_EXACT, ""}, {IDC_X0, "0"},
                                                      {IDC_XN, "1"}, {IDC_Y0, "0"}, {IDC_YN, "0"}, {IDC_N, "100"}};
        for (const auto& [id, text] : fields)
            Type(id, text);
        Type(IDC_OUTPUT, Base());
        own.window.TypeText(IDC_PARAMETER, "lambda = 3.5");
    }

    // max y of the last Compute; NaN when it wrote no file.
    double LargestComputed() const
    {
        const auto& points = dialog.LastCompute().run.points;
        if (!dialog.LastCompute().run.FileWritten() || points.empty())
            return std::nan("");
        double largest = points.front().computed;
        for (const ResultPoint& point : points)
            largest = std::max(largest, point.computed);
        return largest;
    }

    std::string Saved(const std::string& name)
    {
        const std::string file = folder.File(name);
        window.fileAnswers = {file};
        EXPECT_TRUE(window.ChooseMenuCommand(ID_EXERCISE_SAVE));
        return ScratchFolder::Read(file);
    }
};
}  // namespace

// The button is there for entry 6 alone, and its window goes when another entry is
// chosen; Esc or "Schließen" hide it, and it opens again with what was typed.
TEST(OwnProblemDialog, OpensForEntrySixOnly)
{
    OwnProblemFixture f;
    EXPECT_FALSE(f.window.IsItemEnabled(IDC_OWN_PROBLEM));
    f.window.Click(IDC_OWN_PROBLEM);
    EXPECT_FALSE(f.own.IsOpen());

    f.window.SelectListEntry(IDC_PROBLEM_LIST, 5);
    f.window.Click(IDC_OWN_PROBLEM);
    EXPECT_TRUE(f.own.IsOpen());
    f.own.window.TypeText(IDC_START_APPROXIMATION, "x*(1-x)");
    f.own.window.PressEscape();
    EXPECT_FALSE(f.own.IsOpen());
    f.window.Click(IDC_OWN_PROBLEM);
    EXPECT_TRUE(f.own.IsOpen());
    f.own.window.Click(IDC_OWN_CLOSE);
    EXPECT_FALSE(f.own.IsOpen());

    f.window.Click(IDC_OWN_PROBLEM);
    f.window.SelectListEntry(IDC_PROBLEM_LIST, 0);
    EXPECT_FALSE(f.own.IsOpen());
    EXPECT_FALSE(f.window.IsItemEnabled(IDC_OWN_PROBLEM));
    f.window.SelectListEntry(IDC_PROBLEM_LIST, 5);
    EXPECT_EQ(f.own.window.ItemText(IDC_START_APPROXIMATION), "x*(1-x)");
}

// Opening a file fills the window's fields; saving writes them back with the same
// bytes, and a field typed afterwards is saved as typed. The line under the list
// names the fields a condition replaces, while entry 6 is selected.
TEST(OwnProblemDialog, FieldsAreTheExercisesFurtherSettings)
{
    OwnProblemFixture f;
    Exercise written = DefaultExercise(6);
    written[ExerciseKey::Dgl] = "-lambda*exp(y)";
    written[ExerciseKey::Exakt] = "";
    written[ExerciseKey::Links] = "y' = 0";
    written[ExerciseKey::Startnaeherung] = "lambda*x*(1-x)";
    written[ExerciseKey::Parameter] = "lambda = 2";
    written[ExerciseKey::Fortsetzung] = "0 bis 3.6";
    const std::string text = ExerciseText(written);
    const std::string file = f.folder.File("bratu.kovrane");
    ScratchFolder::Write(file, text);
    ASSERT_TRUE(f.dialog.OpenExercise(file));

    const std::pair<int, const char*> shown[] = {{IDC_START_APPROXIMATION, "lambda*x*(1-x)"},
                                                 {IDC_PARAMETER, "lambda = 2"},
                                                 {IDC_CONTINUATION, "0 bis 3.6"},
                                                 {IDC_LEFT_CONDITION, "y' = 0"},
                                                 {IDC_RIGHT_CONDITION, ""}};
    for (const auto& [id, value] : shown)
        EXPECT_EQ(f.own.window.ItemText(id), value) << id;
    EXPECT_EQ(f.window.ItemText(IDC_OWN_HINT), "Y0 ersetzt durch Links: nur noch Startwert");
    EXPECT_EQ(f.Saved("wieder.kovrane"), text);

    f.window.Click(IDC_OWN_PROBLEM);
    f.own.window.TypeText(IDC_RIGHT_CONDITION, "y + y' = 1");
    EXPECT_EQ(f.window.ItemText(IDC_OWN_HINT), "Y0, Yn ersetzt durch Links, Rechts: nur Startgerade");
    f.own.window.TypeText(IDC_LEFT_CONDITION, "");
    EXPECT_EQ(f.window.ItemText(IDC_OWN_HINT), "Yn ersetzt durch Rechts: nur noch Startwert");
    f.own.window.TypeText(IDC_PARAMETER, "lambda = 1.5");
    Exercise typed = written;
    typed[ExerciseKey::Links] = "";
    typed[ExerciseKey::Rechts] = "y + y' = 1";
    typed[ExerciseKey::Parameter] = "lambda = 1.5";
    EXPECT_EQ(f.Saved("getippt.kovrane"), ExerciseText(typed));

    // A built-in entry: the line says again where entry 6 is.
    f.window.SelectListEntry(IDC_PROBLEM_LIST, 1);
    EXPECT_EQ(f.window.ItemText(IDC_OWN_HINT), "Eigene Gleichung: Funktion 6 (eigene) in der Liste");
}

// Typed in the window: a start approximation finds Bratu's upper solution at
// lambda = 3.5, where the straight line finds the lower one (max y 1.2937 and
// 1.0856 on this grid); starting from the last solution follows the upper one to
// lambda = 3.4, where the straight line finds the lower one again.
TEST(OwnProblemDialog, TypedStartAndContinuingPickTheSolution)
{
    OwnProblemFixture f;
    f.TypeBratu();
    f.window.Click(IDC_COMPUTE);
    ASSERT_TRUE(f.window.messages.empty()) << f.window.messages.front();
    const double lower = f.LargestComputed();
    EXPECT_NEAR(lower, 1.0856, 1e-4);

    f.own.window.TypeText(IDC_START_APPROXIMATION, "6*x*(1-x)");
    f.window.Click(IDC_COMPUTE);
    const double upper = f.LargestComputed();
    EXPECT_NEAR(upper, 1.2937, 1e-4);

    f.own.window.TypeText(IDC_START_APPROXIMATION, "");
    f.own.window.TypeText(IDC_PARAMETER, "lambda = 3.4");
    f.own.window.Click(IDC_CONTINUE_FROM_LAST);
    ASSERT_TRUE(f.own.window.IsItemChecked(IDC_CONTINUE_FROM_LAST));
    f.window.Click(IDC_COMPUTE);
    const double continued = f.LargestComputed();
    EXPECT_GT(continued, upper);  // the upper branch rises as lambda falls

    f.own.window.Click(IDC_CONTINUE_FROM_LAST);
    f.window.Click(IDC_COMPUTE);
    EXPECT_LT(f.LargestComputed(), lower);  // the lower one falls with it
    EXPECT_TRUE(f.window.messages.empty());
}

// A slope condition typed at X0 replaces y(X0) = Y0: y'' = y with y'(0) = 0 and
// y(1) = cosh(1) is solved by cosh(x), whatever Y0 says; the file is that of the
// condition, as the same exercise's file gives it.
TEST(OwnProblemDialog, TypedConditionIsTheRunsCondition)
{
    OwnProblemFixture f;
    f.window.SelectListEntry(IDC_PROBLEM_LIST, 5);
    const std::pair<int, const char*> fields[] = {{IDC_DGL, "y"}, {IDC_EXACT, "cosh(x)"}, {IDC_X0, "0"},
                                                  {IDC_XN, "1"},  {IDC_Y0, "5"},          {IDC_YN, "cosh(1)"},
                                                  {IDC_N, "40"}};
    for (const auto& [id, text] : fields)
        f.Type(id, text);
    f.Type(IDC_OUTPUT, f.Base("getippt"));
    f.own.window.TypeText(IDC_LEFT_CONDITION, "y' = 0");
    f.window.Click(IDC_COMPUTE);
    ASSERT_TRUE(f.window.messages.empty()) << f.window.messages.front();
    double largestError = 0.0;
    for (const ResultPoint& point : f.dialog.LastCompute().run.points)
        largestError = std::max(largestError, point.error);
    EXPECT_LT(largestError, 1e-4);

    // The same settings from a file, in a dialog without the window.
    Exercise exercise = DefaultExercise(6);
    for (const auto& [key, text] : std::initializer_list<std::pair<ExerciseKey, const char*>>{
             {ExerciseKey::Dgl, "y"}, {ExerciseKey::Exakt, "cosh(x)"}, {ExerciseKey::X0, "0"},
             {ExerciseKey::Xn, "1"}, {ExerciseKey::Y0, "5"}, {ExerciseKey::Yn, "cosh(1)"}, {ExerciseKey::N, "40"},
             {ExerciseKey::Links, "y' = 0"}})
        exercise[key] = text;
    exercise[ExerciseKey::Ausgabe] = f.Base("datei");
    const std::string file = f.folder.File("steigung.kovrane");
    ScratchFolder::Write(file, ExerciseText(exercise));
    DialogFixture reference;
    ASSERT_TRUE(reference.dialog.OpenExercise(file));
    reference.window.Click(IDC_COMPUTE);
    const std::string typedFile = ScratchFolder::Read(f.Base("getippt") + ".txt");
    EXPECT_FALSE(typedFile.empty());
    EXPECT_EQ(typedFile, ScratchFolder::Read(f.Base("datei") + ".txt"));
}

// A field of the window that cannot be read is refused by Berechne, Start and
// Genauigkeit with its name, the fault and the character; nothing runs, nothing
// is switched, the typed text stays.
TEST(OwnProblemDialog, RefusedFieldsStopEveryCommand)
{
    const struct {
        int id;
        const char* text;
        const char* message;
    } cases[] = {
        {IDC_START_APPROXIMATION, "6*x*(1-x",
         "Die Startnäherung endet vor einer schließenden Klammer (Zeichen 9). Es wurde nichts berechnet."},
        {IDC_LEFT_CONDITION, "y' = 0 $", ""},
        {IDC_RIGHT_CONDITION, "x = 1", ""},
        {IDC_PARAMETER, "lambda 3.5",
         "\"Parameter\" muss die Form NAME = WERT (WERT eine Zahl, NAME kein Name der Formelsprache) haben."},
        {IDC_PARAMETER, "exp = 3.5", ""},
    };
    for (const auto& row : cases) {
        OwnProblemFixture f;
        f.TypeBratu();
        f.own.window.TypeText(row.id, row.text);
        for (const int command : {IDC_COMPUTE, IDC_START, IDC_ACCURACY_RUN}) {
            f.window.messages.clear();
            f.Type(IDC_ACCURACY, "1e-6");
            f.window.Click(command);
            ASSERT_EQ(f.window.messages.size(), 1u) << row.text;
            const std::string& message = f.window.messages.front();
            if (*row.message)
                EXPECT_EQ(message, row.message);
            const bool names = row.id == IDC_LEFT_CONDITION    ? message.find("Links") != std::string::npos
                               : row.id == IDC_RIGHT_CONDITION ? message.find("Rechts") != std::string::npos
                               : row.id == IDC_PARAMETER       ? message.find("Parameter") != std::string::npos
                                                               : message.find("Startnäherung") != std::string::npos;
            EXPECT_TRUE(names) << message;
            if (row.id == IDC_LEFT_CONDITION)
                EXPECT_NE(message.find("\"$\" (Zeichen 8)"), std::string::npos) << message;
            EXPECT_EQ(f.Log(), "");
            EXPECT_FALSE(f.DrawEnabled());
            EXPECT_FALSE(f.PictureShown());
            EXPECT_FALSE(std::filesystem::exists(f.Base() + ".txt"));
            EXPECT_EQ(f.own.window.ItemText(row.id), row.text);
        }
    }
}

namespace {
// The analysis window as the dialog sees it: open from the start, keeping what it
// was shown last.
class RecordingAnalysisView : public AnalysisView {
public:
    AnalysisData shown;
    void Open() override {}
    bool IsOpen() const override { return true; }
    void Show(const AnalysisData& data) override { shown = data; }
};
}  // namespace

// "Fortsetzung" follows Bratu's curve from lambda = 0 towards 3.6 under the busy
// cursor, the log growing by a line per point as it goes; it passes the turning
// point near 3.51 and writes the curve's file. The analysis window is given the
// curve.
TEST(OwnProblemDialog, ContinuationRunsAndLogsEachPoint)
{
    OwnProblemFixture f;
    RecordingAnalysisView analysis;
    f.dialog.AttachAnalysisView(&analysis);
    f.TypeBratu();
    f.own.window.TypeText(IDC_CONTINUATION, "0 bis 3.6");
    const int busyBefore = f.window.busyPeriods;
    f.own.window.Click(IDC_CONTINUATION_RUN);
    ASSERT_TRUE(f.window.messages.empty()) << f.window.messages.front();
    EXPECT_EQ(f.window.busyPeriods, busyBefore + 1);
    EXPECT_EQ(f.window.busyDepth, 0);

    const ContinuationOutcome& outcome = f.dialog.Engine().LastContinuation();
    ASSERT_GT(outcome.points.size(), 10u);
    ASSERT_GE(outcome.turningPoints.size(), 1u);
    EXPECT_EQ(std::count_if(outcome.turningPoints.begin(), outcome.turningPoints.end(),
                            [](const TurningPoint& turn) { return !turn.branch; }),
              1);
    EXPECT_NEAR(outcome.turningPoints.front().parameter, 3.51, 0.01);
    EXPECT_GE(f.window.logAppends, static_cast<int>(outcome.points.size()));
    std::size_t pointLines = 0;
    for (std::size_t at = f.Log().find("-->Punkt "); at != std::string::npos; at = f.Log().find("-->Punkt ", at + 1))
        ++pointLines;
    EXPECT_EQ(pointLines, outcome.points.size());
    EXPECT_NE(f.Log().find("Umkehrpunkt bei lambda=3.51"), std::string::npos) << f.Log();
    EXPECT_TRUE(f.window.logAtEnd);
    const std::string file = ScratchFolder::Read(f.Base() + "_fortsetzung.txt");
    EXPECT_NE(file.find("Umkehrpunkt bei lambda=3.51"), std::string::npos);
    EXPECT_FALSE(f.DrawEnabled());
    EXPECT_FALSE(f.PictureShown());
    ASSERT_TRUE(analysis.shown.continuation);
}

// Without its range or its parameter, Fortsetzung is refused by the field it
// needs, and nothing runs.
TEST(OwnProblemDialog, ContinuationRefusals)
{
    const struct {
        int id;
        const char* text;
        const char* field;
    } cases[] = {
        {IDC_CONTINUATION, "", "\"Fortsetzung\""},
        {IDC_CONTINUATION, "0 - 3.6", "\"Fortsetzung\""},
        {IDC_CONTINUATION, "1 bis 1", "\"Fortsetzung\""},
        {IDC_PARAMETER, "", "\"Parameter\""},
    };
    for (const auto& row : cases) {
        OwnProblemFixture f;
        f.TypeBratu();
        f.own.window.TypeText(IDC_CONTINUATION, "0 bis 3.6");
        if (row.id == IDC_PARAMETER)
            f.Type(IDC_DGL, "-exp(y)");  // no parameter, so none named in the equation
        f.own.window.TypeText(row.id, row.text);
        f.own.window.Click(IDC_CONTINUATION_RUN);
        ASSERT_EQ(f.window.messages.size(), 1u) << row.text;
        EXPECT_NE(f.window.messages.front().find(row.field), std::string::npos) << f.window.messages.front();
        EXPECT_EQ(f.Log(), "");
        EXPECT_FALSE(std::filesystem::exists(f.Base() + "_fortsetzung.txt"));
    }
}

// "Eigenwert" in the window: the k typed there, the string y'' + lambda·y = 0 on
// [0, 1] (k² pi²); "Abzweigen" as its check box: a Fortsetzung of the buckling rod
// leaves y = 0 at its first branch point; both are the texts of the exercise's keys.
TEST(OwnProblemDialog, EigenvalueAndBranchSwitchFromTheWindow)
{
    OwnProblemFixture f;
    f.TypeBratu();
    f.Type(IDC_DGL, "-lambda*y");
    f.own.window.TypeText(IDC_PARAMETER, "lambda = 1");
    f.own.window.TypeText(IDC_EIGENVALUE, "2");
    f.own.window.Click(IDC_EIGENVALUE_RUN);
    ASSERT_TRUE(f.window.messages.empty()) << f.window.messages.front();
    const EigenvalueOutcome& found = f.dialog.Engine().LastEigenvalue();
    ASSERT_EQ(found.end, EigenvalueOutcome::End::Found);
    EXPECT_NEAR(found.limit, 4.0 * std::numbers::pi * std::numbers::pi, 1e-8);
    EXPECT_EQ(f.Log().substr(f.Log().rfind("\r\n") + 2).rfind("Eigenwert 2: lambda=39.47841760", 0), 0u) << f.Log();
    EXPECT_FALSE(ScratchFolder::Read(f.Base() + "_eigen.txt").empty());

    f.Type(IDC_DGL, "-lambda*sin(y)");
    f.Type(IDC_XN, "3.141592653589793");
    f.Type(IDC_N, "49");
    f.own.window.TypeText(IDC_PARAMETER, "lambda = 0.5");
    f.own.window.TypeText(IDC_CONTINUATION, "0.5 bis 2");
    f.own.window.Click(IDC_BRANCH_SWITCH);
    f.own.window.Click(IDC_CONTINUATION_RUN);
    ASSERT_TRUE(f.window.messages.empty()) << f.window.messages.front();
    const ContinuationOutcome& curve = f.dialog.Engine().LastContinuation();
    ASSERT_EQ(curve.turningPoints.size(), 1u);
    EXPECT_TRUE(curve.turningPoints[0].branch);
    EXPECT_GT(curve.points.back().maxAbs, 1.0);  // on the buckled branch at lambda = 2
    EXPECT_NE(f.Log().find("-->Abzweigen: Die Kurve folgt von hier dem anderen Zweig."), std::string::npos);
    EXPECT_EQ(f.dialog.m_strBranchSwitch, "ja");  // the keys a saved exercise holds
    EXPECT_EQ(f.dialog.m_strEigenvalue, "2");
}
