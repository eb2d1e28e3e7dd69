#include "result_files.h"

#include <algorithm>

#include "analysis_texts.h"
#include "number_format.h"
#include "parallel_text.h"

namespace {
// Lines of count items on pool, or on the program's pool when pool is null.
// Room for one line of `numbers` numbers with `decimals` decimals and their separators.
std::size_t LineRoom(int numbers, int decimals = 12)
{
    return static_cast<std::size_t>(numbers) * (FixedTextRoom(decimals) + 1);
}

template <class WriteLine>
void AppendLines(TextPool* pool, std::string& out, std::size_t count, std::size_t bytesPerItem, int numbers,
                 const WriteLine& writeLine, int decimals = 12)
{
    if (pool)
        AppendWrittenInParallel(*pool, out, count, bytesPerItem, LineRoom(numbers, decimals), writeLine);
    else
        AppendWrittenInParallel(out, count, bytesPerItem, LineRoom(numbers, decimals), writeLine);
}

// A row of the single-run file: "x\tw\ty\te\n".
char* WriteResultRow(char* at, const ResultPoint& point, int decimals = 12)
{
    at = WriteFixed(at, point.x, decimals);
    *at++ = '\t';
    at = WriteFixed(at, point.computed, decimals);
    *at++ = '\t';
    at = WriteFixed(at, point.exact, decimals);
    *at++ = '\t';
    at = WriteFixed(at, point.error, decimals);
    *at++ = '\n';
    return at;
}

void AppendResultTail(std::string& text, double maxError, int n, int decimals = 12)
{
    text += "\n\nMaximaler Fehler: ";
    AppendFixed(text, maxError, decimals);
    text += " zu N=";
    text += FormatInt(n);
}

void AppendSingleRunFileTextOn(TextPool* pool, std::string& text, const std::vector<ResultPoint>& points,
                               double maxError, int n)
{
    AppendLines(pool, text, points.size(), 64, 4,
                [&](char* at, std::size_t i) { return WriteResultRow(at, points[i]); });
    AppendResultTail(text, maxError, n);
}

std::string SingleRunFileTextOn(TextPool* pool, const std::vector<ResultPoint>& points, double maxError, int n)
{
    std::string text;
    AppendSingleRunFileTextOn(pool, text, points, maxError, n);
    return text;
}

// A row of Start's file `file` (0, 1, 2): "x ext3 exact\n", then the signed
// errors (the exact value minus the other value) of the extrapolations and of
// the runs after x.
char* WriteExtrapolationRow(char* at, const RichardsonTable& table, std::size_t file, std::size_t i)
{
    at = WriteFixed(at, table.x[i], 12);
    if (file == 0) {
        *at++ = ' ';
        at = WriteFixed(at, table.ext3[i], 12);
        *at++ = ' ';
        at = WriteFixed(at, table.exact[i], 12);
        *at++ = '\n';
        return at;
    }
    const double e = table.exact[i];
    const double values[2][3] = {{table.ext1[i], table.ext2[i], table.ext3[i]}, {table.yN[i], table.y2N[i], table.y4N[i]}};
    for (const double value : values[file - 1]) {
        *at++ = ' ';
        at = WriteFixed(at, e - value, 12);
    }
    *at++ = '\n';
    return at;
}

std::array<std::size_t, 3> AppendExtrapolationFileTextsOn(TextPool* pool, std::string& out,
                                                          const RichardsonTable& table)
{
    std::array<std::size_t, 3> lengths{};
    for (std::size_t file = 0; file < 3; ++file) {
        const std::size_t start = out.size();
        AppendLines(pool, out, table.Size(), file == 0 ? 48 : 64, file == 0 ? 3 : 4,
                    [&](char* at, std::size_t i) { return WriteExtrapolationRow(at, table, file, i); });
        lengths[file] = out.size() - start;
    }
    return lengths;
}

// Rows 0 ... rows - 1 written into `room` in chunks on the program's pool, chunk
// by chunk into regions of rowBytes per row; appends the chunks' texts to pieces.
template <class WriteRow>
void PlaceRows(char* room, std::size_t rowBytes, std::size_t rows, const WriteRow& writeRow,
               std::vector<std::string_view>& pieces)
{
    TextPool& pool = SharedTextPool();
    TextPool::Lease lease(pool);
    const std::size_t chunks =
        lease.Held() ? std::max<std::size_t>(1, std::min(pool.Threads() * kChunksPerThread, rows / kParallelTextChunkItems))
                     : 1;
    const std::size_t first = pieces.size();
    pieces.resize(first + chunks);
    const auto writeChunk = [&](std::size_t chunk) {
        const std::size_t begin = rows * chunk / chunks, end = rows * (chunk + 1) / chunks;
        char* const start = room + begin * rowBytes;
        char* at = start;
        for (std::size_t i = begin; i < end; ++i)
            at = writeRow(at, i);
        pieces[first + chunk] = std::string_view(start, static_cast<std::size_t>(at - start));
    };
    if (chunks > 1)
        pool.Run(chunks, writeChunk);
    else
        writeChunk(0);
}

std::array<std::string, 3> ExtrapolationFileTextsOn(TextPool* pool, const RichardsonTable& table)
{
    std::string all;
    const std::array<std::size_t, 3> lengths = AppendExtrapolationFileTextsOn(pool, all, table);
    std::array<std::string, 3> files;
    for (std::size_t file = 0, start = 0; file < 3; start += lengths[file++])
        files[file] = all.substr(start, lengths[file]);
    return files;
}
}  // namespace

