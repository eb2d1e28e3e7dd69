#include <gtest/gtest.h>

#include <cstdio>

#include "run_ledger.h"
#include "dialog_test_support.h"
#include "finite_difference_newton.h"
#include "number_format.h"

namespace {
// Problem 1 with N = 3 and Komma 6: the whole step log up to the file line.
const std::string kWorkedExampleStepLog =
    "Iterationsschritt: 1\r\n"
    "Y: 17.000000 16.333333 15.666667 15.000000 14.333333 \r\n"
    "V: 0.000000 -3.548243 -3.543946 -2.196384 0.000000 \r\n"
    "Norm von V: 3.548243     Länge der Vektoren: 5\r\n"
    "\r\n"
    "Iterationsschritt: 2\r\n"
    "Y: 17.000000 12.785091 12.122720 12.803616 14.333333 \r\n"
    "V: 0.000000 0.065574 -0.179931 -0.181874 0.000000 \r\n"
    "Norm von V: 0.181874     Länge der Vektoren: 5\r\n"
    "\r\n"
    "Iterationsschritt: 3\r\n"
    "Y: 17.000000 12.850665 11.942789 12.621742 14.333333 \r\n"
    "V: 0.000000 0.000138 0.000475 -0.000382 0.000000 \r\n"
    "Norm von V: 0.000475     Länge der Vektoren: 5\r\n"
    "\r\n"
    "Iterationsschritt: 4\r\n"
    "Y: 17.000000 12.850802 11.943264 12.621360 14.333333 \r\n"
    "V: 0.000000 -0.000000 -0.000000 0.000000 0.000000 \r\n"
    "Norm von V: 0.000000     Länge der Vektoren: 5\r\n"
    "\r\n"
    "Toleranz in Schritt 4 erreicht --> Abbruch\r\n";

const std::string kWorkedExampleFile =
    "1.000000000000\t17.000000000000\t17.000000000000\t0.000000000000\n"
    "1.500000000000\t12.850802164691\t12.916666666667\t0.065864501976\n"
    "2.000000000000\t11.943264099782\t12.000000000000\t0.056735900218\n"
    "2.500000000000\t12.621360033781\t12.650000000000\t0.028639966219\n"
    "3.000000000000\t14.333333333333\t14.333333333333\t0.000000000000\n"
    "\n"
    "\n"
    "Maximaler Fehler: 0.065864501976 zu N=3";

struct ComputeFixture : DialogFixture {
    ComputeFixture()
    {
        Type(IDC_OUTPUT, Base());
        Type(IDC_N, "3");
        Type(IDC_KOMMA, "6");
    }
    std::string File() const { return ScratchFolder::Read(Base() + ".txt"); }
    bool FileExists() const { return std::filesystem::exists(Base() + ".txt"); }
    int Count(const std::string& what) const
    {
        int count = 0;
        const std::string log = Log();
        for (auto at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++count;
        return count;
    }
};

// The fake counter advances 1000 counts of 1 000 000 per second between readings.
const std::string kTimeLine = "Benötigte Zeit: 1.000000000000 ms";
}  // namespace

TEST(Compute, WorkedExampleByteForByte)
{
    ComputeFixture f;
    f.Type(IDC_LOG, "alter Text");
    f.window.Click(IDCANCEL);
    EXPECT_EQ(f.Log(), kWorkedExampleStepLog + "Daten in Datei " + f.Base() + ".txt geschrieben.\r\n" + kTimeLine);
    EXPECT_EQ(f.File(), kWorkedExampleFile);
    EXPECT_TRUE(f.DrawEnabled());
    EXPECT_TRUE(f.PictureShown());
    EXPECT_TRUE(f.window.logAtEnd);
    EXPECT_EQ(f.window.invalidations, 1);
    EXPECT_EQ(f.dialog.SketchPoints().size(), 5u);
    EXPECT_EQ(FormatFixed(f.dialog.SketchPoints()[1].computed, 12), "12.850802164691") << "the series holds the file's values";
    EXPECT_TRUE(f.window.messages.empty());
}

// |ITMAX| < 1, no convergence in M steps, a file that cannot be written, success.
TEST(Compute, TheFourWaysARunEnds)
{
    const struct {
        const char* name;
        const char* itmax;
        bool missingFolder;
        int blocks;           // "Iterationsschritt: " lines
        bool tolerance;       // "Toleranz in Schritt 4" line
        bool written;         // file replaced, "Daten in Datei" line, picture shown
        bool draw;
        const char* message;  // "" for none
    } cases[] = {
        {"ITMAX 0", "0", false, 0, false, false, false, ""},
        {"no convergence", "3", false, 3, false, false, false, ""},
        {"negative ITMAX counts by magnitude", "-3", false, 3, false, false, false, ""},
        {"file cannot be written", "10", true, 4, true, false, true, "Konnte nicht in Datei "},
        {"success", "10", false, 4, true, true, true, ""},
        {"negative ITMAX reaching the tolerance", "-4", false, 4, true, true, true, ""},
    };
    for (const auto& c : cases) {
        ComputeFixture f;
        const std::string base = c.missingFolder ? f.folder.File("fehlt/lauf") : f.Base();
        ScratchFolder::Write(f.Base() + ".txt", "frühere Datei");
        f.Type(IDC_OUTPUT, base);
        f.Type(IDC_ITMAX, c.itmax);
        f.window.Click(IDCANCEL);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.Count("Iterationsschritt: "), c.blocks);
        EXPECT_EQ(f.Count("Norm von V: "), c.blocks);
        EXPECT_EQ(f.Count("Toleranz in Schritt 4 erreicht --> Abbruch\r\n"), c.tolerance ? 1 : 0);
        EXPECT_EQ(f.Count("Daten in Datei "), c.written ? 1 : 0);
        EXPECT_EQ(f.File(), c.written ? kWorkedExampleFile : "frühere Datei");
        EXPECT_EQ(f.PictureShown(), c.written);
        EXPECT_EQ(f.DrawEnabled(), c.draw);
        EXPECT_EQ(f.dialog.SketchPoints().size(), c.written ? 5u : 0u);
        const std::string log = f.Log();
        EXPECT_EQ(log.substr(log.size() - kTimeLine.size()), kTimeLine);
        if (c.blocks == 0) {
            EXPECT_EQ(log, "-->Berechnung abgebrochen: ITMAX=0 lässt keinen Newton-Schritt zu. Die Datei " + base +
                               ".txt wurde nicht geschrieben.\r\n" + kTimeLine);
        }
        if (*c.message) {
            ASSERT_EQ(f.window.messages.size(), 1u);
            EXPECT_EQ(f.window.messages[0], "Konnte nicht in Datei " + base + "schreiben");
            EXPECT_EQ(log, kWorkedExampleStepLog + kTimeLine);
        } else {
            EXPECT_TRUE(f.window.messages.empty());
        }
    }
}

