// Distance, separation and orientation classes that the statistical energy terms index
// their tables with. Every bound is strict, so a value on a bound (or NaN) falls into
// the next class up.
#pragma once

namespace kestrelon {

// Centroid distance (A): < 5, < 7, < 10, < 12, else.
inline int centroidDistanceClass(double d) {
    if (d < 5.0) return 0;
    if (d < 7.0) return 1;
    if (d < 10.0) return 2;
    if (d < 12.0) return 3;
    return 4;
}

// Distance (A): < 7, < 10, < 12, else.
inline int fourWayDistanceBin(double d) {
    if (d < 7.0) return 0;
    if (d < 10.0) return 1;
    if (d < 12.0) return 2;
    return 3;
}

// Sequence separation s >= 1: 1..12 -> s - 1; 13-14 -> 12; 15-16 -> 13; 17-19 -> 14;
// 20-35 -> 15; 36 or more -> 16.
inline int separationClass(int s) {
    if (s < 13) return s - 1;
    if (s < 15) return 12;
    if (s < 17) return 13;
    if (s < 20) return 14;
    if (s < 36) return 15;
    return 16;
}

// Cosine of the angle between two CA->CB directions: 0 parallel, 1 intermediate, 2 antiparallel.
inline int orientationClass(double cosine) {
    if (cosine > 0.5) return 0;
    if (cosine < -0.5) return 2;
    return 1;
}

// Distance of a CA from the CA centre against the expected radius of gyration.
inline int radialShell(double d, double expectedRg) {
    if (d < 0.5 * expectedRg) return 0;
    if (d < expectedRg) return 1;
    if (d < 1.5 * expectedRg) return 2;
    return 3;
}

}  // namespace kestrelon
