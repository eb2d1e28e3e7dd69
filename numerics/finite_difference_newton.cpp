#include "finite_difference_newton.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <type_traits>

#include "difference_rows.h"
#include "problem_catalogue.h"
#include "problem_formulas.h"
#include "row_stream.h"

bool FiniteDifferenceNewton::Initialise(const BoundaryValueProblem& problem)
{
    problem_ = problem;
    if (problem.n < 1)
        return false;
    const std::size_t points = static_cast<std::size_t>(problem.n) + 2;
    const bool typed = problem.problem == kOwnEquationProblem && problem.formulas;
    const std::size_t rows = typed ? std::min<std::size_t>(static_cast<std::size_t>(problem.n), kTypedEquationRowsPerPass) : 0;
    for (int end = 0; end < 2; ++end) {
        condition_[end] = typed ? problem.formulas->Condition(end == 0 ? IntervalEnd::Left : IntervalEnd::Right) : nullptr;
        slopeUnknown_[end] = condition_[end] && condition_[end]->NamesSlope();
    }
    const std::size_t unknowns = points + (slopeUnknown_[0] ? 1 : 0) + (slopeUnknown_[1] ? 1 : 0);
    try {
        w_.assign(points, 0.0);
        v_.assign(unknowns, 0.0);
        u_.assign(unknowns, 0.0);
        for (auto* row : {&rowF_, &rowFy_, &rowFyp_})
            row->assign(rows, 0.0);
    } catch (const std::bad_alloc&) {
        for (auto* array : {&w_, &v_, &u_, &rowF_, &rowFy_, &rowFyp_})
            std::vector<double>().swap(*array);
        return false;
    }

    const int n = problem.n;
    const double x0 = problem.x0, xn = problem.xn, y0 = problem.y0, yn = problem.yn;
    h_ = (xn - x0) / static_cast<double>(n + 1);
    w_[0] = y0;
    w_[n + 1] = yn;
    for (int i = 1; i <= n; ++i)
        w_[i] = ((static_cast<double>(i) * (yn - y0)) * h_) / (xn - x0) + y0;
    // An end slope that is unknown starts as the straight line's.
    slope_[0] = slope_[1] = (yn - y0) / (xn - x0);
    if ((problem.previous && !problem.previous->empty()) || (typed && problem.formulas->HasStart()))
        StartFromGiven();
    return true;
}

namespace {
// The value at x of the polygon through the points (in the order of their grid);
// beyond its ends the end value.
double Interpolated(const std::vector<ResultPoint>& points, double x, std::size_t& segment)
{
    const bool ascending = points.back().x >= points.front().x;
    const auto before = [&](double a, double b) { return ascending ? a < b : a > b; };
    if (!before(points.front().x, x))
        return points.front().computed;
    if (!before(x, points.back().x))
        return points.back().computed;
    while (segment + 2 < points.size() && !before(x, points[segment + 1].x))
        ++segment;
    const ResultPoint& a = points[segment];
    const ResultPoint& b = points[segment + 1];
    const double t = (x - a.x) / (b.x - a.x);
    return a.computed + t * (b.computed - a.computed);
}
}  // namespace

void FiniteDifferenceNewton::StartFromGiven()
{
    const int n = problem_.n;
    if (problem_.previous && !problem_.previous->empty()) {
        std::size_t segment = 0;
        for (int i = 0; i <= n + 1; ++i)
            w_[i] = Interpolated(*problem_.previous, GridAbscissa(i), segment);
    } else {
        // The abscissae in the rows' buffer, a pass at a time.
        const std::size_t pass = rowF_.size();  // at least 1 row: n >= 1
        for (std::size_t first = 0; first < static_cast<std::size_t>(n) + 2; first += pass) {
            const std::size_t count = std::min(pass, static_cast<std::size_t>(n) + 2 - first);
            for (std::size_t k = 0; k < count; ++k)
                rowF_[k] = GridAbscissa(static_cast<int>(first + k));
            problem_.formulas->StartValues(count, rowF_.data(), w_.data() + first);
        }
    }
    // An end whose value is given keeps it; an end with a condition starts from the
    // given values, and an unknown slope from their difference there.
    if (!condition_[0])
        w_[0] = problem_.y0;
    if (!condition_[1])
        w_[n + 1] = problem_.yn;
    slope_[0] = (w_[1] - w_[0]) / h_;
    slope_[1] = (w_[n + 1] - w_[n]) / h_;
}

