// The block rows of the central-difference equations of a system of M equations
// u'' = f(x, u, u') and the block Crout sweep that solves them. The unknowns are
// ordered point by point, the ends with their slopes as unknowns of their own:
//   (s0, y0) | y1 | ... | yn | (y_{n+1}, s_{n+1}),
// so the Newton system is block tridiagonal: the interior blocks M × M, the end
// blocks 2M × 2M (the end's m conditions and its m ghost rows, see
// difference_rows.h, whose scalar rows these are component by component). The
// blocks are small dense matrices held in std::array, row-major, and every sum
// is taken in one order, so the results are the same at every optimisation.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace block_rows {

template <int R, int C>
struct Matrix {
    std::array<double, static_cast<std::size_t>(R * C)> e{};
    double& operator()(int r, int c) { return e[static_cast<std::size_t>(r * C + c)]; }
    double operator()(int r, int c) const { return e[static_cast<std::size_t>(r * C + c)]; }
    static constexpr std::size_t size() { return static_cast<std::size_t>(R * C); }
    double& operator[](std::size_t k) { return e[k]; }
    double operator[](std::size_t k) const { return e[k]; }
};
template <int R>
using Vector = std::array<double, static_cast<std::size_t>(R)>;

template <int R, int C>
inline double& At(Matrix<R, C>& a, int r, int c)
{
    return a(r, c);
}
template <int R, int C>
inline double At(const Matrix<R, C>& a, int r, int c)
{
    return a(r, c);
}

// A = A - B·C.
template <int R, int K, int C>
inline void SubtractProduct(Matrix<R, C>& a, const Matrix<R, K>& b, const Matrix<K, C>& c)
{
    for (int r = 0; r < R; ++r)
        for (int j = 0; j < C; ++j) {
            double sum = 0.0;
            for (int k = 0; k < K; ++k)
                sum = sum + At(b, r, k) * At(c, k, j);
            At(a, r, j) = At(a, r, j) - sum;
        }
}
// v = v - B·w.
template <int R, int K>
inline void SubtractProduct(Vector<R>& v, const Matrix<R, K>& b, const double* w)
{
    for (int r = 0; r < R; ++r) {
        double sum = 0.0;
        for (int k = 0; k < K; ++k)
            sum = sum + At(b, r, k) * w[k];
        v[static_cast<std::size_t>(r)] = v[static_cast<std::size_t>(r)] - sum;
    }
}

// An LU factorisation with partial pivoting of one diagonal block (the rows of
// the block are exchanged, never those of another block), and its solves.
template <int S>
struct BlockLu {
    Matrix<S, S> lu;
    std::array<int, static_cast<std::size_t>(S)> row;  // the original row of each
    // 1 / pivot k: the eliminations and the solves multiply by it (one division
    // per pivot instead of one per entry).
    std::array<double, static_cast<std::size_t>(S)> inverse;

    explicit BlockLu(const Matrix<S, S>& a) : lu(a)
    {
        for (int r = 0; r < S; ++r)
            row[static_cast<std::size_t>(r)] = r;
        for (int k = 0; k < S; ++k) {
            int pivot = k;
            for (int r = k + 1; r < S; ++r)
                if (std::fabs(At(lu, r, k)) > std::fabs(At(lu, pivot, k)))
                    pivot = r;
            if (pivot != k) {
                for (int c = 0; c < S; ++c) {
                    const double t = At(lu, k, c);
                    At(lu, k, c) = At(lu, pivot, c);
                    At(lu, pivot, c) = t;
                }
                const int t = row[static_cast<std::size_t>(k)];
                row[static_cast<std::size_t>(k)] = row[static_cast<std::size_t>(pivot)];
                row[static_cast<std::size_t>(pivot)] = t;
            }
            inverse[static_cast<std::size_t>(k)] = 1.0 / At(lu, k, k);
            for (int r = k + 1; r < S; ++r) {
                const double factor = At(lu, r, k) * inverse[static_cast<std::size_t>(k)];
                At(lu, r, k) = factor;
                for (int c = k + 1; c < S; ++c)
                    At(lu, r, c) = At(lu, r, c) - factor * At(lu, k, c);
            }
        }
    }

