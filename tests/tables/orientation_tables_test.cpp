// Orientation-dependent tables: the pairwise contact table and the environment table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tables/table_test_util.h"

namespace kestrelon::test {
namespace {

// Orientation-dependent contact table: the quoted entries, swap symmetry, ranges by class and where the
// extremes sit.

TEST(KolinskiPP, QuotedEntries) {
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
            // cell points at the {energy, distance} pair for this type pair, class and flag
            // combination; f = 1 reads flags [0][1].
            const double* cell = s.kolinski_pp[typeOf(e.a)][typeOf(e.b)][e.orientation][f / 2][f % 2];
            EXPECT_EQ(cell[0], e.v[f][0]) << e.a << e.b << " class " << e.orientation << " flags " << f;
            EXPECT_EQ(cell[1], e.v[f][1]) << e.a << e.b << " class " << e.orientation << " flags " << f;
        }
}

// Swap symmetry must hold over residues and flags together; K with R and flags (0,1) gives 6.2,
// while (1,0) gives 6.7.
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
    EXPECT_NE(s.kolinski_pp[K][R][0][0][1][1], s.kolinski_pp[K][R][0][1][0][1]);
}

// The bounds are exact one-decimal values per class; for example, the class 2 energy runs from
// -2.6 to 2.2.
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
                        // Both energy and distance must be whole multiples of 0.1 to within 1e-9.
                        EXPECT_NEAR(e * 10, std::nearbyint(e * 10), 1e-9);
                        EXPECT_NEAR(r * 10, std::nearbyint(r * 10), 1e-9);
                        e_lo = std::min(e_lo, e);
                        e_hi = std::max(e_hi, e);
                        r_lo = std::min(r_lo, r);
                        r_hi = std::max(r_hi, r);
                        const bool cc = a == C && b == C;
                        const bool gg = a == G && b == G;
                        const bool kr = (a == K && b == R) || (a == R && b == K);
                        // An exact match with the literal limits -2.6 to C with C in class 2 with
                        // mixed flags.
                        if (e == -2.6) {
                            EXPECT_TRUE(cc && o == 2 && fa != fb);
                        }
                        // 3.3 is reached by G with G in class 0 for flags (0,0), (0,1) and (1,0),
                        // but not (1,1).
                        if (e == 3.3) {
                            EXPECT_TRUE(gg && o == 0 && (fa == 0 || fb == 0));
                        }
                        if (r == 4.0) {
                            EXPECT_TRUE(gg && o == 2);
                        }
                        // 7.3 occurs only for the K and R pair, in either order, in class 2 with
                        // both flags set.
                        if (r == 7.3) {
                            EXPECT_TRUE(kr && o == 2 && fa == 1 && fb == 1);
                        }
                    }
        EXPECT_EQ(e_lo, e_range[o][0]) << o;
        EXPECT_EQ(e_hi, e_range[o][1]) << o;
        EXPECT_EQ(r_lo, r_range[o][0]) << o;
        EXPECT_EQ(r_hi, r_range[o][1]) << o;
    }
    EXPECT_EQ(s.kolinski_pp[C][C][2][1][0][0], -2.6);
    EXPECT_EQ(s.kolinski_pp[K][R][2][1][1][1], 7.3);
}

// The orientation-dependent environment table against its quoted cells and its counting rule.

constexpr int kTotals[20] = {40925, 7231,  28700, 32743, 19840, 36834, 11351, 28049, 29318, 44715,
                             10722, 21540, 22938, 18939, 24992, 29368, 27643, 35105, 7006,  17324};
// kOccupied[t] is the number of the 729 cells of each type whose recovered count is above zero.
constexpr int kOccupied[20] = {622, 532, 565, 541, 581, 653, 537, 607, 512, 627,
                               550, 567, 532, 535, 532, 611, 595, 618, 488, 559};
