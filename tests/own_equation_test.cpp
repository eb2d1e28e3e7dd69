// The sixth entry: an equation the user types, solved through the same commands
// as the built-in problems.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <sstream>

#include "dialog_test_support.h"
#include "number_format.h"
#include "problem_catalogue.h"
#include "problem_entries.h"

namespace {
constexpr int kOwnEntry = 5;

// The numbers of a result file, row by row, and its text lines.
struct NumberTable {
    std::vector<std::vector<double>> rows;
    std::vector<std::string> words;  // every word, numbers included, in order
};

NumberTable ReadNumbers(const std::string& text)
{
    NumberTable table;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<double> row;
        std::string word;
        while (words >> word) {
            table.words.push_back(word);
            char* end = nullptr;
            const double value = std::strtod(word.c_str(), &end);
            if (end != word.c_str() && *end == '\0')
                row.push_back(value);
        }
        if (!row.empty())
            table.rows.push_back(row);
    }
    return table;
}

// Every number of `typed` within 1e-10 of the one at the same place of `builtIn`,
// and every other word the same.
void ExpectSameNumbers(const std::string& builtIn, const std::string& typed, const std::string& what)
{
    const NumberTable a = ReadNumbers(builtIn), b = ReadNumbers(typed);
    ASSERT_FALSE(a.rows.empty()) << what;
    ASSERT_EQ(a.rows.size(), b.rows.size()) << what;
    ASSERT_EQ(a.words.size(), b.words.size()) << what;
    for (std::size_t r = 0; r < a.rows.size(); ++r) {
        ASSERT_EQ(a.rows[r].size(), b.rows[r].size()) << what << " row " << r;
        for (std::size_t c = 0; c < a.rows[r].size(); ++c)
            EXPECT_NEAR(a.rows[r][c], b.rows[r][c], 1e-10) << what << " row " << r << " column " << c;
    }
    for (std::size_t k = 0; k < a.words.size(); ++k) {
        char* end = nullptr;
        std::strtod(a.words[k].c_str(), &end);
        if (end == a.words[k].c_str() || *end != '\0') {
            EXPECT_EQ(a.words[k], b.words[k]) << what;
        }
    }
}

struct OwnEquationFixture : DialogFixture {
    OwnEquationFixture() { Type(IDC_OUTPUT, Base()); }

    // A change of problem puts back the output base that no command has read yet.
    void Select(int index)
    {
        window.SelectListEntry(IDC_PROBLEM_LIST, index);
        Type(IDC_OUTPUT, Base());
    }

    // The sixth entry with the given texts (null: as it is).
    void TypeOwn(const char* dgl, const char* exact, const char* n, const char* tol, const char* x0, const char* xn,
                 const char* y0, const char* yn, const char* itmax = "10")
    {
        Select(kOwnEntry);
        const std::pair<int, const char*> fields[] = {{IDC_DGL, dgl}, {IDC_EXACT, exact}, {IDC_N, n},
                                                      {IDC_TOL, tol}, {IDC_X0, x0},       {IDC_XN, xn},
                                                      {IDC_Y0, y0},   {IDC_YN, yn},       {IDC_ITMAX, itmax}};
        for (const auto& [id, text] : fields)
            if (text)
                Type(id, text);
    }
    std::string Read(const std::string& ending) const { return ScratchFolder::Read(Base() + ending); }
};

std::string Default(const ProblemDefault& value)
{
    return value.kind == ProblemDefault::Kind::Text ? value.text : FormatFixed(value.number, 15);
}

// Largest magnitude of column `column` over the rows of a file.
double LargestOfColumn(const std::string& text, std::size_t column)
{
    double largest = 0.0;
    for (const auto& row : ReadNumbers(text).rows)
        largest = std::max(largest, std::fabs(row.at(column)));
    return largest;
}
}  // namespace

