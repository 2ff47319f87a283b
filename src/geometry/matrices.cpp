// 3×3 rotation matrices: axis rotations, products and the direction-onto-direction turn.
#include "geometry/matrices.h"

#include <cmath>

#include "geometry/vec_operations.h"

namespace kestrelon {

namespace {
// The azimuth/elevation wrap uses this rounded full turn; stored outputs depend on it.
constexpr double kFullTurnInRotation = 6.283;

// Rounding can leave x / r just beyond ±1, where acos would give NaN, so the cosine is pinned to
// that range.
double clampCosine(double c) {
    if (c > 1.0) return 1.0;
    if (c < -1.0) return -1.0;
    return c;
}

// Angle of (x, y) from the x axis in [0, 6.283), 0 when (x, y) is the origin.
double planeAngle(double x, double y, bool lowerHalf) {
    // acos gives [0, π] from the cosine alone; in the lower half the angle is taken from the
    // rounded full turn, so (0, -1) gives 6.283 - 1.5708 = 4.7122.
    const double r = std::sqrt(y * y + x * x);
    if (r == 0.0) return 0.0;
    double a = std::acos(clampCosine(x / r));
    if (lowerHalf) a = kFullTurnInRotation - a;
    return a;
}

void identity(Mat3& out) {
    out = Mat3{};
    out[0][0] = out[1][1] = out[2][2] = 1.0;
}
}  // namespace

// Each entry is zeroed and then summed over k while A and B are still being read, which is why out
// cannot share storage with either.
void matrixMultPass(const Mat3& A, const Mat3& B, Mat3& out) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = 0.0;
            for (int k = 0; k < 3; ++k) out[i][j] += A[i][k] * B[k][j];
        }
    }
}

void vecMatMultPass(const Mat3& M, const double* v, double* out) {
    for (int i = 0; i < 3; ++i) {
        out[i] = 0.0;
        for (int j = 0; j < 3; ++j) out[i] += M[i][j] * v[j];
    }
}

void getRotMatX(double t, Mat3& out) {
    const double c = std::cos(t), s = std::sin(t);
    out = {{{1.0, 0.0, 0.0}, {0.0, c, s}, {0.0, -s, c}}};
}

void getRotMatY(double t, Mat3& out) {
    const double c = std::cos(t), s = std::sin(t);
    out = {{{c, 0.0, -s}, {0.0, 1.0, 0.0}, {s, 0.0, c}}};
}

void getRotMatZ(double t, Mat3& out) {
    const double c = std::cos(t), s = std::sin(t);
    out = {{{c, s, 0.0}, {-s, c, 0.0}, {0.0, 0.0, 1.0}}};
}

void getRotMatAll(const double* ang, Mat3& out) {
    const double cx = std::cos(ang[0]), sx = std::sin(ang[0]);
    const double cy = std::cos(ang[1]), sy = std::sin(ang[1]);
    const double cz = std::cos(ang[2]), sz = std::sin(ang[2]);
    out[0] = {cz * cy, sz * cy, -sy};
    out[1] = {cz * sy * sx - sz * cx, cz * cx + sz * sy * sx, cy * sx};
    out[2] = {sz * sx + cz * sy * cx, sz * sy * cx - cz * sx, cy * cx};
}

// Both directions are reduced to an azimuth and an elevation. The result turns u's azimuth away,
// lifts its elevation to v's, then turns to v's azimuth.
void rotationMatrixPass(const double* u, const double* v, Mat3& out) {
    double uHat[3], vHat[3];
    unitVectorPass(u, uHat);
    unitVectorPass(v, vHat);
    // A normalised vector of zero length has no direction to match, so the identity is returned.
    if (calcMagnitude(uHat) == 0.0 || calcMagnitude(vHat) == 0.0) {
        identity(out);
        return;
    }

    const double a1 = uHat[2] == 1.0 ? 0.0 : planeAngle(uHat[0], uHat[1], uHat[1] < 0.0);
    const double a2 = vHat[2] == 1.0 ? 0.0 : planeAngle(vHat[0], vHat[1], vHat[1] < 0.0);

    Mat3 turn;
    double uTurned[3], vTurned[3];
    getRotMatZ(a1, turn);
    vecMatMultPass(turn, uHat, uTurned);
    getRotMatZ(a2, turn);
    vecMatMultPass(turn, vHat, vTurned);

    // Z(a1) has brought uTurned into the x-z plane, so its elevation is read from x and z, in the
    // lower half when uHat points below the x-y plane.
    const double e1 = uTurned[1] == 1.0 ? 0.0 : planeAngle(uTurned[0], uTurned[2], uHat[2] < 0.0);
    const double e2 = vTurned[1] == 1.0 ? 0.0 : planeAngle(vTurned[0], vTurned[2], vHat[2] < 0.0);

    // m = X(0)·Y(e2 - e1)·Z(a1): Z(a1) removes u's azimuth and Y shifts its elevation to v's,
    // before Z(-a2) restores v's azimuth on the left.
    const double angles[3] = {0.0, e2 - e1, a1};
    Mat3 m;
    getRotMatAll(angles, m);
    getRotMatZ(-a2, turn);
    matrixMultPass(turn, m, out);
}

}  // namespace kestrelon
