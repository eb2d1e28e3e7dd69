// The texts of the result files: the single run and the three extrapolation files.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "finite_difference_newton.h"
#include "richardson_extrapolation.h"
#include "thread_pool.h"

class TextPool;
enum class TableDialect;

// The solution's table for a spreadsheet (the runner's BASE.csv, the analysis
// window's "Lösung als CSV"): a heading line "x,y,y exakt,Fehler y", then a row per
// grid point, x, the value and the exact value with 12 decimals as in the
// single-run file, the error in exponent notation with 7 digits (an error far below
// the 12th decimal keeps its digits); RFC 4180 (commas, CRLF) or, for a German
// spreadsheet, semicolons and decimal commas after a UTF-8 byte order mark.
std::string SolutionCsvText(const std::vector<ResultPoint>& points, TableDialect dialect);
std::string SolutionCsvFileName(const std::string& outputBase);

// Rows "x\tw\ty\te\n" with 12 decimals for points 0 ... n + 1, two empty lines,
// then "Maximaler Fehler: E zu N=n" without a line end.
std::string SingleRunFileText(const std::vector<ResultPoint>& points, double maxError, int n);

// The same text appended to `out` (into the room it has; the program's pool).
void AppendSingleRunFileText(std::string& out, const std::vector<ResultPoint>& points, double maxError, int n);
// The same layout with `decimals` decimals for every number (Genauigkeit's file).
void AppendSingleRunFileText(std::string& out, const std::vector<ResultPoint>& points, double maxError, int n,
                             int decimals);

// The same text written for a gathering write while the file is, on the program's
// pool while the caller goes on, through a ring of a few chunk buffers in `room`
// (RingBytes of it), so that the text never needs room for all its rows: the
// rows in chunks, each chunk formatted into the ring's next free slot once the
// writer has taken the chunk that had it before; the pieces are the chunks' texts
// in order and then the lines after the rows. Piece(i), asked for in order,
// returns piece i once it is complete, valid until the next call (asking for it
// frees the slots of the pieces before it; a piece asked for again is formatted
// again). With a pool of
// one thread or one at work, each chunk is formatted when it is asked for. The
// room and the points stay untouched by the caller until Finish.
class SingleRunFileTextInWork {
public:
    // rowBytes: at least the longest row.
    SingleRunFileTextInWork(char* room, std::size_t rowBytes, const std::vector<ResultPoint>& points,
                            double maxError, int n);
    ~SingleRunFileTextInWork();  // waits for the pool
    SingleRunFileTextInWork(const SingleRunFileTextInWork&) = delete;
    SingleRunFileTextInWork& operator=(const SingleRunFileTextInWork&) = delete;

    // The room the ring takes: its slots, two per thread of the program's pool and
    // two more, each of a MiB (or one row, for rows longer than that). Fewer slots
    // hold the threads back behind the file's writes.
    static std::size_t RingBytes(std::size_t rowBytes);

    std::size_t Pieces() const { return chunks_ + 1; }  // the chunks and the tail
    std::string_view Piece(std::size_t i);
    // Stops the chunks not asked for yet, waits for the pool and rethrows what
    // failed.
    void Finish();

private:
    static std::size_t Slots();
    // Formats chunk c into `at`; returns its text.
    std::string_view WriteChunk(std::size_t c, char* at) const;
    char* Slot(std::size_t c) const { return room_ + (c % slots_) * slotBytes_; }
    // For the pool's threads: takes and formats chunks in order while there are.
    void Produce();

    char* room_;
    std::size_t rowsPerChunk_, slotBytes_, slots_;
    const std::vector<ResultPoint>& points_;
    std::size_t chunks_ = 0;
    std::string tail_;
    std::string again_;  // a piece asked for again
    std::mutex mutex_;   // for what follows
    std::condition_variable changed_;
    std::size_t next_ = 0;      // the next chunk not taken
    std::size_t released_ = 0;  // chunks below this are taken by the writer: their slots are free
    bool stopped_ = false;      // Finish: no more chunks
    std::vector<std::string_view> pieces_;
    std::vector<unsigned char> done_;
    std::exception_ptr failure_;
    std::optional<ThreadPool::Lease> lease_;  // held while the pool works on the text
};

// Start's three texts written in place the same way: room has numberBytes (at
// least the longest number with its separator) for every number of the three
// files, 11 per row; pieces[k] are file k's chunks in order.
void PlaceExtrapolationFileTexts(char* room, std::size_t numberBytes, const RichardsonTable& table,
                                 std::array<std::vector<std::string_view>, 3>& pieces);

// The files _1, _2 and _3: one line per point, values with 12 decimals separated by
// one blank, each line ending in "\n"; errors are signed, exact minus value.
std::array<std::string, 3> ExtrapolationFileTexts(const RichardsonTable& table);

// The same three texts appended one after the other to `out` (into the room it
// has; the program's pool); returns their lengths.
std::array<std::size_t, 3> AppendExtrapolationFileTexts(std::string& out, const RichardsonTable& table);

// The same texts, formatted on the threads of pool (see parallel_text.h).
std::string SingleRunFileText(TextPool& pool, const std::vector<ResultPoint>& points, double maxError, int n);
std::array<std::string, 3> ExtrapolationFileTexts(TextPool& pool, const RichardsonTable& table);