    // x = A^-1·b for the C columns of b.
    template <int C>
    Matrix<S, C> Solve(const Matrix<S, C>& b) const
    {
        Matrix<S, C> x;
        for (int r = 0; r < S; ++r)
            for (int c = 0; c < C; ++c)
                At(x, r, c) = At(b, row[static_cast<std::size_t>(r)], c);
        for (int c = 0; c < C; ++c) {
            for (int r = 0; r < S; ++r) {
                double value = At(x, r, c);
                for (int k = 0; k < r; ++k)
                    value = value - At(lu, r, k) * At(x, k, c);
                At(x, r, c) = value;
            }
            for (int r = S - 1; r >= 0; --r) {
                double value = At(x, r, c);
                for (int k = r + 1; k < S; ++k)
                    value = value - At(lu, r, k) * At(x, k, c);
                At(x, r, c) = value * inverse[static_cast<std::size_t>(r)];
            }
        }
        return x;
    }
    Vector<S> Solve(const Vector<S>& b) const
    {
        Matrix<S, 1> column;
        for (int r = 0; r < S; ++r)
            column[static_cast<std::size_t>(r)] = b[static_cast<std::size_t>(r)];
        const Matrix<S, 1> x = Solve<1>(column);
        Vector<S> result;
        for (int r = 0; r < S; ++r)
            result[static_cast<std::size_t>(r)] = x[static_cast<std::size_t>(r)];
        return result;
    }
    // The sign of det A (0 when a pivot is 0) and the smallest |pivot|.
    double SmallestPivot() const
    {
        double smallest = std::fabs(At(lu, 0, 0));
        for (int k = 1; k < S; ++k)
            smallest = std::fmin(smallest, std::fabs(At(lu, k, k)));
        return smallest;
    }
};

// One block row: the blocks at the unknowns before (C), at (A) and after (B) its
// own, and d, the negated residual.
template <int R, int P, int N>
struct BlockRow {
    Matrix<R, P> c{};
    Matrix<R, R> a{};
    Matrix<R, N> b{};
    Vector<R> d{};
};

// The values of f and its Jacobian blocks at one point (row-major: fu[k·M + j] =
// df_k/du_j).
template <int M>
struct PointValues {
    const double* f;
    const double* fu;
    const double* fs;
};

// The interior row of point i, component by component InteriorRow's arithmetic
// (difference_rows.h): A = h²·F_u + 2I, B = (h/2)·F_s - I, C = -I - (h/2)·F_s,
// d = -(h²·f + 2w - after - before). `before`, `w`, `after`: the values of points
// i - 1, i, i + 1. P and N: the widths of the neighbouring blocks (2M at an end).
// The neighbour's values that the row reaches lie at columns `beforeAt` of the
// block before and 0 of the block after.
template <int M, int P, int N>
inline BlockRow<M, P, N> InteriorBlockRow(const PointValues<M>& v, double h, const double* before, const double* w,
                                          const double* after)
{
    constexpr int beforeAt = P - M;  // (s0, y0): y0 after the slopes
    BlockRow<M, P, N> row;
    for (int k = 0; k < M; ++k) {
        for (int j = 0; j < M; ++j) {
            const double fs = v.fs[k * M + j];
            const double identity = k == j ? 1.0 : 0.0;
            At(row.a, k, j) = (v.fu[k * M + j] * h) * h + (identity + identity);
            At(row.b, k, j) = (fs * h) * 0.5 - identity;
            At(row.c, k, beforeAt + j) = -identity - (fs * h) * 0.5;
        }
        row.d[static_cast<std::size_t>(k)] = -((v.f[k] * h) * h + (((w[k] + w[k]) - after[k]) - before[k]));
    }
    return row;
}

// The left end's block row over (s0, y0): its m conditions g(y0, s0) = 0, then the
// ghost rows h²·f(X0, y0, s0) + 2·y0 - 2·y1 + 2h·s0 = 0 (LeftSlopeConditionRow and
// LeftGhostRow of difference_rows.h); B over y1.
template <int M>
inline BlockRow<2 * M, 0, M> LeftEndBlockRow(const PointValues<M>& v, const double* g, const double* gu,
                                             const double* gs, double h, const double* y0, const double* y1,
                                             const double* s0)
{
    BlockRow<2 * M, 0, M> row;
    for (int k = 0; k < M; ++k) {
        for (int j = 0; j < M; ++j) {
            const double identity = k == j ? 1.0 : 0.0;
            At(row.a, k, j) = gs[k * M + j];
            At(row.a, k, M + j) = gu[k * M + j];
            At(row.a, M + k, j) = (v.fs[k * M + j] * h) * h + identity * (h + h);
            At(row.a, M + k, M + j) = (v.fu[k * M + j] * h) * h + (identity + identity);
            At(row.b, M + k, j) = -(identity + identity);
        }
        row.d[static_cast<std::size_t>(k)] = -g[k];
        row.d[static_cast<std::size_t>(M + k)] =
            -((v.f[k] * h) * h + ((y0[k] + y0[k]) - (y1[k] + y1[k])) + (h + h) * s0[k]);
    }
    return row;
}

