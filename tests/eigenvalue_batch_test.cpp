// Eigenwert through kovrane-batch: the eigenvalue found, its last log line and
// BASE_eigen.txt in the single-run file's layout; problems it cannot solve say why
// (status 1), and a file without its k or parameter is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <regex>
#include <sstream>

#include "batch_process.h"

namespace {
const std::string kString = "DGL = -lambda*y\nExakt = sin(2*x)\nParameter = lambda = 1\nX0 = 0\n"
                            "Xn = 3.141592653589793\nY0 = 0\nYn = 0\nN = 100\nTOL = 1e-12\nAusgabe = saite\n";
}  // namespace

// The string's second eigenvalue 4 with its eigenfunction sin(2x), whose largest
// value +1 lies at the grid point pi/4.
TEST(EigenvalueBatch, TheStringsSecondEigenvalue)
{
    const ScratchFolder folder;
    ScratchFolder::Write(folder.File("saite.kovrane"), kString + "Eigenwert = 2\n");
    const ProgramRun run = RunBatch({"saite.kovrane", "Eigenwert"}, folder.Path());
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_EQ(run.err, "");
    static const std::regex kLast("Eigenwert 2: lambda=(4\\.0000000000[0-9]{2}|3\\.9999999999[0-9]{2}) "
                                  "\\(geschätzter Fehler ([0-9]\\.[0-9]{2}e-[0-9]{2})\\)\n$");
    std::smatch last;
    ASSERT_TRUE(std::regex_search(run.out, last, kLast)) << run.out;
    EXPECT_NEAR(std::stod(last[1]), 4.0, 1e-10);
    EXPECT_LT(std::stod(last[2]), 1e-7);
    EXPECT_EQ(run.out.rfind("Eigenwert 2 in lambda auf N=100, 200 und 400 Schritten:\n", 0), 0u) << run.out;

    const std::string text = ScratchFolder::Read(folder.File("saite_eigen.txt"));
    std::istringstream rows(text);
    double x = 0.0, value = 0.0, exact = 0.0, error = 0.0, largest = 0.0;
    int count = 0;
    while (rows >> x >> value >> exact >> error) {
        EXPECT_NEAR(value, std::sin(2.0 * x), 1e-11) << x;
        EXPECT_NEAR(error, std::fabs(value - exact), 1e-12);
        largest = std::max(largest, value);
        ++count;
    }
    EXPECT_EQ(count, 101);
    EXPECT_EQ(largest, 1.0);
    EXPECT_NE(text.find("\n\n\nMaximaler Fehler: "), std::string::npos);
}

// Not linear or not homogeneous: the run says why in its last line and on
// standard error, writes no file; without k or a parameter nothing runs.
TEST(EigenvalueBatch, SaysWhyItFoundNone)
{
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"buckling rod", "DGL = -lambda*sin(y)\nParameter = lambda = 1\nEigenwert = 1\nAusgabe = e\n",
         "Eigenwert nicht gefunden: Die Gleichung ist nicht linear in y und y'"},
        {"a source", "DGL = -lambda*y + x\nParameter = lambda = 1\nEigenwert = 1\nAusgabe = e\n",
         "Eigenwert nicht gefunden: Die Gleichung ist nicht homogen"},
        {"an end value", "DGL = -lambda*y\nY0 = 1\nYn = 0\nParameter = lambda = 1\nEigenwert = 1\nAusgabe = e\n",
         "Eigenwert nicht gefunden: Die Randbedingungen sind nicht homogen"},
        {"no k", "DGL = -lambda*y\nParameter = lambda = 1\nAusgabe = e\n", "Der Eigenwert braucht seine Nummer"},
        {"no parameter", "DGL = -y\nEigenwert = 1\nAusgabe = e\n", "Der Eigenwert braucht einen Parameter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFolder folder;
        ScratchFolder::Write(folder.File("e.kovrane"), c.text);
        const ProgramRun run = RunBatch({"e.kovrane", "Eigenwert"}, folder.Path());
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        if (std::string(c.reason).rfind("Eigenwert nicht gefunden: ", 0) == 0) {
            const std::string out = run.out.substr(0, run.out.size() - 1);
            EXPECT_EQ(out.substr(out.rfind('\n') + 1).rfind(c.reason, 0), 0u) << run.out;
        }
        std::FILE* file = std::fopen(folder.File("e_eigen.txt").c_str(), "r");
        EXPECT_EQ(file, nullptr);
        if (file)
            std::fclose(file);
    }
}
