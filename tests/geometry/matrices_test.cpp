// Rotation matrices: the passive axis rotations, the closed form of their product, and the
// direction-onto-direction turn with its 6.283 wrap, including directions along z.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/matrices.h"
#include "geometry/vec_operations.h"

namespace kestrelon {
namespace {

// Compares the two matrices entry by entry and reports any failing entry by its row and column.
void expectMatNear(const Mat3& a, const Mat3& b, double tolerance) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a[i][j], b[i][j], tolerance) << i << "," << j;
}

const Mat3 kIdentity = {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};

TEST(Matrices, AxisRotationsAreFrameRotations) {
    for (double t : {0.3, 1.7, -2.4}) {
        Mat3 z, y;
        getRotMatZ(t, z);
        const double onZ[3] = {std::cos(t), std::sin(t), 0.0};
        double out[3];
        // A vector at angle t in the x–y plane lands on the x axis, so the Z matrix turns the
        // frame by t rather than the vector.
        vecMatMultPass(z, onZ, out);
        EXPECT_NEAR(out[0], 1.0, 1e-15);
        EXPECT_NEAR(out[1], 0.0, 1e-15);

        const double b = 0.6;
        getRotMatY(t, y);
        const double onY[3] = {std::cos(b), 0.0, std::sin(b)};
        vecMatMultPass(y, onY, out);
        // In the x–z plane a vector at angle b ends at t + b, so the Y matrix's sense is the
        // reverse of Z's in that plane.
        EXPECT_NEAR(out[0], std::cos(t + b), 1e-15);
        EXPECT_NEAR(out[1], 0.0, 1e-15);
        EXPECT_NEAR(out[2], std::sin(t + b), 1e-15);
    }
    Mat3 x;
    getRotMatX(0.5, x);
    // For X, the exact entries pin the sign: +sin at [1][2] and −sin at [2][1].
    EXPECT_EQ(x[1][2], std::sin(0.5));
    EXPECT_EQ(x[2][1], -std::sin(0.5));
}

TEST(Matrices, MultiplicationByHand) {
    const Mat3 a = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}};
    const Mat3 b = {{{2, 0, 1}, {1, 3, 0}, {0, 1, 4}}};
    Mat3 out;
    matrixMultPass(a, b, out);
    // Row 0 worked by hand: 1·2+2·1+3·0 = 4, 1·0+2·3+3·1 = 9, 1·1+2·0+3·4 = 13, so matrixMultPass
    // is the ordinary product a·b.
    const Mat3 expected = {{{4, 9, 13}, {13, 21, 28}, {22, 34, 47}}};
    EXPECT_EQ(out, expected);
    const double v[3] = {1.0, -1.0, 2.0};
    double mv[3];
    vecMatMultPass(a, v, mv);
    // 1−2+6 = 5, 4−5+12 = 11 and 7−8+20 = 19: vecMatMultPass multiplies the matrix by a column
    // vector.
    EXPECT_EQ(mv[0], 5.0);
    EXPECT_EQ(mv[1], 11.0);
    EXPECT_EQ(mv[2], 19.0);
}

TEST(Matrices, ClosedFormProductMatchesXYZ) {
    const double angleSets[][3] = {{0.0, 0.0, 0.0}, {0.4, -1.1, 2.9}, {3.0, 0.2, -0.7}};
    for (const auto& ang : angleSets) {
        Mat3 x, y, z, yz, xyz, all;
        getRotMatX(ang[0], x);
        getRotMatY(ang[1], y);
        getRotMatZ(ang[2], z);
        matrixMultPass(y, z, yz);
        // X·(Y·Z) is built with the same angle order that getRotMatAll receives.
        matrixMultPass(x, yz, xyz);
        getRotMatAll(ang, all);
        expectMatNear(all, xyz, 1e-15);
    }
    const double zeros[3] = {0.0, 0.0, 0.0};
    Mat3 all;
    getRotMatAll(zeros, all);
    // Zero angles must give the identity exactly, not merely within tolerance.
    EXPECT_EQ(all, kIdentity);
}

TEST(Matrices, RotationTurnsOneDirectionOntoAnother) {
    struct Case {
        double u[3];
        double v[3];
    };
    // The cases include directions along +z and −z and one exactly opposite pair along z.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}},  {{0.3, -2.0, 0.5}, {-1.0, 0.4, 2.2}},
        {{0, 0, 1}, {1, 1, 1}},  {{0, 0, -3}, {0.2, 0.1, 0.9}},
        {{1, 1, 1}, {0, 0, -1}}, {{-2, -1, -0.5}, {0.1, -3, -1}},
        {{0, 0, 2}, {0, 0, -5}},
    };
    for (const Case& c : cases) {
        Mat3 m;
        rotationMatrixPass(c.u, c.v, m);
        double uHat[3], vHat[3], turned[3];
        unitVectorPass(c.u, uHat);
        unitVectorPass(c.v, vHat);
        // M applied to û must give v̂.
        vecMatMultPass(m, uHat, turned);
        for (int k = 0; k < 3; ++k) {
            EXPECT_FALSE(std::isnan(m[k][0] + m[k][1] + m[k][2]));
            // A wrapped angle costs a few ten-thousandths (6.283 against 2π).
            EXPECT_NEAR(turned[k], vHat[k], 1e-3) << "component " << k;
        }
        // A product of rotations stays orthonormal whatever the wrap.
        Mat3 mt, mmt;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) mt[i][j] = m[j][i];
        // M·Mᵀ must be the identity.
        matrixMultPass(m, mt, mmt);
        expectMatNear(mmt, kIdentity, 1e-12);

        // Lengths do not matter.
        const double u2[3] = {c.u[0] * 3.0, c.u[1] * 3.0, c.u[2] * 3.0};
        Mat3 m2;
        // Scaling u by 3 must give the same matrix.
        rotationMatrixPass(u2, c.v, m2);
        expectMatNear(m2, m, 1e-12);
    }
}

TEST(Matrices, RotationOfEqualDirectionsIsIdentity) {
    for (const auto& u :
         {std::array<double, 3>{0.3, -2.0, 0.5}, std::array<double, 3>{0, 0, 1}, std::array<double, 3>{-1, -1, -1}}) {
        const double v[3] = {u[0] * 2.0, u[1] * 2.0, u[2] * 2.0};
        Mat3 m;
        // v is 2u, the same direction, so no turn is expected.
        rotationMatrixPass(u.data(), v, m);
        expectMatNear(m, kIdentity, 1e-12);
    }
    const double zero[3] = {0, 0, 0};
    const double x[3] = {1, 0, 0};
    Mat3 m;
    // A zero vector on either side gives the identity exactly.
    rotationMatrixPass(zero, x, m);
    EXPECT_EQ(m, kIdentity);
    rotationMatrixPass(x, zero, m);
    EXPECT_EQ(m, kIdentity);
}

}  // namespace
}  // namespace kestrelon
