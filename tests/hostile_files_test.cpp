// Exercise files and command lines made to harm: what they ask for is refused
// before anything runs, or done without running a command, blocking, or replacing
// a file it should not; in the runner and in the dialog alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "address_space.h"
#include "batch_process.h"
#include "child_process.h"
#include "dialog_test_support.h"
#include "echoed_text.h"

namespace {
constexpr double kMiB = 1024.0 * 1024.0;

const std::string kBratu = "DGL = -lambda*exp(y)\nExakt =\nY0 = 0\nYn = 0\nN = 20\nParameter = lambda = 1\n"
                           "Fortsetzung = 0.5 bis 4\nGenauigkeit = 0.000001\nAusgabe = lauf\n";
}  // namespace

// A Komma far too large for the log is refused by every command before it formats
// a number: in the runner (status 1, the reason on standard error) and in the
// dialog (one message), with no file written, under an address space that a
// single number of such a log would not fit.
TEST(HostileFiles, AHugeKommaIsRefusedByEveryCommand)
{
    struct Command {
        const char* name;
        int button;  // 0: Fortsetzung, in the window of entry 6
    };
    const Command commands[] = {
        {"Berechne", IDCANCEL}, {"Start", IDC_START}, {"Genauigkeit", IDC_ACCURACY_RUN}, {"Fortsetzung", 0}};
    for (const char* komma : {"100000000", "2147483647"}) {
        for (const Command& command : commands) {
            SCOPED_TRACE(std::string(command.name) + " with Komma = " + komma);
            const ScratchFolder exercise, folder;
            const std::string file = exercise.File("aufgabe.kovrane");
            ScratchFolder::Write(file, kBratu + "Komma = " + komma + "\n");
            Child child([&] {
#ifndef SOLVER_UNDER_ASAN
                LimitAddressSpace(512 * kMiB);
#endif
                const ProgramRun run = RunBatch({file, command.name}, folder.Path());
                EXPECT_EQ(run.status, 1);
                EXPECT_NE(run.err.find(std::string("Komma=") + komma), std::string::npos) << run.err;
                EXPECT_NE(run.err.find("zu groß"), std::string::npos) << run.err;
                EXPECT_TRUE(folder.Contents().empty());

                DialogFixture f;
                ASSERT_TRUE(f.dialog.OpenExercise(file));
                f.Type(IDC_OUTPUT, folder.File("lauf"));
                if (command.button == 0)
                    f.dialog.OnContinuation();
                else
                    f.window.Click(command.button);
                ASSERT_EQ(f.window.messages.size(), 1u);
                EXPECT_NE(f.window.messages[0].find(std::string("Komma=") + komma), std::string::npos);
                EXPECT_NE(f.window.messages[0].find("zu groß"), std::string::npos);
                EXPECT_TRUE(folder.Contents().empty());
            });
            EXPECT_TRUE(ExitedCleanly(child.Wait()));
        }
    }
}

