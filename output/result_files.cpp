/*
 * Writes computed results as text: the rows and closing line of a single run, the three
 * extrapolation files and a CSV table. The row writers put one row at a raw pointer and return its
 * end. AppendLines drives them into a growing string, PlaceRows into room the caller supplies, and
 * SingleRunFileTextInWork into a ring of slots that pool threads fill while a reader takes the
 * pieces in order. The row writers check no bounds, so the room per row has to fit the longest
 * possible numbers.
 */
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
    // The 1 is the separator or line break after a number. With 12 decimals the longest double
    // needs at most 324 bytes, so a line of four numbers gets 4 * 325 = 1300.
    return static_cast<std::size_t>(numbers) * (FixedTextRoom(decimals) + 1);
}

// numbers and decimals must match what writeLine really writes, because the room per line is
// computed from them alone.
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

// The last row already ends its line, so two blank lines come before this one. An error of 0.5 at
// n = 10 gives "Maximaler Fehler: 0.500000000000 zu N=10", with no line break after it.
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
    // File 0 has returned above, so file - 1 is 0 or 1 here. An exact value of 2 and an
    // extrapolated 1.5 give the error 0.5.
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
        // The lengths leave out what out held before, so a caller needs the old size of out to
        // find the first text.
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
    // Without the lease the calling thread writes everything as one chunk. The lower limit of 1
    // also covers zero rows, which give one empty piece.
    const std::size_t chunks =
        lease.Held() ? std::max<std::size_t>(1, std::min(pool.Threads() * kChunksPerThread, rows / kParallelTextChunkItems))
                     : 1;
    const std::size_t first = pieces.size();
    // Grown before the run, since the threads store into their own elements and a later resize
    // would move these.
    pieces.resize(first + chunks);
    const auto writeChunk = [&](std::size_t chunk) {
        // Ten rows in three chunks give 0 to 2, 3 to 5 and 6 to 9. A chunk starts where its first
        // row would lie if all rows had full length, so gaps remain between the texts and only the
        // views tell where the text is.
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
    // The step adds the length of the file just cut before file moves on.
    for (std::size_t file = 0, start = 0; file < 3; start += lengths[file++])
        files[file] = all.substr(start, lengths[file]);
    return files;
}
}  // namespace

namespace {
// Bytes of a slot of the single-run file's ring: a chunk small enough that the
// file's first write starts soon, large enough that taking a chunk costs little.
constexpr std::size_t kFileSlotBytes = std::size_t{1} << 20;
}  // namespace

std::size_t SingleRunFileTextInWork::Slots() { return 2 * SharedThreadPoolThreads() + 2; }

// The size of the room the constructor needs for the same rowBytes. A row longer than the usual
// slot makes the slots as large as that row.
std::size_t SingleRunFileTextInWork::RingBytes(std::size_t rowBytes)
{
    return Slots() * std::max(kFileSlotBytes, rowBytes);
}

SingleRunFileTextInWork::SingleRunFileTextInWork(char* room, std::size_t rowBytes,
                                                 const std::vector<ResultPoint>& points, double maxError, int n)
    : room_(room), rowsPerChunk_(std::max<std::size_t>(1, kFileSlotBytes / rowBytes)),
      slotBytes_(std::max(kFileSlotBytes, rowBytes)), slots_(Slots()), points_(points)
{
    AppendResultTail(tail_, maxError, n);
    // Rounded up. Rows of 1300 bytes give 806 rows per chunk, so 2000 points make 3 chunks.
    chunks_ = (points.size() + rowsPerChunk_ - 1) / rowsPerChunk_;
    // Both lists get their full size before the producers start, which write into them by index.
    pieces_.resize(chunks_);
    done_.assign(chunks_, 0);
    if (SharedThreadPoolThreads() > 1 && chunks_ > 1) {
        ThreadPool& pool = SharedThreadPool();
        lease_.emplace(pool);
        if (lease_->Held() && pool.Threads() > 1) {
            // One part per thread of the pool but the caller's, each taking chunks
            // in order while their slots are free.
            pool.Start(pool.Threads() - 1, [this](std::size_t) { Produce(); });
            return;
        }
        // With no producers, Piece writes the chunks itself on the calling thread.
        lease_.reset();
    }
}

SingleRunFileTextInWork::~SingleRunFileTextInWork()
{
    // Finish may rethrow a producer's failure, which must not leave a destructor. By then it has
    // waited for the producers, which use this object's members.
    try {
        Finish();
    } catch (...) {
    }
}

std::string_view SingleRunFileTextInWork::WriteChunk(std::size_t c, char* at) const
{
    // The last chunk may be shorter: of 2000 points at 806 per chunk, the third holds 1612 to
    // 1999. Only the points and the given memory are touched, so this runs without the mutex.
    const std::size_t begin = c * rowsPerChunk_, end = std::min(points_.size(), begin + rowsPerChunk_);
    char* const start = at;
    for (std::size_t i = begin; i < end; ++i)
        at = WriteResultRow(at, points_[i]);
    return std::string_view(start, static_cast<std::size_t>(at - start));
}

