// The fields at and beyond their bounds: every case is either computed as the
// program's rules say or refused with a message box before anything changes, and
// each case states which. Problem 1 with N = 3 and Komma 5 is the base of every
// case; a case types only what it changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "run_ledger.h"
#include "dialog_test_support.h"
#include "fake_dialog_window.h"

namespace {
enum class Outcome {
    Refused,     // one message beginning with `text`; log, files and controls unchanged
    Written,     // the tolerance was reached and the file(s) written for `count`
    NotReached,  // `count` Newton steps (Berechne) without reaching the tolerance, no file
    Aborted,     // Start: a run did not reach the tolerance; `text` names it; no file
    WriteFails,  // the tolerance was reached, the file could not be written: reported
};

struct Case {
    std::string name;
    std::vector<std::pair<int, std::string>> fields;
    Outcome outcome;
    std::string text;       // Refused: the message's beginning; Aborted: the run; else "" or the step log's start
    long long count = 0;    // Written: N; NotReached: Newton steps
};

int Count(const std::string& text, const std::string& what)
{
    int count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

struct BoundsFixture : DialogFixture {
    explicit BoundsFixture(const Case& c)
    {
        Type(IDC_OUTPUT, Base());
        Type(IDC_N, "3");
        Type(IDC_KOMMA, "5");
        // An output base given as "@name" names a file in the scratch folder.
        for (const auto& [id, text] : c.fields)
            Type(id, id == IDC_OUTPUT && text.rfind('@', 0) == 0 ? Base(text.substr(1)) : text);
        Type(IDC_LOG, "vorher");
    }
    std::string Output() const { return window.ItemText(IDC_OUTPUT); }
};

void ExpectRefused(const BoundsFixture& f, const Case& c)
{
    ASSERT_EQ(f.window.messages.size(), 1u);
    EXPECT_EQ(f.window.messages[0].rfind(c.text, 0), 0u) << f.window.messages[0];
    EXPECT_EQ(f.Log(), "vorher");
    EXPECT_TRUE(f.folder.Contents().empty());
    EXPECT_FALSE(f.PictureShown());
    EXPECT_FALSE(f.DrawEnabled());
    // The typed texts stay as they were typed.
    for (const auto& [id, text] : c.fields)
        if (id != IDC_OUTPUT)
            EXPECT_EQ(f.window.ItemText(id), text);
}

void CheckCompute(const Case& c)
{
    BoundsFixture f(c);
    f.window.Click(IDCANCEL);
    SCOPED_TRACE("Berechne, " + c.name);
    const std::string log = f.Log();
    const std::string file = ScratchFolder::Read(f.Output() + ".txt");
    switch (c.outcome) {
    case Outcome::Refused:
        ExpectRefused(f, c);
        return;
    case Outcome::Written: {
        EXPECT_TRUE(f.window.messages.empty());
        // n + 2 rows, two empty lines, the closing line naming n
        EXPECT_EQ(Count(file, "\n"), c.count + 4);
        const std::string closing = " zu N=" + std::to_string(c.count);
        EXPECT_EQ(file.substr(file.size() - std::min(file.size(), closing.size())), closing);
        EXPECT_EQ(file.rfind("1.000000000000\t17.000000000000\t17.000000000000\t0.000000000000\n", 0), 0u)
            << "the first row is the left boundary";
        EXPECT_EQ(Count(log, "Daten in Datei " + f.Output() + ".txt geschrieben.\r\n"), 1);
        EXPECT_TRUE(f.PictureShown());
        EXPECT_TRUE(f.DrawEnabled());
        break;
    }
    case Outcome::NotReached:
        EXPECT_TRUE(f.window.messages.empty());
        EXPECT_EQ(Count(log, "Iterationsschritt: "), c.count);
        EXPECT_EQ(Count(log, "Norm von V: "), c.count);
        EXPECT_EQ(Count(log, " erreicht --> Abbruch"), 0);
        EXPECT_TRUE(f.folder.Contents().empty());
        EXPECT_FALSE(f.PictureShown());
        EXPECT_FALSE(f.DrawEnabled());
        {
            // The line before the time says what happened and that no file was
            // written; with no step it is the log's first line.
            const std::size_t line = log.rfind("-->Berechnung abgebrochen: ");
            ASSERT_NE(line, std::string::npos) << log.substr(log.size() - std::min<std::size_t>(log.size(), 300));
            EXPECT_NE(log.find(".txt wurde nicht geschrieben.\r\nBenötigte Zeit: ", line), std::string::npos);
            EXPECT_EQ(Count(log.substr(line), "\r\n"), 1) << "one line, then the time";
            if (c.count == 0) {
                EXPECT_EQ(line, 0u) << "no step: that line and the time alone";
            }
        }
        break;
    case Outcome::WriteFails:
        EXPECT_EQ(f.window.messages, std::vector<std::string>{"Konnte nicht in Datei " + f.Output() + "schreiben"});
        EXPECT_EQ(Count(log, " erreicht --> Abbruch"), 1);
        EXPECT_EQ(Count(log, "Daten in Datei"), 0);
        EXPECT_TRUE(f.folder.Contents().empty());
        EXPECT_FALSE(f.PictureShown());
        break;
    case Outcome::Aborted:
        FAIL() << "not an outcome of Berechne";
    }
    // The step log's beginning, where a case names it (the decimals of Komma).
    if (!c.text.empty()) {
        EXPECT_EQ(log.rfind(c.text, 0), 0u) << log.substr(0, 300);
    }
}

void CheckStart(const Case& c)
{
    BoundsFixture f(c);
    f.window.Click(IDC_START);
    SCOPED_TRACE("Start, " + c.name);
    const std::string log = f.Log();
    const std::string base = f.Output();
    switch (c.outcome) {
    case Outcome::Refused:
        ExpectRefused(f, c);
        return;
    case Outcome::Written:
        EXPECT_TRUE(f.window.messages.empty());
        for (const char* suffix : {"_1.txt", "_2.txt", "_3.txt"}) {
            const std::string text = ScratchFolder::Read(base + suffix);
            EXPECT_EQ(Count(text, "\n"), c.count + 1) << suffix;
            EXPECT_EQ(Count(log, base + suffix + " enthält spaltenweise: "), 1) << suffix;
        }
        EXPECT_EQ(log.rfind("\r\n-->Richardson Extrapolation zu N=" + std::to_string(c.count) + ", ", 0), 0u);
        break;
    case Outcome::Aborted:
        EXPECT_TRUE(f.window.messages.empty());
        // A TOL that no norm can reach: the norms stop at the rounding level.
        EXPECT_EQ(Count(log, "\r\n-->Richardson Extrapolation abgebrochen: Der Lauf mit " + c.text +
                                 " hat die Toleranz nicht erreicht. Ursache: Die Norm von V sinkt an der "
                                 "Rundungsgrenze der Rechnung nicht weiter; eine Toleranz TOL von mindestens 1e-15 "
                                 "wählen. Es wurde keine Extrapolationsdatei geschrieben."),
                  1)
            << log.substr(log.size() > 400 ? log.size() - 400 : 0);
        EXPECT_EQ(Count(log, "enthält"), 0);
        for (const char* suffix : {"_1.txt", "_2.txt", "_3.txt"})
            EXPECT_FALSE(std::filesystem::exists(base + suffix)) << suffix;
        break;
    case Outcome::NotReached:
    case Outcome::WriteFails:
        FAIL() << "not an outcome of Start here";
    }
}

std::string Repeated(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

std::string NRefusal(long long largest, long long lowest = 1)
{
    return "N muss eine ganze Zahl von " + std::to_string(lowest) + " bis " + std::to_string(largest) + " sein";
}
}  // namespace

// N over its int range. The step log's room is counted for at most ten steps, so
// ITMAX 1000 admits the N that ITMAX 10 admits.
TEST(FieldBounds, NOfBerechne)
{
    const long long largest = MaximumInteriorPoints(1000, 5);
    const long long largestAt10 = MaximumInteriorPoints(10, 5);
    ASSERT_GE(largest, 2);
    ASSERT_EQ(largest, largestAt10);
    const std::string itmax1000 = "1000";
    const std::vector<Case> cases = {
        {"INT_MIN", {{IDC_N, "-2147483648"}}, Outcome::Refused, NRefusal(largestAt10)},
        {"-1", {{IDC_N, "-1"}}, Outcome::Refused, NRefusal(largestAt10)},
        {"0", {{IDC_N, "0"}}, Outcome::Refused, NRefusal(largestAt10)},
        {"empty", {{IDC_N, ""}}, Outcome::Refused, "Das Feld N ist leer. Es wurde nichts berechnet."},
        {"1", {{IDC_N, "1"}}, Outcome::Written, "", 1},
        {"2", {{IDC_N, "2"}}, Outcome::Written, "", 2},
        {"a big N at ITMAX 1000", {{IDC_N, "20000"}, {IDC_ITMAX, itmax1000}}, Outcome::Written, "", 20000},
        {"one beyond at ITMAX 1000", {{IDC_N, std::to_string(largest + 1)}, {IDC_ITMAX, itmax1000}},
         Outcome::Refused, NRefusal(largest)},
        {"a big N at ITMAX 10", {{IDC_N, "20000"}}, Outcome::Written, "", 20000},
        {"one beyond the largest at ITMAX 10", {{IDC_N, std::to_string(largestAt10 + 1)}}, Outcome::Refused,
         NRefusal(largestAt10)},
        {"INT_MAX", {{IDC_N, "2147483647"}}, Outcome::Refused, NRefusal(largestAt10)},
        {"beyond int, clamped", {{IDC_N, "99999999999"}}, Outcome::Refused, NRefusal(largestAt10)},
    };
    for (const Case& c : cases)
        CheckCompute(c);
}

TEST(FieldBounds, NOfStart)
{
    // The finest run has 4N - 1 interior points and must fit beside the table;
    // ITMAX 1000 admits the N that ITMAX 10 admits.
    const long long largest = MaximumExtrapolationSteps(1000, 5);
    const long long largestAt10 = MaximumExtrapolationSteps(10, 5);
    ASSERT_GE(largest, 2);
    ASSERT_EQ(largest, largestAt10);
    const std::vector<Case> cases = {
        {"INT_MIN", {{IDC_N, "-2147483648"}}, Outcome::Refused, NRefusal(largestAt10, 2)},
        {"-1", {{IDC_N, "-1"}}, Outcome::Refused, NRefusal(largestAt10, 2)},
        {"0", {{IDC_N, "0"}}, Outcome::Refused, NRefusal(largestAt10, 2)},
        {"1", {{IDC_N, "1"}}, Outcome::Refused, NRefusal(largestAt10, 2)},
        {"2", {{IDC_N, "2"}}, Outcome::Written, "", 2},
        {"3", {{IDC_N, "3"}}, Outcome::Written, "", 3},
        {"a big N at ITMAX 1000", {{IDC_N, "5000"}, {IDC_ITMAX, "1000"}}, Outcome::Written, "", 5000},
        {"one beyond at ITMAX 1000", {{IDC_N, std::to_string(largest + 1)}, {IDC_ITMAX, "1000"}}, Outcome::Refused,
         NRefusal(largest, 2)},
        {"one beyond the largest at ITMAX 10", {{IDC_N, std::to_string(largestAt10 + 1)}}, Outcome::Refused,
         NRefusal(largestAt10, 2)},
        {"INT_MAX", {{IDC_N, "2147483647"}}, Outcome::Refused, NRefusal(largestAt10, 2)},
    };
    for (const Case& c : cases)
        CheckStart(c);
}

// Komma sets the decimals of the step log only; the file keeps 12. A negative
// Komma acts as C's "%.*f" with a negative precision: six decimals.
TEST(FieldBounds, Komma)
{
    const std::string y = "Iterationsschritt: 1\r\nY: 17";
    const std::vector<Case> cases = {
        {"-2", {{IDC_KOMMA, "-2"}}, Outcome::Written, y + ".000000 16.333333 ", 3},
        {"0", {{IDC_KOMMA, "0"}}, Outcome::Written, y + " 16 16 15 14 \r\n", 3},
        {"17", {{IDC_KOMMA, "17"}}, Outcome::Written, y + "." + std::string(17, '0') + " 16.33333333333333", 3},
        {"100", {{IDC_KOMMA, "100"}}, Outcome::Written, y + "." + std::string(100, '0') + " 16.3333333333333", 3},
        {"huge", {{IDC_KOMMA, "2000000000"}}, Outcome::Refused, "ITMAX=10 und Komma=2000000000 sind zu groß"},
        {"thousands of digits, clamped", {{IDC_KOMMA, std::string(3000, '9')}}, Outcome::Refused,
         "ITMAX=10 und Komma=2147483647 sind zu groß"},
    };
    for (const Case& c : cases)
        CheckCompute(c);
    // Start refuses a Komma with which not even its smallest runs fit, and says so.
    CheckStart({"huge", {{IDC_KOMMA, "2000000000"}}, Outcome::Refused, "ITMAX=10 und Komma=2000000000 sind zu groß"});

    // A Komma that leaves Berechne a few points but Start none (its finest run has
    // at least 7): Start names ITMAX and Komma, and offers no N.
    int low = 0, high = INT_MAX;  // the largest Komma that leaves 5 points
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        (MaximumInteriorPoints(10, middle) >= 5 ? low : high) = middle;
    }
    ASSERT_EQ(MaximumInteriorPoints(10, low), 5);
    const std::string komma = std::to_string(low);
    CheckCompute({"a few points left", {{IDC_KOMMA, komma}, {IDC_N, "6"}}, Outcome::Refused, NRefusal(5)});
    for (const char* n : {"2", "3"})
        CheckStart({std::string("no N left, N = ") + n, {{IDC_KOMMA, komma}, {IDC_N, n}}, Outcome::Refused,
                    "ITMAX=10 und Komma=" + komma + " sind für Start zu groß: Schon mit N=2 "});
}

// ITMAX counts Newton steps by its magnitude. With a tolerance that is never
// reached a run takes all of them; an ITMAX whose step log would not fit even one
// point is refused before the first step, so a huge ITMAX cannot run for ever.
TEST(FieldBounds, ItmaxWithAToleranceNeverReached)
{
    const std::pair<int, std::string> never = {IDC_TOL, "-1"};
    const std::vector<Case> cases = {
        {"0", {{IDC_ITMAX, "0"}, never}, Outcome::NotReached, "", 0},
        {"not a number", {{IDC_ITMAX, "zehn"}, never}, Outcome::Refused,
         "Das Feld ITMAX enthält den unbekannten Namen \"zehn\" (Zeichen 1). Es wurde nichts berechnet."},
        {"-3", {{IDC_ITMAX, "-3"}, never}, Outcome::NotReached, "", 3},
        {"500", {{IDC_ITMAX, "500"}, never}, Outcome::NotReached, "", 500},
        {"10000000", {{IDC_ITMAX, "10000000"}, never}, Outcome::Refused, "ITMAX=10000000 und Komma=5 sind zu groß"},
        {"INT_MAX", {{IDC_ITMAX, "2147483647"}, never}, Outcome::Refused, "ITMAX=2147483647 und Komma=5 sind zu groß"},
        {"INT_MIN", {{IDC_ITMAX, "-2147483648"}, never}, Outcome::Refused,
         "ITMAX=2147483647 und Komma=5 sind zu groß"},
    };
    for (const Case& c : cases)
        CheckCompute(c);
    CheckStart({"INT_MAX", {{IDC_ITMAX, "2147483647"}, never}, Outcome::Refused,
                "ITMAX=2147483647 und Komma=5 sind zu groß"});
}

// The tolerance is reached when the norm is at most TOL: never for a negative TOL
// or NaN, for TOL 0 only with an exact zero correction (problem 1 with N = 3 keeps
// a correction of about 6e-16), always at the first step for infinity.
TEST(FieldBounds, Tolerance)
{
    const std::vector<Case> cases = {
        {"-1", {{IDC_TOL, "-1"}}, Outcome::NotReached, "", 10},
        {"0", {{IDC_TOL, "0"}}, Outcome::NotReached, "", 10},
        {"nan", {{IDC_TOL, "nan"}}, Outcome::NotReached, "", 10},
        {"below the smallest double", {{IDC_TOL, "1e-400"}}, Outcome::NotReached, "", 10},
        {"decimal comma 0,5 is a half", {{IDC_TOL, "0,5"}}, Outcome::Written, "", 3},
        {"inf", {{IDC_TOL, "inf"}}, Outcome::Written, "", 3},
    };
    for (const Case& c : cases)
        CheckCompute(c);
    for (const char* tol : {"nan", "-1"})
        CheckStart({tol, {{IDC_TOL, tol}}, Outcome::Aborted, "N = 3 Schritten"});
}

// X0 = Xn leaves no interval to solve on (a step width of 0, NaNs from the first
// approximation on): refused before anything runs. X0 > Xn is a problem of its own.
TEST(FieldBounds, EmptyInterval)
{
    const std::string refusal = "X0 und Xn sind gleich: das Intervall ist leer. Es wurde nichts berechnet.";
    CheckCompute({"X0 = Xn", {{IDC_X0, "2"}, {IDC_XN, "2"}}, Outcome::Refused, refusal});
    CheckStart({"X0 = Xn", {{IDC_X0, "2"}, {IDC_XN, "2"}}, Outcome::Refused, refusal});
    CheckCompute({"X0 = Xn in other words", {{IDC_X0, "3"}, {IDC_XN, "6/2"}}, Outcome::Refused, refusal});
}

// A text that strtod reads whole is strtod's number; any other is a constant
// expression, or refused with the field and the character.
TEST(FieldBounds, Texts)
{
    const std::vector<Case> cases = {
        {"N with a decimal comma", {{IDC_N, "3,9"}}, Outcome::Refused,
         "Das Feld N muss eine ganze Zahl enthalten, nicht \"3,9\". Es wurde nichts berechnet."},
        {"Y0 with a decimal comma", {{IDC_Y0, "17,0"}}, Outcome::Written, "", 3},
        {"leading blanks", {{IDC_N, " \t 3"}, {IDC_TOL, "  1e-8"}}, Outcome::Written, "", 3},
        {"trailing garbage", {{IDC_N, "3 Punkte"}, {IDC_ITMAX, "10 Schritte"}, {IDC_TOL, "1e-8xyz"}},
         Outcome::Refused, "Das Feld N enthält den unbekannten Namen \"Punkte\" (Zeichen 3). Es wurde nichts berechnet."},
        {"sign", {{IDC_N, "+3"}}, Outcome::Written, "", 3},
        {"sign apart from the digits: -3", {{IDC_N, "- 3"}}, Outcome::Refused, NRefusal(MaximumInteriorPoints(10, 5))},
        {"hexadecimal N as strtod reads it", {{IDC_N, "0x10"}}, Outcome::Written, "", 16},
        {"N of 5000 characters", {{IDC_N, "3" + std::string(4999, 'x')}}, Outcome::Refused,
         "Das Feld N ist länger als 400 Zeichen (Zeichen 401). Es wurde nichts berechnet."},
        {"N with 5000 leading zeros", {{IDC_N, std::string(5000, '0') + "3"}}, Outcome::Written, "", 3},
        {"N of 5000 digits", {{IDC_N, std::string(5000, '7')}}, Outcome::Refused,
         NRefusal(MaximumInteriorPoints(10, 5))},
        {"Y0 of 4000 digits is infinite", {{IDC_Y0, "17" + std::string(4000, '0')}}, Outcome::NotReached, "", 10},
        {"TOL of 4000 characters", {{IDC_TOL, "0." + std::string(4000, '0') + "1"}}, Outcome::NotReached, "", 10},
        {"ITMAX of 4000 characters", {{IDC_ITMAX, "1" + Repeated("0", 3999)}, {IDC_TOL, "-1"}}, Outcome::Refused,
         "ITMAX=2147483647 und Komma=5 sind zu groß"},
    };
    for (const Case& c : cases)
        CheckCompute(c);
    // An output base longer than a file name may be: the write fails and says so.
    CheckCompute({"output base of 5000 characters", {{IDC_OUTPUT, "@" + std::string(5000, 'a')}}, Outcome::WriteFails, ""});
}

namespace {
struct LogUse {
    double logBytes;      // the step log at its end
    double countedBytes;  // the room the ledger counts for it
};

using Fields = std::vector<std::pair<int, std::string>>;

// A run of `n` interior points over all `steps` Newton steps (the tolerance is
// never reached), its use scaled to the largest N that the dialog accepts for the
// same fields (the one its refusal of N = INT_MAX names): the step log and its
// publications grow with the number of points.
LogUse UseAtTheLargestN(int n, int steps, int problem, const Fields& fields)
{
    FakeDialogWindow window{SolverDialogTemplate()};
    CSolverDlg dialog{window, window};
    ScratchFolder folder;
    window.Start(dialog);
    window.SelectListEntry(IDC_PROBLEM_LIST, problem);
    Fields typed = {{IDC_OUTPUT, folder.File("lauf")}, {IDC_ITMAX, std::to_string(steps)}, {IDC_TOL, "-1"},
                    {IDC_KOMMA, "5"}, {IDC_N, "2147483647"}};
    typed.insert(typed.end(), fields.begin(), fields.end());
    for (const auto& [id, text] : typed)
        window.TypeText(id, text);
    window.Click(IDCANCEL);
    const std::string refusal = "N muss eine ganze Zahl von 1 bis ";
    EXPECT_EQ(window.messages.size(), 1u);
    if (window.messages.size() != 1 || window.messages[0].rfind(refusal, 0) != 0) {
        ADD_FAILURE() << "no refusal naming the largest N";
        return {0, 0};
    }
    const double largest = std::stod(window.messages[0].substr(refusal.size()));
    const RunSettings settings =
        ReadRunSettings(problem + 1, {window.ItemText(IDC_N), window.ItemText(IDC_TOL), window.ItemText(IDC_X0),
                                      window.ItemText(IDC_XN), window.ItemText(IDC_Y0), window.ItemText(IDC_YN),
                                      window.ItemText(IDC_ITMAX), window.ItemText(IDC_KOMMA), window.ItemText(IDC_OUTPUT)})
            .settings;
    const double counted = RunLedger(ShapeOf(settings, false)).Bytes(KeptBuffer::StepLog, largest + 2);
    window.messages.clear();

    window.TypeText(IDC_N, std::to_string(n));
    window.Click(IDCANCEL);
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(Count(window.LogText(), "Iterationsschritt: "), steps);
    const double scale = (largest + 2) / (n + 2);
    return {static_cast<double>(window.LogText().size()) * scale, counted};
}

void ExpectWithinTheBudgets(int problem, const Fields& fields)
{
    const LogUse use = UseAtTheLargestN(20, 10, problem, fields);
    EXPECT_LE(use.logBytes, use.countedBytes);
    EXPECT_LE(use.countedBytes, static_cast<double>(kRunMemoryBudget));
    // ITMAX 1000: the same largest N and room; the log grows beyond it with the steps.
    EXPECT_EQ(UseAtTheLargestN(20, 1000, problem, fields).countedBytes, use.countedBytes);
}
}  // namespace

// The limits hold for the largest N: the step log of ten steps fits the room the
// ledger counts for it, which fits the memory budget, and ITMAX 1000 counts the
// same.
TEST(RunLimits, TheLargestNStaysWithinTheBudgets) { ExpectWithinTheBudgets(0, {}); }

// The same for boundary values near the largest double: every number of the step
// log takes more than 300 characters, and the limits count them as wide as the
// boundary values make them.
TEST(RunLimits, TheLargestNStaysWithinTheBudgetsForHugeValues)
{
    ExpectWithinTheBudgets(0, {{IDC_Y0, "1e300"}, {IDC_YN, "1e300"}});
}

// Small boundary values, but abscissae of 1e50: problem 5's Newton steps reach
// values of some 150 digits, far wider than the limits count before the run. At
// the largest N the run measures each vector before it writes it and ends in time:
// what the engine keeps, the step log's room among it, stays within the budget
// (made small here, so that the largest N is cheap to run), and the end is said.
TEST(RunLimits, ValuesGrowingBeyondTheEstimateEndTheRunInTime)
{
    FakeDialogWindow window{SolverDialogTemplate()};
    CSolverDlg dialog{window, window};
    dialog.Engine().cap = {64.0 * (1 << 20)};
    ScratchFolder folder;
    window.Start(dialog);
    window.SelectListEntry(IDC_PROBLEM_LIST, 4);
    for (const auto& [id, text] : Fields{{IDC_OUTPUT, folder.File("lauf")}, {IDC_X0, "1e50"}, {IDC_XN, "1.5e50"},
                                         {IDC_Y0, "0"}, {IDC_YN, "0"}, {IDC_N, "2147483647"}})
        window.TypeText(id, text);
    window.Click(IDCANCEL);
    const std::string refusal = "N muss eine ganze Zahl von 1 bis ";
    ASSERT_EQ(window.messages.size(), 1u);
    ASSERT_EQ(window.messages[0].rfind(refusal, 0), 0u);
    const std::string largest = std::to_string(std::stoll(window.messages[0].substr(refusal.size())));
    window.messages.clear();

    window.TypeText(IDC_N, largest);
    window.Click(IDCANCEL);
    const std::string log = window.LogText();
    EXPECT_LE(static_cast<double>(dialog.Engine().KeptBytes()), dialog.Engine().cap.memoryBytes);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].rfind("Die Rechnung wurde in Schritt ", 0), 0u) << window.messages[0];
    EXPECT_NE(log.find(": Die Werte sind so groß geworden, dass das Protokoll mehr Speicher oder Zeit brauchen "
                       "würde, als verfügbar ist.\r\n"),
              std::string::npos);
    EXPECT_EQ(log.find("Daten in Datei"), std::string::npos);
    EXPECT_FALSE(window.IsItemVisible(IDC_OPEN_PICTURE));
}
