// kovrane-batch started as a program: the dialog's files byte for byte, the log on
// standard output, refusals of bad files by their line with status 2 and nothing
// written, and the command line's statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <set>

#include "batch_process.h"
#include "bad_exercise_files.h"
#include "dialog_test_support.h"

namespace {
// The dialog's log as the runner prints it: "\n" line ends, the times (which
// differ from run to run) as T.
std::string Printed(const std::string& log)
{
    static const std::regex kTime("Zeit: [0-9.]+ ms");
    return std::regex_replace(std::regex_replace(log, std::regex("\r\n"), "\n"), kTime, "Zeit: T ms");
}

// The working folder of a scope.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& folder) : before_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(before_); }

private:
    std::filesystem::path before_;
};

struct Setting {
    const char* key;
    int id;  // the dialog's field
    const char* text;
};

struct FilesCase {
    int entry;
    std::vector<Setting> settings;
};

void PrintTo(const FilesCase& c, std::ostream* out) { *out << "entry " << c.entry; }

class BatchFiles : public ::testing::TestWithParam<FilesCase> {};
}  // namespace

// Berechne, Start and GnuPG of an exercise give the files the dialog writes for
// the same settings, byte for byte, under the same relative output base; the
// runner's output holds Berechne's log and ends with the dialog's last one.
TEST_P(BatchFiles, AreTheDialogsFiles)
{
    const FilesCase& c = GetParam();
    const ScratchFolder batchFolder;
    const ScratchFolder& exercise = batchFolder;
    std::string text = "# " + std::to_string(c.entry) + "\nFunktion = " + std::to_string(c.entry) + "\nAusgabe = lauf\n";
    for (const Setting& setting : c.settings)
        text += std::string(setting.key) + " = " + setting.text + "\n";
    ScratchFolder::Write(exercise.File("aufgabe.kovrane"), text);
    const ProgramRun run = RunBatch({exercise.File("aufgabe.kovrane"), "Berechne", "Start", "GnuPG"}, batchFolder.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    DialogFixture f;
    std::string computeLog;
    {
        const InFolder in(f.folder.Path());
        f.window.SelectListEntry(IDC_PROBLEM_LIST, c.entry - 1);
        for (const Setting& setting : c.settings)
            f.Type(setting.id, setting.text);
        f.Type(IDC_OUTPUT, "lauf");
        f.window.Click(IDCANCEL);
        computeLog = f.Log();
        f.window.Click(IDC_START);
        f.window.Click(IDC_GNUPLOT);
    }
    ASSERT_TRUE(f.window.messages.empty()) << f.window.messages.front();
    const auto dialogFiles = f.folder.Contents();
    EXPECT_EQ(dialogFiles.size(), 5u);
    EXPECT_EQ(WrittenBeside(batchFolder), dialogFiles);

    const std::string printedCompute = Printed(computeLog), printedLast = Printed(f.Log()) + "\n";
    const std::string out = Printed(run.out);
    EXPECT_EQ(out.substr(0, printedCompute.size()), printedCompute);
    ASSERT_GE(out.size(), printedLast.size());
    EXPECT_EQ(out.substr(out.size() - printedLast.size()), printedLast);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, BatchFiles,
    ::testing::Values(FilesCase{1, {{"N", IDC_N, "7"}, {"Komma", IDC_KOMMA, "7"}}},
                      FilesCase{2, {{"N", IDC_N, "5"}, {"TOL", IDC_TOL, "0.000000001"}}},
                      FilesCase{3, {{"N", IDC_N, "9"}, {"ITMAX", IDC_ITMAX, "20"}}},
                      FilesCase{4, {{"N", IDC_N, "6"}, {"Xn", IDC_XN, "1.5"}, {"Yn", IDC_YN, "2"}}},
                      FilesCase{5, {{"N", IDC_N, "8"}, {"Komma", IDC_KOMMA, "3"}}},
                      FilesCase{6,
                                {{"DGL", IDC_DGL, "y^3 - y*y'"},
                                 {"Exakt", IDC_EXACT, "1/(x+1)"},
                                 {"X0", IDC_X0, "1"},
                                 {"Xn", IDC_XN, "2"},
                                 {"Y0", IDC_Y0, "0.5"},
                                 {"Yn", IDC_YN, "0.333333333333333"},
                                 {"N", IDC_N, "10"}}}),
    [](const ::testing::TestParamInfo<FilesCase>& info) { return "Entry" + std::to_string(info.param.entry); });

// A bad file is refused by its line before anything runs: status 2, the reason on
// standard error, nothing on standard output, no file written.
TEST(Batch, RefusesBadFilesByTheirLine)
{
    for (const BadExerciseFile& c : BadExerciseFiles()) {
        SCOPED_TRACE(c.name);
        const ScratchFolder exercise, folder;
        const std::string file = exercise.File("aufgabe.kovrane");
        ScratchFolder::Write(file, c.text);
        const ProgramRun run = RunBatch({file, "Berechne", "Start", "GnuPG"}, folder.Path());
        EXPECT_EQ(run.status, 2);
        const std::string prefix = "Die Aufgabe " + file + " wurde nicht geöffnet. " +
                                   (c.line > 0 ? "Zeile " + std::to_string(c.line) + ": " : std::string());
        EXPECT_EQ(run.err.substr(0, prefix.size()), prefix) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(folder.Contents().empty());
    }
}

// Files that cannot be read, and command lines that are wrong, run nothing.
TEST(Batch, RefusesWhatCannotBeReadAndWrongCommandLines)
{
    const ScratchFolder exercise, folder;
    const std::string good = exercise.File("gut.kovrane");
    ScratchFolder::Write(good, "Funktion = 2\nN = 5\nAusgabe = lauf\n");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {"missing file", {exercise.File("fehlt.kovrane")}, "Die Datei gibt es nicht."},
        {"a folder", {exercise.Path().string()}, "Das ist ein Ordner, keine Datei."},
        {"no file", {}, "Keine Aufgabe angegeben."},
        {"unknown command after a good one", {good, "Berechne", "Rechne"}, "Unbekannter Befehl \"Rechne\"."},
        {"command in the wrong case", {good, "berechne"}, "Unbekannter Befehl \"berechne\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = RunBatch(c.arguments, folder.Path());
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(folder.Contents().empty());
    }
    const ProgramRun help = RunBatch({"--help"}, folder.Path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Aufruf: kovrane-batch DATEI [BEFEHL ...]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("Rückgabewert"), std::string::npos);
}

// Status 1 for a command that is refused or misses its tolerance; the commands
// after it still run, as the dialog's buttons would.
TEST(Batch, FailedCommandsGiveStatusOne)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> commands;
        const char* message;  // on standard error; empty: none
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"tolerance not reached", "Funktion = 2\nN = 5\nITMAX = 1\n", {"Berechne"},
         "-->Berechnung abgebrochen: Die Toleranz TOL=1e-08 wurde in 1 Schritt nicht erreicht (ITMAX=1).", {}},
        {"a run of Start short of its tolerance", "Funktion = 2\nN = 5\nITMAX = 2\n", {"Start"},
         "Der Lauf mit N = 5 Schritten hat die Toleranz nicht erreicht.", {}},
        {"N outside its range", "Funktion = 2\nN = 0\n", {"Berechne", "GnuPG"}, "N muss eine ganze Zahl von 1 bis",
         {"lauf_skript.plt"}},
        {"Start with N = 1", "Funktion = 1\nN = 1\n", {"Start"}, "N muss eine ganze Zahl von 2 bis", {}},
        {"accuracy without a request", "Funktion = 2\nN = 5\n", {"Genauigkeit", "Berechne"},
         "Genauigkeit braucht den Wert \"Genauigkeit\"", {"lauf.txt"}},
        {"accuracy below the rounding level", "Funktion = 1\nN = 10\nGenauigkeit = 1e-17\n", {"Genauigkeit"},
         "Genauigkeit nicht erreicht: Der geschätzte Fehler fällt nicht mehr", {"lauf_genau.txt"}},
        {"continuation without a parameter", "DGL = -exp(y)\nFortsetzung = 0 bis 3\n", {"Fortsetzung"},
         "Die Fortsetzung braucht einen Parameter", {}},
        {"a start approximation runs, the continuation needs a parameter", "DGL = y\nN = 4\n\nStartnäherung = x\n",
         {"Berechne", "Fortsetzung", "GnuPG"}, "Die Fortsetzung braucht einen Parameter der eigenen Gleichung",
         {"lauf.txt", "lauf_skript.plt"}},
        {"a parameter runs, the continuation needs its range",
         "DGL = -lambda*exp(y)\nY0 = 0\nYn = 0\nParameter = lambda = 1\n", {"Start", "Fortsetzung"},
         "Die Fortsetzung braucht ihren Bereich", {"lauf.txt", "lauf_1.txt", "lauf_2.txt", "lauf_3.txt"}},
        {"parameter beside a built-in problem", "Funktion = 2\nN = 5\nParameter = a = 1\n", {"Berechne", "Fortsetzung"},
         "Die Fortsetzung braucht einen Parameter der eigenen Gleichung", {"lauf.txt"}},
        {"continuation from A to A", "DGL = -lambda*exp(y)\nParameter = lambda = 1\nFortsetzung = 1 bis 1\n",
         {"Fortsetzung"}, "Die Fortsetzung braucht zwei verschiedene endliche Zahlen", {}},
        {"continuation from where there is no solution",
         "DGL = -lambda*exp(y)\nY0 = 0\nYn = 0\nN = 20\nParameter = lambda = 1\nFortsetzung = 4 bis 5\n",
         {"Fortsetzung"}, "Fortsetzung nicht begonnen: Bei lambda=4 wurde die Toleranz TOL=1e-08 in 10 Schritten nicht erreicht. Ursache: Die Norm von V wuchs", {}},
        {"a curve that ends where f does (y'' = sqrt(1 - lambda) beyond 1)",
         "DGL = sqrt(1 - lambda)\nY0 = 0\nYn = 0\nN = 20\nParameter = lambda = 0\nFortsetzung = 0 bis 2\n",
         {"Fortsetzung"}, "Fortsetzung abgebrochen nach ", {"lauf_fortsetzung.txt", "lauf_fortsetzung_loesung.txt"}},
        // Its steps were inf and never shrank: the run hung.
        {"a range whose width overflows",
         "DGL = lambda*y\nY0 = 0\nYn = 0\nN = 5\nParameter = lambda = 1\nFortsetzung = 1e308 bis -1e308\n",
         {"Fortsetzung"}, "Die Fortsetzung kann den Bereich von 1e+308 bis -1e+308 nicht in Schritten durchlaufen", {}},
        // Its steps were 0 (or did not change the parameter): 200 points at A,
        // reported as a curve followed.
        {"a range narrower than a step can be",
         "DGL = -lambda*exp(y)\nY0 = 0\nYn = 0\nN = 5\nParameter = lambda = 1\nFortsetzung = 5e-324 bis 1e-323\n",
         {"Fortsetzung"}, "Die Fortsetzung kann den Bereich von 5e-324 bis 1e-323 nicht in Schritten durchlaufen", {}},
        {"a range too narrow beside its ends to move the parameter",
         "DGL = -lambda*exp(y)\nY0 = 0\nYn = 0\nN = 5\nParameter = lambda = 1\nFortsetzung = 1 bis 1.0000000000000002\n",
         {"Fortsetzung"}, "Die Fortsetzung kann den Bereich von 1 bis 1.0000000000000002 nicht in Schritten durchlaufen", {}},
        // d/dlambda of sqrt(lambda)*y is inf at 0: not a curve that ends, nor TOL.
        {"a derivative by the parameter not finite at A",
         "DGL = sqrt(lambda)*y + 1\nY0 = 0\nYn = 0\nN = 5\nParameter = lambda = 1\nFortsetzung = 0 bis 1\n",
         {"Fortsetzung"}, "Fortsetzung abgebrochen nach 1 Punkt bei lambda=0: Der Korrektor fand auch mit der kleinsten "
         "Schrittweite Werte, die nicht endlich sind (nan oder inf)",
         {"lauf_fortsetzung.txt", "lauf_fortsetzung_loesung.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFolder exercise, folder;
        const std::string file = exercise.File("aufgabe.kovrane");
        ScratchFolder::Write(file, c.text + "Ausgabe = lauf\n");
        std::vector<std::string> arguments{file};
        arguments.insert(arguments.end(), c.commands.begin(), c.commands.end());
        const ProgramRun run = RunBatch(arguments, folder.Path());
        EXPECT_EQ(run.status, 1);
        if (*c.message)
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        else
            EXPECT_EQ(run.err, "");
        std::vector<std::string> written;
        for (const auto& [name, bytes] : WrittenBeside(exercise))
            written.push_back(name);
        EXPECT_EQ(written, c.written);
        EXPECT_TRUE(folder.Contents().empty());
    }
}

