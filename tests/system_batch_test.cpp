// Systems from an exercise file through kovrane-batch: the beams of the examples
// solved with Berechne and Start, the files' columns per unknown; a refused system
// names its line; the commands that do not take systems say so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "batch_process.h"
#include "system_texts.h"

namespace {
// The rows of a result file, each as its numbers.
std::vector<std::vector<double>> Rows(const std::string& text)
{
    std::vector<std::vector<double>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        std::istringstream fields(line);
        std::vector<double> row;
        for (double value; fields >> value;)
            row.push_back(value);
        rows.push_back(row);
    }
    return rows;
}

const char* const kClampedBeam =
    "DGL = v; 1\nUnbekannte = u, v\nExakt = x^2*(1 - x)^2/24; (1 - 6*x + 6*x^2)/12\n"
    "Links = u = 0; u' = 0\nRechts = u = 0; u' = 0\nX0 = 0\nXn = 1\nTOL = 1e-12\nAusgabe = balken\n";
}  // namespace

TEST(SystemBatch, TheBeamWithBerechneAndStart)
{
    const ScratchFolder folder;
    ScratchFolder::Write(folder.File("balken.kovrane"), std::string(kClampedBeam) + "N = 19\nKomma = 6\n");
    const ProgramRun run = RunBatch({"balken.kovrane", "Berechne", "Start"}, folder.Path());
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("Iterationsschritt: 1\nY(u): "), std::string::npos);
    EXPECT_NE(run.out.find("\nY(v): "), std::string::npos);
    EXPECT_NE(run.out.find("\nV(v): "), std::string::npos);
    EXPECT_NE(run.out.find("Daten in Datei balken.txt geschrieben."), std::string::npos);

    // x, then value, exact value and error of u and of v; the largest error over
    // both in the closing line.
    const std::string single = ScratchFolder::Read(folder.File("balken.txt"));
    const std::vector<std::vector<double>> rows = Rows(single);
    ASSERT_EQ(rows.size(), 21u);
    double largest = 0.0;
    for (const std::vector<double>& row : rows) {
        ASSERT_EQ(row.size(), 7u);
        const double x = row[0];
        EXPECT_NEAR(row[2], x * x * (1 - x) * (1 - x) / 24, 1e-12);
        EXPECT_NEAR(row[5], (1 - 6 * x + 6 * x * x) / 12, 1e-12);
        EXPECT_NEAR(row[3], std::fabs(row[1] - row[2]), 1e-12);
        largest = std::max({largest, row[3], row[6]});
    }
    EXPECT_LT(largest, 1e-3);
    EXPECT_NE(single.find("\n\nMaximaler Fehler: "), std::string::npos);
    EXPECT_EQ(single.substr(single.size() - 8), " zu N=19");

    // Start: _1 x, EXT3 and exact of each unknown; _2 and _3 three errors each.
    const std::size_t widths[3] = {5, 7, 7};
    for (int file = 0; file < 3; ++file) {
        const std::vector<std::vector<double>> start =
            Rows(ScratchFolder::Read(folder.File("balken_" + std::to_string(file + 1) + ".txt")));
        ASSERT_EQ(start.size(), 20u) << file;
        for (const std::vector<double>& row : start)
            EXPECT_EQ(row.size(), widths[file]) << file;
    }
    // GnuPG: one row of plots per unknown, which gnuplot draws from Start's files.
    const ProgramRun plot = RunBatch({"balken.kovrane", "GnuPG"}, folder.Path());
    ASSERT_EQ(plot.status, 0) << plot.err;
    const std::string script = ScratchFolder::Read(folder.File("balken_skript.plt"));
    EXPECT_NE(script.find("set multiplot layout 2,3\n"), std::string::npos) << script;
    EXPECT_NE(script.find("set title 'v'\nplot 'balken_1.txt' u 1:4 title 'EXT3', 'balken_1.txt' u 1:5"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find("'balken_3.txt' u 1:5 title 'Exakt-Y(N)', 'balken_3.txt' u 1:6 title 'Exakt-Y(2N)', "
                          "'balken_3.txt' u 1:7 title 'Exakt-Y(4N)'\n"),
              std::string::npos)
        << script;
    const std::string gnuplot = "cd '" + folder.Path().string() +
                                "' && gnuplot -e \"set terminal png size 800,600; set output 'bild.png'\" "
                                "balken_skript.plt 2> gnuplot.err";
    if (std::system("command -v gnuplot > /dev/null") == 0) {
        EXPECT_EQ(std::system(gnuplot.c_str()), 0);
        // (The beam's extrapolated errors are 0, whose empty range gnuplot widens
        // with a warning.)
        const std::string complaints = ScratchFolder::Read(folder.File("gnuplot.err"));
        for (const char* word : {"rror", "annot", "o data", "ndefined"})
            EXPECT_EQ(complaints.find(word), std::string::npos) << complaints;
        EXPECT_GT(ScratchFolder::Read(folder.File("bild.png")).size(), 1000u);
    }

    // The error of u and v is c·h² exactly: EXT1 leaves only rounding.
    for (const std::vector<double>& row : Rows(ScratchFolder::Read(folder.File("balken_2.txt"))))
        for (std::size_t k = 1; k < row.size(); ++k)
            EXPECT_LT(std::fabs(row[k]), 1e-10);
    EXPECT_NE(run.out.find("balken_1.txt enthält spaltenweise: 1. X-Werte  2. berechnete u-Werte  3. exakte u-Werte  "
                           "4. berechnete v-Werte  5. exakte v-Werte."),
              std::string::npos)
        << run.out;
}

