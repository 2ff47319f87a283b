// Bins of the strand-pair probability tables: gap class, midpoint distance and the three angles
// and the alignment value of a pair of strand steps. Every bound is strict and tested from the
// lowest upwards, so a value on a bound, or NaN, falls into the next bin up (NaN: the last bin).
#pragma once

#include <array>
#include <cstddef>

namespace kestrelon {

// Residues between two strands: at most 1 -> 0; 2 to 10 -> 1; 11 or more -> 2.
inline int strandGapClass(int gap) {
    if (gap < 2) return 0;
    if (gap < 11) return 1;
    return 2;
}

// Midpoint distance r (A): < 4.0, < 5.0, < 6.5, else.
inline int strandDistanceBin(double r) {
    if (r < 4.0) return 0;
    if (r < 5.0) return 1;
    if (r < 6.5) return 2;
    return 3;
}

// sigma (degrees): < 40, < 70, < 110, < 140, else.
inline int strandSigmaBin(double sigma) {
    if (sigma < 40.0) return 0;
    if (sigma < 70.0) return 1;
    if (sigma < 110.0) return 2;
    if (sigma < 140.0) return 3;
    return 4;
}

// phi (degrees): < -135, < -45, < 45, < 135, else.
inline int strandPhiBin(double phi) {
    if (phi < -135.0) return 0;
    if (phi < -45.0) return 1;
    if (phi < 45.0) return 2;
    if (phi < 135.0) return 3;
    return 4;
}

// theta (degrees): < 36, < 72, < 108, < 144, else.
inline int strandThetaBin(double theta) {
    if (theta < 36.0) return 0;
    if (theta < 72.0) return 1;
    if (theta < 108.0) return 2;
    if (theta < 144.0) return 3;
    return 4;
}

// Upper bounds of the first 19 hb bins, written as decimals: 0.1 * 3 is not 0.3 in binary,
// so the bounds are not computed.
inline constexpr std::array<double, 19> strandHbBounds{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0,
                                                       1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9};

// hb (0 to 2): k for hb below bound k, 19 otherwise.
inline int strandHbBin(double hb) {
    for (int k = 0; k < static_cast<int>(strandHbBounds.size()); ++k) {
        if (hb < strandHbBounds[static_cast<std::size_t>(k)]) return k;
    }
    return static_cast<int>(strandHbBounds.size());
}

}  // namespace kestrelon
