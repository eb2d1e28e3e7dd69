/*
 * Solves problem 1 by Newton steps, builds the step log in memory and puts the result table on
 * disk. Run drives the solver and passes each vector, and later the result points, to
 * FormatParallel, which writes short texts directly and splits long ones over the threads through
 * OnAllThreads. The workers sleep at start_ between jobs and meet the caller again at done_. Since
 * log_, file_, parts_ and job_ are shared by all of this, one object serves one Run at a time.
 */
#include "floor_compute.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "problem_catalogue.h"
#include "problem_entries.h"

namespace {
// Room for any double in fixed notation with up to 15 decimals and a separator.
constexpr std::size_t kNumberRoom = 340;
// Texts of fewer items are formatted on the calling thread alone.
constexpr std::size_t kFewItems = 1u << 15;

// A default of the catalogue as the dialog reads it back from its field.
double FieldValue(const ProblemDefault& value)
{
    if (value.kind == ProblemDefault::Kind::Text)
        return std::strtod(value.text.c_str(), nullptr);
    // Printing with 15 decimals and parsing again gives the rounded value a field would hold:
    // 1.0/3 becomes 0.333333333333333, a different double. The longest text, sign and 309 digits
    // before the point, still fits in 400 characters.
    char text[400];
    std::snprintf(text, sizeof text, "%.15f", value.number);
    return std::strtod(text, nullptr);
}

char* Fixed(char* at, double value, int decimals)
{
    // Returns the position after the last character, with no terminating zero; the caller must
    // have kNumberRoom bytes free at the given position.
    return std::to_chars(at, at + kNumberRoom, value, std::chars_format::fixed, decimals).ptr;
}
}  // namespace

char* FloorCompute::Buffer::Room(std::size_t extra)
{
    // bytes.size() is the room and size the part in use. Doubling keeps repeated growth cheap, but
    // a resize may move the text, so pointers from an earlier Room call end here.
    if (bytes.size() < size + extra)
        bytes.resize(std::max(bytes.size() * 2, size + extra));
    return bytes.data() + size;
}

void FloorCompute::Buffer::Append(std::string_view text)
{
    std::memcpy(Room(text.size()), text.data(), text.size());
    size += text.size();
}

FloorCompute::FloorCompute(std::size_t threads)
    : threads_(std::max<std::size_t>(1, threads)), parts_(threads_),
      start_(static_cast<std::ptrdiff_t>(threads_)), done_(static_cast<std::ptrdiff_t>(threads_))
{
    // Starts at 1 because the calling thread is thread 0, yet both barriers count it too.
    for (std::size_t t = 1; t < threads_; ++t) {
        workers_.emplace_back([this, t] {
            for (;;) {
                start_.arrive_and_wait();
                // Read only after the barrier, which makes the plain writes to stop_ and job_
                // visible here.
                if (stop_)
                    return;
                (*job_)(t);
                done_.arrive_and_wait();
            }
        });
    }
}

FloorCompute::~FloorCompute()
{
    // Must be set before the workers are released. They then return without reaching done_, and
    // workers_, declared last, is joined before the barriers are destroyed.
    stop_ = true;
    start_.arrive_and_wait();
}

void FloorCompute::OnAllThreads(const std::function<void(std::size_t)>& job)
{
    // Only the address is kept; it stays valid because this call does not return until every
    // worker has passed done_.
    job_ = &job;
    start_.arrive_and_wait();
    job(0);
    done_.arrive_and_wait();
}