namespace {
// Rows per chunk of a text written while the file is: small enough that the
// file's first write starts soon, large enough that taking a chunk costs little.
constexpr std::size_t kRowsPerWrittenChunk = 16384;
}  // namespace

SingleRunFileTextInWork::SingleRunFileTextInWork(char* room, std::size_t rowBytes,
                                                 const std::vector<ResultPoint>& points, double maxError, int n)
    : room_(room), rowBytes_(rowBytes), points_(points)
{
    AppendResultTail(tail_, maxError, n);
    chunks_ = std::max<std::size_t>(1, points.size() / kRowsPerWrittenChunk);
    pieces_.resize(chunks_);
    done_.assign(chunks_, 0);
    if (SharedThreadPoolThreads() > 1 && chunks_ > 1) {
        ThreadPool& pool = SharedThreadPool();
        lease_.emplace(pool);
        if (lease_->Held() && pool.Threads() > 1) {
            // One part per thread of the pool but the caller's, each taking chunks
            // in order until none is left.
            pool.Start(pool.Threads() - 1, [this](std::size_t) {
                while (WriteNextChunk()) {
                }
            });
            return;
        }
        lease_.reset();
    }
    while (WriteNextChunk()) {
    }
}

SingleRunFileTextInWork::~SingleRunFileTextInWork()
{
    try {
        Finish();
    } catch (...) {
    }
}

bool SingleRunFileTextInWork::WriteNextChunk()
{
    const std::size_t chunk = next_.fetch_add(1);
    if (chunk >= chunks_)
        return false;
    try {
        const std::size_t rows = points_.size();
        const std::size_t begin = rows * chunk / chunks_, end = rows * (chunk + 1) / chunks_;
        char* const start = room_ + begin * rowBytes_;
        char* at = start;
        for (std::size_t i = begin; i < end; ++i)
            at = WriteResultRow(at, points_[i]);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            pieces_[chunk] = std::string_view(start, static_cast<std::size_t>(at - start));
            done_[chunk] = 1;
        }
    } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_)
            failure_ = std::current_exception();
    }
    written_.notify_all();
    return true;
}