// Fortsetzung writes the curve, a row per point as the log lists them, then two
// empty lines, the turning point and its value extrapolated over N, 2N and 4N
// steps; Bratu's on [0, 1] and its symmetric half on [0, 1/2] with y'(1/2) = 0 on
// the same h turn at the same lambda, and extrapolate to the same lambda* =
// 3.51383071912516.
TEST(Batch, ContinuationWritesItsCurve)
{
    const std::string bratu = "DGL = -lambda*exp(y)\nY0 = 0\nYn = 0\nTOL = 1e-10\nParameter = lambda = 1\n"
                              "Fortsetzung = 0 bis 3.6\nAusgabe = kurve\n";
    const std::string cases[] = {bratu + "N = 101\n", bratu + "N = 50\nXn = 0.5\nRechts = y' = 0\n"};
    static const std::regex kRow("-?[0-9]+\\.[0-9]{12}\t[0-9]+\\.[0-9]{12}\t[0-9]+\n");
    static const std::regex kTurn("(Umkehrpunkt bei lambda=(3\\.51[0-9]{10}) \\(max \\|y\\| = 1\\.[0-9]{12}\\))\n"
                                  "(Umkehrpunkt extrapoliert: lambda=(3\\.51[0-9]{10}) \\(geschätzter Fehler "
                                  "[0-9]\\.[0-9]{2}e-[0-9]{2}\\))\n");
    double turns[2] = {0.0, 0.0};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(cases[k]);
        const ScratchFolder exercise, folder;
        const std::string file = exercise.File("aufgabe.kovrane");
        ScratchFolder::Write(file, cases[k]);
        const ProgramRun run = RunBatch({file, "Fortsetzung"}, folder.Path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(folder.Contents().empty());
        const auto contents = WrittenBeside(exercise);
        // The curve, and the solution at its last point in the single-run file's
        // layout.
        ASSERT_EQ(contents.size(), 2u);
        EXPECT_EQ(contents.begin()->first, "kurve_fortsetzung.txt");
        EXPECT_EQ(std::next(contents.begin())->first, "kurve_fortsetzung_loesung.txt");
        const std::string& text = contents.begin()->second;
        const std::size_t gap = text.find("\n\n\n");
        ASSERT_NE(gap, std::string::npos);
        const std::string rows = text.substr(0, gap + 1), tail = text.substr(gap + 3);
        EXPECT_EQ(rows.rfind("0.000000000000\t0.000000000000\t", 0), 0u);
        std::size_t count = 0;
        bool upperBelowOne = false;
        for (std::sregex_iterator row(rows.begin(), rows.end(), kRow), end; row != end; ++row) {
            ++count;
            const double lambda = std::stod(row->str()), largest = std::stod(row->str().substr(row->str().find('\t')));
            upperBelowOne = upperBelowOne || (lambda < 1.0 && largest > 4.0);
        }
        EXPECT_EQ(static_cast<std::size_t>(std::count(rows.begin(), rows.end(), '\n')), count) << "a row of another form";
        EXPECT_TRUE(upperBelowOne);
        const std::string& solution = std::next(contents.begin())->second;
        const std::string lastRow = rows.substr(rows.rfind('\n', rows.size() - 2) + 1);
        const double lastLargest = std::stod(lastRow.substr(lastRow.find('\t')));
        static const std::regex kSolutionRow("-?[0-9]+\\.[0-9]{12}\t-?[0-9]+\\.[0-9]{12}\tnan\tnan\n");
        double largest = 0.0;
        std::size_t solutionRows = 0;
        for (std::sregex_iterator row(solution.begin(), solution.end(), kSolutionRow), end; row != end; ++row, ++solutionRows)
            largest = std::max(largest, std::fabs(std::stod(row->str().substr(row->str().find('\t')))));
        EXPECT_EQ(solutionRows, k == 0 ? 103u : 52u);
        EXPECT_NEAR(largest, lastLargest, 1e-12);
        EXPECT_NE(solution.find("\n\nMaximaler Fehler: nan zu N="), std::string::npos);
        std::size_t logged = 0;
        for (std::size_t at = run.out.find("-->Punkt "); at != std::string::npos; at = run.out.find("-->Punkt ", at + 1))
            ++logged;
        EXPECT_EQ(logged, count);
        std::smatch turn;
        ASSERT_TRUE(std::regex_match(tail, turn, kTurn)) << tail;
        turns[k] = std::stod(turn[2]);
        EXPECT_NEAR(std::stod(turn[4]), 3.51383071912516, 1e-9);
        for (const int line : {1, 3})
            EXPECT_NE(run.out.find("-->" + turn[line].str() + "\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Fortsetzung beendet: "), std::string::npos);
    }
    EXPECT_NEAR(turns[0], turns[1], 1e-7);
}

