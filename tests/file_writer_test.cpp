#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_writer.h"
#include "scratch_folder.h"

TEST(FileWriter, ReplacesASetOfFilesWhole)
{
    ScratchFolder folder;
    ScratchFolder::Write(folder.File("a.txt"), "old a");
    const std::string big(3 * FileWriter::kWriteChunk + 17, 'x');
    FileWriter writer;
    const FileWriteResult result =
        writer.ReplaceFiles({{folder.File("a.txt"), "new a"}, {folder.File("b.txt"), big}, {folder.File("c.txt"), ""}});
    EXPECT_TRUE(result.ok);
    const std::map<std::string, std::string> expected{{"a.txt", "new a"}, {"b.txt", big}, {"c.txt", ""}};
    EXPECT_EQ(folder.Contents(), expected);  // no temporary or backup file is left
}

// Every open, write, close and rename can fail; each failure leaves the earlier
// files exactly as they were (and no leftovers) and names the file that failed.
TEST(FileWriter, EveryFailurePointLeavesTheEarlierFiles)
{
    ScratchFolder folder;
    const std::string big(2 * FileWriter::kWriteChunk + 1, 'y');
    const std::vector<FileContent> set{{folder.File("a.txt"), "new a"}, {folder.File("b.txt"), big},
                                       {folder.File("c.txt"), "new c"}};
    long long points = 0;
    {
        ScratchFolder probe;
        FileWriter counter;
        ASSERT_TRUE(counter.ReplaceFiles({{probe.File("a.txt"), "new a"}, {probe.File("b.txt"), big},
                                          {probe.File("c.txt"), "new c"}})
                        .ok);
        points = counter.PointsPassed();
    }
    EXPECT_EQ(points, 3 + 5 + 3 + 3);  // per file open, writes, close; then three renames
    const std::map<std::string, std::string> before{{"a.txt", "old a"}, {"b.txt", "old b"}};
    for (long long point = 0; point < points; ++point) {
        ScratchFolder::Write(folder.File("a.txt"), "old a");
        ScratchFolder::Write(folder.File("b.txt"), "old b");
        std::filesystem::remove(folder.File("c.txt"));
        FileWriter writer;
        writer.FailAtPoint(point);
        const FileWriteResult result = writer.ReplaceFiles(set);
        EXPECT_FALSE(result.ok) << point;
        EXPECT_LT(result.failedIndex, 3u);
        EXPECT_EQ(folder.Contents(), before) << "failure point " << point;
    }
}

// A content in pieces is its bytes and then the pieces, in order: more pieces
// than one system call takes, empty ones, and pieces longer than a write chunk.
// The pieces go in one gathering write, one failure point, and a failure there
// leaves the target as it was.
TEST(FileWriter, ContentsInPiecesGoInOneGatheringWrite)
{
    ScratchFolder folder;
    std::string whole = "Kopf ";
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < 3000; ++i)
        texts.push_back(std::string(i % 7 == 0 ? 0 : i % 500 == 1 ? FileWriter::kWriteChunk + i : 1 + i % 97,
                                    static_cast<char>('a' + i % 26)));
    FileContent pieces{folder.File("a.txt"), "Kopf "};
    for (const std::string& text : texts) {
        pieces.pieces.push_back(text);
        whole += text;
    }
    FileContent onlyPieces{folder.File("b.txt"), {}, {std::string_view(texts[1]), std::string_view(texts[2])}};
    ASSERT_EQ(pieces.Text(), whole);
    ASSERT_EQ(pieces.Size(), whole.size());

    FileWriter writer;
    ASSERT_TRUE(writer.ReplaceFiles({pieces, onlyPieces}).ok);
    const std::map<std::string, std::string> expected{{"a.txt", whole}, {"b.txt", texts[1] + texts[2]}};
    EXPECT_EQ(folder.Contents(), expected);
    // Open, the bytes, the pieces, close; open, the pieces, close; two renames.
    EXPECT_EQ(writer.PointsPassed(), 4 + 3 + 2);

    ScratchFolder::Write(folder.File("a.txt"), "alt");
    FileWriter failing;
    failing.FailAtPoint(2);  // the pieces of a.txt
    EXPECT_FALSE(failing.ReplaceFiles({pieces}).ok);
    EXPECT_EQ(folder.Contents(), (std::map<std::string, std::string>{{"a.txt", "alt"}, {"b.txt", expected.at("b.txt")}}));
}

