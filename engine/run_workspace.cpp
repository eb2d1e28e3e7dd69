/*
 * Buffers are kept by capacity and change hands by swap, so a run takes over memory without
 * copying its contents. RunLedger gives the bytes each buffer may occupy for a grid;
 * RoomBeyondRows measures the excess over those rows and ReleaseBeyondRows frees the buffers that
 * exceed them. Result points, log room and table are lent out in pairs of calls, one giving the
 * memory up and one storing it again. The solver stays here, and solverPoints_ must change
 * together with it, because its arrays are judged by that count.
 */
#include "run_workspace.h"

#include <algorithm>
#include <array>
#include <new>

#include "run_ledger.h"
#include "unwritten_growth.h"

namespace {
// The temporary leaves with the old memory and frees it at the end of the statement; clear() would
// only reset the size.
template <class Buffer>
void ReleaseBuffer(Buffer& buffer)
{
    Buffer().swap(buffer);
}

// A string's room beyond the characters it holds in itself.
std::size_t StringRoom(const std::string& text)
{
    // An empty string's capacity is the room inside the object. If that is 15, a capacity of 15
    // counts as 0 and one of 31 as 31.
    return text.capacity() > std::string().capacity() ? text.capacity() : 0;
}

template <class Table>
auto Columns(Table& table)
{
    return std::array{&table.x, &table.yN, &table.y2N, &table.y4N, &table.ext1, &table.ext2, &table.ext3, &table.exact};
}

std::size_t TableBytes(const RichardsonTable& table)
{
    std::size_t bytes = 0;
    for (const std::vector<double>* column : Columns(table))
        bytes += column->capacity() * sizeof(double);
    return bytes;
}

// Cut off at 0, so that a buffer smaller than its row does not hide the excess of another in the
// sum.
double Beyond(std::size_t room, double row) { return std::max(0.0, static_cast<double>(room) - row); }
}  // namespace

double RunWorkspace::RoomBeyondRows(const RunLedger& ledger, std::size_t gridPoints) const
{
    const double points = static_cast<double>(gridPoints);
    // HeldBytes covers the solver's arrays and the typed rows in one figure, so their two ledger
    // rows are added before comparing. The parked log room counts in full, as ReleaseBeyondRows
    // frees it unconditionally.
    return Beyond(solver_.HeldBytes(),
                  ledger.Bytes(KeptBuffer::SolverArrays, points) + ledger.Bytes(KeptBuffer::TypedRows, points)) +
           Beyond(points_.capacity() * sizeof(ResultPoint), ledger.Bytes(KeptBuffer::ResultPoints, points)) +
           Beyond(StringRoom(fileText_), ledger.Bytes(KeptBuffer::FileText, points)) +
           Beyond(TableBytes(table_), ledger.Bytes(KeptBuffer::ExtrapolationTable, points)) +
           static_cast<double>(StringRoom(logRoom_));
}

void RunWorkspace::ReleaseBeyondRows(const RunLedger& ledger, std::size_t gridPoints, std::string& log)
{
    const double points = static_cast<double>(gridPoints);
    const auto beyond = [&](std::size_t room, KeptBuffer buffer) {
        return static_cast<double>(room) > ledger.Bytes(buffer, points);
    };
    if (static_cast<double>(solver_.HeldBytes()) >
        ledger.Bytes(KeptBuffer::SolverArrays, points) + ledger.Bytes(KeptBuffer::TypedRows, points)) {
        solver_ = FiniteDifferenceNewton();
        solverPoints_ = 0;
    }
    if (beyond(points_.capacity() * sizeof(ResultPoint), KeptBuffer::ResultPoints))
        ReleaseBuffer(points_);
    // The room of a file with numbers below 10^4 in magnitude; a file of larger
    // numbers is built afresh the next time.
    if (beyond(fileText_.capacity(), KeptBuffer::FileText))
        ReleaseBuffer(fileText_);
    if (beyond(TableBytes(table_), KeptBuffer::ExtrapolationTable))
        table_ = RichardsonTable();
    ReleaseBuffer(logRoom_);
    if (beyond(log.capacity(), KeptBuffer::StepLog))
        ReleaseBuffer(log);
}

