// Three-dimensional vector helpers: products, lengths, distances, projections and the
// bond and dihedral angles the engine and side-chain model measure.
//
// Conventions shared by every helper here and in matrices.h:
//  - A vector or point is three contiguous doubles (x, y, z), passed as a pointer to its
//    first element: a `double[3]`, `std::array<double, 3>::data()` or a row inside a larger
//    contiguous coordinate grid all work. Positions are in Å.
//  - Functions whose names end in `Pass` return nothing and write their result into their
//    last argument, which the caller owns. The others return a double.
//  - `crossProductPass` must not be given an output that aliases an input.
//  - Angles come out in degrees. Each routine converts with its own constant (3.14159 in
//    `calcDihedral`, 3.1415 in `calcAngleDegrees`, 6.28318 / 360.0 in `crankShaftPass`);
//    results therefore differ slightly from exact trigonometry (a right angle reads
//    90.00265 degrees from `calcAngleDegrees`), and stored outputs depend on it.
//  - Degenerate input never yields NaN: a zero vector normalises or projects to zero, an
//    angle with a zero vector is 0, a dihedral over collinear points is 0, and a turn about
//    a zero axis (or of a point on the axis) leaves the point where it is.
#pragma once

#include <cmath>

namespace kestrelon {

// a·b = a0·b0 + a1·b1 + a2·b2.
double dotProduct(const double* a, const double* b);

// out = a × b. `out` must not alias `a` or `b`.
void crossProductPass(const double* a, const double* b, double* out);

// |a|.
double calcMagnitude(const double* a);

// Distance between points a and b. Inline: the side-chain sweeps call it millions of times.
inline double calcDistanceVO(const double* a, const double* b) {
    const double dx = a[0] - b[0];
    const double dy = a[1] - b[1];
    const double dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// out = projection of a on b: (a·b) / |b|² · b; zero when b is the zero vector.
// `out` may alias `a` or `b`.
void projectionPass(const double* a, const double* b, double* out);

// out = a / |a|; zero when a is the zero vector. `out` may alias `a`.
void unitVectorPass(const double* a, double* out);

// Angle between a and b in degrees: a cosine within 0.001 of 1 gives exactly 0.0, within
// 0.001 of -1 exactly 180.0, otherwise acos(c) · 180.0 / 3.1415. 0.0 when either is zero.
double calcAngleDegrees(const double* a, const double* b);

// Signed dihedral angle p0-p1-p2-p3 about p1→p2, in degrees: acos(c) / 3.14159 · 180.0,
// with a cosine within 0.0001 of -1 snapped to -1 (so a planar trans arrangement reads
// +180.000152) and clamped to [-1, 1]. Negative when (p1 - p0)·((p2 - p1) × (p3 - p2)) < 0.
// 0.0 when three consecutive points are collinear.
double calcDihedral(const double* p0, const double* p1, const double* p2, const double* p3);

// out = p2 turned by `angle` degrees about the axis through p0 and p1, right-handed about
// p1 - p0 (radians = angle · 6.28318 / 360.0). `out` may alias any input.
void crankShaftPass(const double* p0, const double* p1, const double* p2, double angle, double* out);

}  // namespace kestrelon