// A large file that a rename replaces is closed on a thread of its own (its last
// close gives its pages back): the set is replaced as any other, alone and with
// backups, twice in a row, and every descriptor held for that is closed soon.
TEST(FileWriter, LargeReplacedFilesAreClosedAside)
{
    const auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    ScratchFolder folder;
    const std::string large(3u << 20, 'a'), other(3u << 20, 'b');
    ScratchFolder::Write(folder.File("a.txt"), large);
    ScratchFolder::Write(folder.File("b.txt"), large);
    const auto before = openDescriptors();
    FileWriter writer;
    ASSERT_TRUE(writer.ReplaceFiles({{folder.File("a.txt"), other}}).ok);
    ASSERT_TRUE(writer.ReplaceFiles({{folder.File("a.txt"), large}, {folder.File("b.txt"), other}}).ok);
    ASSERT_TRUE(writer.ReplaceFiles({{folder.File("a.txt"), "kurz"}}).ok);
    const std::map<std::string, std::string> expected{{"a.txt", "kurz"}, {"b.txt", other}};
    EXPECT_EQ(folder.Contents(), expected);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (openDescriptors() > before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(openDescriptors(), before);
}

// Pieces handed over later follow the bytes and the pieces, each asked for once
// and in order, after the pieces' fault point; a failure there asks for none and
// leaves the target as it was.
TEST(FileWriter, LaterPiecesAreWrittenAsTheyCome)
{
    ScratchFolder folder;
    const std::vector<std::string> later{"drei ", std::string(FileWriter::kWriteChunk + 5, 'v'), "", "Ende"};
    std::vector<std::size_t> asked;
    FileContent content{folder.File("a.txt"), "eins ", {"zwei "}};
    content.laterPieces = later.size();
    content.laterPiece = [&](std::size_t i) {
        asked.push_back(i);
        return std::string_view(later[i]);
    };
    FileWriter writer;
    ASSERT_TRUE(writer.ReplaceFiles({content}).ok);
    EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1, 2, 3}));
    const std::string whole = "eins zwei drei " + later[1] + "Ende";
    EXPECT_EQ(folder.Contents(), (std::map<std::string, std::string>{{"a.txt", whole}}));
    EXPECT_EQ(writer.PointsPassed(), 4 + 1);  // open, the bytes, the pieces, close; the rename

    asked.clear();
    FileWriter failing;
    failing.FailAtPoint(2);  // the pieces
    EXPECT_FALSE(failing.ReplaceFiles({content}).ok);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(folder.Contents(), (std::map<std::string, std::string>{{"a.txt", whole}}));
}

TEST(FileWriter, MissingFolderFails)
{
    ScratchFolder folder;
    FileWriter writer;
    const FileWriteResult result = writer.ReplaceFiles({{folder.File("a.txt"), "a"}, {folder.File("no/b.txt"), "b"}});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failedIndex, 1u);
    EXPECT_TRUE(folder.Contents().empty());
}

// The system would cut a name at a NUL: "precious.conf\0x" would replace
// precious.conf. Such a name fails as a failed open of its file, and the set
// writes nothing.
TEST(FileWriter, ANameWithANulIsAFailedOpen)
{
    ScratchFolder folder;
    ScratchFolder::Write(folder.File("precious.conf"), "kostbar");
    const std::string withNul = folder.File("precious.conf") + std::string(1, '\0') + "x.txt";
    FileWriter writer;
    const FileWriteResult result = writer.ReplaceFiles({{folder.File("a.txt"), "a"}, {withNul, "neu"}});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failedIndex, 1u);
    const std::map<std::string, std::string> expected{{"precious.conf", "kostbar"}};
    EXPECT_EQ(folder.Contents(), expected);
}

namespace {
// Writes a file and gives it the mode, whatever the umask.
void WriteWithMode(const std::string& file, const std::string& bytes, mode_t mode)
{
    ScratchFolder::Write(file, bytes);
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
}

mode_t ModeOf(const std::string& file)
{
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
    return status.st_mode & 07777;
}

std::vector<std::string> OwnFiles(const ScratchFolder& folder)
{
    std::vector<std::string> own;
    for (const auto& [name, bytes] : folder.Contents())
        if (name.starts_with(".kovrane-"))
            own.push_back(name);
    return own;
}
}  // namespace

