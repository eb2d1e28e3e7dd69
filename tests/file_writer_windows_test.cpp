// The file writer through the Windows API: sets replaced whole, failures undone,
// bytes and names as given, read-only targets left alone, leftovers swept, and a
// second writer kept out of a set in progress.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "file_writer.h"
#include "scratch_folder.h"

namespace {
// The folder's files by their UTF-8 names.
std::map<std::string, std::string> Utf8Contents(const ScratchFolder& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        const std::u8string name = entry.path().filename().u8string();
        std::ifstream stream(entry.path(), std::ios::binary);
        contents[std::string(name.begin(), name.end())] = std::string(std::istreambuf_iterator<char>(stream), {});
    }
    return contents;
}

std::string Utf8Path(const ScratchFolder& folder, const std::string& name)
{
    const std::u8string base = folder.Path().u8string();
    return std::string(base.begin(), base.end()) + "\\" + name;
}
}  // namespace

TEST(WindowsFileWriter, WritesBytesAndNamesAsGiven)
{
    ScratchFolder folder;
    const std::string umlautName = "L\xC3\xB6sung \xC3\xA4.txt";  // "Lösung ä.txt"
    const std::string lines = "x\r\ny\n\r\n\x1A\xFF end";          // no translation of line ends, no end of file at ^Z
    const std::string big(2 * FileWriter::kWriteChunk + 3, '\n');
    ScratchFolder::Write(folder.File("b.txt"), "old b");
    FileWriter writer;
    ASSERT_TRUE(writer
                    .ReplaceFiles({{Utf8Path(folder, umlautName), lines},
                                   {Utf8Path(folder, "b.txt"), big},
                                   {Utf8Path(folder, "c.txt"), ""}})
                    .ok);
    const std::map<std::string, std::string> expected{{umlautName, lines}, {"b.txt", big}, {"c.txt", ""}};
    EXPECT_EQ(Utf8Contents(folder), expected);  // and no temporary or backup file
}

// Whichever open, write, close or move fails, the set's earlier files are back as
// they were, nothing of the writer is left, and the failing file is named.
TEST(WindowsFileWriter, AFailureAnywhereLeavesTheTargetsAsTheyWere)
{
    const std::string big(FileWriter::kWriteChunk + 1, 'z');
    long long points = 0;
    {
        ScratchFolder probe;
        FileWriter counter;
        ASSERT_TRUE(counter.ReplaceFiles({{probe.File("p.txt"), big}, {probe.File("q.txt"), "q"}}).ok);
        points = counter.PointsPassed();
    }
    ASSERT_EQ(points, (1 + 2 + 1) + (1 + 1 + 1) + 2);
    for (long long point = 0; point < points; ++point) {
        ScratchFolder folder;
        ScratchFolder::Write(folder.File("q.txt"), "old q");
        FileWriter writer;
        writer.FailAtPoint(point);
        const FileWriteResult result = writer.ReplaceFiles({{folder.File("p.txt"), big}, {folder.File("q.txt"), "q"}});
        EXPECT_FALSE(result.ok) << point;
        EXPECT_EQ(result.failedIndex, point < 4 || point == 7 ? 0u : 1u) << point;
        EXPECT_EQ(Utf8Contents(folder), (std::map<std::string, std::string>{{"q.txt", "old q"}})) << point;
    }
}