// The right end's block row over (y_{n+1}, s_{n+1}): the ghost rows
// h²·f(Xn, y, s) + 2·y - 2·y_n - 2h·s = 0, then the m conditions g(y, s) = 0
// (RightGhostRow and RightSlopeConditionRow); C over y_n.
template <int M>
inline BlockRow<2 * M, M, 0> RightEndBlockRow(const PointValues<M>& v, const double* g, const double* gu,
                                              const double* gs, double h, const double* yBefore, const double* y,
                                              const double* s)
{
    BlockRow<2 * M, M, 0> row;
    for (int k = 0; k < M; ++k) {
        for (int j = 0; j < M; ++j) {
            const double identity = k == j ? 1.0 : 0.0;
            At(row.c, k, j) = -(identity + identity);
            At(row.a, k, j) = (v.fu[k * M + j] * h) * h + (identity + identity);
            At(row.a, k, M + j) = (v.fs[k * M + j] * h) * h - identity * (h + h);
            At(row.a, M + k, j) = gu[k * M + j];
            At(row.a, M + k, M + j) = gs[k * M + j];
        }
        row.d[static_cast<std::size_t>(k)] =
            -((v.f[k] * h) * h + ((y[k] + y[k]) - (yBefore[k] + yBefore[k])) - (h + h) * s[k]);
        row.d[static_cast<std::size_t>(M + k)] = -g[k];
    }
    return row;
}

// Block Crout, a block row at a time: L_r = A_r - C_r·U_{r-1} (factorised with
// BlockLu), U_r = L_r^-1·B_r, z_r = L_r^-1·(d_r - C_r·z_{r-1}); then the back
// substitution v_r = z_r - U_r·v_{r+1}. The caller keeps U_r and z_r (its arrays)
// and passes the previous ones back.
struct BlockSweep {
    // The first row (nothing before it).
    template <int R, int N>
    static double First(const BlockRow<R, 0, N>& row, double* u, double* z)
    {
        const BlockLu<R> lu(row.a);
        const Matrix<R, N> upper = lu.template Solve<N>(row.b);
        const Vector<R> forward = lu.Solve(row.d);
        for (std::size_t k = 0; k < upper.size(); ++k)
            u[k] = upper[k];
        for (std::size_t k = 0; k < forward.size(); ++k)
            z[k] = forward[k];
        return lu.SmallestPivot();
    }
    // A row after one of width P whose U (P × R) and z are given.
    template <int R, int P, int N>
    static double Next(const BlockRow<R, P, N>& row, const double* uBefore, const double* zBefore, double* u,
                       double* z)
    {
        Matrix<P, R> previous;
        for (std::size_t k = 0; k < previous.size(); ++k)
            previous[k] = uBefore[k];
        Matrix<R, R> l = row.a;
        SubtractProduct<R, P, R>(l, row.c, previous);
        Vector<R> d = row.d;
        SubtractProduct<R, P>(d, row.c, zBefore);
        const BlockLu<R> lu(l);
        if constexpr (N > 0) {
            const Matrix<R, N> upper = lu.template Solve<N>(row.b);
            for (std::size_t k = 0; k < upper.size(); ++k)
                u[k] = upper[k];
        }
        const Vector<R> forward = lu.Solve(d);
        for (std::size_t k = 0; k < forward.size(); ++k)
            z[k] = forward[k];
        return lu.SmallestPivot();
    }
    // v_r = z_r - U_r·v_{r+1} in place of z_r (R values; U_r is R × N).
    template <int R, int N>
    static void Back(const double* u, double* z, const double* zAfter)
    {
        for (int r = 0; r < R; ++r) {
            double sum = 0.0;
            for (int k = 0; k < N; ++k)
                sum = sum + u[r * N + k] * zAfter[k];
            z[r] = z[r] - sum;
        }
    }
};

}  // namespace block_rows
