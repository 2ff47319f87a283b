// Eigenvalues and eigenvectors of a small real symmetric matrix by cyclic Jacobi rotations.
#pragma once

#include <array>

namespace kestrelon {

// Matrices and vectors are used with 1-based indices 1..n (n at most 6); row 0 and
// column 0 are never read, which keeps the index arithmetic of the rotations plain.
inline constexpr int kEigenMaxOrder = 6;
inline constexpr int kEigenStorage = kEigenMaxOrder + 1;

using EigenMatrix = std::array<std::array<double, kEigenStorage>, kEigenStorage>;
using EigenVector = std::array<double, kEigenStorage>;

// Threshold on the sum of off-diagonal magnitudes at which `eigen` stops sweeping.
inline constexpr double kEigenThreshold = 1e-20;
// Sweeps after which the solver gives up and returns its current state.
inline constexpr int kJacobiMaxSweeps = 50;

// Eigen-decomposition of the symmetric matrix a (left unchanged): eigenvalues into d
// in decreasing order, eigenvector j into column j of v.
void eigen(const EigenMatrix& a, EigenMatrix& v, EigenVector& d, int n);

// Cyclic Jacobi method on the upper triangle of a (destroyed above the diagonal);
// eigenvalues into d, eigenvectors into the columns of v, unsorted.
void jacobi(EigenMatrix& a, int n, EigenVector& d, EigenMatrix& v, double threshold);

// Selection sort of d into decreasing order, moving the columns of v along; among
// equal values the later one is taken first.
void eigsrt(EigenVector& d, EigenMatrix& v, int n);

}  // namespace kestrelon
