// 3×3 rotation matrices: frame rotations about the axes, their products, and the rotation
// that turns one direction onto another.
//
// A matrix is a `Mat3` value; m[i][j] is row i, column j. Vectors follow the conventions
// of vec_operations.h (pointers to three doubles; `...Pass` writes its last argument).
// Angles are in radians.
//
// X, Y and Z are frame (passive) rotations: Z(t)·v gives v's coordinates in a frame turned
// by t about the z axis, so Z(t) takes (cos t, sin t, 0) to (1, 0, 0), and Y(t) takes
// (cos b, 0, sin b) to (cos(t + b), 0, sin(t + b)).
#pragma once

#include <array>

namespace kestrelon {

using Mat3 = std::array<std::array<double, 3>, 3>;

// out = A·B. `out` must not be A or B.
void matrixMultPass(const Mat3& A, const Mat3& B, Mat3& out);

// out = M·v (out_i = Σj M[i][j]·v_j, summed j = 0, 1, 2). `out` must not alias `v`.
void vecMatMultPass(const Mat3& M, const double* v, double* out);

// Rows (1, 0, 0), (0, cos t, sin t), (0, -sin t, cos t).
void getRotMatX(double t, Mat3& out);
// Rows (cos t, 0, -sin t), (0, 1, 0), (sin t, 0, cos t).
void getRotMatY(double t, Mat3& out);
// Rows (cos t, sin t, 0), (-sin t, cos t, 0), (0, 0, 1).
void getRotMatZ(double t, Mat3& out);

// out = X(ang[0])·Y(ang[1])·Z(ang[2]), from its closed-form rows.
void getRotMatAll(const double* ang, Mat3& out);

// out turns the direction of u onto the direction of v, built from azimuth and elevation
// angles (full turn 6.283, so a wrapped angle leaves errors of a few 1e-4). Independent of
// the lengths of u and v; the identity when either is the zero vector.
void rotationMatrixPass(const double* u, const double* v, Mat3& out);

}  // namespace kestrelon
