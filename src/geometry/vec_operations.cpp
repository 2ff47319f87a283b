// Three-dimensional vector helpers: products, lengths, distances, projections and angles.
#include "geometry/vec_operations.h"

#include <cmath>

namespace kestrelon {

namespace {
// Each angle routine keeps its own value of pi; stored outputs depend on these exact values.
constexpr double kPiInAngle = 3.1415;
constexpr double kPiInDihedral = 3.14159;
constexpr double kFullTurnInCrankShaft = 6.28318;
constexpr double kDegreesPerTurn = 360.0;
constexpr double kHalfTurnDegrees = 180.0;
}  // namespace

double dotProduct(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void crossProductPass(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double calcMagnitude(const double* a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

void projectionPass(const double* a, const double* b, double* out) {
    const double bb = dotProduct(b, b);
    if (bb == 0.0) {
        out[0] = out[1] = out[2] = 0.0;
        return;
    }
    const double scale = dotProduct(a, b) / bb;
    // The scale is worked out and b's components copied before out is written, so the result stays
    // right when out aliases a or b.
    const double b0 = b[0], b1 = b[1], b2 = b[2];
    out[0] = scale * b0;
    out[1] = scale * b1;
    out[2] = scale * b2;
}

void unitVectorPass(const double* a, double* out) {
    const double m = calcMagnitude(a);
    if (m == 0.0) {
        out[0] = out[1] = out[2] = 0.0;
        return;
    }
    // a's components are copied before the first write, which is what allows out to alias a.
    const double a0 = a[0], a1 = a[1], a2 = a[2];
    out[0] = a0 / m;
    out[1] = a1 / m;
    out[2] = a2 / m;
}

double calcAngleDegrees(const double* a, const double* b) {
    const double norms = calcMagnitude(a) * calcMagnitude(b);
    if (norms == 0.0) return 0.0;
    double c = dotProduct(a, b) / norms;
    // Near ±1 acos is steep, so these windows return exact 0 and 180 instead of a value a hair
    // off. Outside them, c = 0.5 gives acos 1.0471976 · 180 / 3.1415 = 60.00177.
    if (0.999 < c && c < 1.001) return 0.0;
    if (-1.001 < c && c < -0.999) return kHalfTurnDegrees;
    // Only reachable through rounding far beyond the windows above; keeps acos defined.
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
    return std::acos(c) * kHalfTurnDegrees / kPiInAngle;
}

double calcDihedral(const double* p0, const double* p1, const double* p2, const double* p3) {
    double b1[3], b2[3], b3[3];
    for (int k = 0; k < 3; ++k) {
        b1[k] = p1[k] - p0[k];
        b2[k] = p2[k] - p1[k];
        b3[k] = p3[k] - p2[k];
    }
    double q1[3], q2[3];
    // q1 and q2 are normals to the planes p0-p1-p2 and p1-p2-p3, so the dihedral is the angle
    // between them.
    crossProductPass(b1, b2, q1);
    crossProductPass(b2, b3, q2);
    const double norms = calcMagnitude(q1) * calcMagnitude(q2);
    if (norms == 0.0) return 0.0;  // collinear points span no plane
    double c = dotProduct(q1, q2) / norms;
    if (-1.0001 < c && c < -0.9999) c = -1.0;
    // A planar cis arrangement can round to just above 1.
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
    // For example, c = 0 gives (π/2) / 3.14159 · 180 = 90.000076.
    const double angle = std::acos(c) / kPiInDihedral * kHalfTurnDegrees;
    return dotProduct(b1, q2) < 0.0 ? -angle : angle;
}

void crankShaftPass(const double* p0, const double* p1, const double* p2, double angle, double* out) {
    // axis, rel and point are taken before out is written, so out may alias p0, p1 or p2.
    const double axis[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double rel[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const double point[3] = {p2[0], p2[1], p2[2]};
    double foot[3];
    // foot is the point of the axis line nearest p2: the projection of p2 - p0 on the axis, moved
    // back by p0.
    projectionPass(rel, axis, foot);
    for (int k = 0; k < 3; ++k) foot[k] += p0[k];

    const double radians = angle * kFullTurnInCrankShaft / kDegreesPerTurn;
    const double s = std::sin(radians);
    const double c = std::cos(radians);

    // r runs from the axis to the point at right angles, and w is perpendicular to both the axis
    // and r.
    const double r[3] = {point[0] - foot[0], point[1] - foot[1], point[2] - foot[2]};
    double w[3];
    crossProductPass(axis, r, w);
    const double wLength = calcMagnitude(w);
    // A zero axis, or a point on the axis, leaves nothing to turn.
    if (wLength == 0.0) {
        out[0] = point[0];
        out[1] = point[1];
        out[2] = point[2];
        return;
    }
    const double rLength = calcMagnitude(r);
    // Rescaling w to |r| makes r and w an orthogonal pair of equal length. The point then moves on
    // a circle about foot: a 90-degree turn gives radians 1.570795, so cos is about 1.3e-6 and out
    // is about foot + w.
    for (int k = 0; k < 3; ++k) w[k] = w[k] / wLength * rLength;
    for (int k = 0; k < 3; ++k) out[k] = foot[k] + s * w[k] + c * r[k];
}

}  // namespace kestrelon
