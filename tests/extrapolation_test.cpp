#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "dialog_test_support.h"
#include "number_format.h"
#include "plot_script.h"

namespace {
std::vector<std::vector<double>> ReadColumns(const std::string& text, int& lineCount, bool& wellFormed)
{
    std::vector<std::vector<double>> lines;
    std::istringstream stream(text);
    std::string line;
    lineCount = 0;
    wellFormed = !text.empty() && text.back() == '\n' && text.find('\r') == std::string::npos;
    while (std::getline(stream, line)) {
        ++lineCount;
        std::vector<double> values;
        std::size_t start = 0;
        while (start <= line.size()) {
            const std::size_t end = std::min(line.find(' ', start), line.size());
            const std::string field = line.substr(start, end - start);
            wellFormed = wellFormed && field.size() > 13 && field[field.size() - 13] == '.';
            values.push_back(std::strtod(field.c_str(), nullptr));
            start = end + 1;
        }
        lines.push_back(values);
    }
    return lines;
}

struct ExtrapolationFixture : DialogFixture {
    std::vector<std::vector<double>> files[3];
    int lineCounts[3] = {0, 0, 0};
    bool wellFormed[3] = {false, false, false};

    ExtrapolationFixture() { Type(IDC_OUTPUT, Base()); }
    void Start(const std::string& n)
    {
        Type(IDC_N, n);
        window.Click(IDC_START);
        for (int k = 0; k < 3; ++k)
            files[k] = ReadColumns(ScratchFolder::Read(Base() + "_" + std::to_string(k + 1) + ".txt"), lineCounts[k],
                                   wellFormed[k]);
    }
    // Each file holds n + 1 lines of its columns; a series that failed holds none,
    // and the tests must not index into it.
    bool Complete(int n) const
    {
        const std::size_t columns[3] = {3, 4, 4};
        for (int k = 0; k < 3; ++k) {
            if (files[k].size() != static_cast<std::size_t>(n) + 1)
                return false;
            for (const auto& line : files[k])
                if (line.size() != columns[k])
                    return false;
        }
        return true;
    }
    std::string Summary(int n) const
    {
        const std::string base = Base();
        const std::string a = std::to_string(n), b = std::to_string(2 * n), c = std::to_string(4 * n);
        return "\r\n-->Richardson Extrapolation zu N=" + a + ", " + b + " und " + c + " abgeschlossen." +
               "\r\n-->" + base + "_1.txt enthält spaltenweise: 1. X-Werte  2. berechnete Y-Werte  3. exakte Y-Werte." +
               "\r\n-->" + base +
               "_2.txt enthält spaltenweise: 1. X-Werte  2. Fehler(Exakt-EXT1)  3. Fehler(Exakt-EXT2)  4. Fehler(Exakt-EXT3)." +
               "\r\n-->" + base + "_3.txt enthält spaltenweise: 1. X-Werte  2. Fehler(Exakt-Y(" + a +
               "))  3. Fehler(Exakt-Y(" + b + "))  4. Fehler(Exakt-Y(" + c + "))." +
               "\r\n-->Benötigte Zeit: 1.000000000000 ms";
    }
};
}  // namespace

// The three files at the coarse grid's abscissae, the five messages, the controls.
TEST(Extrapolation, FilesAndSummaryForThreeAndTenSteps)
{
    for (int n : {3, 10}) {
        ExtrapolationFixture f;
        f.Start(std::to_string(n));
        SCOPED_TRACE(n);
        EXPECT_EQ(f.Log(), f.Summary(n));
        EXPECT_TRUE(f.window.logAtEnd);
        EXPECT_FALSE(f.DrawEnabled());
        EXPECT_TRUE(f.PictureShown());  // the runs wrote the single-run file
        EXPECT_EQ(f.dialog.SketchPoints().size(), 0u);
        const std::size_t columns[3] = {3, 4, 4};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(f.lineCounts[k], n + 1);
            EXPECT_TRUE(f.wellFormed[k]) << "file " << k + 1;
            for (const auto& line : f.files[k])
                EXPECT_EQ(line.size(), columns[k]);
        }
        ASSERT_TRUE(f.Complete(n));
        const double h = 2.0 / n;
        for (int i = 0; i <= n; ++i) {
            const auto &first = f.files[0][i], &second = f.files[1][i], &third = f.files[2][i];
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(FormatFixed(f.files[k][i][0], 12), FormatFixed(i * h + 1, 12));
            const double exact = first[2];
            EXPECT_NEAR(exact, first[0] * first[0] + 16 / first[0], 1e-10);
            // Column 2 of the first file is EXT3: the exact value less the error of EXT3.
            EXPECT_NEAR(first[1], exact - second[3], 2e-12);
            if (i > 0 && i < n) {
                // Problem 1's computed values lie below the exact ones: positive errors,
                // falling by about 4 with each halving of the step.
                EXPECT_GT(third[1], 0);
                EXPECT_NEAR(third[1] / third[2], 4.0, 0.6);
                EXPECT_NEAR(third[2] / third[3], 4.0, 0.6);
                EXPECT_GT(std::fabs(first[1] - (exact - third[1])), 1e-6) << "EXT3, not Y(N)";
            }
        }
    }
}

