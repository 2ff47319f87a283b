// Checks the Jacobi eigen-solver: exact answers on trivial matrices, the decreasing
// sort with ties, and the eigen-equation on full symmetric matrices.
#include <gtest/gtest.h>

#include <cmath>

#include "error.h"
#include "geometry/jacobi.h"

namespace kestrelon {
namespace {

// Fills rows and columns 1..n in row-major order from `values`; indexing starts at 1, so row 0 and
// column 0 keep the zeros of the value-initialisation. The list is read without a bound check and
// must hold at least n·n values.
EigenMatrix fromRows(int n, std::initializer_list<double> values) {
    EigenMatrix m{};
    auto it = values.begin();
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) m[i][j] = *it++;
    return m;
}

// |A·v_j − d_j·v_j| and |V^T V − I| over all entries.
void expectEigenPairs(const EigenMatrix& a, const EigenMatrix& v, const EigenVector& d, int n, double tol) {
    // Each column j is checked twice over: first A·v_j against d_j·v_j entry by entry, then its
    // dot product with every column k, which must be 1 for k = j and 0 otherwise.
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= n; ++i) {
            double av = 0.0;
            for (int k = 1; k <= n; ++k) av += a[i][k] * v[k][j];
            EXPECT_NEAR(av, d[j] * v[i][j], tol) << "row " << i << " vector " << j;
        }
        for (int k = 1; k <= n; ++k) {
            double dot = 0.0;
            for (int i = 1; i <= n; ++i) dot += v[i][j] * v[i][k];
            EXPECT_NEAR(dot, j == k ? 1.0 : 0.0, tol);
        }
    }
    // The values must also be non-increasing, with d[1] the largest.
    for (int j = 1; j < n; ++j) EXPECT_GE(d[j], d[j + 1]);
}

TEST(Jacobi, DiagonalMatrixReturnsAtOnceSorted) {
    // EXPECT_EQ rather than a tolerance: with no off-diagonal entry the test expects the diagonal
    // back bit for bit.
    const EigenMatrix a = fromRows(3, {1.0, 0, 0, 0, 5.0, 0, 0, 0, 3.0});
    EigenMatrix v{};
    EigenVector d{};
    eigen(a, v, d, 3);
    EXPECT_EQ(d[1], 5.0);
    EXPECT_EQ(d[2], 3.0);
    EXPECT_EQ(d[3], 1.0);
    // Columns follow their values: 5 came from axis 2, 3 from axis 3, 1 from axis 1.
    const EigenMatrix expected = fromRows(3, {0, 0, 1, 1, 0, 0, 0, 1, 0});
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(v[i][j], expected[i][j]) << i << "," << j;
    // The input is copied, not destroyed.
    EXPECT_EQ(a[2][2], 5.0);
}

TEST(Jacobi, OrderOneReturnsTheElement) {
    EigenMatrix a{};
    a[1][1] = -2.5;
    EigenMatrix v{};
    EigenVector d{};
    eigen(a, v, d, 1);
    EXPECT_EQ(d[1], -2.5);
    EXPECT_EQ(v[1][1], 1.0);
}

TEST(Jacobi, EqualValuesLaterOneMovesForward) {
    // Axes 1 and 2 share the value 2, so the test fixes which of the tied columns comes first.
    const EigenMatrix a = fromRows(3, {2.0, 0, 0, 0, 2.0, 0, 0, 0, 1.0});
    EigenMatrix v{};
    EigenVector d{};
    eigen(a, v, d, 3);
    EXPECT_EQ(d[1], 2.0);
    EXPECT_EQ(d[2], 2.0);
    EXPECT_EQ(d[3], 1.0);
    // Selection with >= picks axis 2 first.
    EXPECT_EQ(v[2][1], 1.0);
    EXPECT_EQ(v[1][2], 1.0);
    EXPECT_EQ(v[3][3], 1.0);
}