namespace {

// Asks for the cache line of `p` to be owned for writing. w is read by the threads
// that evaluate a typed equation's rows, so its lines may lie in their caches
// when the correction is added; each store would then wait for the other copies
// to be given up, one line after another. Asked for ahead of the stores, the
// lines come while the loop goes on. Values are untouched.
inline void PrefetchForWriting(const double* p)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    asm volatile("prefetchw %0" : : "m"(*p));
#elif defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p, 1);
#else
    (void)p;
#endif
}
// How far ahead of the correction's stores into w: far enough for a line to come
// from another processor's cache while the loop does that many points.
constexpr int kWritePrefetchDistance = 128;

// The values of a built-in problem's formulas, inlined at each row.
template <class P>
struct InlineRows {
    static constexpr bool kOtherThreadsReadW = false;
    static int Ready(int, int limit) { return limit; }
    RowValues At(int, double x, double y, double t) const { return {P::Fy(x, y, t), P::Fyp(x, y, t), P::F(x, y, t)}; }
};

// The values of a typed equation, evaluated in bulk before the sweep reaches
// them. A row depends on w only, which changes only in the back substitution, so
// the rows see the same x, y and y' as the sweep would, formed by the same
// operations (InteriorRows). From kTypedRowsStreamedFrom rows on, formulas that
// take part (EquationFormulas::StartRowStream) stream them through the room as a
// ring: their threads evaluate chunks ahead of the sweep, and the sweep evaluates
// a chunk itself when it gets there first. Otherwise the rows come in passes as
// large as the room.
class TypedRows {
public:
    static constexpr bool kOtherThreadsReadW = true;
    TypedRows(const EquationFormulas& formulas, const InteriorRows& rows, std::vector<double>& f,
              std::vector<double>& fy, std::vector<double>& fyp)
        : formulas_(formulas), rows_(rows), room_{f.data(), fy.data(), fyp.data()}, pass_(f.size())
    {
        if (static_cast<std::size_t>(rows.n) >= kTypedRowsStreamedFrom && pass_ >= kTypedRowsStreamedFrom) {
            stream_.emplace(rows, room_[0], room_[1], room_[2], pass_);
            streaming_ = formulas_.StartRowStream(*stream_);
            if (!streaming_)
                stream_.reset();
        }
    }
    ~TypedRows()
    {
        if (!streaming_)
            return;
        // The sweep has ended early: the threads ahead stop where they are.
        stream_->Stop();
        try {
            formulas_.FinishRows();
        } catch (...) {
            // A failure of rows nobody reads any more.
        }
    }
    TypedRows(const TypedRows&) = delete;
    TypedRows& operator=(const TypedRows&) = delete;

    // Rows i ... the returned row (at most limit) can be read with At.
    int Ready(int i, int limit)
    {
        if (i > last_)
            stream_ ? NextChunk(i) : NextPass(i);
        return std::min(last_, limit);
    }
    // Row i of the rows made ready.
    RowValues At(int i, double, double, double) const
    {
        const std::size_t k = static_cast<std::size_t>(i - first_);
        return {fy_[k], fyp_[k], f_[k]};
    }
    // Row i, made ready when it is not.
    RowValues Next(int i)
    {
        Ready(i, i);
        return At(i, 0.0, 0.0, 0.0);
    }

private:
    void NextPass(int i)
    {
        first_ = i;
        last_ = static_cast<int>(std::min<long long>(rows_.n, i + static_cast<long long>(pass_) - 1));
        formulas_.EvaluateRows(rows_, first_, last_, room_[0], room_[1], room_[2]);
        f_ = room_[0];
        fy_ = room_[1];
        fyp_ = room_[2];
    }