// Richardson's combinations remove the h^2 and the h^4 terms of the error, so with
// h = 0.1 the error of EXT1 is of order h^2 and that of EXT3 of order h^4 relative
// to the error of Y(N); a factor 10 leaves room for the constants.
TEST(Extrapolation, OrderOfAccuracyShows)
{
    ExtrapolationFixture f;
    f.Type(IDC_TOL, "1e-12");
    f.Start("20");
    ASSERT_TRUE(f.Complete(20));
    double errorYN = 0, errorExt1 = 0, errorExt3 = 0;
    for (int i = 0; i <= 20; ++i) {
        errorYN = std::max(errorYN, std::fabs(f.files[2][i][1]));
        errorExt1 = std::max(errorExt1, std::fabs(f.files[1][i][1]));
        errorExt3 = std::max(errorExt3, std::fabs(f.files[1][i][3]));
    }
    const double h = 0.1;
    EXPECT_GT(errorYN, 1e-4);
    EXPECT_LT(errorExt1, errorYN * h * h * 10);
    EXPECT_LT(errorExt3, errorYN * h * h * h * h * 10);
}

// A run that does not reach the tolerance ends it: the log names the run and no
// extrapolation file is written or emptied.
TEST(Extrapolation, ARunThatDoesNotConvergeEndsIt)
{
    const char* const falling = "Ursache: Die Norm von V fiel noch, als die Schritte ausgingen; ein größeres ITMAX wählen.";
    const char* const stalled = "Ursache: Die Norm von V sinkt an der Rundungsgrenze der Rechnung nicht weiter; eine "
                                "Toleranz TOL von mindestens 1e-14 wählen.";
    const struct { const char *n, *itmax, *tol, *run, *reason; } cases[] = {
        {"3", "2", "0.00000001", "Der Lauf mit N = 3 Schritten", falling},
        {"5", "10", "1e-15", "Der Lauf mit 2N = 10 Schritten", stalled},
        {"4", "10", "1e-15", "Der Lauf mit 4N = 16 Schritten", stalled},
    };
    for (const auto& c : cases) {
        ExtrapolationFixture f;
        for (int k = 1; k <= 3; ++k)
            ScratchFolder::Write(f.Base() + "_" + std::to_string(k) + ".txt", "früher " + std::to_string(k));
        f.Type(IDC_ITMAX, c.itmax);
        f.Type(IDC_TOL, c.tol);
        f.Start(c.n);
        SCOPED_TRACE(c.run);
        const std::string log = f.Log();
        EXPECT_NE(log.find(std::string("\r\n-->Richardson Extrapolation abgebrochen: ") + c.run +
                           " hat die Toleranz nicht erreicht. " + c.reason +
                           " Es wurde keine Extrapolationsdatei geschrieben."),
                  std::string::npos) << log.substr(log.rfind("-->"));
        EXPECT_EQ(log.find("enthält"), std::string::npos);
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(ScratchFolder::Read(f.Base() + "_" + std::to_string(k) + ".txt"), "früher " + std::to_string(k));
        EXPECT_FALSE(f.DrawEnabled());
        // Start's own line ends its log; the one of Berechne is not added to it.
        EXPECT_EQ(log.find("-->Berechnung abgebrochen"), std::string::npos);
        EXPECT_EQ(log.substr(log.size() - 47), "Es wurde keine Extrapolationsdatei geschrieben.");
        EXPECT_TRUE(f.window.logAtEnd);
    }
}

TEST(Extrapolation, RefusesNBelowTwoAndTooLarge)
{
    for (const char* n : {"1", "0", "-4", "2147483647", "600000000"}) {
        ExtrapolationFixture f;
        f.Type(IDC_LOG, "vorher");
        f.Start(n);
        SCOPED_TRACE(n);
        ASSERT_EQ(f.window.messages.size(), 1u);
        EXPECT_EQ(f.window.messages[0].rfind("N muss eine ganze Zahl von 2 bis ", 0), 0u);
        EXPECT_EQ(f.Log(), "vorher");
        EXPECT_TRUE(f.folder.Contents().empty());
    }
}

// Failing to write any one of the three files leaves all three as they were.
TEST(Extrapolation, AFailureOnAnyFileKeepsAllThree)
{
    for (int failing = 0; failing < 3; ++failing) {
        ExtrapolationFixture f;
        for (int k = 1; k <= 3; ++k)
            ScratchFolder::Write(f.Base() + "_" + std::to_string(k) + ".txt", "früher " + std::to_string(k));
        // The three runs write the single-run file (4 points each); then the set
        // opens file 1, 2, 3 with 3 points each.
        f.Type(IDC_N, "3");
        f.window.fileWriter.FailAtPoint(3 * 4 + failing * 3);
        f.window.Click(IDC_START);
        SCOPED_TRACE(failing);
        const std::string name = f.Base() + "_" + std::to_string(failing + 1) + ".txt";
        EXPECT_EQ(f.window.messages, std::vector<std::string>{"Konnte nicht in Datei " + name + " schreiben"});
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(ScratchFolder::Read(f.Base() + "_" + std::to_string(k) + ".txt"), "früher " + std::to_string(k));
        EXPECT_EQ(f.Log().find("enthält"), std::string::npos);
        EXPECT_NE(f.Log().find("wurden nicht geschrieben; sie sind unverändert."), std::string::npos);
    }
}

