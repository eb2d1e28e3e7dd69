#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "number_format.h"
#include "parallel_text.h"
#include "result_files.h"

namespace {
// Values whose texts differ in length from one to the next: signs, magnitudes from
// 1e-9 to 1e25 (longer than the formatter's small buffer with 12 decimals),
// infinities and NaN.
double Value(std::size_t i)
{
    switch (i % 11) {
    case 3:
        return -std::numeric_limits<double>::infinity();
    case 7:
        return std::numeric_limits<double>::quiet_NaN();
    default:
        return std::sin(static_cast<double>(i)) * std::pow(10.0, static_cast<double>(i % 35) - 9);
    }
}

std::vector<double> Values(std::size_t count)
{
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = Value(i);
    return values;
}
}  // namespace

// The texts are those of one loop, on one thread and on many; the row does not
// divide into the chunks evenly and the text it is appended to is not empty.
TEST(ParallelText, TextsDoNotDependOnTheThreadCount)
{
    TextPool one(1), three(3), many(16);
    const std::vector<double> values = Values(200003);
    std::string expected = "Y: ";
    for (double value : values)
        expected += FormatFixed(value, 5) + " ";
    const int n = static_cast<int>(values.size()) - 2;
    for (TextPool* pool : {&one, &three, &many}) {
        std::string text = "Y: ";
        AppendVector(*pool, text, values.data(), n, 5);
        EXPECT_EQ(text, expected) << pool->Threads() << " threads";
        text = "Y: ";
        AppendVector(*pool, text, values.data(), n, 5);  // again, into the kept buffers
        EXPECT_EQ(text, expected) << pool->Threads() << " threads, second text";
    }

    std::vector<ResultPoint> points(100001);
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = {Value(i), Value(i + 1), Value(i + 2), Value(i + 5)};
    RichardsonTable table;
    ASSERT_TRUE(table.Resize(70000));
    std::size_t k = 0;
    for (auto* column : {&table.x, &table.yN, &table.y2N, &table.y4N, &table.ext1, &table.ext2, &table.ext3, &table.exact})
        for (double& entry : *column)
            entry = Value(k++);
    const std::string single = SingleRunFileText(one, points, 0.25, 100000);
    const std::array<std::string, 3> extrapolation = ExtrapolationFileTexts(one, table);
    const std::string secondRow = FormatFixed(points[1].x, 12) + "\t" + FormatFixed(points[1].computed, 12) + "\t" +
                                  FormatFixed(points[1].exact, 12) + "\t" + FormatFixed(points[1].error, 12) + "\n";
    EXPECT_EQ(single.substr(single.find('\n') + 1, secondRow.size()), secondRow);
    for (TextPool* pool : {&three, &many}) {
        EXPECT_EQ(SingleRunFileText(*pool, points, 0.25, 100000), single) << pool->Threads() << " threads";
        EXPECT_EQ(ExtrapolationFileTexts(*pool, table), extrapolation) << pool->Threads() << " threads";
    }
    EXPECT_EQ(SingleRunFileText(points, 0.25, 100000), single) << "the program's pool";
}

