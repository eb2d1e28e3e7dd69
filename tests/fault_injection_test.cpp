// Every point at which writing a command's files can fail: each open, write (per
// 1 MiB chunk), close and rename of the file writer, for the single-run file of
// Berechne, the three extrapolation files of Start and the plot script of GnuPG.
// A first run counts the points of the command's file set; then the command runs
// once per point with that point failing, with earlier files in place and without
// them. After each failure the earlier files must be byte for byte as before, no
// temporary file may remain, the failure must be reported and nothing may claim
// success.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/solver_dialog_template.h"
#include "app/solver_dlg.h"
#include "fake_dialog_window.h"
#include "scratch_folder.h"

namespace {
// The window, recording where in the writer's points each file set begins.
class RecordingWindow : public FakeDialogWindow {
public:
    struct Call {
        long long firstPoint;
        std::vector<std::string> paths;
        std::vector<std::size_t> sizes;
        bool ok;
    };
    using FakeDialogWindow::FakeDialogWindow;
    std::vector<Call> calls;

    FileWriteResult ReplaceFiles(const std::vector<FileContent>& files) override
    {
        Call call{fileWriter.PointsPassed(), {}, {}, false};
        for (const FileContent& file : files) {
            call.paths.push_back(file.path);
            call.sizes.push_back(file.bytes.size());
        }
        const FileWriteResult result = FakeDialogWindow::ReplaceFiles(files);
        call.ok = result.ok;
        calls.push_back(call);
        return result;
    }
};

struct Session {
    RecordingWindow window{SolverDialogTemplate()};
    CSolverDlg dialog{window, window};
    ScratchFolder folder;
    std::string base = folder.File("lauf");

    Session() { window.Start(dialog); }
    std::string Log() const { return window.LogText(); }
};

enum class Command { Compute, Start, PlotScript };

struct CommandCase {
    const char* name;
    Command command;
    const char* n;                       // interior points (Berechne) or steps (Start)
    std::vector<std::string> suffixes;   // the files of the set that is walked
    const char* claim;                   // in the log only when the set was written
};

const CommandCase kCommands[] = {
    // 20000 interior points make a file of more than 1 MiB: two write chunks.
    {"Berechne", Command::Compute, "20000", {".txt"}, "Daten in Datei "},
    {"Start", Command::Start, "3", {"_1.txt", "_2.txt", "_3.txt"}, "enthält spaltenweise"},
    {"GnuPG", Command::PlotScript, "3", {"_skript.plt"}, "GNUPlot Skript in "},
};

// Runs the command; GnuPG takes the base of the last exchange, so the fields are
// exchanged first by a Start that is refused (N = 1 is below its range).
void RunCommand(Session& s, const CommandCase& c)
{
    s.window.TypeText(IDC_OUTPUT, s.base);
    s.window.TypeText(IDC_N, c.n);
    switch (c.command) {
    case Command::Compute: s.window.Click(IDCANCEL); break;
    case Command::Start: s.window.Click(IDC_START); break;
    case Command::PlotScript:
        s.window.TypeText(IDC_N, "1");
        s.window.Click(IDC_START);
        s.window.messages.clear();
        s.window.Click(IDC_GNUPLOT);
        break;
    }
}

// The writer passes open, one write per chunk and close for each file in turn,
// then one rename per file.
long long Chunks(std::size_t size)
{
    return size == 0 ? 1 : static_cast<long long>((size - 1) / FileWriter::kWriteChunk + 1);
}

// The file of the set that a failure at point k of the set concerns.
std::size_t FileAtPoint(const std::vector<std::size_t>& sizes, long long k)
{
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (k < Chunks(sizes[i]) + 2)
            return i;
        k -= Chunks(sizes[i]) + 2;
    }
    return static_cast<std::size_t>(k);
}

std::string FailureMessage(const CommandCase& c, const std::string& base, const std::string& path)
{
    // The single-run file's message names the base, run together with "schreiben".
    return c.command == Command::Compute ? "Konnte nicht in Datei " + base + "schreiben"
                                         : "Konnte nicht in Datei " + path + " schreiben";
}