// A replaced file keeps its permission bits, alone and in a set (where it also has a
// backup); a new file gets what the umask leaves of 0666. A process that may write a
// read-only file (the superuser) replaces it and keeps it read-only.
TEST(FileWriter, PermissionBitsOfReplacedAndNewFiles)
{
    std::vector<mode_t> modes{0600, 0640, 0604, 0755, 0620};
    if (::geteuid() == 0)
        modes.push_back(0444);
    for (const mode_t mode : modes) {
        for (const bool inASet : {false, true}) {
            SCOPED_TRACE(std::to_string(mode) + (inASet ? " in a set" : " alone"));
            ScratchFolder folder;
            WriteWithMode(folder.File("a.txt"), "old a", mode);
            std::vector<FileContent> set{{folder.File("a.txt"), "new a"}};
            if (inASet)
                set.push_back({folder.File("b.txt"), "new b"});
            FileWriter writer;
            ASSERT_TRUE(writer.ReplaceFiles(set).ok);
            EXPECT_EQ(ScratchFolder::Read(folder.File("a.txt")), "new a");
            EXPECT_EQ(ModeOf(folder.File("a.txt")), mode);
            EXPECT_TRUE(OwnFiles(folder).empty());
        }
    }
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
        ScratchFolder folder;
        const mode_t previous = ::umask(mask);
        FileWriter writer;
        const bool ok = writer.ReplaceFiles({{folder.File("new.txt"), "n"}}).ok;
        ::umask(previous);
        ASSERT_TRUE(ok);
        EXPECT_EQ(ModeOf(folder.File("new.txt")), 0666 & ~mask) << "umask " << mask;
    }
}

// A name is as long as the file system allows (255 bytes here) for the targets, as
// the temporary files have short names of their own; one byte more fails as a
// failed open and leaves nothing behind.
TEST(FileWriter, LongNames)
{
    const std::string base(245, 'b');
    struct Case {
        std::vector<std::string> names;
        bool ok;
        std::size_t failedIndex;
    };
    const Case cases[] = {
        {{base + ".txt"}, true, 0},
        {{base + "_1.txt", base + "_2.txt", base + "_3.txt"}, true, 0},
        {{std::string(255, 'm')}, true, 0},
        {{std::string(256, 'm')}, false, 0},
        {{base + "_1.txt", base + "_skript.plt"}, false, 1},  // 256 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.back().size());
        ScratchFolder folder;
        std::map<std::string, std::string> expected;
        std::vector<FileContent> set;
        for (const std::string& name : c.names)
            expected[name] = "inhalt " + name;
        for (const std::string& name : c.names)
            set.push_back({folder.File(name), expected[name]});
        FileWriter writer;
        const FileWriteResult result = writer.ReplaceFiles(set);
        EXPECT_EQ(result.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(folder.Contents(), expected);
        } else {
            EXPECT_EQ(result.failedIndex, c.failedIndex);
            EXPECT_TRUE(folder.Contents().empty());
        }
    }
}