// The single-run file through its ring of chunk buffers and Start's three files
// written in place, chunk by chunk into regions of their room, are the files'
// texts when their pieces are joined: below and above the count formatted on the
// threads, for rows that do not divide evenly, and for more chunks than the ring
// has slots; the single-run file's pieces taken at once (the taker writes chunks
// itself), after the pool is done with the ring's first round, only after Finish
// (each formatted again), and twice over (as the size and then the text).
TEST(ParallelText, APlacedFileIsTheFileText)
{
    for (const std::size_t rows :
         {std::size_t{10}, kParallelTextThreshold + 7, std::size_t{250001}, std::size_t{600001}}) {
        SCOPED_TRACE(rows);
        std::vector<ResultPoint> points(rows);
        double largest = 0.0;
        for (std::size_t i = 0; i < rows; ++i) {
            points[i] = {Value(i), Value(i + 1), Value(i + 2), Value(i + 5)};
            for (double v : {points[i].x, points[i].computed, points[i].exact, points[i].error})
                largest = std::isfinite(v) ? std::max(largest, std::fabs(v)) : largest;
        }
        const std::size_t rowBytes = 4 * (FixedTextBound(largest, 12) + 1);
        const std::string file = SingleRunFileText(points, 1e-7, static_cast<int>(rows) - 2);
        for (const int taken : {0, 1, 2, 3}) {
            std::string inWorkRoom(SingleRunFileTextInWork::RingBytes(rowBytes), '#');
            SingleRunFileTextInWork inWork(inWorkRoom.data(), rowBytes, points, 1e-7, static_cast<int>(rows) - 2);
            if (taken == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::string text;
            std::size_t size = 0;
            if (taken == 3)
                for (std::size_t i = 0; i < inWork.Pieces(); ++i)
                    size += inWork.Piece(i).size();
            if (taken != 2)
                for (std::size_t i = 0; i < inWork.Pieces(); ++i)
                    text += inWork.Piece(i);
            inWork.Finish();
            if (taken == 2)
                for (std::size_t i = 0; i < inWork.Pieces(); ++i)
                    text += inWork.Piece(i);
            EXPECT_EQ(text == file, true) << "taken " << taken;
            if (taken == 3)
                EXPECT_EQ(size, file.size());
        }

        RichardsonTable table;
        ASSERT_TRUE(table.Resize(static_cast<int>(rows) - 1));
        std::size_t k = 0;
        for (auto* column : {&table.x, &table.yN, &table.y2N, &table.y4N, &table.ext1, &table.ext2, &table.ext3,
                             &table.exact})
            for (double& entry : *column)
                entry = Value(k++);
        const std::size_t numberBytes = FixedTextBound(2e25, 12) + 1;
        std::string tableRoom(rows * 11 * numberBytes, '#');
        std::array<std::vector<std::string_view>, 3> pieces;
        PlaceExtrapolationFileTexts(tableRoom.data(), numberBytes, table, pieces);
        const std::array<std::string, 3> files = ExtrapolationFileTexts(table);
        for (std::size_t file = 0; file < 3; ++file) {
            std::string text;
            for (const std::string_view piece : pieces[file])
                text += piece;
            EXPECT_EQ(text, files[file]) << "file " << file;
        }
    }
}

// A failing item leaves the text as it was, and the pool builds the next text.
TEST(ParallelText, AFailingItemLeavesTheTextAndThePoolWhole)
{
    TextPool pool(4);
    for (std::size_t failing : {std::size_t{0}, std::size_t{77777}, std::size_t{99999}}) {
        std::string text = "vorher";
        EXPECT_THROW(AppendInParallel(pool, text, 100000, 8,
                                      [&](std::string& part, std::size_t i) {
                                          if (i == failing)
                                              throw std::runtime_error("item");
                                          part += 'x';
                                      }),
                     std::runtime_error)
            << failing;
        EXPECT_EQ(text, "vorher");
    }
    const std::vector<double> values = Values(50000);
    std::string expected;
    for (double value : values)
        expected += FormatFixed(value, 3) + " ";
    std::string text;
    AppendVector(pool, text, values.data(), static_cast<int>(values.size()) - 2, 3);
    EXPECT_EQ(text, expected);
}

// Two threads building texts on one pool at once: one of them may format on its
// own thread, both get their whole text.
TEST(ParallelText, CallersOnTwoThreadsShareAPool)
{
    TextPool pool(4);
    const std::vector<double> values = Values(60000);
    const int n = static_cast<int>(values.size()) - 2;
    std::string expected[2];
    for (int decimals : {2, 7})
        for (double value : values)
            expected[decimals == 7] += FormatFixed(value, decimals) + " ";
    std::string texts[2];
    int mismatches[2] = {0, 0};
    auto build = [&](int caller) {
        for (int round = 0; round < 20; ++round) {
            texts[caller].clear();
            AppendVector(pool, texts[caller], values.data(), n, caller ? 7 : 2);
            mismatches[caller] += texts[caller] != expected[caller];
        }
    };
    std::thread other(build, 1);
    build(0);
    other.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
}

// A text of several batches, and a shorter one after it into the same string and
// the same kept buffers: each holds its own items only. A failing item in a later
// batch leaves the text as it was.
TEST(ParallelText, TextsOfManyBatchesHoldTheirOwnItemsOnly)
{
    TextPool pool(3);
    // 64 bytes expected per item: a batch holds kParallelTextBatchBytes / 64 items.
    constexpr std::size_t kBytesPerItem = 64;
    const std::size_t batch = kParallelTextBatchBytes / kBytesPerItem;
    auto item = [](std::string& text, std::size_t i) {
        text += FormatInt(static_cast<int>(i));
        text.append(i % 7, static_cast<char>('a' + i % 26));
        text.push_back(';');
    };
    std::string text = "Kopf ";
    for (const std::size_t count : {3 * batch + 12345, batch / 2 + 1, 2 * batch}) {
        SCOPED_TRACE(count);
        std::string expected = "Kopf ";
        for (std::size_t i = 0; i < count; ++i)
            item(expected, i);
        text.resize(5);  // the room of the longer text before stays
        AppendInParallel(pool, text, count, kBytesPerItem, item);
        EXPECT_EQ(text, expected);
    }
    EXPECT_THROW(AppendInParallel(pool, text, 3 * batch, kBytesPerItem,
                                  [&](std::string& part, std::size_t i) {
                                      if (i == 2 * batch + 5)
                                          throw std::runtime_error("item");
                                      item(part, i);
                                  }),
                 std::runtime_error);
    std::string expected = "Kopf ";
    for (std::size_t i = 0; i < 2 * batch; ++i)
        item(expected, i);
    EXPECT_EQ(text, expected);
}

// Items written in place that are far longer than the bytes expected per item:
// the chunks grow as they fill, the text is that of one loop, and the kept
// buffers serve a text of appended items next (and in-place items after that). A
// failing item leaves the text as it was.
TEST(ParallelText, ItemsWrittenInPlaceGrowTheirChunks)
{
    TextPool pool(4);
    constexpr std::size_t kCount = 100000, kRoom = 64;
    auto write = [](char* at, std::size_t i) {
        const std::size_t length = 1 + (i * 7919) % kRoom;  // 1 ... 64 bytes
        for (std::size_t k = 0; k < length; ++k)
            *at++ = static_cast<char>('a' + (i + k) % 26);
        return at;
    };
    std::string expected = "Kopf ";
    char item[kRoom];
    for (std::size_t i = 0; i < kCount; ++i)
        expected.append(item, write(item, i));
    for (int round = 0; round < 2; ++round) {
        std::string text = "Kopf ";
        AppendWrittenInParallel(pool, text, kCount, 1, kRoom, write);
        EXPECT_EQ(text, expected) << "round " << round;
        std::string appended = "Kopf ";
        AppendInParallel(pool, appended, kCount, 1, [&](std::string& part, std::size_t i) {
            char own[kRoom];
            part.append(own, write(own, i));
        });
        EXPECT_EQ(appended, expected) << "round " << round;
    }
    std::string text = "vorher";
    EXPECT_THROW(AppendWrittenInParallel(pool, text, kCount, 1, kRoom,
                                         [&](char* at, std::size_t i) {
                                             if (i == 77777)
                                                 throw std::runtime_error("item");
                                             return write(at, i);
                                         }),
                 std::runtime_error);
    EXPECT_EQ(text, "vorher");
}