    void NextChunk(int i)
    {
        RowStream& stream = *stream_;
        const std::size_t chunk = stream.ChunkOf(i);
        stream.ReadUpTo(chunk);
        first_ = stream.FirstRow(chunk);
        last_ = stream.LastRow(chunk);
        f_ = stream.F(chunk);
        fy_ = stream.Fy(chunk);
        fyp_ = stream.Fyp(chunk);
        bool evaluate = stream.Take(chunk);
        if (!evaluate && !stream.WaitUntilWritten(chunk)) {
            // A thread ahead has failed: FinishRows rethrows its failure, or the
            // sweep goes on alone.
            if (streaming_) {
                streaming_ = false;
                formulas_.FinishRows();
            }
            evaluate = true;
        }
        if (evaluate)
            formulas_.EvaluateRows(rows_, first_, last_, f_, fy_, fyp_);
        // The last chunk is there: the threads ahead leave before w changes.
        if (chunk + 1 == stream.Chunks() && streaming_) {
            streaming_ = false;
            formulas_.FinishRows();
        }
    }

    const EquationFormulas& formulas_;
    InteriorRows rows_;
    double* room_[3];    // f, f_y, f_y'
    std::size_t pass_;   // the rows the room holds
    std::optional<RowStream> stream_;
    bool streaming_ = false;  // whether threads of the formulas may be in the stream
    double *f_ = nullptr, *fy_ = nullptr, *fyp_ = nullptr;
    int first_ = 0, last_ = 0;
};

// One Newton step with the formula values of `rows` (see Iterate).
template <class Rows>
double NewtonStep(Rows& rows, int n, double h, double x0, double xn, double* const w, double* const z, double* const u,
                  PivotMeasure& measure)
{
    const double x1 = h + x0;   // abscissa of row 1
    const double xLast = xn - h;  // abscissa of row n
    const double h2 = h + h;

    // Forward pass: each row of the Jacobian is built from the current w and
    // factorised at once. Rows depend on w only, which changes only in the back
    // substitution below.
    CroutSweep<1> sweep(u, {z});
    // Row 1 (with n = 1 it is also row n; its own formulas are used).
    {
        const double t = (w[2] - w[0]) / h2;
        rows.Ready(1, 1);
        const DifferenceRow row = InteriorRow(rows.At(1, x1, w[1], t), h, w[0], w[1], w[2]);
        sweep.First(1, row.a, row.b, {row.d});
    }
    // Rows 2 ... n - 1. The Jacobian's b[i] and c[i] both come from the value of
    // the derivative by y' at the row's point; the formulas are pure, so it is
    // taken once.
    // The rows come in runs that are ready (Ready), so that the loop over a run
    // calls nothing and keeps its running values in registers.
    for (int i = 2; i <= n - 1;) {
        const int runEnd = rows.Ready(i, n - 1);
        for (; i <= runEnd; ++i) {
            const double x = static_cast<double>(i) * h + x0;
            const double t = (w[i + 1] - w[i - 1]) / h2;
            const DifferenceRow row = InteriorRow(rows.At(i, x, w[i], t), h, w[i - 1], w[i], w[i + 1]);
            sweep.Next(static_cast<std::size_t>(i), row.c, row.a, row.b, {row.d});
        }
    }
    // Row n, when it is not row 1.
    if (n >= 2) {
        const double t = (w[n + 1] - w[n - 1]) / h2;
        rows.Ready(n, n);
        const DifferenceRow row = InteriorRowBeforeGivenEnd(rows.At(n, xLast, w[n], t), h, w[n - 1], w[n], w[n + 1]);
        sweep.Last(static_cast<std::size_t>(n), row.c, row.a, {row.d});
    }

    // Back substitution and correction, with the norm taken on the way. The running
    // maximum over i = 2 ... n + 1 skips NaNs in any order; |v[1]| starts the scan in
    // the method, so a NaN there makes the norm NaN.
    measure = {sweep.Conditioning(), static_cast<long long>(sweep.SmallestPivotRow()), sweep.ZeroPivot()};
    double* const v = z;
    v[0] = 0.0;
    v[n + 1] = 0.0;
    double largest = 0.0;  // |v[n + 1]|
    sweep.BackSubstitute(1, static_cast<std::size_t>(n), [&](std::size_t r, double next) {
        const int i = static_cast<int>(r);
        if constexpr (Rows::kOtherThreadsReadW)
            if (i >= kWritePrefetchDistance)
                PrefetchForWriting(w + (i - kWritePrefetchDistance));
        w[i] = next + w[i];
        if (i >= 2) {
            const double magnitude = std::fabs(next);
            if (magnitude > largest)
                largest = magnitude;
        }
    });
    const double first = std::fabs(v[1]);
    if (std::isnan(first))
        return first;
    return largest > first ? largest : first;
}
}  // namespace

