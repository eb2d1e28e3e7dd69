// Every point at which writing a command's files can fail: each open, write (per
// 1 MiB chunk), close and rename of the file writer, for the single-run file of
// Berechne, the three extrapolation files of Start and the plot script of GnuPG.
// A first run counts the points of the command's file set; then the command runs
// once per point with that point failing, with earlier files in place and without
// them. After each failure the earlier files must be byte for byte as before, no
// temporary file may remain, the failure must be reported and nothing may claim
// success.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "solver_dialog_template.h"
#include "solver_dlg.h"
#include "child_process.h"
#include "command_texts.h"
#include "fake_dialog_window.h"
#include "held_writer.h"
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
            call.sizes.push_back(file.Size());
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
    const std::string& Log() const { return window.LogText(); }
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

// Runs the command on the typed base and N.
void RunCommand(Session& s, const CommandCase& c)
{
    s.window.TypeText(IDC_OUTPUT, s.base);
    s.window.TypeText(IDC_N, c.n);
    switch (c.command) {
    case Command::Compute: s.window.Click(IDCANCEL); break;
    case Command::Start: s.window.Click(IDC_START); break;
    case Command::PlotScript: s.window.Click(IDC_GNUPLOT); break;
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
                EXPECT_EQ(s.dialog.SketchPoints().size(), 0u);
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

// The result files of a command against what lies outside the program: a file the
// user has made read-only, a base as long as the file system allows, and a second
// instance writing the same base.
TEST(HostileTargets, AReadOnlyResultFileStaysAsItIs)
{
    Session s;
    Child child([&] {
        DropPrivileges(s.folder);
        ScratchFolder::Write(s.base + ".txt", "frühere Datei\n");
        ASSERT_EQ(::chmod((s.base + ".txt").c_str(), 0444), 0);
        RunCommand(s, kCommands[0]);
        EXPECT_EQ(s.window.messages, std::vector<std::string>{"Konnte nicht in Datei " + s.base + "schreiben"});
        EXPECT_EQ(s.Log().find("Daten in Datei "), std::string::npos);
        EXPECT_FALSE(s.window.IsItemVisible(IDC_OPEN_PICTURE));
        const std::map<std::string, std::string> expected{{"lauf.txt", "frühere Datei\n"}};
        EXPECT_EQ(s.folder.Contents(), expected);
        struct stat status {};
        ASSERT_EQ(::stat((s.base + ".txt").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0444u);
    });
    EXPECT_TRUE(ExitedCleanly(child.Wait()));
}

// A base that holds a NUL would name the file before it (precious.conf, for
// "precious.conf\0x"): each command refuses it before it runs, and nothing is
// written or logged.
TEST(HostileTargets, ABaseWithANulIsRefused)
{
    for (const CommandCase& c : kCommands) {
        SCOPED_TRACE(c.name);
        Session s;
        ScratchFolder::Write(s.folder.File("precious.conf"), "kostbar\n");
        s.base = s.folder.File("precious.conf") + std::string(1, '\0') + "x";
        const std::map<std::string, std::string> before = s.folder.Contents();
        RunCommand(s, c);
        EXPECT_EQ(s.window.messages, std::vector<std::string>{c.command == Command::PlotScript
                                                                  ? PlotScriptControlCharacterMessage()
                                                                  : OutputBaseNulMessage()});
        EXPECT_TRUE(s.window.calls.empty());
        EXPECT_EQ(s.folder.Contents(), before);
        EXPECT_EQ(s.Log(), "");
        EXPECT_FALSE(s.window.IsItemEnabled(IDC_DRAW));
    }
}

// A base of 245 bytes: "_1.txt" makes a name of 251 bytes and ".txt" one of 249,
// which the file system allows, so Berechne and Start write their files; the plot
// script's name would be 256 bytes long and is refused as a failed open.
TEST(HostileTargets, ALongBase)
{
    for (const CommandCase& c : kCommands) {
        SCOPED_TRACE(c.name);
        Session s;
        s.base = s.folder.File(std::string(245, 'b'));
        RunCommand(s, c);
        const bool fits = c.command != Command::PlotScript;
        EXPECT_EQ(s.Log().find(c.claim) != std::string::npos, fits);
        std::map<std::string, std::string> files = s.folder.Contents();
        for (const std::string& suffix : c.suffixes)
            EXPECT_EQ(files.count(std::string(245, 'b') + suffix), fits ? 1u : 0u) << suffix;
        if (fits) {
            EXPECT_TRUE(s.window.messages.empty());
        } else {
            EXPECT_EQ(s.window.messages,
                      std::vector<std::string>{"Konnte nicht in Datei " + s.base + "_skript.plt schreiben"});
            EXPECT_TRUE(files.empty());
        }
    }
}

// A second instance presses Start for the same base while the first one is at any
// point of writing its three files. It cannot get into the set: told not to wait,
// it reports that it could not write and claims nothing, and the first one's set
// is whole and claimed.
TEST(HostileTargets, ASecondInstanceAtEveryPointOfTheSet)
{
    const CommandCase& start = kCommands[1];
    long long first = 0, count = 0;
    std::map<std::string, std::string> alone;
    {
        Session s;
        RunCommand(s, start);
        ASSERT_FALSE(s.window.calls.empty());
        first = s.window.calls.back().firstPoint;
        count = s.window.fileWriter.PointsPassed() - first;
        alone = s.folder.Contents();
    }
    ASSERT_EQ(count, 3 * 3 + 3);
    for (long long k = 0; k < count; ++k) {
        SCOPED_TRACE("point " + std::to_string(k));
        Session s;
        bool interleaved = false;
        s.window.fileWriter.AtEveryPoint([&](long long point) {
            if (point != first + k)
                return;
            interleaved = true;
            Session second;
            second.base = s.base;
            second.window.fileWriter.SetLockWait(std::chrono::milliseconds(0));
            RunCommand(second, start);
            EXPECT_EQ(second.Log().find(start.claim), std::string::npos) << second.Log();
            ASSERT_FALSE(second.window.messages.empty());
            for (const std::string& message : second.window.messages)
                EXPECT_EQ(message.rfind("Konnte nicht in Datei " + s.base, 0), 0u) << message;
        });
        RunCommand(s, start);
        ASSERT_TRUE(interleaved);
        EXPECT_TRUE(s.window.calls.back().ok);
        EXPECT_NE(s.Log().find(start.claim), std::string::npos);
        EXPECT_EQ(s.folder.Contents(), alone);
    }
}

// Start killed between the renames of its three files leaves a mixed set; the next
// Start of that base completes it before it writes its own and says so after its
// summary.
TEST(HostileTargets, StartKilledBetweenItsRenames)
{
    const CommandCase& start = kCommands[1];
    long long first = 0;
    {
        Session s;
        RunCommand(s, start);
        first = s.window.calls.back().firstPoint;
    }
    Session s;
    for (const char* suffix : {"_1.txt", "_2.txt", "_3.txt"})
        ScratchFolder::Write(s.base + suffix, std::string("frühere Datei ") + suffix + "\n");
    Child killed([&] {
        // Open, write and close of each file, then the rename of "_1.txt".
        s.window.fileWriter.AtEveryPoint([&](long long point) {
            if (point == first + 3 * 3 + 1)
                ::raise(SIGKILL);
        });
        RunCommand(s, start);
    });
    const int status = killed.Wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(ScratchFolder::Read(s.base + "_2.txt"), "frühere Datei _2.txt\n") << "the set is not mixed";

    RunCommand(s, start);
    const std::string note = "\r\n-->Ein abgebrochenes Schreiben von " + s.base + "_1.txt, " + s.base + "_2.txt und " +
                             s.base + "_3.txt wurde vollendet: Die Dateien waren teils neu, teils alt; jetzt sind alle "
                                      "neu.\r\n";
    ASSERT_GE(s.Log().size(), note.size());
    EXPECT_EQ(s.Log().substr(s.Log().size() - note.size()), note) << s.Log();
    EXPECT_NE(s.Log().find(start.claim), std::string::npos);
    std::map<std::string, std::string> files = s.folder.Contents();
    EXPECT_EQ(files.size(), 4u) << "no temporary, backup or lock file stays";
    for (const char* name : {"lauf_1.txt", "lauf_2.txt", "lauf_3.txt"})
        EXPECT_EQ(files[name].find("frühere"), std::string::npos) << name;
}

// In a folder that takes no new file, each command writes its existing files in
// place and says in the log that the write was not atomic; a file that is not there
// cannot be made there and is reported as before.
TEST(HostileTargets, AReadOnlyFolderIsWrittenInPlace)
{
    for (const CommandCase& c : kCommands) {
        for (const bool targetsThere : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (targetsThere ? "" : ", no files there"));
            Session s;
            Child child([&] {
                DropPrivileges(s.folder);
                for (const char* suffix : {".txt", "_1.txt", "_2.txt", "_3.txt", "_skript.plt"})
                    if (targetsThere)
                        ScratchFolder::Write(s.base + suffix, "frühere Datei\n");
                ASSERT_EQ(::chmod(s.folder.Path().c_str(), 0555), 0);
                RunCommand(s, c);
                ASSERT_EQ(::chmod(s.folder.Path().c_str(), 0755), 0);
                std::vector<std::string> names;
                for (const std::string& suffix : c.suffixes)
                    names.push_back(s.base + suffix);
                const std::string one = names.size() == 1 ? " wurde" : " wurden";
                std::string list = names[0];
                if (names.size() == 3)
                    list += ", " + names[1] + " und " + names[2];
                const std::string note =
                    "-->" + list + one + " an Ort und Stelle überschrieben, nicht atomar: Der Ordner nimmt keine neue "
                                         "Datei auf.\r\n";
                EXPECT_EQ(s.Log().find(c.claim) != std::string::npos, targetsThere) << s.Log();
                EXPECT_EQ(s.Log().find(note) != std::string::npos, targetsThere) << s.Log();
                if (targetsThere) {
                    EXPECT_TRUE(s.window.messages.empty());
                    for (const std::string& name : names)
                        EXPECT_EQ(ScratchFolder::Read(name).find("frühere"), std::string::npos) << name;
                } else {
                    EXPECT_FALSE(s.window.messages.empty());
                    EXPECT_TRUE(s.folder.Contents().empty());
                }
            });
            EXPECT_TRUE(ExitedCleanly(child.Wait()));
        }
    }
}

namespace {
// The window that lets the writer's holder go on once the dialog's write waits.
class WaitingWindow : public FakeDialogWindow {
public:
    using FakeDialogWindow::FakeDialogWindow;
    HeldWriter* holder = nullptr;
    void WhileWaiting(FileWriter::WaitingHook hook) override
    {
        FakeDialogWindow::WhileWaiting([this, hook = std::move(hook)](const std::string& path, bool first) {
            if (hook)
                hook(path, first);
            if (first)
                holder->Release();
        });
    }
};
}  // namespace

// GnuPG while another program writes the same script: the log says so while the
// write waits, then the script line follows.
TEST(HostileTargets, GnuPGWaitsForAnotherWriterOfTheScript)
{
    ScratchFolder folder;
    const std::string base = folder.File("lauf");
    HeldWriter holder({{base + "_skript.plt", "anderes Skript"}}, 0);
    WaitingWindow window{SolverDialogTemplate()};
    window.holder = &holder;
    CSolverDlg dialog{window, window};
    window.Start(dialog);
    window.TypeText(IDC_OUTPUT, base);
    window.Click(IDC_GNUPLOT);
    EXPECT_TRUE(holder.Finished());
    EXPECT_EQ(window.LogText(), "-->Ein anderes Programm schreibt gerade dieselben Dateien (" + base +
                                    "_skript.plt); es wird gewartet, bis es fertig ist.\r\n\r\n-->GNUPlot Skript in " +
                                    base + "_skript.plt gespeichert");
    EXPECT_NE(ScratchFolder::Read(base + "_skript.plt"), "anderes Skript");
}
