#include <gtest/gtest.h>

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

TEST(FileWriter, MissingFolderFails)
{
    ScratchFolder folder;
    FileWriter writer;
    const FileWriteResult result = writer.ReplaceFiles({{folder.File("a.txt"), "a"}, {folder.File("no/b.txt"), "b"}});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failedIndex, 1u);
    EXPECT_TRUE(folder.Contents().empty());
}