TEST(Jacobi, SortKeepsColumnsPairedWithValues) {
    EigenVector d{};
    d[1] = 1.0;
    d[2] = 4.0;
    d[3] = 4.0;
    d[4] = 2.0;
    EigenMatrix v{};
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) v[i][j] = 10.0 * i + j;  // column j tagged by j
    // eigsrt is called on its own, with no solve before it, so only the reordering is checked.
    eigsrt(d, v, 4);
    const double values[] = {0, 4.0, 4.0, 2.0, 1.0};
    // Sorted values 4, 4, 2, 1 take original columns 3, 2, 4, 1: of the tied pair, the later
    // column 3 goes first, as in the equal-values test. Index 0 pads both tables for 1-based
    // indexing.
    const int columns[] = {0, 3, 2, 4, 1};
    for (int j = 1; j <= 4; ++j) {
        EXPECT_EQ(d[j], values[j]);
        // Every entry is 10·i plus its original column, so the check sees that the column moved
        // and that its rows stayed together.
        for (int i = 1; i <= 4; ++i) EXPECT_EQ(v[i][j], 10.0 * i + columns[j]);
    }
}

TEST(Jacobi, TwoByTwoExact) {
    // [[2,1],[1,2]] has eigenvalues 3 and 1 with vectors (1,1)/√2 and (1,−1)/√2. Signs are free,
    // so the test compares magnitudes and the relation between components.
    const EigenMatrix a = fromRows(2, {2.0, 1.0, 1.0, 2.0});
    EigenMatrix v{};
    EigenVector d{};
    eigen(a, v, d, 2);
    EXPECT_NEAR(d[1], 3.0, 1e-15);
    EXPECT_NEAR(d[2], 1.0, 1e-15);
    EXPECT_NEAR(std::fabs(v[1][1]), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(v[1][1], v[2][1], 1e-15);
    EXPECT_NEAR(v[1][2], -v[2][2], 1e-15);
}

TEST(Jacobi, FullSymmetricMatricesSatisfyEigenEquation) {
    // A degenerate pair (4, 1, 1) and a dense 6×6 of the superposition's shape
    // [[0, R], [R^T, 0]], whose values come in ± pairs.
    const EigenMatrix degenerate = fromRows(3, {2, 1, 1, 1, 2, 1, 1, 1, 2});
    EigenMatrix v{};
    EigenVector d{};
    eigen(degenerate, v, d, 3);
    // The all-ones matrix plus the identity has eigenvalues 4, 1, 1; any basis of the repeated
    // pair passes.
    EXPECT_NEAR(d[1], 4.0, 1e-14);
    EXPECT_NEAR(d[2], 1.0, 1e-14);
    EXPECT_NEAR(d[3], 1.0, 1e-14);
    expectEigenPairs(degenerate, v, d, 3, 1e-13);

    const double r[3][3] = {{3.1, -0.4, 2.2}, {0.7, 5.3, -1.9}, {-2.6, 0.8, 1.4}};
    EigenMatrix omega{};
    // Places R in rows 1–3, columns 4–6 and its transpose below, so omega is symmetric by
    // construction.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            omega[1 + i][4 + j] = r[i][j];
            omega[4 + j][1 + i] = r[i][j];
        }
    eigen(omega, v, d, 6);
    expectEigenPairs(omega, v, d, 6, 1e-12);
    // The values are plus and minus the singular values of R, so the decreasing sort pairs d[k]
    // with −d[7−k], for example d[1] = −d[6].
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(d[k], -d[7 - k], 1e-12);
}

TEST(Jacobi, OrderOutsideStorageIsRefused) {
    EigenMatrix a{};
    EigenMatrix v{};
    EigenVector d{};
    // Order 6 is accepted above; 7 lies past it and −1 below 0, and both throw FatalError.
    EXPECT_THROW(eigen(a, v, d, 7), FatalError);
    EXPECT_THROW(eigen(a, v, d, -1), FatalError);
}

}  // namespace
}  // namespace kestrelon