// Every command's log begins on a line of its own, also one whose log begins
// empty and grows (Fortsetzung's after Genauigkeit's last line was glued to it).
TEST(Batch, EachCommandsLogBeginsOnALineOfItsOwn)
{
    const std::string bratu = "DGL = -lambda*exp(y)\nY0 = 0\nYn = 0\nN = 20\nTOL = 1e-10\nParameter = lambda = 1\n"
                              "Fortsetzung = 0.5 bis 4\nGenauigkeit = 1e-6\nAusgabe = lauf\n";
    const std::vector<std::vector<std::string>> sequences = {
        {"Genauigkeit", "Fortsetzung"}, {"Fortsetzung", "Genauigkeit"}, {"Berechne", "Fortsetzung", "Start"},
        {"Fortsetzung", "Fortsetzung", "GnuPG", "Berechne"}};
    // The first line of each command's log.
    const std::string firsts[] = {"Iterationsschritt: 1\n", "Fortsetzung in lambda von "};
    for (const std::vector<std::string>& commands : sequences) {
        SCOPED_TRACE(commands.front() + " " + commands[1]);
        const ScratchFolder folder;
        ScratchFolder::Write(folder.File("aufgabe.kovrane"), bratu);
        std::vector<std::string> arguments{folder.File("aufgabe.kovrane")};
        arguments.insert(arguments.end(), commands.begin(), commands.end());
        const ProgramRun run = RunBatch(arguments, folder.Path());
        EXPECT_EQ(run.status, 0) << run.err;
        std::size_t begun = 0;
        for (const std::string& first : firsts)
            for (std::size_t at = run.out.find(first); at != std::string::npos; at = run.out.find(first, at + 1)) {
                EXPECT_TRUE(at == 0 || run.out[at - 1] == '\n') << run.out.substr(at < 80 ? 0 : at - 80, 160);
                begun += first[0] == 'F';
            }
        EXPECT_EQ(begun, static_cast<std::size_t>(std::count(commands.begin(), commands.end(), "Fortsetzung")));
        EXPECT_EQ(run.out.back(), '\n');
    }
}

