// Centroid-distance pair energies: the quoted cells, symmetry, normalisation and where the extremes sit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tables/table_test_util.h"

namespace kestrelon::test {
namespace {

// Store cell of class k for one-letter types a and b.
double cell(int k, char a, char b) { return store().Ppair_CT[k][T(a) + 1][T(b) + 1]; }

// The quoted values have five decimals and are compared with EXPECT_EQ, so the stored doubles must
// equal the parsed literals exactly in both orders.
TEST(PpairCT, QuotedRowsInBothOrders) {
    struct Row {
        char a, b;
        double v[5];
    };
    const Row rows[] = {
        {'A', 'A', {-0.13571, -0.02226, -0.06711, -0.01427, 0.00347}},
        {'C', 'C', {-1.79243, -0.35421, -0.17110, -0.03752, 0.10838}},
        {'C', 'K', {0.73178, 0.30183, 0.10403, 0.08814, -0.01873}},
        {'D', 'K', {-0.90014, -0.83773, -0.28130, -0.05616, 0.01640}},
        {'E', 'K', {-0.92364, -0.84899, -0.32208, -0.09281, 0.01791}},
        {'I', 'I', {-0.31702, -0.38531, -0.12746, -0.03438, 0.02696}},
        {'Y', 'Y', {-0.01669, 0.00158, -0.03925, -0.05834, 0.00498}},
    };
    for (const Row& r : rows)
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(cell(k, r.a, r.b), r.v[k]) << r.a << r.b << " class " << k;
            EXPECT_EQ(cell(k, r.b, r.a), r.v[k]) << r.b << r.a << " class " << k;
        }
    // These are the class-0 values of C against each type, in the same order as letters. The C-C
    // entry, -1.79243, is also the class-0 minimum.
    const double row_c[20] = {0.23079, -1.79243, 0.53024, 0.66360, 0.09641, 0.20423, 0.24383,
                              0.12534, 0.73178,  0.10747,  0.04462, 0.32481, -0.04477, 0.25200,
                              0.49103, 0.11283,  0.27539,  0.09778, 0.09401, 0.16464};
    const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
    for (int b = 0; b < 20; ++b) EXPECT_EQ(cell(0, 'C', letters[b]), row_c[b]) << letters[b];
}

// In each class the lowest and highest cells sit at one unordered pair. Every other cell must be
// strictly inside, so a tie at either extreme fails.
TEST(PpairCT, ClassExtremesSitAtTheirPairs) {
    struct Extreme {
        double lo;
        char lo_a, lo_b;
        double hi;
        char hi_a, hi_b;
    };
    const Extreme extremes[5] = {
        {-1.79243, 'C', 'C', 0.73178, 'C', 'K'}, {-0.84899, 'E', 'K', 0.67107, 'D', 'L'},
        {-0.36006, 'H', 'H', 0.19111, 'I', 'R'}, {-0.12343, 'K', 'K', 0.09042, 'I', 'W'},
        {-0.01873, 'C', 'K', 0.10838, 'C', 'C'},
    };
    const STTS& s = store();
    for (int k = 0; k < 5; ++k) {
        const Extreme& e = extremes[k];
        EXPECT_EQ(cell(k, e.lo_a, e.lo_b), e.lo) << k;
        EXPECT_EQ(cell(k, e.lo_b, e.lo_a), e.lo) << k;
        EXPECT_EQ(cell(k, e.hi_a, e.hi_b), e.hi) << k;
        EXPECT_EQ(cell(k, e.hi_b, e.hi_a), e.hi) << k;
        // Type cells use indices 1..20 because index 0 is the unwritten border, so the sweep
        // starts at 1.
        for (int a = 1; a <= 20; ++a)
            for (int b = 1; b <= 20; ++b) {
                const double v = s.Ppair_CT[k][a][b];
                // Either order of the extreme pair is accepted, because both mirrored cells hold
                // the extreme.
                const bool is_lo = (a == T(e.lo_a) + 1 && b == T(e.lo_b) + 1) || (a == T(e.lo_b) + 1 && b == T(e.lo_a) + 1);
                const bool is_hi = (a == T(e.hi_a) + 1 && b == T(e.hi_b) + 1) || (a == T(e.hi_b) + 1 && b == T(e.hi_a) + 1);
                if (!is_lo) {
                    EXPECT_GT(v, e.lo) << k << " " << a << "," << b;
                }
                if (!is_hi) {
                    EXPECT_LT(v, e.hi) << k << " " << a << "," << b;
                }
            }
    }
}

TEST(PpairCT, SymmetricFiveDecimalsNonZeroAndUnwrittenBorder) {
    const STTS& s = store();
    double smallest = 1.0;
    for (int k = 0; k < 5; ++k) {
        // Row 0 and column 0 of every class stay 0.0, so the 21-wide table holds type cells only
        // at the shifted indices.
        for (int i = 0; i < 21; ++i) {
            EXPECT_EQ(s.Ppair_CT[k][0][i], 0.0);
            EXPECT_EQ(s.Ppair_CT[k][i][0], 0.0);
        }
        for (int a = 1; a <= 20; ++a)
            for (int b = 1; b <= 20; ++b) {
                const double v = s.Ppair_CT[k][a][b];
                EXPECT_EQ(v, s.Ppair_CT[k][b][a]);
                EXPECT_NE(v, 0.0);
                // v * 1e5 must lie within 1e-6 of a whole number, so each value has at most five
                // decimals.
                EXPECT_NEAR(v * 1e5, std::nearbyint(v * 1e5), 1e-6);
                smallest = std::min(smallest, std::fabs(v));
            }
    }
    // The smallest magnitude over all classes is 0.00004, at class 3 I-K, which shows that no pair
    // rounds to 0.
    EXPECT_EQ(smallest, 0.00004);
    EXPECT_EQ(cell(3, 'I', 'K'), 0.00004);
}

TEST(PpairCT, EveryPairIsNormalisedOverTheFiveClasses) {
    // The rule's per-type and class shares: sum_k P(k|a) P(k|b) / P(k) exp(-E_k) = 1.
    const double class_share[5] = {0.00326, 0.00857, 0.01969, 0.02673, 0.94177};
    // Each row holds one type's shares over the five classes and sums to about 1. For A: 0.00383 +
    // 0.00777 + 0.02162 + 0.02735 + 0.93943 = 1.00000. The class shares sum to 1.00002.
    const double type_share[20][5] = {
        {0.00383, 0.00777, 0.02162, 0.02735, 0.93943}, {0.00622, 0.01256, 0.02978, 0.03617, 0.91527},
        {0.00208, 0.00556, 0.01451, 0.02039, 0.95747}, {0.00200, 0.00504, 0.01289, 0.01916, 0.96091},
        {0.00442, 0.01173, 0.02453, 0.03261, 0.92671}, {0.00267, 0.00807, 0.02031, 0.02587, 0.94308},
        {0.00337, 0.00840, 0.01971, 0.02683, 0.94169}, {0.00440, 0.01266, 0.02540, 0.03499, 0.92255},
        {0.00200, 0.00534, 0.01267, 0.01879, 0.96121}, {0.00429, 0.01208, 0.02353, 0.03311, 0.92698},
        {0.00419, 0.01050, 0.02191, 0.03064, 0.93275}, {0.00238, 0.00678, 0.01628, 0.02259, 0.95198},
        {0.00224, 0.00755, 0.01678, 0.02335, 0.95007}, {0.00240, 0.00624, 0.01518, 0.02175, 0.95443},
        {0.00261, 0.00725, 0.01518, 0.02183, 0.95312}, {0.00290, 0.00730, 0.01909, 0.02528, 0.94544},
        {0.00290, 0.00812, 0.01953, 0.02638, 0.94307}, {0.00450, 0.01144, 0.02542, 0.03387, 0.92477},
        {0.00429, 0.01003, 0.02296, 0.02958, 0.93314}, {0.00432, 0.01039, 0.02252, 0.02957, 0.93320},
    };
    const STTS& s = store();
    for (int a = 0; a < 20; ++a)
        for (int b = 0; b <= a; ++b) {
            double sum = 0.0;
            for (int k = 0; k < 5; ++k)
                sum += type_share[a][k] * type_share[b][k] / class_share[k] * std::exp(-s.Ppair_CT[k][a + 1][b + 1]);
            // Shares and energies carry five decimals, so the sum falls in a narrow band around 1
            // rather than hitting it exactly.
            EXPECT_GE(sum, 0.99989) << a << "," << b;
            EXPECT_LE(sum, 1.00002) << a << "," << b;
        }
}

TEST(PpairCT, LastClassIsSmallAndLikePairsArePositiveThere) {
    const STTS& s = store();
    double mean_abs[5] = {};
    for (int k = 0; k < 5; ++k)
        for (int a = 1; a <= 20; ++a)
            for (int b = 1; b <= 20; ++b) mean_abs[k] += std::fabs(s.Ppair_CT[k][a][b]) / 400.0;
    // The mean absolute energy over all 400 cells must fall strictly from class 0 to class 4.
    for (int k = 0; k < 4; ++k) EXPECT_GT(mean_abs[k], mean_abs[k + 1]) << k;
    for (int a = 1; a <= 20; ++a) {
        // Every like pair's class-4 value lies between T-T's 0.00185 and C-C's 0.10838.
        EXPECT_GE(s.Ppair_CT[4][a][a], 0.00185) << a;
        EXPECT_LE(s.Ppair_CT[4][a][a], 0.10838) << a;
        for (int b = 1; b <= 20; ++b)
            if (!(a == T('C') + 1 && b == T('C') + 1)) {
                EXPECT_LT(std::fabs(s.Ppair_CT[4][a][b]), 0.05);
            }
    }
    EXPECT_EQ(cell(4, 'T', 'T'), 0.00185);
}

}  // namespace
}  // namespace kestrelon::test