// Each built-in equation typed with its own labels gives the built-in problem's
// files: Compute's and Start's three, every number within 1e-10.
TEST(OwnEquation, TypedBuiltInEquationsGiveTheBuiltInFiles)
{
    for (int problem = 1; problem <= 5; ++problem) {
        SCOPED_TRACE("problem " + std::to_string(problem));
        ProblemEntry entry;
        ASSERT_TRUE(FindProblemEntry(problem, entry));
        std::map<std::string, std::string> builtIn, typed;
        for (const bool own : {false, true}) {
            OwnEquationFixture f;
            if (own)
                f.TypeOwn(entry.equationLabel.c_str(), entry.exactSolutionLabel.c_str(), Default(entry.n).c_str(),
                          Default(entry.tol).c_str(), Default(entry.x0).c_str(), Default(entry.xn).c_str(),
                          Default(entry.y0).c_str(), Default(entry.yn).c_str(), Default(entry.itmax).c_str());
            else
                f.Select(problem - 1);
            f.window.Click(IDCANCEL);
            ASSERT_TRUE(f.PictureShown()) << f.Log();
            auto& files = own ? typed : builtIn;
            files[".txt"] = f.Read(".txt");
            f.Type(IDC_N, "10");
            f.window.Click(IDC_START);
            for (const char* ending : {"_1.txt", "_2.txt", "_3.txt"})
                files[ending] = f.Read(ending);
        }
        for (const auto& [ending, text] : builtIn)
            ExpectSameNumbers(text, typed[ending], ending);
    }
}

// Start on a typed built-in equation: the errors of Y, of EXT1 and of EXT3 fall
// with the second, fourth and sixth power of the step when N doubles.
TEST(OwnEquation, StartShowsOrdersTwoFourAndSix)
{
    for (int problem = 1; problem <= 5; ++problem) {
        SCOPED_TRACE("problem " + std::to_string(problem));
        ProblemEntry entry;
        ASSERT_TRUE(FindProblemEntry(problem, entry));
        OwnEquationFixture f;
        f.TypeOwn(entry.equationLabel.c_str(), entry.exactSolutionLabel.c_str(), nullptr, "0.0000000000001",
                  Default(entry.x0).c_str(), Default(entry.xn).c_str(), Default(entry.y0).c_str(),
                  Default(entry.yn).c_str(), "20");
        double errorY[2], errorExt1[2], errorExt3[2];
        for (int k = 0; k < 2; ++k) {
            f.Type(IDC_N, k == 0 ? "4" : "8");
            f.window.Click(IDC_START);
            const std::string second = f.Read("_2.txt"), third = f.Read("_3.txt");
            errorY[k] = LargestOfColumn(third, 1);
            errorExt1[k] = LargestOfColumn(second, 1);
            errorExt3[k] = LargestOfColumn(second, 3);
        }
        // (Problem 3's errors of EXT3 are near the files' last decimal at N = 8.)
        EXPECT_NEAR(std::log2(errorY[0] / errorY[1]), 2.0, 0.15);
        EXPECT_NEAR(std::log2(errorExt1[0] / errorExt1[1]), 4.0, 0.3);
        EXPECT_NEAR(std::log2(errorExt3[0] / errorExt3[1]), 6.0, 0.5);
    }
}