// The conditions at the ends enter the system as rows of their own (see
// difference_rows.h): an end whose condition names y' adds its slope as an unknown
// with a condition row and a ghost row, one that names y alone a condition row for
// its value. Every difference stays central, so the error remains a series in
// even powers of h and Richardson's extrapolation keeps its orders; the system
// stays tridiagonal and one Crout sweep solves it.
double FiniteDifferenceNewton::IterateWithConditions()
{
    const int n = problem_.n;
    const double h = h_, x0 = problem_.x0, xn = problem_.xn;
    const EquationFormulas& formulas = *problem_.formulas;
    const int first = slopeUnknown_[0] ? 1 : 0;  // the entry of y0 in u_ and v_
    double* const w = w_.data();
    double* const u = u_.data();
    double* const z = v_.data();

    // The values f, f_y, f_y' at an end, with the end's y' as given.
    const auto atEnd = [&](double x, double y, double yp) {
        double f = 0.0, fy = 0.0, fyp = 0.0;
        formulas.Evaluate(1, &x, &y, &yp, &f, &fy, &fyp);
        return RowValues{fy, fyp, f};
    };

    CroutSweep<1> sweep(u, {z});
    std::size_t row = 0;
    const auto eliminate = [&](const DifferenceRow& r) { sweep.Row(row++, r); };

    if (slopeUnknown_[0]) {
        const ConditionValues g = condition_[0]->At(x0, w[0], slope_[0]);
        eliminate(LeftSlopeConditionRow(g.g, g.gy, g.gyp));
        eliminate(LeftGhostRow(atEnd(x0, w[0], slope_[0]), h, w[0], w[1], slope_[0]));
    } else if (condition_[0]) {
        const ConditionValues g = condition_[0]->At(x0, w[0], 0.0);
        eliminate(ValueConditionRow(g.g, g.gy));
    } else {
        z[first] = 0.0;
        u[first] = 0.0;
        row = static_cast<std::size_t>(first + 1);
    }

    // The interior rows, evaluated in passes as in the built-in sweep, every one
    // in InteriorRow's order (row n too: these runs' files show it). Row n next to
    // a given value at Xn has no entry after it.
    const InteriorRows grid{n, h, x0, xn, w};
    TypedRows rows(formulas, grid, rowF_, rowFy_, rowFyp_);
    for (int i = 1; i <= n; ++i) {
        DifferenceRow row = InteriorRow(rows.Next(i), h, w[i - 1], w[i], w[i + 1]);
        if (i == n && !condition_[1])
            row.b = 0.0;
        eliminate(row);
    }

    const int last = n + 1 + first;  // the entry of y_{n+1}
    if (slopeUnknown_[1]) {
        eliminate(RightGhostRow(atEnd(xn, w[n + 1], slope_[1]), h, w[n], w[n + 1], slope_[1]));
        const ConditionValues g = condition_[1]->At(xn, w[n + 1], slope_[1]);
        eliminate(RightSlopeConditionRow(g.g, g.gy, g.gyp));
    } else if (condition_[1]) {
        const ConditionValues g = condition_[1]->At(xn, w[n + 1], 0.0);
        eliminate(ValueConditionRow(g.g, g.gy));
    } else {
        z[last] = 0.0;
        u[last] = 0.0;
        row = static_cast<std::size_t>(last + 1);
    }

    // The rows are numbered from the left slope's (0) or y0's; the pivot's row is
    // told as the grid point it belongs to where it is one.
    pivots_ = {sweep.Conditioning(), static_cast<long long>(sweep.SmallestPivotRow()) - first, sweep.ZeroPivot()};
    // Back substitution from the last row; the corrections replace z in place.
    sweep.BackSubstitute(0, row - 1);
    if (slopeUnknown_[0])
        slope_[0] = z[0] + slope_[0];
    if (slopeUnknown_[1])
        slope_[1] = z[last + 1] + slope_[1];
    bool nan = false;
    double largest = 0.0;
    for (int i = 0; i <= n + 1; ++i) {
        if (i + kWritePrefetchDistance <= n + 1)
            PrefetchForWriting(w + (i + kWritePrefetchDistance));
        const double correction = z[first + i];
        w[i] = correction + w[i];
        nan = nan || std::isnan(correction);
        largest = std::max(largest, std::fabs(correction));
    }
    return nan ? std::numeric_limits<double>::quiet_NaN() : largest;
}