// A relative output base read from the exercise names files beside the exercise,
// whatever the working folder; each command that wrote there names the folder once,
// on a line of its own after its own lines. An absolute base, or an exercise in the
// working folder, changes nothing of the log.
TEST(Batch, RelativeBaseNamesFilesBesideTheExercise)
{
    const ScratchFolder exercise, work, elsewhere;
    std::filesystem::create_directory(exercise.Path() / "erg");
    struct Case {
        const char* name;
        std::string base;
        std::string file;           // the exercise as named on the command line
        std::filesystem::path runIn;
        std::filesystem::path written;  // where the files must be
        bool folderLine;
    };
    const Case cases[] = {
        {"beside the exercise", "lauf", exercise.File("aufgabe.kovrane"), work.Path(), exercise.Path(), true},
        {"in a folder beside the exercise", "erg/lauf", exercise.File("aufgabe.kovrane"), work.Path(),
         exercise.Path() / "erg", true},
        {"an absolute base", elsewhere.File("lauf"), exercise.File("aufgabe.kovrane"), work.Path(), elsewhere.Path(),
         false},
        {"the exercise in the working folder", "lauf", "aufgabe.kovrane", exercise.Path(), exercise.Path(), false},
        {"the working folder by another name", "lauf", "../" + exercise.Path().filename().string() + "/aufgabe.kovrane",
         exercise.Path(), exercise.Path(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::filesystem::path& folder : {exercise.Path(), exercise.Path() / "erg", work.Path(), elsewhere.Path()})
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.is_regular_file())
                    std::filesystem::remove(entry.path());
        ScratchFolder::Write(exercise.File("aufgabe.kovrane"), "Funktion = 2\nN = 5\nAusgabe = " + c.base + "\n");
        const ProgramRun run = RunBatch({c.file, "Berechne", "Start", "GnuPG"}, c.runIn);
        EXPECT_EQ(run.status, 0) << run.err;
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(c.written))
            if (entry.is_regular_file())
                names.insert(entry.path().filename().string());
        names.erase("aufgabe.kovrane");
        EXPECT_EQ(names, (std::set<std::string>{"lauf.txt", "lauf_1.txt", "lauf_2.txt", "lauf_3.txt",
                                                "lauf_skript.plt"}));
        if (c.runIn == work.Path())
            EXPECT_TRUE(work.Contents().empty());

        // The lines name the base as typed; the folder follows each command's lines.
        EXPECT_NE(run.out.find("Daten in Datei " + c.base + ".txt geschrieben."), std::string::npos);
        const std::string line = "\n-->Die Dateien liegen im Ordner " + exercise.Path().string() + "\n";
        std::size_t lines = 0;
        for (std::size_t at = run.out.find("-->Die Dateien liegen im Ordner"); at != std::string::npos;
             at = run.out.find("-->Die Dateien liegen im Ordner", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.folderLine ? 3u : 0u) << run.out;
        if (c.folderLine) {
            const std::size_t time = run.out.find("Benötigte Zeit: ");
            ASSERT_NE(time, std::string::npos);
            EXPECT_EQ(run.out.find(line, time), run.out.find('\n', time)) << "after Berechne's time";
            EXPECT_EQ(run.out.substr(run.out.size() - line.size()), line) << "after GnuPG's line";
        }
    }
}

