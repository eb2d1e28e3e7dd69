#include "run_workspace.h"

#include <new>

#include "run_ledger.h"

namespace {
template <class Buffer>
void ReleaseBuffer(Buffer& buffer)
{
    Buffer().swap(buffer);
}
}  // namespace

void RunWorkspace::KeepAtMost(const RunLedger& ledger, std::size_t gridPoints, std::string& log)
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
    if (beyond(log.capacity(), KeptBuffer::StepLog))
        ReleaseBuffer(log);
    else
        log.clear();
}

void RunWorkspace::Release()
{
    solver_ = FiniteDifferenceNewton();
    solverPoints_ = 0;
    ReleaseBuffer(points_);
    ReleaseBuffer(fileText_);
}

std::size_t RunWorkspace::KeptBytes() const
{
    return solver_.HeldBytes() + points_.capacity() * sizeof(ResultPoint) +
           (fileText_.capacity() > std::string().capacity() ? fileText_.capacity() : 0);  // not the string's own room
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
    if (points > solverPoints_)
        solverPoints_ = points;
    return true;
}

std::vector<ResultPoint> RunWorkspace::TakePoints(std::size_t gridPoints)
{
    if (points_.capacity() < gridPoints)
        ReleaseBuffer(points_);
    std::vector<ResultPoint> points;
    points.swap(points_);
    return points;
}

void RunWorkspace::GiveBackPoints(std::vector<ResultPoint>& points)
{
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