// A run that stops short of the tolerance ends its log with a line that names TOL
// and ITMAX as they were read and says that no file was written; the earlier file
// stays. The step log before it is that of the steps taken.
TEST(Compute, ARunThatMissesTheToleranceSaysSo)
{
    const std::string falling = " Ursache: Die Norm von V fiel noch, als die Schritte ausgingen; ein größeres ITMAX wählen.";
    const std::string stalled = " Ursache: Die Norm von V sinkt an der Rundungsgrenze der Rechnung nicht weiter; eine "
                                "Toleranz TOL von mindestens 1e-15 wählen.";
    const struct {
        const char *tol, *itmax;
        int steps;
        std::string line;  // after "-->Berechnung abgebrochen: ", before " Die Datei "
    } cases[] = {
        {"0.00000001", "2", 2, "Die Toleranz TOL=1e-08 wurde in 2 Schritten nicht erreicht (ITMAX=2)." + falling},
        {"0.00000001", "-3", 3, "Die Toleranz TOL=1e-08 wurde in 3 Schritten nicht erreicht (ITMAX=-3)." + falling},
        {"0", "10", 10, "Die Toleranz TOL=0 wurde in 10 Schritten nicht erreicht (ITMAX=10)." + stalled},
        {"1e-17", "5", 5, "Die Toleranz TOL=1e-17 wurde in 5 Schritten nicht erreicht (ITMAX=5)." + stalled},
        {"-1", "1", 1, "Die Toleranz TOL=-1 wurde in 1 Schritt nicht erreicht (ITMAX=1)." + stalled},
        {"nan", "1", 1, "Die Toleranz TOL=nan wurde in 1 Schritt nicht erreicht (ITMAX=1)." + stalled},
        {"0.00000001", "0", 0, "ITMAX=0 lässt keinen Newton-Schritt zu."},
    };
    for (const auto& c : cases) {
        ComputeFixture f;
        ScratchFolder::Write(f.Base() + ".txt", "frühere Datei");
        f.Type(IDC_TOL, c.tol);
        f.Type(IDC_ITMAX, c.itmax);
        f.window.Click(IDCANCEL);
        SCOPED_TRACE(std::string(c.tol) + " " + c.itmax);
        const std::string stepLog = c.steps == 0 ? std::string() : f.Log().substr(0, f.Log().rfind("-->"));
        EXPECT_EQ(f.Count("Iterationsschritt: "), c.steps);
        EXPECT_EQ(stepLog.size() >= 4 ? stepLog.substr(stepLog.size() - 4) : stepLog, c.steps ? "\r\n\r\n" : "");
        EXPECT_EQ(f.Log(), stepLog + "-->Berechnung abgebrochen: " + c.line + " Die Datei " + f.Base() +
                               ".txt wurde nicht geschrieben.\r\n" + kTimeLine);
        EXPECT_EQ(f.File(), "frühere Datei");
        EXPECT_FALSE(f.PictureShown());
        EXPECT_FALSE(f.DrawEnabled());
        EXPECT_TRUE(f.window.messages.empty());
        EXPECT_TRUE(f.window.logAtEnd);
    }
}