// A log many times longer than the runner's chunk buffers (16 of 1 MiB) reaches
// standard output whole and in order: the dialog's log byte for byte, "\r\n" as
// "\n", up to the time of the run.
TEST(Batch, ALongLogReachesStandardOutputWhole)
{
    const ScratchFolder folder;
    ScratchFolder::Write(folder.File("aufgabe.kovrane"), "Funktion = 1\nN = 300000\nAusgabe = lauf\n");
    const ProgramRun run = RunBatch({folder.File("aufgabe.kovrane"), "Berechne"}, folder.Path());
    ASSERT_EQ(run.status, 0) << run.err;

    DialogFixture f;
    {
        const InFolder in(f.folder.Path());
        f.Type(IDC_N, "300000");
        f.Type(IDC_OUTPUT, "lauf");
        f.window.Click(IDCANCEL);
    }
    std::string printed;
    const std::string& log = f.Log();
    printed.reserve(log.size());
    for (std::size_t i = 0; i < log.size(); ++i)
        if (!(log[i] == '\r' && i + 1 < log.size() && log[i + 1] == '\n'))
            printed += log[i];
    const std::string time = "Benötigte Zeit: ";
    const std::size_t logged = printed.rfind(time), out = run.out.rfind(time);
    ASSERT_NE(logged, std::string::npos);
    ASSERT_GT(logged, std::size_t{16} << 20) << "longer than the chunk buffers";
    ASSERT_EQ(out, logged);
    EXPECT_TRUE(run.out.compare(0, out, printed, 0, logged) == 0);
    EXPECT_EQ(run.out.back(), '\n');
}