// Textbook problems that are not built in, with their exact solutions: the error
// of Compute is of second order in the step.
TEST(OwnEquation, TextbookProblemsReachTheirAccuracy)
{
    const struct {
        const char *dgl, *exact, *x0, *xn, *y0, *yn;
        double errorAtN19;  // the largest error with N = 19 (h = (Xn - X0) / 20), at most
    } rows[] = {
        {"1.5y²", "4/(1+x)²", "0", "1", "4", "1", 2e-3},  // the sixth entry's own default
        {"-(y')^2 - y + log(x)", "log(x)", "1", "2", "0", "0.693147180559945", 2e-5},
        {"2*y^3", "1/(x+3)", "-1", "0", "0.5", "0.333333333333333", 1e-5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dgl);
        OwnEquationFixture f;
        f.TypeOwn(row.dgl, row.exact, "19", "0.00000001", row.x0, row.xn, row.y0, row.yn);
        double error[2];
        for (int k = 0; k < 2; ++k) {
            f.Type(IDC_N, k == 0 ? "19" : "39");
            f.window.Click(IDCANCEL);
            ASSERT_NE(f.Log().find("Toleranz in Schritt"), std::string::npos) << f.Log();
            const std::string file = f.Read(".txt");
            const auto at = file.find("Maximaler Fehler: ");
            ASSERT_NE(at, std::string::npos);
            error[k] = std::strtod(file.c_str() + at + 18, nullptr);
        }
        EXPECT_LT(error[0], row.errorAtN19);
        EXPECT_NEAR(std::log2(error[0] / error[1]), 2.0, 0.1);
    }
}

// A formula that cannot be read is refused before anything runs: the message names
// the field, the fault and the character; no log, no file, no control changes.
TEST(OwnEquation, RefusalsChangeNothing)
{
    const struct {
        const char *dgl, *exact, *message;
    } rows[] = {
        {"(32 + 2x³ - y*y' / 8", "x", "Die Gleichung (DGL :) endet vor einer schließenden Klammer (Zeichen 21). Es wurde nichts berechnet."},
        {"y + z", "x", "Die Gleichung (DGL :) enthält den unbekannten Namen \"z\" (Zeichen 5). Es wurde nichts berechnet."},
        {"", "x", "Die Gleichung (DGL :) ist leer. Es wurde nichts berechnet."},
        {"y", "x + y'", "Die exakte Lösung (Exakt:) darf nur von x abhängen, nicht von \"y'\" (Zeichen 5). Es wurde nichts berechnet."},
        {"y / (x - x)", "x", "Die Gleichung (DGL :) lässt sich nicht bilden (etwa eine Division durch null) (Zeichen 3). Es wurde nichts berechnet."},
    };
    for (const auto& row : rows) {
        for (const int command : {IDCANCEL, IDC_START}) {
            SCOPED_TRACE(std::string(row.dgl) + " / " + std::to_string(command));
            OwnEquationFixture f;
            f.TypeOwn("1.5y²", "4/(1+x)²", "10", nullptr, nullptr, nullptr, nullptr, nullptr);
            f.window.Click(IDCANCEL);
            ASSERT_TRUE(f.DrawEnabled());
            const std::string log = f.Log();
            const auto files = f.folder.Contents();
            f.Type(IDC_DGL, row.dgl);
            f.Type(IDC_EXACT, row.exact);
            f.Type(IDC_TOL, "0.5");  // typed, but not read into anything
            f.window.Click(command);
            EXPECT_EQ(f.window.messages, std::vector<std::string>{row.message});
            EXPECT_EQ(f.Log(), log);
            EXPECT_EQ(f.folder.Contents(), files);
            EXPECT_TRUE(f.DrawEnabled());
            EXPECT_TRUE(f.PictureShown());
            EXPECT_EQ(f.window.ItemText(IDC_TOL_EXPONENT), "(10^-8)");
        }
    }
}

