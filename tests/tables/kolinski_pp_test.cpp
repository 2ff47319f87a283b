// Orientation-dependent contact table: the quoted entries, swap symmetry, ranges by class and where the extremes sit.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>

#include "tables/table_test_util.h"

namespace kestrelon::test {
namespace {

TEST(KolinskiPP, QuotedEntries) {
    // Flags are listed in the order (0,0), (0,1), (1,0), (1,1), with each pair holding {energy,
    // distance}; orientation is the class index 0 to 2.
    struct Entry {
        char a, b;
        int orientation;
        double v[4][2];  // flags 0,0  0,1  1,0  1,1: {energy, distance}
    };
    const Entry entries[] = {
        {'A', 'A', 0, {{0.6, 5.1}, {1.4, 4.8}, {1.4, 4.8}, {0.5, 4.7}}},
        {'A', 'A', 1, {{0.3, 5.1}, {0.9, 4.8}, {0.9, 4.8}, {0.4, 4.7}}},
        {'A', 'A', 2, {{0.0, 4.6}, {0.0, 4.8}, {0.0, 4.8}, {0.9, 4.8}}},
        {'C', 'C', 0, {{-0.2, 4.7}, {-1.2, 4.6}, {-1.2, 4.6}, {-0.8, 4.4}}},
        {'C', 'C', 1, {{-1.3, 4.4}, {-1.7, 4.4}, {-1.7, 4.4}, {-1.4, 4.4}}},
        {'C', 'C', 2, {{-1.9, 4.1}, {-2.6, 4.1}, {-2.6, 4.1}, {-2.4, 4.1}}},
        {'G', 'G', 0, {{3.3, 4.4}, {3.3, 4.2}, {3.3, 4.2}, {2.6, 4.1}}},
        {'G', 'G', 1, {{2.0, 4.1}, {2.0, 4.2}, {2.0, 4.2}, {1.5, 4.1}}},
        {'G', 'G', 2, {{1.5, 4.0}, {1.2, 4.0}, {1.2, 4.0}, {1.0, 4.0}}},
        {'L', 'L', 0, {{-1.0, 5.6}, {-0.4, 5.7}, {-0.4, 5.7}, {-1.3, 5.6}}},
        {'L', 'L', 1, {{-1.1, 6.1}, {-0.9, 6.1}, {-0.9, 6.1}, {-0.8, 6.0}}},
        {'L', 'L', 2, {{-1.3, 6.0}, {-1.3, 6.2}, {-1.3, 6.2}, {-0.9, 6.3}}},
        {'Y', 'Y', 0, {{-0.5, 6.3}, {-0.1, 6.2}, {-0.1, 6.2}, {-0.9, 6.1}}},
        {'Y', 'Y', 1, {{-0.7, 6.4}, {-0.8, 6.5}, {-0.8, 6.5}, {-0.6, 6.4}}},
        {'Y', 'Y', 2, {{-0.9, 6.2}, {-0.8, 6.1}, {-0.8, 6.1}, {-0.7, 6.7}}},
        {'K', 'R', 0, {{-0.1, 6.2}, {0.7, 6.2}, {0.5, 6.7}, {-0.1, 5.9}}},
        {'K', 'R', 1, {{0.3, 6.6}, {0.7, 6.5}, {0.7, 6.8}, {0.2, 6.3}}},
        {'K', 'R', 2, {{1.4, 6.5}, {1.7, 6.5}, {1.2, 6.7}, {1.0, 7.3}}},
        {'R', 'K', 0, {{-0.1, 6.2}, {0.5, 6.7}, {0.7, 6.2}, {-0.1, 5.9}}},
        {'R', 'K', 1, {{0.3, 6.6}, {0.7, 6.8}, {0.7, 6.5}, {0.2, 6.3}}},
        {'R', 'K', 2, {{1.4, 6.5}, {1.2, 6.7}, {1.7, 6.5}, {1.0, 7.3}}},
        {'A', 'L', 0, {{0.3, 5.5}, {1.0, 5.2}, {0.5, 5.3}, {-0.6, 5.2}}},
        {'A', 'L', 1, {{-0.3, 5.5}, {0.1, 5.3}, {0.0, 5.5}, {-0.2, 5.4}}},
        {'A', 'L', 2, {{-0.5, 5.3}, {-0.5, 5.5}, {-0.5, 5.6}, {-0.2, 5.5}}},
    };
    const STTS& s = store();
    for (const Entry& e : entries)
        for (int f = 0; f < 4; ++f) {
            // f / 2 picks the first residue's flag and f % 2 the second, so f = 2 reads [1][0],
            // the third pair of each literal row; cell then points at {energy, distance}.
            const double* cell = s.kolinski_pp[T(e.a)][T(e.b)][e.orientation][f / 2][f % 2];
            EXPECT_EQ(cell[0], e.v[f][0]) << e.a << e.b << " class " << e.orientation << " flags " << f;
            EXPECT_EQ(cell[1], e.v[f][1]) << e.a << e.b << " class " << e.orientation << " flags " << f;
        }
}

// Swapping both residues and their flags must give identical values across all 9600 comparisons;
// ASSERT stops at the first mismatch instead of reporting the rest.
TEST(KolinskiPP, SwappingResiduesWithTheirFlagsGivesTheSameEntry) {
    const STTS& s = store();
    for (int a = 0; a < 20; ++a)
        for (int b = 0; b < 20; ++b)
            for (int o = 0; o < 3; ++o)
                for (int fa = 0; fa < 2; ++fa)
                    for (int fb = 0; fb < 2; ++fb)
                        for (int v = 0; v < 2; ++v)
                            ASSERT_EQ(s.kolinski_pp[a][b][o][fa][fb][v], s.kolinski_pp[b][a][o][fb][fa][v]);
    // Swapping the types alone need not: K with R differs between flags 0,1 and 1,0.
    EXPECT_NE(s.kolinski_pp[T('K')][T('R')][0][0][1][1], s.kolinski_pp[T('K')][T('R')][0][1][0][1]);
}

// For each class, scans all 1600 type-and-flag cells, checks one-decimal precision, collects the
// ranges, and requires each named extreme to appear only at its stated cells.
TEST(KolinskiPP, OneDecimalRangesByClassAndWhereTheExtremesSit) {
    const double e_range[3][2] = {{-1.6, 3.3}, {-1.7, 2.0}, {-2.6, 2.2}};
    const double r_range[3][2] = {{4.1, 6.9}, {4.1, 7.1}, {4.0, 7.3}};
    const STTS& s = store();
    for (int o = 0; o < 3; ++o) {
        double e_lo = 10, e_hi = -10, r_lo = 10, r_hi = -10;
        for (int a = 0; a < 20; ++a)
            for (int b = 0; b < 20; ++b)
                for (int fa = 0; fa < 2; ++fa)
                    for (int fb = 0; fb < 2; ++fb) {
                        const double e = s.kolinski_pp[a][b][o][fa][fb][0];
                        const double r = s.kolinski_pp[a][b][o][fa][fb][1];
                        // Ten times each value must be within 1e-9 of a whole number; 7.3 gives
                        // 73.
                        EXPECT_NEAR(e * 10, std::nearbyint(e * 10), 1e-9);
                        EXPECT_NEAR(r * 10, std::nearbyint(r * 10), 1e-9);
                        e_lo = std::min(e_lo, e);
                        e_hi = std::max(e_hi, e);
                        r_lo = std::min(r_lo, r);
                        r_hi = std::max(r_hi, r);
                        const bool cc = a == T('C') && b == T('C');
                        const bool gg = a == T('G') && b == T('G');
                        const bool kr = (a == T('K') && b == T('R')) || (a == T('R') && b == T('K'));
                        // The comparison is exact, so it matches only cells holding the same
                        // double as the literal -2.6: C with C, class 2, flags (0,1) or (1,0).
                        if (e == -2.6) {
                            EXPECT_TRUE(cc && o == 2 && fa != fb);
                        }
                        // 3.3 is allowed for G with G in class 0 unless both flags are 1; that
                        // cell holds 2.6.
                        if (e == 3.3) {
                            EXPECT_TRUE(gg && o == 0 && (fa == 0 || fb == 0));
                        }
                        // The shortest distance, 4.0, may appear only for G with G in class 2,
                        // where all four flag combinations hold it.
                        if (r == 4.0) {
                            EXPECT_TRUE(gg && o == 2);
                        }
                        // The longest distance, 7.3, may appear only for K and R in class 2 with
                        // both flags set, in either order.
                        if (r == 7.3) {
                            EXPECT_TRUE(kr && o == 2 && fa == 1 && fb == 1);
                        }
                    }
        EXPECT_EQ(e_lo, e_range[o][0]) << o;
        EXPECT_EQ(e_hi, e_range[o][1]) << o;
        EXPECT_EQ(r_lo, r_range[o][0]) << o;
        EXPECT_EQ(r_hi, r_range[o][1]) << o;
    }
    EXPECT_EQ(s.kolinski_pp[T('C')][T('C')][2][1][0][0], -2.6);
    EXPECT_EQ(s.kolinski_pp[T('K')][T('R')][2][1][1][1], 7.3);
}

}  // namespace
}  // namespace kestrelon::test
