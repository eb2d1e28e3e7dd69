// A dense reference solve for the tests of the difference equations' sweeps.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

using DenseMatrix = std::vector<std::vector<double>>;

// Solves A·x = b in place by Gaussian elimination with partial pivoting (A is
// taken by value and left to the caller unchanged); returns det A.
inline double SolveDense(DenseMatrix a, std::vector<double>& b)
{
    const std::size_t m = b.size();
    double det = 1.0;
    for (std::size_t k = 0; k < m; ++k) {
        std::size_t pivot = k;
        for (std::size_t i = k + 1; i < m; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[pivot][k]))
                pivot = i;
        if (pivot != k) {
            std::swap(a[k], a[pivot]);
            std::swap(b[k], b[pivot]);
            det = -det;
        }
        det *= a[k][k];
        for (std::size_t i = k + 1; i < m; ++i) {
            const double factor = a[i][k] / a[k][k];
            for (std::size_t j = k; j < m; ++j)
                a[i][j] -= factor * a[k][j];
            b[i] -= factor * b[k];
        }
    }
    for (std::size_t k = m; k-- > 0;) {
        for (std::size_t j = k + 1; j < m; ++j)
            b[k] -= a[k][j] * b[j];
        b[k] /= a[k][k];
    }
    return det;
}