// Leftovers of the writer's own pattern are removed by the next write in their
// folder unless a running writer holds them; a leftover that happens to have the
// name the writer draws (as a fixed name did for a later process with the same id)
// does not stop it. Names that only resemble the pattern are not touched.
TEST(FileWriter, LeftoversAndNameCollisions)
{
    constexpr std::uint64_t kSeed = 15;
    // The first temporary name that a writer seeded so draws.
    std::string drawn;
    {
        ScratchFolder probe;
        FileWriter writer;
        writer.SeedNames(kSeed);
        writer.AtEveryPoint([&](long long point) {
            if (point != 1)
                return;
            for (const std::string& name : OwnFiles(probe))
                if (name.ends_with(".tmp"))
                    drawn = name;
        });
        ASSERT_TRUE(writer.ReplaceFiles({{probe.File("p.txt"), "p"}}).ok);
    }
    ASSERT_EQ(drawn.size(), std::string(".kovrane-XXXXXX.tmp").size());

    ScratchFolder folder;
    const std::map<std::string, std::string> unrelated{
        {".kovrane-abc.tmp", "1"},   {".kovrane-ABCDEFG.tmp", "2"}, {".kovrane-ABCDEF.tmpx", "3"},
        {"kovrane-ABCDEF.tmp", "4"}, {".kovrane-ABC-EF.tmp", "5"},  {"p.txt.4711-1.tmp", "6"},
        {".kovrane-ABCDEF.txt", "7"}};
    for (const auto& [name, bytes] : unrelated)
        ScratchFolder::Write(folder.File(name), bytes);

    // Held by a running writer: kept, and the writer draws another name.
    ScratchFolder::Write(folder.File(drawn), "held");
    const int held = ::open(folder.File(drawn).c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    {
        FileWriter writer;
        writer.SeedNames(kSeed);
        EXPECT_TRUE(writer.ReplaceFiles({{folder.File("p.txt"), "first"}}).ok);
    }
    std::map<std::string, std::string> expected = unrelated;
    expected[drawn] = "held";
    expected["p.txt"] = "first";
    EXPECT_EQ(folder.Contents(), expected);

    // Left over (nobody holds it any more): removed, also when it is the drawn name,
    // and together with a backup left over.
    ::close(held);
    const std::string backup = ".kovrane-b4ckup.bak";
    ScratchFolder::Write(folder.File(backup), "old backup");
    {
        FileWriter writer;
        writer.SeedNames(kSeed);
        EXPECT_TRUE(writer.ReplaceFiles({{folder.File("p.txt"), "second"}, {folder.File("q.txt"), "q"}}).ok);
    }
    expected.erase(drawn);
    expected["p.txt"] = "second";
    expected["q.txt"] = "q";
    EXPECT_EQ(folder.Contents(), expected);
}

// Two writers of one set: while the first is at any of its points (from its first
// temporary to its last rename, failing there or not), a second one cannot get in.
// Told not to wait it fails as a failed open of its first file and changes nothing;
// the first one's set is then whole, or the earlier files are back.
TEST(FileWriter, ASecondWriterCannotGetIntoASet)
{
    const std::string big(FileWriter::kWriteChunk + 5, 'a');
    const std::map<std::string, std::string> before{{"a.txt", "old a"}, {"c.txt", "old c"}};
    long long points = 0;
    for (long long k = 0; k == 0 || k < points; ++k) {
        for (const bool firstFails : {false, true}) {
            SCOPED_TRACE("point " + std::to_string(k) + (firstFails ? ", the first writer fails there" : ""));
            ScratchFolder folder;
            for (const auto& [name, bytes] : before)
                ScratchFolder::Write(folder.File(name), bytes);
            const std::vector<FileContent> first{
                {folder.File("a.txt"), big}, {folder.File("b.txt"), "first b"}, {folder.File("c.txt"), "first c"}};
            const std::vector<FileContent> second{
                {folder.File("a.txt"), "second a"}, {folder.File("b.txt"), "second b"}, {folder.File("c.txt"), "second c"}};
            FileWriter writer;
            bool interleaved = false;
            writer.AtEveryPoint([&](long long point) {
                if (point != k)
                    return;
                interleaved = true;
                const std::map<std::string, std::string> during = folder.Contents();
                FileWriter other;
                other.SetLockWait(std::chrono::milliseconds(0));
                const FileWriteResult result = other.ReplaceFiles(second);
                EXPECT_FALSE(result.ok);
                EXPECT_EQ(result.failedIndex, 0u);
                EXPECT_EQ(other.PointsPassed(), 0) << "the second writer began its set";
                EXPECT_EQ(folder.Contents(), during) << "the second writer changed the folder";
            });
            if (firstFails)
                writer.FailAtPoint(k);
            const FileWriteResult result = writer.ReplaceFiles(first);
            if (k == 0 && !firstFails)
                points = writer.PointsPassed();
            ASSERT_TRUE(interleaved);
            EXPECT_EQ(result.ok, !firstFails);
            const std::map<std::string, std::string> whole{{"a.txt", big}, {"b.txt", "first b"}, {"c.txt", "first c"}};
            EXPECT_EQ(folder.Contents(), firstFails ? before : whole);
        }
    }
    EXPECT_EQ(points, 4 + 3 + 3 + 3);  // open, writes, close per file; three renames
}