// CSV writes the last Berechne's solution beside the exercise as RFC 4180: a
// heading line, then x, value and exact value as the result file has them and
// the error with its digits; without a solution it is refused (status 1).
TEST(Batch, CsvWritesTheLastSolutionsTable)
{
    const ScratchFolder exercise, work;
    const std::string file = exercise.File("aufgabe.kovrane");
    ScratchFolder::Write(file, "Funktion = 3\nN = 9\nAusgabe = lauf\n");
    const ProgramRun run = RunBatch({file, "Berechne", "CSV"}, work.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\n-->Lösung in lauf.csv gespeichert\n"), std::string::npos) << run.out;
    const auto files = WrittenBeside(exercise);
    ASSERT_EQ(files.count("lauf.csv"), 1u);
    const std::string& csv = files.at("lauf.csv");
    const std::string& txt = files.at("lauf.txt");
    ASSERT_EQ(csv.rfind("x,y,y exakt,Fehler y\r\n", 0), 0u) << csv;
    std::size_t rows = 0;
    std::size_t at = csv.find("\r\n") + 2, line = 0;
    while (at < csv.size()) {
        const std::size_t end = csv.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string row = csv.substr(at, end - at);
        const std::size_t lineEnd = txt.find('\n', line);
        std::string fields = txt.substr(line, lineEnd - line);
        std::replace(fields.begin(), fields.end(), '\t', ',');
        // The first three fields are the result file's.
        const std::size_t third = row.rfind(',');
        EXPECT_EQ(row.substr(0, third), fields.substr(0, fields.rfind(','))) << row;
        const double error = std::stod(fields.substr(fields.rfind(',') + 1));
        EXPECT_NEAR(std::stod(row.substr(third + 1)), error, std::max(1e-12, 1e-6 * std::fabs(error))) << row;
        EXPECT_NE(row.find('e', third), std::string::npos) << row;
        ++rows;
        at = end + 2;
        line = lineEnd + 1;
    }
    EXPECT_EQ(rows, 11u);

    const ProgramRun alone = RunBatch({file, "CSV"}, work.Path());
    EXPECT_EQ(alone.status, 1);
    EXPECT_NE(alone.err.find("CSV braucht eine Lösung"), std::string::npos) << alone.err;
}

// Prüfe checks the file and the command line and runs nothing: status 0 and a
// line on standard output for a good file, 2 and the finding on standard error
// for a bad one; nothing is written either way.
TEST(Batch, PruefeChecksWithoutRunning)
{
    const ScratchFolder exercise, work;
    const std::string good = exercise.File("gut.kovrane"), bad = exercise.File("schlecht.kovrane");
    ScratchFolder::Write(good, "Funktion = 2\nN = 5\nAusgabe = lauf\n");
    ScratchFolder::Write(bad, "Funktion = 2\nN = 5\nStartnaeherung = x\n");
    const ProgramRun checked = RunBatch({good, "Prüfe"}, work.Path());
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.err, "");
    EXPECT_EQ(checked.out, "Die Aufgabe " + good + " ist in Ordnung: Der Dialog und kovrane-batch öffnen sie so.\n");
    const ProgramRun withOthers = RunBatch({good, "Berechne", "Prüfe", "Start"}, work.Path());
    EXPECT_EQ(withOthers.status, 0);
    const ProgramRun refused = RunBatch({bad, "Prüfe"}, work.Path());
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("Zeile 3"), std::string::npos) << refused.err;
    EXPECT_EQ(RunBatch({good, "Prüfe", "Rechne"}, work.Path()).status, 2);
    EXPECT_TRUE(work.Contents().empty());
    EXPECT_EQ(exercise.Contents().size(), 2u);
}

