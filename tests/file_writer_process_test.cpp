// The file writer against other processes: a process without the right to write a
// file, a writer killed with SIGKILL, and a second writer process of the same set.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "child_process.h"
#include "file_writer.h"
#include "scratch_folder.h"

namespace {
mode_t ModeOf(const std::string& file)
{
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
    return status.st_mode & 07777;
}
}  // namespace

// A file that exists and may not be written by this process is not replaced, also
// when its protection comes while the set is being written; the failure names it
// as a failed open would, and the whole set stays as it was.
TEST(FileWriterProcesses, AWriteProtectedFileIsNotReplaced)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;  // of the set, in order
        std::string protectedFile;       // read-only from the start, or
        std::string protectedAtRename;   // made read-only at the first rename
        std::size_t failedIndex;
    };
    const Case cases[] = {
        {"alone", {"p.txt"}, "p.txt", "", 0},
        {"second of a set", {"p_1.txt", "p_2.txt", "p_3.txt"}, "p_2.txt", "", 1},
        {"last of a set, protected while written", {"p_1.txt", "p_2.txt", "p_3.txt"}, "", "p_3.txt", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        Child child([&] {
            DropPrivileges(folder);
            std::vector<std::string> contents;
            for (const std::string& name : c.files) {
                ScratchFolder::Write(folder.File(name), "alt " + name);
                contents.push_back("neu " + name);
            }
            std::vector<FileContent> set;
            for (std::size_t i = 0; i < c.files.size(); ++i)
                set.push_back({folder.File(c.files[i]), contents[i]});
            if (!c.protectedFile.empty()) {
                ASSERT_EQ(::chmod(folder.File(c.protectedFile).c_str(), 0444), 0);
            }
            const std::map<std::string, std::string> before = folder.Contents();
            FileWriter writer;
            const long long firstRename = 3 * static_cast<long long>(c.files.size());  // open, write, close each
            writer.AtEveryPoint([&](long long point) {
                if (point == firstRename && !c.protectedAtRename.empty())
                    ::chmod(folder.File(c.protectedAtRename).c_str(), 0444);
            });
            const FileWriteResult result = writer.ReplaceFiles(set);
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.failedIndex, c.failedIndex);
            EXPECT_EQ(folder.Contents(), before);
            const std::string protectedName = c.protectedFile.empty() ? c.protectedAtRename : c.protectedFile;
            EXPECT_EQ(ModeOf(folder.File(protectedName)), 0444u);
        });
        EXPECT_TRUE(ExitedCleanly(child.Wait()));
    }
}

// A writer killed between two writes of its temporary file leaves the targets as
// they were; the partial temporary file is removed by the next write in that folder.
TEST(FileWriterProcesses, TheTemporaryFileOfAKilledWriterIsRemoved)
{
    ScratchFolder folder;
    ScratchFolder::Write(folder.File("p.txt"), "alt");
    const std::string big(3 * FileWriter::kWriteChunk, 'k');
    Child writer([&] {
        FileWriter killed;
        killed.AtEveryPoint([](long long point) {
            if (point == 3)  // open, two writes done
                ::raise(SIGKILL);
        });
        killed.ReplaceFiles({{folder.File("p.txt"), big}});
    });
    const int status = writer.Wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    std::map<std::string, std::string> after = folder.Contents();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after["p.txt"], "alt");
    after.erase("p.txt");
    EXPECT_EQ(after.begin()->second, big.substr(0, 2 * FileWriter::kWriteChunk)) << after.begin()->first;

    FileWriter next;
    ASSERT_TRUE(next.ReplaceFiles({{folder.File("q.txt"), "q"}}).ok);
    const std::map<std::string, std::string> expected{{"p.txt", "alt"}, {"q.txt", "q"}};
    EXPECT_EQ(folder.Contents(), expected);
}