TEST(WindowsFileWriter, ARefusedTargetChangesNothing)
{
    ScratchFolder folder;
    ScratchFolder::Write(folder.File("a.txt"), "old a");
    ScratchFolder::Write(folder.File("b.txt"), "read-only b");
    ASSERT_TRUE(::SetFileAttributesA(folder.File("b.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    FileWriter writer;
    const FileWriteResult readOnly = writer.ReplaceFiles({{folder.File("a.txt"), "new a"}, {folder.File("b.txt"), "b"}});
    EXPECT_FALSE(readOnly.ok);
    EXPECT_EQ(readOnly.failedIndex, 1u);
    const FileWriteResult noFolder = writer.ReplaceFiles({{folder.File("a.txt"), "new a"}, {folder.File("x\\c.txt"), "c"}});
    EXPECT_FALSE(noFolder.ok);
    EXPECT_EQ(noFolder.failedIndex, 1u);
    EXPECT_EQ(Utf8Contents(folder), (std::map<std::string, std::string>{{"a.txt", "old a"}, {"b.txt", "read-only b"}}));
    ::SetFileAttributesA(folder.File("b.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Files of the writer's pattern that nobody holds are left over from a writer that
// was killed and go with the next write; one that is held, or that only looks alike,
// stays.
TEST(WindowsFileWriter, SweepsLeftoversButNotHeldOrForeignFiles)
{
    ScratchFolder folder;
    const std::map<std::string, std::string> kept{
        {".kovrane-HeLd01.tmp", "held"}, {".kovrane-ABCDEFG.tmp", "longer"}, {"kovrane-ABCDEF.tmp", "no dot"}};
    for (const auto& [name, bytes] : kept)
        ScratchFolder::Write(folder.File(name), bytes);
    ScratchFolder::Write(folder.File(".kovrane-l3ft0v.tmp"), "left over");
    ScratchFolder::Write(folder.File(".kovrane-Ba4kup.bak"), "left over");
    const HANDLE held = ::CreateFileA(folder.File(".kovrane-HeLd01.tmp").c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    OVERLAPPED at{};
    ASSERT_TRUE(::LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at));
    FileWriter writer;
    EXPECT_TRUE(writer.ReplaceFiles({{folder.File("p.txt"), "p"}}).ok);
    ::CloseHandle(held);
    std::map<std::string, std::string> expected = kept;
    expected["p.txt"] = "p";
    EXPECT_EQ(Utf8Contents(folder), expected);
}

// While one writer is anywhere in its set, a writer in another thread (or process)
// that may not wait fails at its first file and changes nothing.
TEST(WindowsFileWriter, ASecondWriterWaitsForTheFolder)
{
    ScratchFolder folder;
    ScratchFolder::Write(folder.File("a.txt"), "old a");
    FileWriter first;
    long long interleaved = 0;
    first.AtEveryPoint([&](long long) {
        const std::map<std::string, std::string> during = Utf8Contents(folder);
        std::thread([&] {
            FileWriter second;
            second.SetLockWait(std::chrono::milliseconds(0));
            const FileWriteResult result = second.ReplaceFiles({{folder.File("a.txt"), "second"}});
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.failedIndex, 0u);
        }).join();
        EXPECT_EQ(Utf8Contents(folder), during);
        ++interleaved;
    });
    ASSERT_TRUE(first.ReplaceFiles({{folder.File("a.txt"), "first a"}, {folder.File("b.txt"), "first b"}}).ok);
    EXPECT_EQ(interleaved, first.PointsPassed());

    // One that may wait a moment says so through its hook: once with first = true
    // and the file it waits for, then again while it waits, and gives up.
    FileWriter holder;
    holder.AtEveryPoint([&](long long point) {
        if (point != 0)
            return;
        std::thread([&] {
            FileWriter waiting;
            waiting.SetLockWait(std::chrono::milliseconds(60));
            std::vector<std::pair<std::string, bool>> calls;
            waiting.WhileWaiting([&](const std::string& path, bool firstCall) { calls.emplace_back(path, firstCall); });
            const FileWriteResult result = waiting.ReplaceFiles({{folder.File("b.txt"), "waiting"}});
            EXPECT_FALSE(result.ok);
            EXPECT_TRUE(result.waited);
            ASSERT_GE(calls.size(), 2u);
            EXPECT_EQ(calls[0], std::make_pair(folder.File("b.txt"), true));
            EXPECT_FALSE(calls[1].second);
        }).join();
    });
    ASSERT_TRUE(holder.ReplaceFiles({{folder.File("a.txt"), "first a"}}).ok);
    EXPECT_EQ(Utf8Contents(folder), (std::map<std::string, std::string>{{"a.txt", "first a"}, {"b.txt", "first b"}}));

    FileWriter after;  // and once the set is done, the folder is free again
    after.SetLockWait(std::chrono::milliseconds(0));
    EXPECT_TRUE(after.ReplaceFiles({{folder.File("a.txt"), "after"}}).ok);
}
