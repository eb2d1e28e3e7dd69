// Exercise files and command lines made to harm: what they ask for is refused
// before anything runs, or done without running a command, blocking, or replacing
// a file it should not; in the runner and in the dialog alike.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "address_space.h"
#include "batch_process.h"
#include "child_process.h"
#include "dialog_test_support.h"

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