// The sixth entry's texts survive a change of problem; its formula fields are
// editable only while it is selected.
TEST(OwnEquation, TextsAreKeptAcrossAChangeOfProblem)
{
    OwnEquationFixture f;
    EXPECT_TRUE(f.window.IsItemReadOnly(IDC_DGL));
    EXPECT_TRUE(f.window.IsItemReadOnly(IDC_EXACT));
    f.window.SelectListEntry(IDC_PROBLEM_LIST, kOwnEntry);
    EXPECT_FALSE(f.window.IsItemReadOnly(IDC_DGL));
    EXPECT_FALSE(f.window.IsItemReadOnly(IDC_EXACT));
    // The defaults of the first time.
    EXPECT_EQ(f.window.ItemText(IDC_DGL), "1.5y²");
    EXPECT_EQ(f.window.ItemText(IDC_EXACT), "4/(1+x)²");
    EXPECT_EQ(f.window.ItemText(IDC_N), "20");
    EXPECT_EQ(f.window.ItemText(IDC_X0), "0");
    EXPECT_EQ(f.window.ItemText(IDC_YN), "1");

    const std::pair<int, std::string> typed[] = {{IDC_DGL, "sin(x) - y"}, {IDC_EXACT, ""}, {IDC_N, "7"},
                                                 {IDC_TOL, "0.001"},       {IDC_X0, "-1"},  {IDC_XN, "2"},
                                                 {IDC_Y0, "0.5"},          {IDC_YN, "3"},   {IDC_ITMAX, "4"}};
    for (const auto& [id, text] : typed)
        f.Type(id, text);
    f.window.SelectListEntry(IDC_PROBLEM_LIST, 1);
    EXPECT_EQ(f.window.ItemText(IDC_DGL), "2y³ - 6y - 2x³");
    EXPECT_EQ(f.window.ItemText(IDC_N), "10");
    EXPECT_TRUE(f.window.IsItemReadOnly(IDC_DGL));
    f.Type(IDC_DGL, "x");  // a read-only field takes no typing
    EXPECT_EQ(f.window.ItemText(IDC_DGL), "2y³ - 6y - 2x³");

    f.window.SelectListEntry(IDC_PROBLEM_LIST, kOwnEntry);
    for (const auto& [id, text] : typed)
        EXPECT_EQ(f.window.ItemText(id), text) << id;
    EXPECT_EQ(f.window.ItemText(IDC_TOL_EXPONENT), "(10^-3)");
    // Choosing it again keeps what is typed, as does a command in between.
    f.Type(IDC_DGL, "y");
    f.Type(IDC_OUTPUT, f.Base());  // the change of problem put back the default base
    f.window.Click(IDCANCEL);
    f.window.SelectListEntry(IDC_PROBLEM_LIST, kOwnEntry);
    EXPECT_EQ(f.window.ItemText(IDC_DGL), "y");
}

// Without an exact solution the run is the same; the exact values and errors are
// nan in every file, whose columns stay, and the log says so.
TEST(OwnEquation, WithoutAnExactSolution)
{
    std::map<std::string, std::string> with, without;
    std::string computeLog, startLog;
    for (const bool exact : {true, false}) {
        OwnEquationFixture f;
        f.TypeOwn("1.5y²", exact ? "4/(1+x)²" : "  ", "5", nullptr, nullptr, nullptr, nullptr, nullptr);
        f.window.Click(IDCANCEL);
        ASSERT_TRUE(f.PictureShown());
        (exact ? with : without)[".txt"] = f.Read(".txt");
        if (!exact)
            computeLog = f.Log();
        f.window.Click(IDC_START);
        for (const char* ending : {"_1.txt", "_2.txt", "_3.txt"})
            (exact ? with : without)[ending] = f.Read(ending);
        if (!exact)
            startLog = f.Log();
    }
    // Rows by columns: which hold the computed values (kept) and which the exact
    // value or an error (nan).
    const struct {
        const char* ending;
        std::vector<bool> kept;
    } files[] = {{".txt", {true, true, false, false}},
                 {"_1.txt", {true, true, false}},
                 {"_2.txt", {true, false, false, false}},
                 {"_3.txt", {true, false, false, false}}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.ending);
        std::istringstream a(with[file.ending]), b(without[file.ending]);
        std::string lineA, lineB;
        int rows = 0;
        while (std::getline(a, lineA) && std::getline(b, lineB)) {
            if (lineA.empty() || lineA.starts_with("Maximaler"))
                break;
            std::istringstream wordsA(lineA), wordsB(lineB);
            std::string wordA, wordB;
            for (const bool kept : file.kept) {
                ASSERT_TRUE(wordsA >> wordA && wordsB >> wordB) << lineB;
                EXPECT_EQ(wordB, kept ? wordA : "nan");
            }
            EXPECT_FALSE(wordsB >> wordB);
            ++rows;
        }
        EXPECT_EQ(rows, std::string(file.ending) == ".txt" ? 7 : 6);
    }
    EXPECT_TRUE(without[".txt"].ends_with("\n\nMaximaler Fehler: nan zu N=5"));
    EXPECT_NE(computeLog.find("Daten in Datei " ), std::string::npos);
    EXPECT_NE(computeLog.find("Keine exakte Lösung angegeben: Die Spalten der exakten Werte und der Fehler enthalten "
                              "nan.\r\nBenötigte Zeit: "),
              std::string::npos);
    EXPECT_TRUE(startLog.find("\r\n-->Keine exakte Lösung angegeben: Die exakten Werte und alle Fehler in den "
                              "Dateien sind nan.") != std::string::npos);
}