// A real writer process of a 200 MB file, killed with SIGKILL in the middle of its
// writes (it goes on writing after it tells the test that 50 MB are written): the
// old file is intact, and after the next write in the folder no partial file is left.
TEST(FileWriterProcesses, AWriterKilledDuringALargeWrite)
{
    ScratchFolder folder;
    ScratchFolder::Write(folder.File("lauf.txt"), "frühere Datei\n");
    constexpr std::size_t kChunks = 200;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    Child writer([&] {
        ::close(pipeFds[0]);
        const std::string big(kChunks * FileWriter::kWriteChunk, 'g');
        FileWriter writer;
        writer.AtEveryPoint([&](long long point) {
            if (point == 1 + 50) {
                EXPECT_EQ(::write(pipeFds[1], "w", 1), 1);
            }
        });
        writer.ReplaceFiles({{folder.File("lauf.txt"), big}});
    });
    ::close(pipeFds[1]);
    char signal = 0;
    ASSERT_EQ(::read(pipeFds[0], &signal, 1), 1);
    ::close(pipeFds[0]);
    ASSERT_EQ(::kill(writer.Pid(), SIGKILL), 0);
    const int status = writer.Wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended before the kill";

    std::map<std::string, std::string> after = folder.Contents();
    EXPECT_EQ(after["lauf.txt"], "frühere Datei\n");
    after.erase("lauf.txt");
    ASSERT_EQ(after.size(), 1u) << "the partial temporary file";
    const std::size_t partial = after.begin()->second.size();
    EXPECT_GE(partial, 50 * FileWriter::kWriteChunk);
    EXPECT_LT(partial, kChunks * FileWriter::kWriteChunk);

    FileWriter next;
    ASSERT_TRUE(next.ReplaceFiles({{folder.File("lauf_skript.plt"), "plot"}}).ok);
    const std::map<std::string, std::string> expected{{"lauf.txt", "frühere Datei\n"}, {"lauf_skript.plt", "plot"}};
    EXPECT_EQ(folder.Contents(), expected);
}

// A second writer process of the same set, let go while the first writer is at one
// of its points (each of its renames, and each point before them): it waits for
// the first one's set to be whole or rolled back and then writes its own, so the
// folder ends with the second set, never a mix, and a rollback of the first never
// puts old files back over the second one's set.
TEST(FileWriterProcesses, ASecondWriterProcessWaitsForTheSet)
{
    const std::map<std::string, std::string> before{{"p_1.txt", "alt 1"}, {"p_3.txt", "alt 3"}};
    const long long points = 3 * 3 + 3;
    for (long long k = 0; k < points; ++k) {
        for (const bool firstFails : {false, true}) {
            SCOPED_TRACE("point " + std::to_string(k) + (firstFails ? ", the first writer fails there" : ""));
            ScratchFolder folder;
            for (const auto& [name, bytes] : before)
                ScratchFolder::Write(folder.File(name), bytes);
            int go[2];
            ASSERT_EQ(::pipe(go), 0);
            // Forked before the first writer opens anything, so that it shares none
            // of its descriptors (and none of its locks).
            Child second([&] {
                ::close(go[1]);
                char byte = 0;
                if (::read(go[0], &byte, 1) != 1)
                    ::_exit(2);
                FileWriter writer;
                const FileWriteResult result = writer.ReplaceFiles(
                    {{folder.File("p_1.txt"), "zweiter 1"}, {folder.File("p_2.txt"), "zweiter 2"},
                     {folder.File("p_3.txt"), "zweiter 3"}});
                EXPECT_TRUE(result.ok);
            });
            ::close(go[0]);
            FileWriter writer;
            bool stillWaiting = false;
            writer.AtEveryPoint([&](long long point) {
                if (point != k)
                    return;
                ASSERT_EQ(::write(go[1], "g", 1), 1);
                // Time for the second writer to get in, were the set not locked.
                for (int i = 0; i < 10 && second.Running(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                stillWaiting = second.Running();
            });
            if (firstFails)
                writer.FailAtPoint(k);
            const FileWriteResult result = writer.ReplaceFiles(
                {{folder.File("p_1.txt"), "erster 1"}, {folder.File("p_2.txt"), "erster 2"},
                 {folder.File("p_3.txt"), "erster 3"}});
            ::close(go[1]);
            EXPECT_GE(writer.PointsPassed(), k + 1) << "the point was not reached";
            EXPECT_EQ(result.ok, !firstFails);
            EXPECT_TRUE(stillWaiting) << "the second writer finished inside the first one's set";
            EXPECT_TRUE(ExitedCleanly(second.Wait()));
            const std::map<std::string, std::string> last{
                {"p_1.txt", "zweiter 1"}, {"p_2.txt", "zweiter 2"}, {"p_3.txt", "zweiter 3"}};
            EXPECT_EQ(folder.Contents(), last);
        }
    }
}