template <class Format>
void FloorCompute::FormatParallel(Buffer& target, std::size_t count, std::size_t itemRoom, const Format& format)
{
    if (count < kFewItems) {
        // Waking the threads would cost more than they save.
        char* at = target.Room(count * itemRoom);
        for (std::size_t i = 0; i < count; ++i)
            at = format(at, i);
        target.size = static_cast<std::size_t>(at - target.bytes.data());
        return;
    }
    OnAllThreads([&](std::size_t t) {
        Buffer& part = parts_[t];
        part.size = 0;
        char* at = part.Room(itemRoom);
        // The last position where a whole item still fits; beyond it the part must grow, and at
        // and limit are taken afresh.
        char* limit = part.bytes.data() + part.bytes.size() - itemRoom;
        // Neighbouring slices share their bounds, so no item is lost or doubled: 100000 items on 3
        // threads split at 33333 and 66666.
        for (std::size_t i = count * t / threads_, end = count * (t + 1) / threads_; i < end; ++i) {
            if (at > limit) {
                part.size = static_cast<std::size_t>(at - part.bytes.data());
                at = part.Room(itemRoom);
                limit = part.bytes.data() + part.bytes.size() - itemRoom;
            }
            at = format(at, i);
        }
        part.size = static_cast<std::size_t>(at - part.bytes.data());
    });
    std::vector<std::size_t> offsets(threads_);
    std::size_t total = target.size;
    for (std::size_t t = 0; t < threads_; ++t) {
        offsets[t] = total;
        total += parts_[t].size;
    }
    // Grows the target once before the copy, since a resize during it would move the bytes under
    // the other threads.
    target.Room(total - target.size);
    OnAllThreads([&](std::size_t t) {
        std::memcpy(target.bytes.data() + offsets[t], parts_[t].bytes.data(), parts_[t].size);
    });
    target.size = total;
}

FloorCompute::Result FloorCompute::Run(int n, const std::string& path)
{
    ProblemEntry entry;
    FindProblemEntry(1, entry);
    BoundaryValueProblem problem{1, n, FieldValue(entry.x0), FieldValue(entry.y0), FieldValue(entry.xn),
                                 FieldValue(entry.yn)};
    const double tol = FieldValue(entry.tol);
    const int itmax = static_cast<int>(FieldValue(entry.itmax));
    constexpr int kLogDecimals = 5, kFileDecimals = 12;

    Result result;
    log_.size = 0;
    if (!solver_.Initialise(problem))
        throw std::runtime_error("no room for the solver");
    // The two boundary points are included, so vectors up to n = 32765 are formatted on the
    // calling thread.
    const std::size_t row = static_cast<std::size_t>(n) + 2;
    auto vector = [&](const double* values) {
        FormatParallel(log_, row, kNumberRoom, [values](char* at, std::size_t i) {
            at = Fixed(at, values[i], kLogDecimals);
            *at++ = ' ';
            return at;
        });
        result.logNumbers += row;
    };
    char number[kNumberRoom];
    for (int k = 1; k <= itmax; ++k) {
        log_.Append("Iterationsschritt: " + std::to_string(k) + "\r\nY: ");
        // Formatted before Iterate, so the log shows the values the step starts from.
        vector(solver_.Approximation());
        log_.Append("\r\n");
        const double norm = solver_.Iterate();
        log_.Append("V: ");
        vector(solver_.Correction());
        log_.Append("\r\nNorm von V: ");
        log_.Append({number, Fixed(number, norm, kLogDecimals)});
        log_.Append("     Länge der Vektoren: " + std::to_string(row) + "\r\n\r\n");
        result.steps = k;
        // Without this break the loop ends after itmax steps, and the result is written all the
        // same.
        if (ToleranceReached(norm, tol))
            break;
    }

    const double maxError = ComputeResultPass(solver_, points_);
    file_.size = 0;
    FormatParallel(file_, points_.size(), 4 * kNumberRoom, [this](char* at, std::size_t i) {
        const ResultPoint& point = points_[i];
        at = Fixed(at, point.x, kFileDecimals);
        *at++ = '\t';
        at = Fixed(at, point.computed, kFileDecimals);
        *at++ = '\t';
        at = Fixed(at, point.exact, kFileDecimals);
        *at++ = '\t';
        at = Fixed(at, point.error, kFileDecimals);
        *at++ = '\n';
        return at;
    });
    result.fileNumbers = 4 * points_.size();
    file_.Append("\n\nMaximaler Fehler: ");
    file_.Append({number, Fixed(number, maxError, kFileDecimals)});
    file_.Append(" zu N=" + std::to_string(n));

    const std::string temporary = path + ".floor.tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + temporary);
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    for (std::size_t written = 0; written < file_.size;) {
        const ssize_t count = ::write(fd, file_.bytes.data() + written, file_.size - written);
        if (count <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write " + temporary);
        }
        written += static_cast<std::size_t>(count);
    }
    // The rename comes only after a successful close, so an existing file at path is not replaced
    // when closing reports an error.
    if (::close(fd) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot replace " + path);
    result.logBytes = log_.size;
    result.fileBytes = file_.size;
    return result;
}