void RunWorkspace::Release()
{
    solver_ = FiniteDifferenceNewton();
    solverPoints_ = 0;
    ReleaseBuffer(points_);
    ReleaseBuffer(fileText_);
    ReleaseBuffer(logRoom_);
    table_ = RichardsonTable();
}

std::size_t RunWorkspace::KeptBytes() const
{
    return solver_.HeldBytes() + points_.capacity() * sizeof(ResultPoint) + StringRoom(fileText_) +
           StringRoom(logRoom_) + TableBytes(table_);
}

bool RunWorkspace::InitialiseSolver(const BoundaryValueProblem& problem)
{
    const std::size_t points = problem.n < 1 ? 0 : static_cast<std::size_t>(problem.n) + 2;
    if (points > solverPoints_) {
        solver_ = FiniteDifferenceNewton();
        solverPoints_ = 0;
    }
    if (!solver_.Initialise(problem)) {
        if (problem.n >= 1)
            solverPoints_ = 0;  // a failed Initialise gives its arrays back
        return false;
    }
    // Only ever raised here: after N = 100 (102 points) a run with N = 50 leaves 102, and a return
    // to N = 100 releases nothing.
    if (points > solverPoints_)
        solverPoints_ = points;
    return true;
}

std::vector<ResultPoint> RunWorkspace::TakePoints(std::size_t gridPoints)
{
    if (points_.capacity() < gridPoints)
        ReleaseBuffer(points_);
    // The vector handed out may still hold elements of an earlier run, or have no room at all when
    // the kept one was too small; the caller sets the size.
    std::vector<ResultPoint> points;
    points.swap(points_);
    return points;
}

void RunWorkspace::GiveBackPoints(std::vector<ResultPoint>& points)
{
    // The larger of the two buffers stays; the other ends up in the argument, which is left empty.
    if (points.capacity() > points_.capacity())
        points_.swap(points);
    ReleaseBuffer(points);
}

std::string& RunWorkspace::FileText(std::size_t bytes)
{
    if (fileText_.capacity() < bytes)
        ReleaseBuffer(fileText_);
    fileText_.clear();
    fileText_.reserve(bytes);
    return fileText_;
}

char* RunWorkspace::FileRoom(std::size_t bytes)
{
    // The size never shrinks here, so it may exceed the bytes asked for, and the caller must keep
    // the length of its own text.
    if (fileText_.size() < bytes) {
        if (fileText_.capacity() < bytes)
            ReleaseBuffer(fileText_);
        GrowUnwritten(fileText_, bytes);
    }
    return fileText_.data();
}

void RunWorkspace::ParkLogRoom(std::string& log)
{
    log.clear();
    if (log.capacity() > logRoom_.capacity())
        logRoom_.swap(log);
    ReleaseBuffer(log);
}

void RunWorkspace::TakeLogRoom(std::string& log)
{
    // The parked string was cleared before it was stored, so a swap leaves the log empty; without
    // a swap the log keeps its text.
    if (logRoom_.capacity() > log.capacity())
        logRoom_.swap(log);
    ReleaseBuffer(logRoom_);
}

void RunWorkspace::KeepTable(RichardsonTable& table)
{
    std::swap(table_, table);
    table = RichardsonTable();
}

void RunWorkspace::TakeTable(RichardsonTable& table, int steps)
{
    const std::size_t points = steps < 0 ? 0 : static_cast<std::size_t>(steps) + 1;
    for (std::vector<double>* column : Columns(table_))
        if (column->capacity() < points)
            ReleaseBuffer(*column);
    // After the swap table_ holds what the caller passed in, which the next line frees.
    std::swap(table, table_);
    table_ = RichardsonTable();
}