// eps*y'' + y*y' = 0 at eps = 1e-4 (a layer of width 2 eps at 0, tanh(x / 2eps)),
// where Newton from the straight line does not converge: each command starts from
// the solution the one before left, so Fortsetzung walks eps from 0.1 down to the
// value asked and Genauigkeit reaches its accuracy from the curve's last solution;
// Genauigkeit alone walks the parameter itself where the range is named, and says so.
TEST(Batch, HardStartsReachedFromASolutionAtAnEasierParameter)
{
    const std::string layer = "DGL = -y*y'/eps\nExakt = tanh(x/(2*eps))\nX0 = 0\nXn = 1\nY0 = 0\nYn = 1\nN = 2000\n"
                              "Parameter = eps = 1e-4\nGenauigkeit = 1e-6\nAusgabe = schicht\n";
    const std::string walk = "-->Newton fand von der Startnäherung aus bei keinem N eine Lösung. eps wurde von 0.1 bis "
                             "1e-04 fortgesetzt";
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> commands;
        bool reached, walked;
    } cases[] = {
        {"no range: no solution at any N", layer, {"Genauigkeit"}, false, false},
        {"Fortsetzung, then Genauigkeit", layer + "Fortsetzung = 1e-1 bis 1e-4\n",
         {"Fortsetzung", "Genauigkeit", "CSV"}, true, false},
        {"Genauigkeit walks itself", layer + "Fortsetzung = 1e-1 bis 1e-4\n", {"Genauigkeit"}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFolder exercise, folder;
        const std::string file = exercise.File("schicht.kovrane");
        ScratchFolder::Write(file, c.text);
        std::vector<std::string> arguments{file};
        arguments.insert(arguments.end(), c.commands.begin(), c.commands.end());
        const ProgramRun run = RunBatch(arguments, folder.Path());
        EXPECT_EQ(run.status, c.reached ? 0 : 1) << run.err;
        EXPECT_EQ(run.out.find(walk) != std::string::npos, c.walked) << run.out;
        if (!c.reached) {
            EXPECT_NE(run.err.find("Genauigkeit nicht erreicht: Der Lauf mit 2000 Schritten"), std::string::npos)
                << run.err;
            continue;
        }
        if (c.commands.front() == "Fortsetzung")
            EXPECT_NE(run.out.find("Fortsetzung beendet: eps hat den Bereich von 0.1 bis 1e-04 verlassen"),
                      std::string::npos);
        EXPECT_NE(run.out.rfind("\nGenauigkeit erreicht: N="), std::string::npos) << run.out;
        const auto contents = WrittenBeside(exercise);
        ASSERT_EQ(contents.count("schicht_genau.txt"), 1u);
        const std::string& text = contents.at("schicht_genau.txt");
        double largest = 0.0;
        for (std::size_t at = 0; at < text.size() && text[at] != '\n'; at = text.find('\n', at) + 1) {
            double x, value;
            ASSERT_EQ(std::sscanf(text.c_str() + at, "%lf\t%lf", &x, &value), 2);
            largest = std::max(largest, std::fabs(value - std::tanh(x / 2e-4)));
        }
        EXPECT_LE(largest, 1e-6);
        // CSV's table is the last solution: the values Genauigkeit left.
        if (c.commands.back() == "CSV") {
            ASSERT_EQ(contents.count("schicht.csv"), 1u);
            const std::string& csv = contents.at("schicht.csv");
            EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), std::count(text.begin(), text.end(), '\n') - 2 + 1);
        }
    }
}