// Only a regular file (or a link to one) is read as an exercise; a named pipe
// without a writer, a folder, a socket and a device are refused at once, by the
// runner (status 2) and by the dialog, with every field unchanged.
TEST(HostileFiles, OnlyRegularFilesAreReadAsExercises)
{
    const ScratchFolder exercise, folder;
    const std::string regular = exercise.File("gut.kovrane");
    ScratchFolder::Write(regular, "Funktion = 2\nN = 5\nAusgabe = lauf\n");
    const std::string pipe = exercise.File("pipe.kovrane"), socketFile = exercise.File("socket.kovrane");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketFile.size(), sizeof address.sun_path);
    std::copy(socketFile.begin(), socketFile.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string linkToRegular = exercise.File("verweis.kovrane"), linkToPipe = exercise.File("verweis-pipe");
    ASSERT_EQ(::symlink(regular.c_str(), linkToRegular.c_str()), 0);
    ASSERT_EQ(::symlink(pipe.c_str(), linkToPipe.c_str()), 0);
    struct Case {
        const char* name;
        std::string path;
        const char* reason;  // nullptr: opened
    };
    const char* const notRegular = "Das ist keine gewöhnliche Datei";
    const Case cases[] = {
        {"a named pipe", pipe, notRegular},
        {"a link to a named pipe", linkToPipe, notRegular},
        {"a socket", socketFile, notRegular},
        {"a device", "/dev/zero", notRegular},
        {"a folder", exercise.Path().string(), "Das ist ein Ordner, keine Datei."},
        {"a link to a regular file", linkToRegular, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Child child([&] {
            ::alarm(20);  // a read that waits for a writer ends the child
            const ProgramRun run = RunBatch({c.path, "Berechne"}, folder.Path());
            EXPECT_EQ(run.status, c.reason ? 2 : 0) << run.err;
            if (c.reason)
                EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;

            DialogFixture f;
            const std::string before = f.window.ItemText(IDC_N);
            EXPECT_EQ(f.dialog.OpenExercise(c.path), c.reason == nullptr);
            if (c.reason) {
                ASSERT_EQ(f.window.messages.size(), 1u);
                EXPECT_NE(f.window.messages[0].find(c.reason), std::string::npos) << f.window.messages[0];
                EXPECT_EQ(f.window.ItemText(IDC_N), before);
            } else {
                EXPECT_EQ(f.window.ItemText(IDC_N), "5");
            }
        });
        EXPECT_TRUE(ExitedCleanly(child.Wait()));
    }
    ::close(listener);
}

// A result file that would replace the open exercise is not written, whatever
// names it: the base beside the exercise, a link to it, a hard link. The runner
// and the dialog say why; a command whose own files are that one fails (status
// 1), Start whose runs' single-run file is the exercise still writes its three;
// the exercise keeps its bytes.
TEST(HostileFiles, NoResultFileReplacesTheExercise)
{
    struct Case {
        const char* name;
        const char* exerciseName;  // in the exercise's folder
        const char* alias;         // a second name of the exercise that the base names ("": none)
        bool hardLink;
        const char* base;
        const char* command;
        int button;
        int status;
    };
    const Case cases[] = {
        {"the single-run file", "a.txt", "", false, "a", "Berechne", IDCANCEL, 1},
        {"Start's runs' single-run file", "a.txt", "", false, "a", "Start", IDC_START, 0},
        {"Start's second file", "a_2.txt", "", false, "a", "Start", IDC_START, 1},
        {"the plot script", "a_skript.plt", "", false, "a", "GnuPG", IDC_GNUPLOT, 1},
        {"through a link", "aufgabe.kovrane", "b.txt", false, "b", "Berechne", IDCANCEL, 1},
        {"through a hard link", "aufgabe.kovrane", "c.txt", true, "c", "Berechne", IDCANCEL, 1},
    };
    const std::string reason = "ist die geöffnete Aufgabe und wird nicht durch ein Ergebnis ersetzt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFolder folder;
        const std::string file = folder.File(c.exerciseName);
        const std::string text = std::string("Funktion = 2\nN = 5\nAusgabe = ") + c.base + "\n";
        ScratchFolder::Write(file, text);
        if (*c.alias) {
            const std::string alias = folder.File(c.alias);
            ASSERT_EQ(c.hardLink ? ::link(file.c_str(), alias.c_str()) : ::symlink(file.c_str(), alias.c_str()), 0);
        }
        const ProgramRun run = RunBatch({file, c.command}, folder.Path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
        EXPECT_EQ(ScratchFolder::Read(file), text);

        DialogFixture f;
        ASSERT_TRUE(f.dialog.OpenExercise(file));
        f.window.Click(c.button);
        ASSERT_FALSE(f.window.messages.empty());
        EXPECT_NE(f.window.messages[0].find(reason), std::string::npos) << f.window.messages[0];
        EXPECT_EQ(ScratchFolder::Read(file), text);
    }
}


// A standard output that no one reads, that is full or closed: the commands run to
// their end and write their files, the runner does not die of the broken pipe,
// and it ends with status 1 and says so on standard error.
TEST(HostileFiles, TheRunnerOutlivesAClosedOrFullOutput)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
    };
    const Case cases[] = {
        {"a pipe whose reader has gone",
         [] {
             int ends[2];
             if (::pipe(ends) != 0 || ::dup2(ends[1], 1) < 0)
                 ::_exit(125);
             ::close(ends[0]);
             ::close(ends[1]);
         }},
        {"a full device", [] {
             if (!std::freopen("/dev/full", "w", stdout))
                 ::_exit(125);
         }},
        {"a closed standard output", [] { ::close(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFolder folder;
        const std::string file = folder.File("aufgabe.kovrane");
        ScratchFolder::Write(file, kBratu + "Komma = 6\n");
        const ProgramRun run = RunBatch({file, "Berechne", "Start", "Fortsetzung"}, folder.Path(), c.setUp);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("Das Protokoll konnte nicht vollständig auf die Standardausgabe geschrieben werden"),
                  std::string::npos)
            << run.err;
        for (const char* written : {"lauf.txt", "lauf_1.txt", "lauf_2.txt", "lauf_3.txt", "lauf_fortsetzung.txt"})
            EXPECT_TRUE(std::filesystem::exists(folder.File(written))) << written;
        EXPECT_NE(ScratchFolder::Read(folder.File("lauf_3.txt")).find('\n'), std::string::npos);
    }
}

// Echoed texts hold no character that acts on a terminal or turns the text's
// direction, and are cut to a width that fits a screen.
TEST(HostileFiles, EchoedTextsAreEscapedAndShortened)
{
    const std::string longKey(60000, 'k');
    struct Case {
        const char* name;
        std::string text;
        std::string echoed;
        bool keepEnd;
    };
    const Case cases[] = {
        {"plain text", "Übung d:\\kovrane €", "Übung d:\\kovrane €", false},
        {"a terminal's escape sequences", "a\x1b[2J\x1b]0;Titel\x07z", "a\\x1b[2J\\x1b]0;Titel\\x07z", false},
        {"line break, tab, DEL", "a\r\n\t\x7f", "a\\x0d\\x0a\\x09\\x7f", false},
        {"a right-to-left override", "abc\u202Edef", "abcU+202Edef", false},
        {"isolates and marks", "\u2066x\u2069\u200F\u061C", "U+2066xU+2069U+200FU+061C", false},
        {"a C1 control and a line separator", "\u0085\u2028", "U+0085U+2028", false},
        {"bytes that are no UTF-8 (Latin-1)", "\xfc" "bung\xC3", "\\xfcbung\\xc3", false},
        {"a long text, its beginning", longKey, std::string(79, 'k') + "…", false},
        {"a long name, its end", std::string(100, 'o') + "/name.kovrane",
         "…" + std::string(79 - 13, 'o') + "/name.kovrane", true},
        {"escapes count as one character each", std::string(100, '\x1b'),
         [] {
             std::string s;
             for (int i = 0; i < 79; ++i)
                 s += "\\x1b";
             return s + "…";
         }(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EchoedText(c.text, kEchoedCharacters, c.keepEnd), c.echoed);
    }

    // Through the runner's standard error and the dialog's message box.
    const ScratchFolder exercise, folder;
    const std::string file = exercise.File("aufgabe.kovrane");
    for (const std::string& key : {std::string("N\x1b[2J\x1b]0;Titel\x07"), std::string("N\u202Erev"), longKey}) {
        ScratchFolder::Write(file, "Funktion = 2\n" + key + " = 5\n");
        const ProgramRun run = RunBatch({file}, folder.Path());
        EXPECT_EQ(run.status, 2);
        EXPECT_LT(run.err.size(), 300u);
        EXPECT_EQ(run.err.find_first_of(std::string("\x1b\x07", 2)), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("\u202E"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Der Schlüssel \"" + EchoedText(key) + "\" ist unbekannt."), std::string::npos)
            << run.err;

        DialogFixture f;
        EXPECT_FALSE(f.dialog.OpenExercise(file));
        ASSERT_EQ(f.window.messages.size(), 1u);
        EXPECT_EQ(f.window.messages[0], run.err.substr(0, run.err.size() - 1));
    }
}

// Saving onto a link writes the file it names and leaves the link a link: a link
// beside its file, a relative link from another folder, a chain of two, a link to
// a file not yet there. In a folder that takes no new file the save writes the
// file in place and says so.
TEST(HostileFiles, SavingKeepsALinkALinkAndSaysWhenItWritesInPlace)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link, what it names (relative to the folder)
        std::string saveAs;                                      // the name the user picks
        std::string written;                                     // the file that gets the text
        bool existing;                                           // the written file was there before
    };
    const Case cases[] = {
        {"a link beside its file", {{"a.kovrane", "echt.kovrane"}}, "a.kovrane", "echt.kovrane", true},
        {"a relative link from another folder", {{"sub/b.kovrane", "../echt.kovrane"}}, "sub/b.kovrane",
         "echt.kovrane", true},
        {"a chain of two links", {{"c.kovrane", "d.kovrane"}, {"d.kovrane", "echt.kovrane"}}, "c.kovrane",
         "echt.kovrane", true},
        {"a link to a file not yet there", {{"e.kovrane", "neu.kovrane"}}, "e.kovrane", "neu.kovrane", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogFixture f;
        std::filesystem::create_directories(f.folder.Path() / "sub");
        ScratchFolder::Write(f.folder.File("echt.kovrane"), "# vorher\nN = 3\n");
        for (const auto& [link, target] : c.links)
            std::filesystem::create_symlink(target, f.folder.Path() / link);
        f.Type(IDC_N, "17");
        f.window.fileAnswers = {f.folder.File(c.saveAs)};
        f.dialog.OnSaveExercise();
        EXPECT_TRUE(f.window.messages.empty()) << f.window.messages[0];
        for (const auto& [link, target] : c.links) {
            EXPECT_TRUE(std::filesystem::is_symlink(f.folder.Path() / link)) << link;
            EXPECT_EQ(std::filesystem::read_symlink(f.folder.Path() / link), target);
        }
        const std::string text = ScratchFolder::Read(f.folder.File(c.written));
        EXPECT_NE(text.find("N = 17\n"), std::string::npos) << text;
        if (c.written != "echt.kovrane")
            EXPECT_EQ(ScratchFolder::Read(f.folder.File("echt.kovrane")), "# vorher\nN = 3\n");
        ASSERT_TRUE(f.dialog.OpenExercise(f.folder.File(c.saveAs)));
        EXPECT_EQ(f.window.ItemText(IDC_N), "17");
    }

    // A folder without the right to add a file, as a user who is not the superuser.
    const ScratchFolder folder;
    const std::string file = folder.File("aufgabe.kovrane");
    ScratchFolder::Write(file, "N = 3\n");
    Child child([&] {
        if (::geteuid() == 0)
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);  // the user DropPrivileges becomes
        DropPrivileges(folder);
        DialogFixture f;
        f.Type(IDC_N, "17");
        f.window.fileAnswers = {file};
        ASSERT_EQ(::chmod(folder.Path().c_str(), 0555), 0);
        f.dialog.OnSaveExercise();
        ASSERT_EQ(f.window.messages.size(), 1u);
        EXPECT_NE(f.window.messages[0].find("an Ort und Stelle überschrieben, nicht atomar"), std::string::npos)
            << f.window.messages[0];
        EXPECT_NE(ScratchFolder::Read(file).find("N = 17\n"), std::string::npos);
    });
    EXPECT_TRUE(ExitedCleanly(child.Wait()));
    ::chmod(folder.Path().c_str(), 0755);
}