void SingleRunFileTextInWork::Produce()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stopped_ || failure_ || next_ >= chunks_)
            return;
        // Taken under the mutex, so a chunk goes to one thread only and the chunks are started in
        // order. With 10 slots and released_ at 0, chunks 0 to 9 may be written, while chunk 10
        // waits until Piece(1) is called.
        const std::size_t c = next_++;
        // The slot is free once the writer has taken the chunk that had it before.
        changed_.wait(lock, [&] { return stopped_ || failure_ || c < released_ + slots_; });
        if (stopped_ || failure_)
            return;
        // Formatting runs without the lock; otherwise the threads would work one at a time.
        lock.unlock();
        std::string_view piece;
        std::exception_ptr failure;
        try {
            piece = WriteChunk(c, Slot(c));
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        // The first failure is kept. The chunk is marked done with an empty piece, but Piece tests
        // failure_ before it returns one.
        if (failure && !failure_)
            failure_ = failure;
        pieces_[c] = piece;
        done_[c] = 1;
        changed_.notify_all();
    }
}

// Returns chunk i, or the closing line for i == chunks_. New chunks are to be asked for one after
// the other from 0, since without producers only the chunk at next_ gets written. Asking for chunk
// i gives up the slots of those before it, so their views must no longer be used.
std::string_view SingleRunFileTextInWork::Piece(std::size_t i)
{
    if (i == chunks_)
        return tail_;
    std::unique_lock<std::mutex> lock(mutex_);
    if (failure_)
        std::rethrow_exception(failure_);
    if (i < released_ || stopped_) {
        // Its slot may hold another chunk by now.
        lock.unlock();
        // This text lasts only until the next chunk that has to be written again.
        again_.resize(slotBytes_);
        const std::string_view piece = WriteChunk(i, again_.data());
        return piece;
    }
    // Set to i and not i + 1, so that the slot of chunk i stays reserved while the caller uses its
    // view.
    released_ = i;
    changed_.notify_all();
    if (!done_[i] && next_ == i) {
        // Nobody has taken it: this thread writes it (its slot is free: the
        // chunks before it are taken by the writer).
        ++next_;
        lock.unlock();
        const std::string_view piece = WriteChunk(i, Slot(i));
        lock.lock();
        pieces_[i] = piece;
        done_[i] = 1;
        changed_.notify_all();
    }
    changed_.wait(lock, [&] { return done_[i] || failure_; });
    if (failure_)
        std::rethrow_exception(failure_);
    return pieces_[i];
}

void SingleRunFileTextInWork::Finish()
{
    {
        // Set under the mutex, so that a producer between testing its condition and going to sleep
        // cannot miss the stop.
        const std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
    if (lease_) {
        // The producers must have ended before the lease goes back; after that failure_ can be
        // read without the mutex. A second call finds no lease and skips the wait.
        SharedThreadPool().Wait();
        lease_.reset();
    }
    if (failure_)
        std::rethrow_exception(failure_);
}

void PlaceExtrapolationFileTexts(char* room, std::size_t numberBytes, const RichardsonTable& table,
                                 std::array<std::vector<std::string_view>, 3>& pieces)
{
    // room must hold 3 + 4 + 4 = 11 numbers per row, with numberBytes counting the separator too:
    // 1000 rows at 325 bytes need 3575000. The pieces point into room and are valid only as long
    // as it is.
    const std::size_t rows = table.Size();
    for (std::size_t file = 0; file < 3; ++file) {
        pieces[file].clear();
        const std::size_t numbers = file == 0 ? 3 : 4;
        PlaceRows(room, numbers * numberBytes, rows,
                  [&](char* at, std::size_t i) { return WriteExtrapolationRow(at, table, file, i); }, pieces[file]);
        // Moves on by the full region, however short the text in it turned out.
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
    // A negative count of decimals would become a huge size in the cast, so it counts as 0 in this
    // estimate; the formatting itself takes it as 6.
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
    // The German form begins with the UTF-8 byte order mark, by which spreadsheet programs
    // recognise the encoding.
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
        // Scientific, because an error such as 1.5e-15 would show as zero with 12 fixed decimals.
        text += FormatScientific(point.error, 6);
        // Runs from the start of this row, so finished rows are not searched again. The separator
        // is ';' here, so the new commas stay apart from it: 0.5 becomes 0,5.
        if (german)
            std::replace(text.begin() + static_cast<std::ptrdiff_t>(row), text.end(), '.', ',');
        text += "\r\n";
    }
    return text;
}