// An exercise in a folder that takes no files (the installed examples') writes
// into the working folder, as before, with today's log.
TEST(Batch, ExerciseInAFolderThatTakesNoFilesWritesIntoTheWorkingFolder)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write into every folder";
    const ScratchFolder exercise, work;
    const std::string file = exercise.File("aufgabe.kovrane");
    ScratchFolder::Write(file, "Funktion = 2\nN = 5\nAusgabe = lauf\n");
    std::filesystem::permissions(exercise.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const ProgramRun run = RunBatch({file, "Berechne"}, work.Path());
    std::filesystem::permissions(exercise.Path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(work.Contents().count("lauf.txt"), 1u);
    EXPECT_EQ(run.out.find("Die Dateien liegen im Ordner"), std::string::npos);
}

// Abzweigen = ja on the buckling rod y'' + lambda·sin(y) = 0, y(0) = y(pi) = 0:
// the rows along y = 0 up to the branch point at the grid's (4/h²)·sin²(h/2),
// then the buckled branch up to lambda = 5 in the order followed; the file's
// list names the branch point and its limit 1.
TEST(Batch, AbzweigenFollowsTheBuckledBranch)
{
    const ScratchFolder exercise, folder;
    const std::string file = exercise.File("stab.kovrane");
    ScratchFolder::Write(file, "DGL = -lambda*sin(y)\nX0 = 0\nXn = 3.141592653589793\nY0 = 0\nYn = 0\nN = 49\n"
                               "TOL = 1e-10\nParameter = lambda = 0.5\nFortsetzung = 0.5 bis 5\nAbzweigen = ja\n"
                               "Ausgabe = stab\n");
    const ProgramRun run = RunBatch({file, "Fortsetzung"}, folder.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string text = ScratchFolder::Read(exercise.File("stab_fortsetzung.txt"));
    const std::size_t gap = text.find("\n\n\n");
    ASSERT_NE(gap, std::string::npos);
    const double h = std::numbers::pi / 50.0, branch = 4.0 / (h * h) * std::sin(h / 2.0) * std::sin(h / 2.0);
    static const std::regex kList("Verzweigungspunkt bei lambda=([0-9.]+) \\(max \\|y\\| = 0\\.000000000000\\)\n"
                                  "Verzweigungspunkt extrapoliert: lambda=([0-9.]+) \\(geschätzter Fehler [0-9.e+-]+\\)\n");
    std::smatch list;
    const std::string tail = text.substr(gap + 3);
    ASSERT_TRUE(std::regex_match(tail, list, kList)) << tail;
    EXPECT_NEAR(std::stod(list[1]), branch, 1e-11);
    EXPECT_NEAR(std::stod(list[2]), 1.0, 1e-9);
    // The rows: max |y| = 0 below the branch point, then growing with lambda to 5.
    std::istringstream rows(text.substr(0, gap + 1));
    double lambda = 0.0, largest = 0.0, lastLargest = -1.0;
    long long steps = 0;
    bool buckled = false;
    std::size_t count = 0;
    while (rows >> lambda >> largest >> steps) {
        ++count;
        if (!buckled && largest > 0.0)
            buckled = true;
        if (buckled) {
            EXPECT_GT(lambda, branch);
            EXPECT_GT(largest, lastLargest);
        } else {
            EXPECT_LT(lambda, branch);
        }
        lastLargest = largest;
    }
    EXPECT_TRUE(buckled);
    EXPECT_GT(count, 10u);
    EXPECT_EQ(lambda, 5.0);
    EXPECT_NE(run.out.find("\n-->Abzweigen: Die Kurve folgt von hier dem anderen Zweig.\n"), std::string::npos);
    EXPECT_NE(run.out.find("(" + std::to_string(count) + " Punkte, kein Umkehrpunkt, 1 Verzweigungspunkt)."),
              std::string::npos)
        << run.out;
}