// Walks every failure point of the command's file set, with and without earlier
// files; returns through `injected` how many failures it injected.
void WalkFailurePoints(const CommandCase& c, long long& injected)
{
    injected = 0;
    // The counting run: where the walked set begins and how many points it has.
    long long first = 0, count = 0;
    std::vector<std::size_t> sizes;
    {
        Session s;
        RunCommand(s, c);
        ASSERT_FALSE(s.window.calls.empty());
        const RecordingWindow::Call& set = s.window.calls.back();
        ASSERT_TRUE(set.ok);
        ASSERT_EQ(set.paths.size(), c.suffixes.size());
        ASSERT_NE(s.Log().find(c.claim), std::string::npos);
        first = set.firstPoint;
        count = s.window.fileWriter.PointsPassed() - first;
        sizes = set.sizes;
    }
    if (c.command == Command::Compute) {
        EXPECT_EQ(Chunks(sizes[0]), 2) << "the file should take two write chunks";
    }
    long long expected = 0;
    for (const std::size_t size : sizes)
        expected += Chunks(size) + 3;
    EXPECT_EQ(count, expected) << "open, writes and close per file, one rename each";

    for (const bool earlierFiles : {true, false}) {
        for (long long k = 0; k < count; ++k) {
            Session s;
            if (earlierFiles) {
                for (const char* suffix : {".txt", "_1.txt", "_2.txt", "_3.txt", "_skript.plt"})
                    ScratchFolder::Write(s.base + suffix, std::string("frühere Datei ") + suffix + "\n");
            }
            std::map<std::string, std::string> before = s.folder.Contents();
            s.window.fileWriter.FailAtPoint(first + k);
            RunCommand(s, c);
            ++injected;
            SCOPED_TRACE("point " + std::to_string(k) + (earlierFiles ? ", earlier files" : ", no earlier files"));

            ASSERT_GE(s.window.fileWriter.PointsPassed(), first + k + 1) << "the point was not reached";
            ASSERT_FALSE(s.window.calls.back().ok);
            std::map<std::string, std::string> after = s.folder.Contents();
            if (c.command == Command::Start) {
                // The three runs wrote the single-run file before the set failed.
                ASSERT_EQ(after.count("lauf.txt"), 1u);
                EXPECT_NE(after["lauf.txt"].find("zu N=11"), std::string::npos);
                after.erase("lauf.txt");
                before.erase("lauf.txt");
            }
            EXPECT_EQ(after, before) << "earlier files changed, or a temporary file remained";

            const std::size_t failed = FileAtPoint(sizes, k);
            ASSERT_LT(failed, c.suffixes.size());
            EXPECT_EQ(s.window.messages,
                      std::vector<std::string>{FailureMessage(c, s.base, s.base + c.suffixes[failed])});
            const std::string log = s.Log();
            EXPECT_EQ(log.find(c.claim), std::string::npos) << log;
            switch (c.command) {
            case Command::Compute:
                EXPECT_FALSE(s.window.IsItemVisible(IDC_OPEN_PICTURE));
                EXPECT_EQ(s.dialog.m_nSketchPoints, 0u);
                break;
            case Command::Start:
                EXPECT_NE(log.find("wurden nicht geschrieben; sie sind unverändert."), std::string::npos);
                break;
            case Command::PlotScript:
                EXPECT_EQ(log, "") << "the log is as before";
                break;
            }
        }
    }
}

void Walk(const CommandCase& c)
{
    long long injected = 0;
    WalkFailurePoints(c, injected);
    ::testing::Test::RecordProperty("failure_points_injected", static_cast<int>(injected));
    std::printf("[ Fehlerpunkte ] %s: %lld Fehlschläge eingespeist (jeder Punkt, mit und ohne frühere Dateien)\n",
                c.name, injected);
}
}  // namespace

TEST(FaultInjection, SingleRunFileOfBerechne) { Walk(kCommands[0]); }
TEST(FaultInjection, ExtrapolationFilesOfStart) { Walk(kCommands[1]); }
TEST(FaultInjection, PlotScriptOfGnuPG) { Walk(kCommands[2]); }