// A system that the dialog would refuse is refused with its line, before
// anything runs; a command that does not take systems yet says so (status 1).
TEST(SystemBatch, RefusalsNameTheirLineAndCommandsWithoutSystemsSaySo)
{
    const struct {
        const char* name;
        const char* exercise;
        int line;
        const char* reason;
    } cases[] = {
        {"a part missing", "DGL = v\nUnbekannte = u, v\nLinks = u = 0; v = 0\nRechts = u = 0; v = 0\n", 1,
         "DGL hat 1 Teil"},
        {"conditions missing", "DGL = v; 1\nUnbekannte = u, v\nLinks = u = 0; v = 0\n", 0, "Rechts fehlt"},
        {"an unknown not named", "DGL = v; w\nUnbekannte = u, v\nLinks = u = 0; v = 0\nRechts = u = 0; v = 0\n", 1,
         "DGL, Teil 2"},
        {"a name twice", "DGL = u; u\nUnbekannte = u, u\nLinks = u = 0; u = 0\nRechts = u = 0; u = 0\n", 2,
         "\"u\" steht zweimal"},
        {"a derivative of no unknown",
         "DGL = v; 1\nUnbekannte = u, v\nLinks = u = 0; w' = 0\nRechts = u = 0; v = 0\n", 3, "Links, Teil 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFolder folder;
        ScratchFolder::Write(folder.File("a.kovrane"), std::string(c.exercise) + "Ausgabe = lauf\n");
        const ProgramRun run = RunBatch({"a.kovrane"}, folder.Path());
        EXPECT_EQ(run.status, 2);
        if (c.line > 0) {
            EXPECT_NE(run.err.find("Zeile " + std::to_string(c.line) + ": "), std::string::npos) << run.err;
        }
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    const ScratchFolder folder;
    ScratchFolder::Write(folder.File("balken.kovrane"),
                         std::string(kClampedBeam) + "N = 9\nGenauigkeit = 1e-6\nParameter = q = 1\n"
                                                     "Fortsetzung = 1 bis 2\n");
    const ProgramRun checked = RunBatch({"balken.kovrane", "Prüfe"}, folder.Path());
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out, SystemExerciseCheckedText("balken.kovrane"));
    for (const char* command : {"Genauigkeit", "Fortsetzung", "CSV", "Eigenwert"}) {
        SCOPED_TRACE(command);
        const ProgramRun run = RunBatch({"balken.kovrane", command}, folder.Path());
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(std::string(command) + " rechnet bisher nur Aufgaben mit einer Unbekannten"),
                  std::string::npos)
            << run.err;
    }
}

// The guide's beams: both examples solved, their largest errors as the guide
// gives them.
TEST(SystemBatch, TheGuidesBeams)
{
    const struct {
        const char* name;
        double largest;
    } beams[] = {{"balken_eingespannt", 3.2e-5}, {"balken_gelenkig", 4.0e-6}};
    for (const auto& beam : beams) {
        SCOPED_TRACE(beam.name);
        const ScratchFolder folder;
        const std::string file = std::string(beam.name) + ".kovrane";
        ScratchFolder::Write(folder.File(file), ScratchFolder::Read(std::string(KOVRANE_GUIDE_EXAMPLES) + "/" + file));
        const ProgramRun run = RunBatch({file, "Berechne", "Start"}, folder.Path());
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string single = ScratchFolder::Read(folder.File(std::string(beam.name) + ".txt"));
        const std::size_t closing = single.find("Maximaler Fehler: ");
        ASSERT_NE(closing, std::string::npos);
        EXPECT_NEAR(std::stod(single.substr(closing + 18)), beam.largest, 0.05e-5 * (beam.largest > 1e-5 ? 1 : 0.1));
    }
}

// Start after Berechne starts its runs from Berechne's solution, interpolated onto
// their grids: its first run needs fewer Newton steps than a run from the start
// approximation.
TEST(SystemBatch, StartContinuesFromBerechnesSolution)
{
    const ScratchFolder folder;
    ScratchFolder::Write(folder.File("paar.kovrane"),
                         "DGL = u^2*v; v^2*u\nUnbekannte = u, v\nExakt = exp(x); exp(-x)\n"
                         "Links = u = 1; v' = -1\nRechts = u*v = 1; u' = exp(1)\n"
                         "Startnäherung = 1 + 1.7*x; 1 - 0.6*x\nX0 = 0\nXn = 1\nN = 40\nTOL = 1e-10\n"
                         "ITMAX = 30\nAusgabe = paar\n");
    // The steps of the run whose log begins at `from`: its step headings before the
    // next run's first.
    const auto stepsOfFirstRun = [](const std::string& out, std::size_t from) {
        const std::size_t next = out.find("Iterationsschritt: 1\n", from + 1);
        int steps = 0;
        for (std::size_t at = out.find("Iterationsschritt: ", from); at < next;
             at = out.find("Iterationsschritt: ", at + 1))
            ++steps;
        return steps;
    };
    const ProgramRun alone = RunBatch({"paar.kovrane", "Start"}, folder.Path());
    ASSERT_EQ(alone.status, 0) << alone.err;
    const ProgramRun after = RunBatch({"paar.kovrane", "Berechne", "Start"}, folder.Path());
    ASSERT_EQ(after.status, 0) << after.err;
    const std::size_t start = after.out.find("Iterationsschritt: 1", after.out.find("Benötigte Zeit"));
    ASSERT_NE(start, std::string::npos);
    const int continued = stepsOfFirstRun(after.out, start), fresh = stepsOfFirstRun(alone.out, 0);
    EXPECT_GT(continued, 0);
    EXPECT_LT(continued, fresh);
}
