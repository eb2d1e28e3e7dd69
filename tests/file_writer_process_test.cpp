// The file writer against other processes: a process without the right to write a
// file, a writer killed with SIGKILL, and a second writer process of the same set.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "child_process.h"
#include "file_writer.h"
#include "held_writer.h"
#include "scratch_folder.h"

namespace {
mode_t ModeOf(const std::string& file)
{
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
    return status.st_mode & 07777;
}

// Takes the lock files out of a folder's contents: a killed writer leaves the lock
// file of each of its names behind (empty, or holding the journal of its set).
std::map<std::string, std::string> LockFiles(std::map<std::string, std::string>& contents)
{
    std::map<std::string, std::string> locks;
    for (auto it = contents.begin(); it != contents.end();) {
        if (it->first.starts_with(".kovrane-") && it->first.ends_with(".lck")) {
            locks.insert(*it);
            it = contents.erase(it);
        } else {
            ++it;
        }
    }
    return locks;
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
// they were; the partial temporary file and the lock file are removed by the next
// write in that folder.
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
    EXPECT_EQ(LockFiles(after).size(), 1u);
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
    EXPECT_EQ(LockFiles(after).size(), 1u);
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

namespace {
const std::vector<std::string> kSetNames{"p_1.txt", "p_2.txt", "p_3.txt"};

std::vector<FileContent> SetOf(const ScratchFolder& folder, const std::vector<std::string>& texts)
{
    std::vector<FileContent> set;
    for (std::size_t i = 0; i < kSetNames.size(); ++i)
        set.push_back({folder.File(kSetNames[i]), texts[i]});
    return set;
}

std::map<std::string, std::string> SetContents(const std::string& prefix)
{
    return {{"p_1.txt", prefix + " 1"}, {"p_2.txt", prefix + " 2"}, {"p_3.txt", prefix + " 3"}};
}

// A writer process of the set "neu" over the set "alt", killed just before the
// rename of file `killedBefore` (0 ... 2).
void KillBetweenTheRenames(const ScratchFolder& folder, long long killedBefore)
{
    for (const auto& [name, bytes] : SetContents("alt"))
        ScratchFolder::Write(folder.File(name), bytes);
    Child killed([&] {
        FileWriter writer;
        // Open, one write and close per file, then the renames.
        const long long rename = 3 * 3 + killedBefore;
        writer.AtEveryPoint([&](long long point) {
            if (point == rename)
                ::raise(SIGKILL);
        });
        writer.ReplaceFiles(SetOf(folder, {"neu 1", "neu 2", "neu 3"}));
    });
    const int status = killed.Wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}
}  // namespace

// A writer killed between the renames of a set leaves it mixed, with its journal.
// The next writer of that set first completes it (all new files in place) or, when
// a new file is gone, puts the earlier files back, and says so; no temporary,
// backup or journal stays behind. Told to fail at its first point, the next writer
// leaves the set just as it put it right; else its own set follows.
TEST(FileWriterProcesses, TheNextWriterPutsRightASetKilledBetweenItsRenames)
{
    struct Case {
        long long killedBefore;
        bool newFileLost;  // a new file removed by hand after the kill
        bool completed;
    };
    const Case cases[] = {{0, false, true}, {1, false, true}, {2, false, true}, {2, true, false}, {1, true, false}};
    for (const Case& c : cases) {
        for (const bool nextFails : {true, false}) {
            SCOPED_TRACE("killed before rename " + std::to_string(c.killedBefore) + (c.newFileLost ? ", a new file lost" : "") +
                         (nextFails ? ", the next writer fails" : ""));
            ScratchFolder folder;
            KillBetweenTheRenames(folder, c.killedBefore);
            std::map<std::string, std::string> mixed = folder.Contents();
            const std::map<std::string, std::string> locks = LockFiles(mixed);
            ASSERT_EQ(locks.size(), 3u);
            EXPECT_EQ(std::count_if(locks.begin(), locks.end(),
                                    [](const auto& lock) { return lock.second.starts_with("kovrane-journal"); }),
                      1);
            for (long long i = 0; i < 3; ++i)
                EXPECT_EQ(mixed[kSetNames[i]], (i < c.killedBefore ? "neu " : "alt ") + std::to_string(i + 1));
            if (c.newFileLost) {
                // The last temporary file still waiting for its rename.
                for (const auto& [name, bytes] : mixed)
                    if (name.ends_with(".tmp") && bytes == "neu 3")
                        std::filesystem::remove(folder.File(name));
            }

            FileWriter next;
            if (nextFails)
                next.FailAtPoint(0);
            const FileWriteResult result = next.ReplaceFiles(SetOf(folder, {"nächster 1", "nächster 2", "nächster 3"}));
            EXPECT_EQ(result.ok, !nextFails);
            ASSERT_EQ(result.recovered.size(), 1u);
            EXPECT_EQ(result.recovered[0].completed, c.completed);
            const std::vector<std::string> paths{folder.File("p_1.txt"), folder.File("p_2.txt"), folder.File("p_3.txt")};
            EXPECT_EQ(result.recovered[0].paths, paths);
            const std::map<std::string, std::string> expected =
                !nextFails ? SetContents("nächster") : c.completed ? SetContents("neu") : SetContents("alt");
            EXPECT_EQ(folder.Contents(), expected);

            // Put right once: the write after it finds nothing to do.
            FileWriter third;
            const FileWriteResult again = third.ReplaceFiles(SetOf(folder, {"3", "3", "3"}));
            EXPECT_TRUE(again.ok);
            EXPECT_TRUE(again.recovered.empty());
        }
    }
}

// A writer waiting for another writer of the same names tells its hook once that it
// waits and then keeps calling it; a writer of other names in the same folder does
// not wait at all, also while the other writer is stopped inside its set.
TEST(FileWriterProcesses, OnlyWritersOfTheSameNamesWait)
{
    ScratchFolder folder;
    // Between the temporary files of its set.
    HeldWriter holder(SetOf(folder, {"erster 1", "erster 2", "erster 3"}), 4);

    // Another base in the same folder: written at once.
    FileWriter other;
    other.SetLockWait(std::chrono::milliseconds(0));
    const FileWriteResult otherResult =
        other.ReplaceFiles({{folder.File("q_1.txt"), "q 1"}, {folder.File("q_2.txt"), "q 2"}, {folder.File("q.txt"), "q"}});
    EXPECT_TRUE(otherResult.ok);
    EXPECT_FALSE(otherResult.waited);

    // The same names: it waits, telling the hook, until the holder goes on.
    std::vector<std::pair<std::string, bool>> calls;
    FileWriter same;
    same.WhileWaiting([&](const std::string& path, bool first) {
        calls.emplace_back(path, first);
        if (calls.size() == 5)
            holder.Release();
    });
    const FileWriteResult result = same.ReplaceFiles(SetOf(folder, {"zweiter 1", "zweiter 2", "zweiter 3"}));
    EXPECT_TRUE(holder.Finished());
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.waited);
    ASSERT_GE(calls.size(), 5u);
    EXPECT_TRUE(calls[0].second);
    EXPECT_TRUE(std::none_of(calls.begin() + 1, calls.end(), [](const auto& call) { return call.second; }));
    EXPECT_TRUE(std::find(kSetNames.begin(), kSetNames.end(), std::filesystem::path(calls[0].first).filename()) !=
                kSetNames.end())
        << calls[0].first;
    std::map<std::string, std::string> expected = SetContents("zweiter");
    expected.insert({{"q_1.txt", "q 1"}, {"q_2.txt", "q 2"}, {"q.txt", "q"}});
    EXPECT_EQ(folder.Contents(), expected);
}

// A folder that cannot take a new file (read-only; the search right alone) has its
// existing, writable targets written in place: cut, then written, and the result
// says the write was not atomic. A missing or protected target there fails before
// any file is cut. A folder without the right to read it takes new files and is
// written atomically. Runs as a user without the superuser's rights, who could
// write into any folder.
TEST(FileWriterProcesses, AFolderThatTakesNoNewFileIsWrittenInPlace)
{
    struct Case {
        const char* name;
        mode_t folderMode;
        std::vector<std::string> existing;  // the targets there before, "alt ..."
        std::string protectedFile;
        long long failAt;  // a fault point of the write, -1: none
        bool ok, inPlace;
        std::size_t failedIndex;
        std::map<std::string, std::string> after;
    };
    const std::map<std::string, std::string> alt{{"p_1.txt", "alt 1"}, {"p_2.txt", "alt 2"}, {"p_3.txt", "alt 3"}};
    const Case cases[] = {
        {"read-only folder", 0555, kSetNames, "", -1, true, true, 0, SetContents("neu")},
        {"search right alone", 0111, kSetNames, "", -1, true, true, 0, SetContents("neu")},
        {"no read right", 0333, kSetNames, "", -1, true, false, 0, SetContents("neu")},
        {"a target missing", 0555, {"p_1.txt", "p_3.txt"}, "", -1, false, false, 1,
         {{"p_1.txt", "alt 1"}, {"p_3.txt", "alt 3"}}},
        {"a target protected", 0555, kSetNames, "p_2.txt", -1, false, false, 1, alt},
        // The first temporary file's open is point 0; the in-place opens are 1 to 3,
        // then each file's write and close: point 6 is the second file's write.
        {"failing in the middle", 0555, kSetNames, "", 6, false, true, 1,
         {{"p_1.txt", "neu 1"}, {"p_2.txt", ""}, {"p_3.txt", "alt 3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        Child child([&] {
            DropPrivileges(folder);
            for (const std::string& name : c.existing)
                ScratchFolder::Write(folder.File(name), alt.at(name));
            if (!c.protectedFile.empty()) {
                ASSERT_EQ(::chmod(folder.File(c.protectedFile).c_str(), 0444), 0);
            }
            ASSERT_EQ(::chmod(folder.Path().c_str(), c.folderMode), 0);
            FileWriter writer;
            writer.FailAtPoint(c.failAt);
            const FileWriteResult result = writer.ReplaceFiles(SetOf(folder, {"neu 1", "neu 2", "neu 3"}));
            ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
            EXPECT_EQ(result.ok, c.ok);
            EXPECT_EQ(result.inPlace, c.inPlace);
            if (!c.ok) {
                EXPECT_EQ(result.failedIndex, c.failedIndex);
            }
            EXPECT_EQ(folder.Contents(), c.after);
        });
        EXPECT_TRUE(ExitedCleanly(child.Wait()));
    }
}

// A journal that another user could have written (a lock file that others may
// write) is not followed: the next writer writes its own set and puts nothing back.
TEST(FileWriterProcesses, AJournalOthersMayWriteIsNotFollowed)
{
    ScratchFolder folder;
    KillBetweenTheRenames(folder, 1);
    std::map<std::string, std::string> mixed = folder.Contents();
    for (const auto& [name, bytes] : LockFiles(mixed))
        if (bytes.starts_with("kovrane-journal")) {
            ASSERT_EQ(::chmod(folder.File(name).c_str(), 0666), 0);
        }
    FileWriter next;
    next.FailAtPoint(0);
    const FileWriteResult result = next.ReplaceFiles(SetOf(folder, {"n 1", "n 2", "n 3"}));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.recovered.empty());
    std::map<std::string, std::string> after = folder.Contents();
    LockFiles(after);
    EXPECT_EQ(after, mixed) << "the set was changed after a journal that is not its own";
}