std::string_view SingleRunFileTextInWork::Piece(std::size_t i)
{
    if (i == chunks_)
        return tail_;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (failure_)
                std::rethrow_exception(failure_);
            if (done_[i])
                return pieces_[i];
        }
        if (!WriteNextChunk()) {
            // Every chunk is taken: chunk i is being written on the pool.
            std::unique_lock<std::mutex> lock(mutex_);
            written_.wait(lock, [&] { return done_[i] || failure_; });
        }
    }
}

void SingleRunFileTextInWork::Finish()
{
    while (WriteNextChunk()) {
    }
    if (lease_) {
        // Every chunk is taken: the parts end with the chunks they write.
        SharedThreadPool().Wait();
        lease_.reset();
    }
    if (failure_)
        std::rethrow_exception(failure_);
}

void PlaceExtrapolationFileTexts(char* room, std::size_t numberBytes, const RichardsonTable& table,
                                 std::array<std::vector<std::string_view>, 3>& pieces)
{
    const std::size_t rows = table.Size();
    for (std::size_t file = 0; file < 3; ++file) {
        pieces[file].clear();
        const std::size_t numbers = file == 0 ? 3 : 4;
        PlaceRows(room, numbers * numberBytes, rows,
                  [&](char* at, std::size_t i) { return WriteExtrapolationRow(at, table, file, i); }, pieces[file]);
        room += rows * numbers * numberBytes;
    }
}

std::string SingleRunFileText(const std::vector<ResultPoint>& points, double maxError, int n)
{
    return SingleRunFileTextOn(nullptr, points, maxError, n);
}

void AppendSingleRunFileText(std::string& out, const std::vector<ResultPoint>& points, double maxError, int n)
{
    AppendSingleRunFileTextOn(nullptr, out, points, maxError, n);
}

void AppendSingleRunFileText(std::string& out, const std::vector<ResultPoint>& points, double maxError, int n,
                             int decimals)
{
    AppendLines(nullptr, out, points.size(), 48 + 4 * static_cast<std::size_t>(std::max(decimals, 0)), 4,
                [&](char* at, std::size_t i) { return WriteResultRow(at, points[i], decimals); }, decimals);
    AppendResultTail(out, maxError, n, decimals);
}

std::string SingleRunFileText(TextPool& pool, const std::vector<ResultPoint>& points, double maxError, int n)
{
    return SingleRunFileTextOn(&pool, points, maxError, n);
}

std::array<std::string, 3> ExtrapolationFileTexts(const RichardsonTable& table)
{
    return ExtrapolationFileTextsOn(nullptr, table);
}

std::array<std::size_t, 3> AppendExtrapolationFileTexts(std::string& out, const RichardsonTable& table)
{
    return AppendExtrapolationFileTextsOn(nullptr, out, table);
}

std::array<std::string, 3> ExtrapolationFileTexts(TextPool& pool, const RichardsonTable& table)
{
    return ExtrapolationFileTextsOn(&pool, table);
}

std::string SolutionCsvFileName(const std::string& outputBase) { return outputBase + ".csv"; }

std::string SolutionCsvText(const std::vector<ResultPoint>& points, TableDialect dialect)
{
    const bool german = dialect == TableDialect::GermanCsv;
    const char separator = german ? ';' : ',';
    std::string text = german ? "\xEF\xBB\xBF" : "";
    text.reserve(text.size() + 40 + points.size() * (3 * (FixedTextRoom(12) + 1) + 16));
    text += std::string("x") + separator + "y" + separator + "y exakt" + separator + "Fehler y\r\n";
    for (const ResultPoint& point : points) {
        const std::size_t row = text.size();
        text += FormatFixed(point.x, 12);
        text += separator;
        text += FormatFixed(point.computed, 12);
        text += separator;
        text += FormatFixed(point.exact, 12);
        text += separator;
        text += FormatScientific(point.error, 6);
        if (german)
            std::replace(text.begin() + static_cast<std::ptrdiff_t>(row), text.end(), '.', ',');
        text += "\r\n";
    }
    return text;
}