// Runs that fail say the cause that is there: a condition whose value is not
// finite is named, not f; TOL = 0 still runs, to the rounding level.
TEST(HostileFiles, FailedRunsNameTheirCause)
{
    struct Case {
        const char* name;
        std::string text;
        const char* cause;
    };
    const Case cases[] = {
        {"a condition not finite", "DGL = y\nN = 5\nLinks = y = 1/0\n",
         "Ursache: In Schritt 1 wurden Werte nicht endlich (nan oder inf); eine Randbedingung (Links oder Rechts) "
         "war dort nicht endlich."},
        {"a slope condition not finite", "DGL = y\nN = 5\nRechts = y' = ln(0)\n",
         "eine Randbedingung (Links oder Rechts) war dort nicht endlich."},
        {"f not finite", "DGL = ln(y - 1)\nY0 = 0\nYn = 0\nN = 5\n", "f oder eine Ableitung von f war dort nicht endlich."},
        {"TOL = 0", "Funktion = 2\nN = 5\nTOL = 0\n", "Ursache: Die Norm von V sinkt an der Rundungsgrenze"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFolder folder;
        const std::string file = folder.File("aufgabe.kovrane");
        ScratchFolder::Write(file, c.text + "Ausgabe = lauf\n");
        const ProgramRun run = RunBatch({file}, folder.Path());
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
    }
}