double FiniteDifferenceNewton::Iterate()
{
    if (condition_[0] || condition_[1])
        return IterateWithConditions();
    if (problem_.problem == kOwnEquationProblem && problem_.formulas) {
        const InteriorRows grid{problem_.n, h_, problem_.x0, problem_.xn, w_.data()};
        TypedRows rows(*problem_.formulas, grid, rowF_, rowFy_, rowFyp_);
        return NewtonStep(rows, problem_.n, h_, problem_.x0, problem_.xn, w_.data(), v_.data(), u_.data(), pivots_);
    }
    return problem_formulas::WithFormulas(problem_.problem, [&]<class P>() {
        InlineRows<P> rows;
        return NewtonStep(rows, problem_.n, h_, problem_.x0, problem_.xn, w_.data(), v_.data(), u_.data(), pivots_);
    });
}

bool FiniteDifferenceNewton::SlopesOnlyAtBothEnds() const
{
    for (int end = 0; end < 2; ++end) {
        if (!slopeUnknown_[end])
            return false;
        const double x = end == 0 ? problem_.x0 : problem_.xn;
        const double y = w_[end == 0 ? 0 : static_cast<std::size_t>(problem_.n) + 1];
        if (condition_[end]->At(x, y, slope_[end]).gy != 0.0)
            return false;
    }
    return true;
}

bool FiniteDifferenceNewton::ConditionsFinite() const
{
    if (problem_.problem != kOwnEquationProblem || !problem_.formulas)
        return true;
    const int n = problem_.n;
    for (int end = 0; end < 2; ++end) {
        if (!condition_[end])
            continue;
        const double x = end == 0 ? problem_.x0 : problem_.xn;
        const double y = end == 0 ? w_[0] : w_[static_cast<std::size_t>(n) + 1];
        const double yp = slopeUnknown_[end] ? slope_[end] : 0.0;
        const ConditionValues g = condition_[end]->At(x, y, yp);
        if (!std::isfinite(g.g) || !std::isfinite(g.gy) || !std::isfinite(g.gyp))
            return false;
    }
    return true;
}