// A write that fails after the file opened leaves the earlier file and claims nothing.
TEST(Compute, WriteFailureAfterOpenKeepsTheEarlierFile)
{
    for (long long point : {0, 1, 2, 3}) {  // open, write, close, rename
        ComputeFixture f;
        ScratchFolder::Write(f.Base() + ".txt", "frühere Datei");
        f.window.fileWriter.FailAtPoint(f.window.fileWriter.PointsPassed() + point);
        f.window.Click(IDCANCEL);
        EXPECT_EQ(f.File(), "frühere Datei") << point;
        EXPECT_EQ(f.window.messages, std::vector<std::string>{"Konnte nicht in Datei " + f.Base() + "schreiben"});
        EXPECT_EQ(f.Count("Daten in Datei"), 0);
        EXPECT_FALSE(f.PictureShown());
        EXPECT_EQ(f.folder.Contents().size(), 1u) << "no temporary file left";
    }
}

TEST(Compute, NormEqualToTheToleranceEndsTheIteration)
{
    FiniteDifferenceNewton solver;
    ASSERT_TRUE(solver.Initialise({1, 3, 1, 17, 3, 14.333333333333334}));
    solver.Iterate();
    const double secondNorm = solver.Iterate();
    char tol[64];
    std::snprintf(tol, sizeof tol, "%.17g", secondNorm);
    ComputeFixture f;
    f.Type(IDC_TOL, tol);
    f.window.Click(IDCANCEL);
    EXPECT_EQ(f.Count("Iterationsschritt: "), 2);
    EXPECT_EQ(f.Count("Toleranz in Schritt 2 erreicht --> Abbruch"), 1);
}

// The smallest grids, and an interval that runs downwards.
TEST(Compute, SmallGridsAndDescendingInterval)
{
    const struct { const char *n, *x0, *xn, *y0, *yn; int rows; } cases[] = {
        {"1", "1", "3", "17", "14.333333333333334", 3},
        {"2", "1", "3", "17", "14.333333333333334", 4},
        {"9", "3", "1", "14.333333333333334", "17", 11},
    };
    for (const auto& c : cases) {
        ComputeFixture f;
        f.Type(IDC_N, c.n);
        f.Type(IDC_X0, c.x0);
        f.Type(IDC_XN, c.xn);
        f.Type(IDC_Y0, c.y0);
        f.Type(IDC_YN, c.yn);
        f.window.Click(IDCANCEL);
        const std::string file = f.File();
        SCOPED_TRACE(c.n);
        ASSERT_EQ(f.Count("Toleranz in Schritt "), 1);
        const std::string lengthText = "Länge der Vektoren: " + std::to_string(c.rows) + "\r\n";
        EXPECT_EQ(f.Count(lengthText), f.Count("Iterationsschritt: "));
        // rows, two empty lines, the closing line naming n
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = file.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(file.substr(start, end - start));
        ASSERT_EQ(static_cast<int>(lines.size()), c.rows + 2);
        EXPECT_EQ(lines[0].substr(0, lines[0].find('\t')), std::string(c.x0) + ".000000000000");
        EXPECT_EQ(lines[static_cast<std::size_t>(c.rows) - 1].substr(0, 14), std::string(c.xn) + ".000000000000");
        EXPECT_EQ(lines[static_cast<std::size_t>(c.rows)], "");
        EXPECT_EQ(file.substr(start), "Maximaler Fehler: " + file.substr(start + 18, 14) + " zu N=" + c.n);
        // error of problem 1 with h: below 0.1 for these grids, and the ends exact
        EXPECT_EQ(lines[0].substr(lines[0].rfind('\t') + 1), "0.000000000000");
    }
}

