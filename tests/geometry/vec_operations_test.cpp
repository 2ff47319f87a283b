// Vector helpers: worked values with the routines' own constants, snapping windows,
// invariants of the turn about an axis, and degenerate input that must not give NaN.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/vec_operations.h"

namespace kestrelon {
namespace {

// Exercises the 3-vector helpers with hand-worked numbers. The angle and dihedral routines turn
// radians into degrees with their own π constants, 3.1415 and 3.14159, so the expected degrees
// carry those factors instead of exact 90 or 180. The angle snaps a cosine within about 0.001 of
// ±1 to exactly 0 or 180, and the dihedral snaps a cosine near −1. The crank-shaft turn rotates a
// point by degrees about the line through two points and is checked for direction, distance
// invariants and writing into its own input. Zero-length and collinear input must give zeros or an
// unmoved point, never NaN.
TEST(VecOperations, ProductsLengthsAndDistances) {
    const double a[3] = {1.0, 2.0, 3.0};
    const double b[3] = {-4.0, 0.5, 2.0};
    EXPECT_EQ(dotProduct(a, b), -4.0 + 1.0 + 6.0);
    double c[3];
    // Components follow a×b = (a1·b2 − a2·b1, a2·b0 − a0·b2, a0·b1 − a1·b0).
    crossProductPass(a, b, c);
    EXPECT_EQ(c[0], 2.0 * 2.0 - 3.0 * 0.5);
    EXPECT_EQ(c[1], 3.0 * -4.0 - 1.0 * 2.0);
    EXPECT_EQ(c[2], 1.0 * 0.5 - 2.0 * -4.0);
    const double p[3] = {3.0, 4.0, 12.0};
    EXPECT_EQ(calcMagnitude(p), 13.0);
    const double q[3] = {4.0, 6.0, 18.0};
    EXPECT_EQ(calcDistanceVO(p, q), std::sqrt(1.0 + 4.0 + 36.0));

    double proj[3];
    const double axis[3] = {0.0, 0.0, 2.0};
    // The projection is (p·axis / |axis|²)·axis = (24 / 4)·(0, 0, 2), so the axis length does not
    // scale the result.
    projectionPass(p, axis, proj);
    EXPECT_EQ(proj[0], 0.0);
    EXPECT_EQ(proj[1], 0.0);
    EXPECT_EQ(proj[2], 12.0);

    double u[3];
    unitVectorPass(p, u);
    EXPECT_DOUBLE_EQ(u[0], 3.0 / 13.0);
    EXPECT_DOUBLE_EQ(u[2], 12.0 / 13.0);
}

// Unit vector at angle acos(c) from the x axis, in the x-y plane.
void vectorWithCosine(double c, double* out) {
    out[0] = c;
    out[1] = std::sqrt(1.0 - c * c);
    out[2] = 0.0;
}

TEST(VecOperations, AngleUsesItsOwnPiAndSnappingWindows) {
    const double x[3] = {1.0, 0.0, 0.0};
    struct Case {
        double cosine;
        double degrees;
        double tolerance;
    };
    // Cosines 0.9995 and −0.9995 fall inside the snapping window and give exact 0 and 180. ±0.9985
    // fall outside and go through acos with the 3.1415 factor.
    const Case cases[] = {
        {0.0, 90.00265440811121, 1e-9},  // 90·π/3.1415, not 90
        {0.9995, 0.0, 0.0},              // inside the window round 1
        {0.9985, std::acos(0.9985) * 180.0 / 3.1415, 1e-9},
        {-0.9995, 180.0, 0.0},
        {-0.9985, std::acos(-0.9985) * 180.0 / 3.1415, 1e-9},
        {0.5, 60.00176960540748, 1e-9},
    };
    for (const Case& c : cases) {
        double v[3];
        vectorWithCosine(c.cosine, v);
        EXPECT_NEAR(calcAngleDegrees(x, v), c.degrees, c.tolerance) << "cosine " << c.cosine;
    }
    const double parallel[3] = {5.0, 0.0, 0.0};
    const double opposite[3] = {-0.25, 0.0, 0.0};
    // Only direction matters: lengths 5 and 0.25 still snap to exactly 0 and 180.
    EXPECT_EQ(calcAngleDegrees(x, parallel), 0.0);
    EXPECT_EQ(calcAngleDegrees(x, opposite), 180.0);
    // Just outside the window: acos(0.999)·180/3.1415.
    double v[3];
    vectorWithCosine(0.9989, v);
    // Cosine 0.9989 lies just past the window edge at 0.999, so the angle is not snapped and
    // exceeds acos(0.999)·180/3.1415 ≈ 2.5628.
    EXPECT_GT(calcAngleDegrees(x, v), 2.56);
    vectorWithCosine(0.9991, v);
    EXPECT_EQ(calcAngleDegrees(x, v), 0.0);
}

TEST(VecOperations, DihedralTransQuarterTurnsAndSign) {
    const double p0[3] = {0.0, 1.0, 0.0};
    const double p1[3] = {0.0, 0.0, 0.0};
    const double p2[3] = {1.0, 0.0, 0.0};
    const double trans[3] = {1.0, -1.0, 0.0};
    const double up[3] = {1.0, 0.0, 1.0};
    const double down[3] = {1.0, 0.0, -1.0};
    const double cis[3] = {1.0, 1.0, 0.0};
    // Cosine -1 and b1·q2 = 0, which counts as positive: +180·π/3.14159.
    EXPECT_NEAR(calcDihedral(p0, p1, p2, trans), 180.00015203962414, 1e-9);
    EXPECT_GT(calcDihedral(p0, p1, p2, trans), 0.0);
    // Turning the fourth point toward +z gives +90·π/3.14159, and turning it toward −z gives the
    // negative value.
    EXPECT_NEAR(calcDihedral(p0, p1, p2, up), 90.00007601981207, 1e-9);
    EXPECT_NEAR(calcDihedral(p0, p1, p2, down), -90.00007601981207, 1e-9);
    // Cosine exactly 1 gives acos 0, so cis needs no snapping to be exactly zero.
    EXPECT_EQ(calcDihedral(p0, p1, p2, cis), 0.0);
}

TEST(VecOperations, DihedralSnapsCosineNearMinusOne) {
    // A trans arrangement tilted so that the cosine is about -0.99995: inside the window.
    const double p0[3] = {0.0, 1.0, 0.0};
    const double p1[3] = {0.0, 0.0, 0.0};
    const double p2[3] = {1.0, 0.0, 0.0};
    const double tilt = std::acos(0.99995);
    const double p3[3] = {1.0, -std::cos(tilt), std::sin(tilt)};
    // The snapped result equals the exact trans value, so the tilt leaves no trace.
    EXPECT_EQ(calcDihedral(p0, p1, p2, p3), std::acos(-1.0) / 3.14159 * 180.0);
}

TEST(VecOperations, CrankShaftTurnsRightHandedAboutTheAxis) {
    const double origin[3] = {0.0, 0.0, 0.0};
    const double zAxis[3] = {0.0, 0.0, 1.0};
    const double x[3] = {1.0, 0.0, 0.0};
    double out[3];
    // The axis runs from the first point to the second, here +z, and x turned by +90 lands on +y:
    // a right-handed turn.
    crankShaftPass(origin, zAxis, x, 90.0, out);
    // Up to the gap between 6.28318 and 2π.
    EXPECT_NEAR(out[0], 0.0, 1e-5);
    EXPECT_NEAR(out[1], 1.0, 1e-9);
    EXPECT_NEAR(out[2], 0.0, 1e-15);
    crankShaftPass(origin, zAxis, x, 0.0, out);
    EXPECT_NEAR(out[0], 1.0, 1e-15);
    EXPECT_NEAR(out[1], 0.0, 1e-15);
    // A full turn comes back to x only up to the 6.28318 gap, leaving y off by about 5e-6.
    crankShaftPass(origin, zAxis, x, 360.0, out);
    EXPECT_NEAR(out[0], 1.0, 1e-9);
    EXPECT_NEAR(out[1], 0.0, 2e-5);
}

// Any turn about the line through p0 and p1 keeps the point's distance to both of them.
TEST(VecOperations, CrankShaftKeepsDistancesToTheAxisPoints) {
    const double p0[3] = {1.2, -0.7, 3.1};
    const double p1[3] = {2.5, 0.4, 2.2};
    double p2[3] = {-0.3, 1.9, 4.4};
    for (double angle : {-120.0, 17.5, 64.0, 179.0}) {
        double out[3];
        crankShaftPass(p0, p1, p2, angle, out);
        EXPECT_NEAR(calcDistanceVO(out, p0), calcDistanceVO(p2, p0), 1e-12);
        EXPECT_NEAR(calcDistanceVO(out, p1), calcDistanceVO(p2, p1), 1e-12);
    }
    // The output may be the turned point itself.
    double expected[3];
    crankShaftPass(p0, p1, p2, 64.0, expected);
    // The output buffer is the input point itself, and the result still matches the one computed
    // into a separate buffer.
    crankShaftPass(p0, p1, p2, 64.0, p2);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p2[k], expected[k]);
}

// Each degenerate case must return exact zeros or leave the point unmoved, so that NaN never
// enters later geometry.
TEST(VecOperations, DegenerateInputGivesNoNaN) {
    const double zero[3] = {0.0, 0.0, 0.0};
    const double a[3] = {1.0, 2.0, 3.0};
    double out[3] = {9.0, 9.0, 9.0};
    unitVectorPass(zero, out);
    for (double v : out) EXPECT_EQ(v, 0.0);
    out[0] = out[1] = out[2] = 9.0;
    projectionPass(a, zero, out);
    for (double v : out) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(calcAngleDegrees(zero, a), 0.0);
    EXPECT_EQ(calcAngleDegrees(a, zero), 0.0);

    // Collinear points: no plane, dihedral 0.
    const double p0[3] = {0.0, 0.0, 0.0};
    const double p1[3] = {1.0, 0.0, 0.0};
    const double p2[3] = {2.0, 0.0, 0.0};
    const double p3[3] = {2.0, 1.0, 0.0};
    EXPECT_EQ(calcDihedral(p0, p1, p2, p3), 0.0);
    // Here the last three points are collinear instead of the first three.
    EXPECT_EQ(calcDihedral(p3, p0, p1, p2), 0.0);

    // A zero axis, or a point on the axis, stays where it is.
    crankShaftPass(a, a, p3, 90.0, out);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], p3[k]);
    // p2 lies on the line through p0 and p1, so turning it about that line leaves it in place.
    crankShaftPass(p0, p1, p2, 90.0, out);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], p2[k]);
}

}  // namespace
}  // namespace kestrelon