bool FiniteDifferenceNewton::EquationFinite()
{
    const int n = problem_.n;
    const double* w = w_.data();
    const InteriorRows grid{n, h_, problem_.x0, problem_.xn, w};
    const auto finite = [](double a, double b, double c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); };
    if (problem_.problem == kOwnEquationProblem && problem_.formulas) {
        const EquationFormulas& formulas = *problem_.formulas;
        for (int end = 0; end < 2; ++end) {
            if (!condition_[end])
                continue;
            const double x = end == 0 ? problem_.x0 : problem_.xn;
            const double y = end == 0 ? w[0] : w[n + 1];
            const double yp = slopeUnknown_[end] ? slope_[end] : 0.0;
            const ConditionValues g = condition_[end]->At(x, y, yp);
            double f = 0.0, fy = 0.0, fyp = 0.0;
            if (slopeUnknown_[end])
                formulas.Evaluate(1, &x, &y, &yp, &f, &fy, &fyp);
            if (!finite(g.g, g.gy, g.gyp) || !finite(f, fy, fyp))
                return false;
        }
        TypedRows rows(formulas, grid, rowF_, rowFy_, rowFyp_);
        for (int i = 1; i <= n; ++i) {
            const auto [fy, fyp, f] = rows.Next(i);
            if (!finite(f, fy, fyp))
                return false;
        }
        return true;
    }
    return problem_formulas::WithFormulas(problem_.problem, [&]<class P>() {
        for (int i = 1; i <= n; ++i) {
            const double x = grid.X(i), y = w[i], t = grid.Slope(i);
            if (!finite(P::F(x, y, t), P::Fy(x, y, t), P::Fyp(x, y, t)))
                return false;
        }
        return true;
    });
}

ResultPassPart ComputeResultPoints(const FiniteDifferenceNewton& solver, ResultPoint* points, std::size_t begin,
                                   std::size_t end)
{
    const int problem = solver.Problem().problem;
    const EquationFormulas* typed = problem == kOwnEquationProblem ? solver.Problem().formulas : nullptr;
    const double* w = solver.Approximation();
    ResultPassPart part;
    if (typed) {
        // The typed exact solution in bulk, a run of points at a time, each run
        // placed, evaluated and compared while it is in the cache.
        static_assert(std::is_standard_layout_v<ResultPoint> && sizeof(ResultPoint) == 4 * sizeof(double));
        constexpr std::size_t kStride = sizeof(ResultPoint) / sizeof(double);
        constexpr std::size_t kRun = 1024;
        for (std::size_t from = begin; from < end; from += kRun) {
            const std::size_t to = std::min(end, from + kRun);
            for (std::size_t i = from; i < to; ++i)
                points[i] = {solver.GridAbscissa(static_cast<int>(i)), w[i], 0.0, 0.0};
            typed->ExactValues(to - from, &points[from].x, kStride, &points[from].exact, kStride);
            for (std::size_t i = from; i < to; ++i) {
                ResultPoint& point = points[i];
                const double e = std::fabs(point.computed - point.exact);
                if (e > part.largest)
                    part.largest = e;
                part.anyFinite = part.anyFinite || std::isfinite(point.exact);
                point.error = e;
            }
        }
    } else {
        for (std::size_t i = begin; i < end; ++i) {
            const double x = solver.GridAbscissa(static_cast<int>(i));
            const double y = ExactSolution(x, problem);
            const double e = std::fabs(w[i] - y);
            if (e > part.largest)
                part.largest = e;
            points[i] = {x, w[i], y, e};
        }
    }
    return part;
}

ResultPassPart Combined(const ResultPassPart& a, const ResultPassPart& b)
{
    return {b.largest > a.largest ? b.largest : a.largest, a.anyFinite || b.anyFinite};
}

double FinishResultPass(const FiniteDifferenceNewton& solver, std::vector<ResultPoint>& points,
                        const ResultPassPart& all)
{
    const EquationFormulas* typed =
        solver.Problem().problem == kOwnEquationProblem ? solver.Problem().formulas : nullptr;
    if (typed && (!typed->HasExact() || !all.anyFinite)) {
        // A typed exact solution that is nowhere finite on the grid is none: its
        // values and errors are nan, as without one, not a maximum error of 0.
        if (typed->HasExact())
            for (ResultPoint& point : points)
                point.exact = point.error = std::numeric_limits<double>::quiet_NaN();
        return std::numeric_limits<double>::quiet_NaN();
    }
    return all.largest;
}

double ComputeResultPass(const FiniteDifferenceNewton& solver, std::vector<ResultPoint>& points)
{
    points.resize(static_cast<std::size_t>(solver.InteriorPoints()) + 2);
    return FinishResultPass(solver, points, ComputeResultPoints(solver, points.data(), 0, points.size()));
}