// Mode gives the most frequent environment (p, a, m), its count and its energy; for A, -ln(1123 /
// 40925) ≈ 3.5957.
struct Mode {
    int p, a, m, count;
    double value;
};
constexpr Mode kModes[20] = {
    {4, 0, 4, 1122, 3.59573744750089}, {2, 2, 8, 98, 4.29101276804036},  {2, 0, 4, 578, 3.90334992417472},
    {4, 0, 4, 1187, 3.31641797783705}, {2, 2, 8, 200, 4.59215047277979}, {1, 0, 3, 584, 4.1425647634237},
    {4, 0, 4, 132, 4.44671199653359},  {3, 2, 8, 315, 4.48596604610455}, {4, 0, 4, 824, 3.5705735545153},
    {3, 2, 8, 581, 4.34159384704884},  {3, 2, 8, 136, 4.36007205855936}, {2, 1, 3, 398, 3.98870553382052},
    {1, 1, 3, 533, 3.76015436396427},  {4, 0, 4, 575, 3.49287090633984}, {4, 0, 4, 612, 3.7079461167032},
    {2, 1, 3, 535, 4.00352676410587},  {2, 1, 3, 400, 4.23316638303539}, {2, 2, 8, 340, 4.63421637216783},
    {3, 3, 5, 76, 4.51071678190375},   {3, 2, 5, 175, 4.58936410729637}};
// kLargest[t] is the energy of an empty cell, -ln(1 / N(t)) = ln N(t); for A, ln 40925 ≈ 10.6195.
constexpr double kLargest[20] = {10.6194964022393, 8.88613261817495, 10.2646524017477, 10.3964444777596,
                                 9.89545538083886, 10.5141766106556, 9.33706112475534, 10.2417082596915,
                                 10.28595694085,   10.7080642947803, 9.28005298438748, 9.97766695071038,
                                 10.0405502029245, 9.84897856703573, 10.1263110526394, 10.2876609251767,
                                 10.227127810342,  10.4660988494513, 8.85452220375743, 9.75984810233452};

TEST(SkolnickOrientPenv, QuotedCells) {
    // Cells are indexed [type][p][a][m], with each of p, a and m running from 0 to 8.
    const auto& t = store().SkolnickOrientPenv;
    const double origin_row[9] = {7.98043907262408, 7.52845394888102, 6.35681652519802,
                                  5.65665177197943, 6.0551482107715,  6.76934880052928,
                                  7.32365953623501, 7.84690767999955, 7.28729189206413};
    // Varies m with p = a = 0; the first cell, 7.9804, recovers n + 1 = 40925 · e^-7.9804 ≈ 14, so
    // its count is 13.
    for (int m = 0; m < 9; ++m) EXPECT_EQ(t[A][0][0][m], origin_row[m]) << m;
    const double parallel[9] = {7.98043907262408, 8.31691130924529, 8.31691130924529,
                                8.82773693301128, 9.92634922167939, 10.6194964022393,
                                10.6194964022393, 10.6194964022393, 10.6194964022393};
    // Varies p with a = m = 0; from p = 5 on, the values equal A's kLargest, so those cells are
    // empty.
    for (int p = 0; p < 9; ++p) EXPECT_EQ(t[A][p][0][0], parallel[p]) << p;
    const double anti[5] = {7.98043907262408, 7.98043907262408, 8.22160112944096, 10.6194964022393, 9.92634922167939};
    for (int a = 0; a < 5; ++a) EXPECT_EQ(t[A][0][a][0], anti[a]) << a;
    // The cell at (4, 0, 4) is A's most frequent environment, matching kModes[0].
    EXPECT_EQ(t[A][4][0][4], 3.59573744750089);
    EXPECT_EQ(t[A][0][4][4], 7.84690767999955);
    EXPECT_EQ(t[A][4][4][0], 6.81283391246902);
    EXPECT_EQ(t[A][2][2][8], 4.55803948331132);
    EXPECT_EQ(t[A][2][8][2], 8.82773693301128);
    EXPECT_EQ(t[A][8][2][2], 9.52088411357123);
    EXPECT_EQ(t[C][0][0][0], 8.88613261817495);
    EXPECT_EQ(t[Y][8][8][8], 9.75984810233452);
}