// An N that is not at least 1, or too large for the memory, is refused before
// anything happens.
TEST(Compute, RefusesNOutsideItsRange)
{
    EXPECT_GE(MaximumInteriorPoints(10, 5), 1000000);
    for (const char* n : {"0", "-5", "2147483647", "99999999999"}) {
        ComputeFixture f;
        ScratchFolder::Write(f.Base() + ".txt", "frühere Datei");
        f.window.Click(IDCANCEL);  // a successful run first: Draw on, picture shown
        f.Type(IDC_N, n);
        const std::string log = f.Log();
        const int invalidations = f.window.invalidations;
        f.window.Click(IDCANCEL);
        SCOPED_TRACE(n);
        ASSERT_EQ(f.window.messages.size(), 1u);
        EXPECT_EQ(f.window.messages[0].rfind("N muss eine ganze Zahl von 1 bis ", 0), 0u) << f.window.messages[0];
        EXPECT_EQ(f.Log(), log);
        EXPECT_EQ(f.File(), kWorkedExampleFile);
        EXPECT_TRUE(f.DrawEnabled());
        EXPECT_TRUE(f.PictureShown());
        EXPECT_EQ(f.window.invalidations, invalidations);
    }
}

// A Komma or an ITMAX so large that the step log of even one point would not fit
// the memory or the time is refused before anything happens.
TEST(Compute, AHugeKommaOrItmaxIsRefused)
{
    const struct { const char *komma, *itmax, *message; } cases[] = {
        {"2000000000", "10", "ITMAX=10 und Komma=2000000000 sind zu groß"},
        {"5", "2000000000", "ITMAX=2000000000 und Komma=5 sind zu groß"},
        {"5", "-2147483648", "ITMAX=2147483647 und Komma=5 sind zu groß"},
    };
    for (const auto& c : cases) {
        ComputeFixture f;
        f.Type(IDC_KOMMA, c.komma);
        f.Type(IDC_ITMAX, c.itmax);
        f.window.Click(IDCANCEL);
        ASSERT_EQ(f.window.messages.size(), 1u);
        EXPECT_EQ(f.window.messages[0].rfind(c.message, 0), 0u) << f.window.messages[0];
        EXPECT_FALSE(f.FileExists());
        EXPECT_EQ(f.Log(), "");
    }
    // A larger ITMAX does not lower the largest N (the step log grows with the
    // steps taken); one whose log of all steps does not fit a single point is
    // refused.
    EXPECT_EQ(MaximumInteriorPoints(1000000, 5), MaximumInteriorPoints(10, 5));
    EXPECT_LT(MaximumInteriorPoints(10000000, 5), 1);
}

// The dialog keeps the room of its runs: a Compute after larger ones, with other
// decimals, and after a Start writes the bytes a fresh dialog writes, log and file.
TEST(Compute, AComputeInTheRoomOfEarlierRunsGivesTheBytesOfAFreshOne)
{
    ComputeFixture f;
    const std::string workedExample =
        kWorkedExampleStepLog + "Daten in Datei " + f.Base() + ".txt geschrieben.\r\n" + kTimeLine;
    auto computeWith = [&](const char* n, const char* komma) {
        f.Type(IDC_N, n);
        f.Type(IDC_KOMMA, komma);
        f.window.Click(IDCANCEL);
    };
    // A long run first: its log and file are far longer than the worked example's.
    computeWith("60000", "9");
    const std::string largeLog = f.Log(), largeFile = f.File();
    ASSERT_GT(largeFile.size(), 3000000u);
    computeWith("3", "6");
    EXPECT_EQ(f.Log(), workedExample);
    EXPECT_EQ(f.File(), kWorkedExampleFile);
    EXPECT_EQ(f.dialog.SketchPoints().size(), 5u);
    EXPECT_EQ(FormatFixed(f.dialog.SketchPoints()[1].computed, 12), "12.850802164691");

    // The long run again, now into the room of a short one, then after a Start.
    computeWith("60000", "9");
    EXPECT_TRUE(f.Log() == largeLog);
    EXPECT_TRUE(f.File() == largeFile);
    computeWith("60000", "9");
    EXPECT_TRUE(f.Log() == largeLog) << "the same run in the room it left";
    EXPECT_TRUE(f.File() == largeFile);
    f.Type(IDC_N, "20000");
    f.window.Click(IDC_START);
    ASSERT_NE(f.Log().find("abgeschlossen"), std::string::npos);
    computeWith("3", "6");
    EXPECT_EQ(f.Log(), workedExample);
    EXPECT_EQ(f.File(), kWorkedExampleFile);

    ComputeFixture fresh;
    fresh.Type(IDC_OUTPUT, f.Base());
    fresh.Type(IDC_N, "60000");
    fresh.Type(IDC_KOMMA, "9");
    fresh.window.Click(IDCANCEL);
    EXPECT_TRUE(fresh.Log() == largeLog);
    EXPECT_TRUE(ScratchFolder::Read(f.Base() + ".txt") == largeFile);
}