// An exact solution that is nan or infinite at every grid point is none: the files
// and the logs are those of the run without one, byte for byte. One that is
// finite somewhere stays an exact solution.
TEST(OwnEquation, AnExactSolutionNowhereFiniteIsNone)
{
    const auto run = [](const char* exact) {
        OwnEquationFixture f;
        f.TypeOwn("1.5y²", exact, "5", nullptr, nullptr, nullptr, nullptr, nullptr);
        f.window.Click(IDCANCEL);
        EXPECT_TRUE(f.PictureShown()) << exact;
        std::map<std::string, std::string> result{{"log", f.Log()}, {".txt", f.Read(".txt")}};
        f.window.Click(IDC_START);
        result["start log"] = f.Log();
        for (const char* ending : {"_1.txt", "_2.txt", "_3.txt"})
            result[ending] = f.Read(ending);
        // The times and the scratch folders differ from run to run.
        for (const char* log : {"log", "start log"}) {
            std::string& text = result[log];
            text = std::regex_replace(text, std::regex("[0-9.]+ ms"), "T ms");
            for (auto at = text.find(f.Base()); at != std::string::npos; at = text.find(f.Base()))
                text.replace(at, f.Base().size(), "BASE");
        }
        return result;
    };
    const auto none = run("");
    for (const char* exact : {"sqrt(-1 - x²)", "exp(1000 + x)", "-log(x - x²/x)"}) {
        SCOPED_TRACE(exact);
        const auto nowhere = run(exact);
        for (const auto& [what, text] : none)
            EXPECT_EQ(nowhere.at(what), text) << what;
    }
    const auto somewhere = run("sqrt(x - 0.5)");
    EXPECT_FALSE(somewhere.at(".txt").ends_with("Maximaler Fehler: nan zu N=5"));
    EXPECT_EQ(somewhere.at("log").find("Keine exakte Lösung"), std::string::npos);
}

// |y| has a kink at 0, where the first approximation of y(0) = y(1) = 0 lies:
// the derivative there is sign(0) = 0, not 0/0, so Newton's method converges,
// to the values of y - 1 (the solution is positive inside).
TEST(OwnEquation, AbsoluteValueConvergesFromItsKink)
{
    std::map<std::string, std::string> files;
    for (const char* dgl : {"abs(y) - 1", "y - 1"}) {
        OwnEquationFixture f;
        f.TypeOwn(dgl, "1 - cosh(x - 0.5)/cosh(0.5)", "50", "1e-12", "0", "1", "0", "0");
        f.window.Click(IDCANCEL);
        ASSERT_TRUE(f.PictureShown()) << dgl << "\n" << f.Log();
        files[dgl] = f.Read(".txt");
    }
    ExpectSameNumbers(files["y - 1"], files["abs(y) - 1"], "abs(y) - 1");
}