// Every value is -ln((n + 1) / N(t)) of a whole count n, rounded to 15 digits; the
// counts recovered from the values add up to the quoted totals and reproduce the
// quoted occupied cells, most frequent environment and extremes of every type.
TEST(SkolnickOrientPenv, ValuesFollowWholeCountsOfTheQuotedTotals) {
    const auto& t = store().SkolnickOrientPenv;
    long all = 0;
    int occupied_all = 0;
    for (int type = 0; type < 20; ++type) {
        const double total = kTotals[type];
        long sum = 0;
        int occupied = 0, largest_count = -1, at = -1, ties = 0;
        double lo = 1e9, hi = -1e9, mass = 0.0;
        for (int p = 0; p < 9; ++p)
            for (int a = 0; a < 9; ++a)
                for (int m = 0; m < 9; ++m) {
                    const double e = t[type][p][a][m];
                    // Inverts e = -ln((n + 1) / N): N · e^-e gives n + 1, and lround absorbs the
                    // error left by the stored rounding.
                    const long n = std::lround(total * std::exp(-e)) - 1;
                    ASSERT_GE(n, 0);
                    // Re-applying the formula to the recovered count must reproduce the stored
                    // value exactly, so n is the only whole count consistent with it.
                    ASSERT_EQ(round15(-std::log((n + 1) / total)), e) << type << p << a << m;
                    sum += n;
                    occupied += n > 0;
                    // A new maximum resets the tie count and an equal count increments it; at
                    // encodes (p, a, m) in base 9, so A's mode (4, 0, 4) is 4·81 + 0 + 4 = 328.
                    if (n > largest_count) {
                        largest_count = static_cast<int>(n);
                        at = (p * 9 + a) * 9 + m;
                        ties = 0;
                    } else if (n == largest_count) {
                        ++ties;
                    }
                    // No environment with 22 or more contacts may be occupied, so those cells must
                    // hold the empty-cell energy.
                    if (p + a + m >= 22) {
                        EXPECT_EQ(n, 0) << "occupied beyond 21 contacts";
                        EXPECT_EQ(e, kLargest[type]);
                    }
                    lo = std::fmin(lo, e);
                    hi = std::fmax(hi, e);
                    // Each e^-e equals (n + 1) / N, so across 729 cells the sum is (N + 729) / N;
                    // for A that is 1 + 729 / 40925 ≈ 1.0178.
                    mass += std::exp(-e);
                }
        EXPECT_EQ(sum, kTotals[type]) << type;
        EXPECT_EQ(occupied, kOccupied[type]) << type;
        const Mode& md = kModes[type];
        EXPECT_EQ(at, (md.p * 9 + md.a) * 9 + md.m) << type;
        EXPECT_EQ(largest_count, md.count) << type;
        EXPECT_EQ(ties, 0) << "most frequent environment of type " << type << " not unique";
        EXPECT_EQ(lo, md.value) << type;
        EXPECT_EQ(hi, kLargest[type]) << type;
        // Rounding each energy to 15 digits moves each term by up to 5e-15 relative,
        // so the smoothed fractions add up to 1 + 729 / N(t) only to about 1e-14.
        EXPECT_NEAR(mass, 1.0 + 729.0 / total, 5e-14) << type;
        all += sum;
        occupied_all += occupied;
    }
    // The per-type totals add up to 495283 counts, spread over 11364 occupied cells.
    EXPECT_EQ(all, 495283);
    EXPECT_EQ(occupied_all, 11364);
}

TEST(SkolnickOrientPenv, EmptyOriginAndFullestGlycineEnvironments) {
    const auto& t = store().SkolnickOrientPenv;
    // These seven types have an empty origin cell (0, 0, 0), so it holds the empty-cell energy;
    // the other thirteen have it occupied.
    for (int type : {C, F, G, H, I, Q, W}) EXPECT_EQ(t[type][0][0][0], kLargest[type]) << type;
    for (int type : {A, D, E, K, L, M, N, P, R, S, T, V, Y}) EXPECT_LT(t[type][0][0][0], kLargest[type]) << type;
    // Glycine alone reaches 21 contacts, at exactly these four environments.
    for (int p = 0; p < 9; ++p)
        for (int a = 0; a < 9; ++a) {
            // m is set so that p + a + m = 21, and the combination is skipped when m falls outside
            // 0 to 8; p = 5 with a = 8 gives m = 8.
            const int m = 21 - p - a;
            if (m < 0 || m > 8) continue;
            for (int type = 0; type < 20; ++type) {
                const bool listed =
                    type == G && ((p == 5 && a == 8) || (p == 6 && a == 8) || (p == 7 && a == 6) || (p == 8 && a == 8));
                // A cell lies below kLargest exactly when its count is above zero, so among
                // 21-contact environments only G's four listed cells may be occupied.
                EXPECT_EQ(t[type][p][a][m] < kLargest[type], listed) << type << p << a << m;
            }
        }
}

}  // namespace
}  // namespace kestrelon::test
