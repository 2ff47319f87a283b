// Squared distances from the moving atoms of a trial to every atom of one partner, measured
// a whole row at a time, two partner atoms to a vector, and the sets of the pairs within
// each cut-off: the trial kernel then visits only the pairs in range, in their plain order,
// with no branch on the pairs out of range.
#pragma once

#include <array>
#include <bit>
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

// A set of pairs of a block, one bit for each pair index, visited in ascending order: a row's
// pairs lie in one word, so a row is added with one shift whichever of its pairs are in.
struct PairSet {
    static constexpr int kWords = (kBlockPairs + 63) / 64;
    static_assert(64 % kPartnerLanes == 0);
    std::array<std::uint64_t, kWords> words{};

    void clear() { words.fill(0); }
    // The pairs of row a whose bits are set in `lanes` (bit b for partner atom b).
    void addRow(int a, std::uint32_t lanes) {
        words[std::size_t(pairIndex(a, 0) / 64)] |= std::uint64_t(lanes) << (pairIndex(a, 0) % 64);
    }
    template <class F>
    void forEach(F&& f) const {
        for (int w = 0; w < kWords; ++w)
            for (std::uint64_t m = words[std::size_t(w)]; m != 0; m &= m - 1) f(64 * w + std::countr_zero(m));
    }
};

// squared[pairIndex(a, b)]: from moving atom a to partner atom b, for the rows measured.
struct DistanceBlock {
    static constexpr double kNever = -std::numeric_limits<double>::infinity();

    alignas(16) std::array<double, kBlockPairs> squared;
    PairSet larger;   // pairs below the larger cut-off's squared bound
    PairSet smaller;  // and below the smaller's

    double at(int a, int b) const { return squared[std::size_t(pairIndex(a, b))]; }

    // The squared distance of moving atom `atom` to partner atom b, as every lane computes it:
    // dx * dx + dy * dy + dz * dz with d = moving - partner, nothing fused or reordered.
    static double squaredTo(const double* atom, const PartnerLanes& partner, int b) {
        const double dx = atom[0] - partner.x[std::size_t(b)];
        const double dy = atom[1] - partner.y[std::size_t(b)];
        const double dz = atom[2] - partner.z[std::size_t(b)];
        return dx * dx + dy * dy + dz * dz;
    }

    // Starts the sets of a partner.
    void clear() {
        larger.clear();
        smaller.clear();
    }

    // Row a, for moving atom `atom`: its squared distances, and its pairs within the bounds
    // given (kNever for a cut-off the row does not take).
    void measureRow(int a, const double* atom, const PartnerLanes& partner, double largerBound, double smallerBound) {
        measureRowFrom(a, atom, partner, 0, largerBound, smallerBound);
    }

    // The same for the partner atoms from `first` on: those before it are not taken.
    void measureRowFrom(int a, const double* atom, const PartnerLanes& partner, int first, double largerBound,
                        double smallerBound) {
#if defined(__SSE2__)
        double* row = squared.data() + pairIndex(a, 0);
        const int pairs = (partner.count + 1) / 2;
        std::uint32_t inLarger = 0;
        std::uint32_t inSmaller = 0;
        const __m128d ax = _mm_set1_pd(atom[0]);
        const __m128d ay = _mm_set1_pd(atom[1]);
        const __m128d az = _mm_set1_pd(atom[2]);
        const __m128d boundLarger = _mm_set1_pd(largerBound);
        const __m128d boundSmaller = _mm_set1_pd(smallerBound);
        // An odd first atom shares its vector with the atom before it, masked off below.
        for (int p = first / 2; p < pairs; ++p) {
            const int b = 2 * p;
            const __m128d dx = _mm_sub_pd(ax, _mm_load_pd(partner.x.data() + b));
            const __m128d dy = _mm_sub_pd(ay, _mm_load_pd(partner.y.data() + b));
            const __m128d dz = _mm_sub_pd(az, _mm_load_pd(partner.z.data() + b));
            const __m128d s = _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
            _mm_store_pd(row + b, s);
            inLarger |= std::uint32_t(_mm_movemask_pd(_mm_cmplt_pd(s, boundLarger))) << b;
            inSmaller |= std::uint32_t(_mm_movemask_pd(_mm_cmplt_pd(s, boundSmaller))) << b;
        }
        const std::uint32_t taken = ~std::uint32_t(0) << first;
        larger.addRow(a, inLarger & taken);
        smaller.addRow(a, inSmaller & taken);
#else
        measureRowScalar(a, atom, partner, first, largerBound, smallerBound);
#endif
    }

    // The same without vectors: the fallback, and the reference the vector path is tested
    // against.
    void measureRowScalar(int a, const double* atom, const PartnerLanes& partner, int first, double largerBound,
                          double smallerBound) {
        double* row = squared.data() + pairIndex(a, 0);
        std::uint32_t inLarger = 0;
        std::uint32_t inSmaller = 0;
        for (int b = first; b < partner.count; ++b) {
            const double s = squaredTo(atom, partner, b);
            row[b] = s;
            inLarger |= std::uint32_t(s < largerBound) << b;
            inSmaller |= std::uint32_t(s < smallerBound) << b;
        }
        larger.addRow(a, inLarger);
        smaller.addRow(a, inSmaller);
    }
};

}  // namespace kestrelon
