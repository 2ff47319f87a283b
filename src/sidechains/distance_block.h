// Squared distances from the moving atoms of a trial to every atom of one partner, measured
// a whole row at a time, two partner atoms to a vector, and the lists of the pairs within
// each cut-off: the trial kernel then visits only the pairs in range, in their plain order,
// with no branch on the pairs out of range.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sidechains/atom_slots.h"

namespace kestrelon {

inline constexpr int kMovingSlotCount = kAllAtomSlotCount - kFirstMovingSlot;
// A partner's atoms padded to whole vectors of two.
inline constexpr int kPartnerLanes = (kAllAtomSlotCount + 1) / 2 * 2;

// The pair of moving atom a and partner atom b, as one index into a block's squared distances.
inline constexpr int pairIndex(int a, int b) { return a * kPartnerLanes + b; }
inline constexpr int kBlockPairs = kMovingSlotCount * kPartnerLanes;

// A squared distance at or above a cut-off's bound has its root (rounded correctly, so
// monotone) above the cut-off: the pair is left out without taking the root.
constexpr double squaredBound(double cutoff) { return cutoff * cutoff * (1.0 + 1e-9); }

// A partner's atoms coordinate by coordinate. The lane past the last atom of an odd count holds
// NaN, whose squares compare below no bound: it is never listed, with no mask for it.
struct PartnerLanes {
    alignas(16) std::array<double, kPartnerLanes> x{};
    alignas(16) std::array<double, kPartnerLanes> y{};
    alignas(16) std::array<double, kPartnerLanes> z{};
    int count = 0;

    // atoms: `n` points of three doubles, one after another.
    void assign(const double* atoms, int n) {
        for (int b = 0; b < n; ++b) {
            x[std::size_t(b)] = atoms[3 * b];
            y[std::size_t(b)] = atoms[3 * b + 1];
            z[std::size_t(b)] = atoms[3 * b + 2];
        }
        if (n % 2 != 0) {
            constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
            x[std::size_t(n)] = kNaN;
            y[std::size_t(n)] = kNaN;
            z[std::size_t(n)] = kNaN;
        }
        count = n;
    }
};

// Pair indices in ascending order.
struct PairList {
    std::array<std::uint16_t, kBlockPairs> index;
    int size = 0;
};

// Lists lane 0 and / or lane 1 of the vector at index `first` by the bits of mask, writing both
// slots and advancing past those taken, so that no branch depends on them. The size is a local
// of the caller's, so that it stays in a register.
inline void appendLanes(std::uint16_t* index, int& size, int first, int mask) {
    index[size] = std::uint16_t(first);
    size += mask & 1;
    index[size] = std::uint16_t(first + 1);
    size += mask >> 1;
}

// squared[pairIndex(a, b)]: from moving atom a to partner atom b, for the rows measured.
struct DistanceBlock {
    static constexpr double kNever = -std::numeric_limits<double>::infinity();

    alignas(16) std::array<double, kBlockPairs> squared;
    PairList larger;   // pairs below the larger cut-off's squared bound
    PairList smaller;  // and below the smaller's

    double at(int a, int b) const { return squared[std::size_t(pairIndex(a, b))]; }

    // The squared distance of moving atom `atom` to partner atom b, as every lane computes it:
    // dx * dx + dy * dy + dz * dz with d = moving - partner, nothing fused or reordered.
    static double squaredTo(const double* atom, const PartnerLanes& partner, int b) {
        const double dx = atom[0] - partner.x[std::size_t(b)];
        const double dy = atom[1] - partner.y[std::size_t(b)];
        const double dz = atom[2] - partner.z[std::size_t(b)];
        return dx * dx + dy * dy + dz * dz;
    }

    // Starts the lists of a partner.
    void clear() {
        larger.size = 0;
        smaller.size = 0;
    }

    // Row a, for moving atom `atom`: its squared distances, and its pairs within the bounds
    // given (kNever for a cut-off the row does not take).
    void measureRow(int a, const double* atom, const PartnerLanes& partner, double largerBound,
                    double smallerBound) {
        measureRowFrom(a, atom, partner, 0, largerBound, smallerBound);
    }

    // The same for the partner atoms from `first` on: those before it are neither measured
    // nor listed.
    void measureRowFrom(int a, const double* atom, const PartnerLanes& partner, int first, double largerBound,
                        double smallerBound) {
#if defined(__SSE2__)
        double* row = squared.data() + pairIndex(a, 0);
        const int pairs = (partner.count + 1) / 2;
        int nLarger = larger.size;
        int nSmaller = smaller.size;
        const __m128d ax = _mm_set1_pd(atom[0]);
        const __m128d ay = _mm_set1_pd(atom[1]);
        const __m128d az = _mm_set1_pd(atom[2]);
        const __m128d boundLarger = _mm_set1_pd(largerBound);
        const __m128d boundSmaller = _mm_set1_pd(smallerBound);
        // An odd first atom shares its vector with the atom before it, which is not listed.
        int lanes = first % 2 != 0 ? 2 : 3;
        for (int p = first / 2; p < pairs; ++p) {
            const int b = 2 * p;
            const __m128d dx = _mm_sub_pd(ax, _mm_load_pd(partner.x.data() + b));
            const __m128d dy = _mm_sub_pd(ay, _mm_load_pd(partner.y.data() + b));
            const __m128d dz = _mm_sub_pd(az, _mm_load_pd(partner.z.data() + b));
            const __m128d s = _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
            _mm_store_pd(row + b, s);
            const int inLarger = _mm_movemask_pd(_mm_cmplt_pd(s, boundLarger));
            const int inSmaller = _mm_movemask_pd(_mm_cmplt_pd(s, boundSmaller));
            appendLanes(larger.index.data(), nLarger, pairIndex(a, b), inLarger & lanes);
            appendLanes(smaller.index.data(), nSmaller, pairIndex(a, b), inSmaller & lanes);
            lanes = 3;
        }
        larger.size = nLarger;
        smaller.size = nSmaller;
#else
        measureRowScalar(a, atom, partner, first, largerBound, smallerBound);
#endif
    }

    // The same without vectors: the fallback, and the reference the vector path is tested
    // against.
    void measureRowScalar(int a, const double* atom, const PartnerLanes& partner, int first, double largerBound,
                          double smallerBound) {
        double* row = squared.data() + pairIndex(a, 0);
        int nLarger = larger.size;
        int nSmaller = smaller.size;
        for (int b = first; b < partner.count; ++b) {
            const double s = squaredTo(atom, partner, b);
            row[b] = s;
            larger.index[std::size_t(nLarger)] = std::uint16_t(pairIndex(a, b));
            nLarger += int(s < largerBound);
            smaller.index[std::size_t(nSmaller)] = std::uint16_t(pairIndex(a, b));
            nSmaller += int(s < smallerBound);
        }
        larger.size = nLarger;
        smaller.size = nSmaller;
    }
};

}  // namespace kestrelon