TEST(PlotScript, WritesTheScriptAndAppendsItsMessage)
{
    DialogFixture f;
    f.Type(IDC_OUTPUT, f.Base("it's"));
    f.Type(IDC_N, "7");
    f.window.Click(IDC_GNUPLOT);  // the fields as typed, nothing run before
    EXPECT_EQ(f.Log(), "\r\n-->GNUPlot Skript in " + f.Base("it's") + "_skript.plt gespeichert");
    EXPECT_EQ(f.window.ItemText(IDC_OUTPUT), f.Base("it's")) << "the typed base stays";
    EXPECT_EQ(f.window.ItemText(IDC_N), "7") << "the typed N stays";
    EXPECT_FALSE(std::filesystem::exists("d:\\kovrane_skript.plt"));
    EXPECT_TRUE(f.window.logAtEnd);

    f.Type(IDC_OUTPUT, f.Base("it's"));
    f.window.Click(IDC_START);
    f.Type(IDC_N, "3");
    f.window.Click(IDC_GNUPLOT);
    const std::string script = ScratchFolder::Read(f.Base("it's") + "_skript.plt");
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 18);
    EXPECT_NE(script.find("plot '" + f.folder.File("it''s") + "_1.txt' u 1:2, '"), std::string::npos);
    const std::string message = "\r\n-->GNUPlot Skript in " + f.Base("it's") + "_skript.plt gespeichert";
    EXPECT_EQ(f.Log().substr(f.Log().size() - message.size()), message);

    // A folder that does not exist: reported, the log stays as it was.
    const std::string log = f.Log();
    f.Type(IDC_OUTPUT, f.folder.File("fehlt/x"));
    f.window.Click(IDC_START);
    const std::string afterStart = f.Log();
    f.window.Click(IDC_GNUPLOT);
    EXPECT_EQ(f.Log(), afterStart);
    EXPECT_EQ(f.window.messages.back(), "Konnte nicht in Datei " + f.folder.File("fehlt/x") + "_skript.plt schreiben");
}

// Each file name in the script is one gnuplot reads as that file: a relative name
// that gnuplot would run as a command, take for a data block or look up in the
// home folder gets "./" before it; every other base, the default one included,
// is written as it always was.
TEST(PlotScript, NamesEveryFileAsAFile)
{
    const struct {
        const char* base;
        const char* firstPlot;  // line 11 of the script
    } kCases[] = {
        {"d:\\kovrane", "plot 'd:\\kovrane_1.txt' u 1:2, 'd:\\kovrane_1.txt' u 1:3\n"},
        {"<touch RAN;true ", "plot './<touch RAN;true _1.txt' u 1:2, './<touch RAN;true _1.txt' u 1:3\n"},
        {"<it's", "plot './<it''s_1.txt' u 1:2, './<it''s_1.txt' u 1:3\n"},
        {"$daten", "plot './$daten_1.txt' u 1:2, './$daten_1.txt' u 1:3\n"},
        {"~/heim", "plot './~/heim_1.txt' u 1:2, './~/heim_1.txt' u 1:3\n"},
        {" <x", "plot ' <x_1.txt' u 1:2, ' <x_1.txt' u 1:3\n"},
        {"~x", "plot '~x_1.txt' u 1:2, '~x_1.txt' u 1:3\n"},
        {"a/<x", "plot 'a/<x_1.txt' u 1:2, 'a/<x_1.txt' u 1:3\n"},
        {"/tmp/<x", "plot '/tmp/<x_1.txt' u 1:2, '/tmp/<x_1.txt' u 1:3\n"},
        {"-", "plot '-_1.txt' u 1:2, '-_1.txt' u 1:3\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.base);
        const std::string script = PlotScriptText(c.base);
        EXPECT_NE(script.find(c.firstPlot), std::string::npos) << script;
        // Lines 14 and 17 name their files the same way.
        const std::string prefix = std::string(c.firstPlot).substr(5, std::string(c.firstPlot).find("_1.txt") - 5);
        EXPECT_NE(script.find("plot " + prefix + "_2.txt' u 1:2, " + prefix + "_2.txt' u 1:3, " + prefix +
                              "_2.txt' u 1:4\n"),
                  std::string::npos);
        EXPECT_NE(script.find("plot " + prefix + "_3.txt' u 1:2, " + prefix + "_3.txt' u 1:3, " + prefix +
                              "_3.txt' u 1:4\n"),
                  std::string::npos);
    }
}
