// An exact dihedral for tests that read chi angles back: the model's own dihedral helper
// snaps angles within about 0.8 degrees of 180 onto 180, too coarse for such checks.
#pragma once

#include <cmath>

#include "geometry/vec_operations.h"

namespace kestrelon::testing_support {

// Dihedral p0-p1-p2-p3 in degrees, (-180, 180], by atan2.
inline double exactDihedral(const double* p0, const double* p1, const double* p2, const double* p3) {
    double b1[3], b2[3], b3[3], n1[3], n2[3];
    for (int k = 0; k < 3; ++k) {
        b1[k] = p1[k] - p0[k];
        b2[k] = p2[k] - p1[k];
        b3[k] = p3[k] - p2[k];
    }
    crossProductPass(b1, b2, n1);
    crossProductPass(b2, b3, n2);
    return std::atan2(calcMagnitude(b2) * dotProduct(b1, n2), dotProduct(n1, n2)) * 180.0 / 3.14159265358979323846;
}

}  // namespace kestrelon::testing_support
