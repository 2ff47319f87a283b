// Checks the orientation-dependent environment table against its quoted cells and its counting rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tables/stts.h"

namespace {

using kestrelon::STTS;

// Indexes the first dimension of the table, so A is 0 and Y is 19. The test files use the letters
// as they stand.
enum Type { A, C, D, E, F, G, H, I, K, L, M, N, P, Q, R, S, T, V, W, Y };

// N(t) for each type. The test divides by it in -ln((n + 1) / N(t)), and the whole counts n
// recovered from a type's 729 cells must add up to it exactly.
constexpr int kTotals[20] = {40925, 7231,  28700, 32743, 19840, 36834, 11351, 28049, 29318, 44715,
                             10722, 21540, 22938, 18939, 24992, 29368, 27643, 35105, 7006,  17324};
// The number of cells of each type whose recovered count n is above zero, out of 9 * 9 * 9 = 729.
constexpr int kOccupied[20] = {622, 532, 565, 541, 581, 653, 537, 607, 512, 627,
                               550, 567, 532, 535, 532, 611, 595, 618, 488, 559};
// Holds p, a and m of the single cell with the largest count, that count, and the type's smallest
// energy. Energy falls as n grows, so the smallest energy sits in that same cell.
struct Mode { int p, a, m, count; double value; };
constexpr Mode kModes[20] = {
    {4, 0, 4, 1122, 3.59573744750089}, {2, 2, 8, 98, 4.29101276804036},
    {2, 0, 4, 578, 3.90334992417472},  {4, 0, 4, 1187, 3.31641797783705},
    {2, 2, 8, 200, 4.59215047277979},  {1, 0, 3, 584, 4.1425647634237},
    {4, 0, 4, 132, 4.44671199653359},  {3, 2, 8, 315, 4.48596604610455},
    {4, 0, 4, 824, 3.5705735545153},   {3, 2, 8, 581, 4.34159384704884},
    {3, 2, 8, 136, 4.36007205855936},  {2, 1, 3, 398, 3.98870553382052},
    {1, 1, 3, 533, 3.76015436396427},  {4, 0, 4, 575, 3.49287090633984},
    {4, 0, 4, 612, 3.7079461167032},   {2, 1, 3, 535, 4.00352676410587},
    {2, 1, 3, 400, 4.23316638303539},  {2, 2, 8, 340, 4.63421637216783},
    {3, 3, 5, 76, 4.51071678190375},   {3, 2, 5, 175, 4.58936410729637}};
// The energy of an empty cell, where n = 0, which is -ln(1 / N(t)) = ln N(t). For A, ln 40925 is
// about 10.6195.
constexpr double kLargest[20] = {
    10.6194964022393, 8.88613261817495, 10.2646524017477, 10.3964444777596, 9.89545538083886,
    10.5141766106556, 9.33706112475534, 10.2417082596915, 10.28595694085,   10.7080642947803,
    9.28005298438748, 9.97766695071038, 10.0405502029245, 9.84897856703573, 10.1263110526394,
    10.2876609251767, 10.227127810342,  10.4660988494513, 8.85452220375743, 9.75984810233452};

// "%.14e" prints one digit before the point and fourteen after, which is 15 significant digits.
// strtod then returns the double nearest that text, so a recomputed energy can be compared with a
// stored one by exact equality.
double round15(double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%.14e", x);
    return std::strtod(text, nullptr);
}

// Built once on first use and shared by every test in this file. The static unique_ptr frees it at
// exit.
const STTS& store() {
    static const auto s = std::make_unique<STTS>();
    return *s;
}

// Pins the index order t[type][p][a][m] by reading rows along each of the last three dimensions
// from the origin.
TEST(SkolnickOrientPenv, QuotedCells) {
    const auto& t = store().SkolnickOrientPenv;
    const double origin_row[9] = {7.98043907262408, 7.52845394888102, 6.35681652519802,
                                  5.65665177197943, 6.0551482107715,  6.76934880052928,
                                  7.32365953623501, 7.84690767999955, 7.28729189206413};
    for (int m = 0; m < 9; ++m) EXPECT_EQ(t[A][0][0][m], origin_row[m]) << m;
    const double parallel[9] = {7.98043907262408, 8.31691130924529, 8.31691130924529,
                                8.82773693301128, 9.92634922167939, 10.6194964022393,
                                10.6194964022393, 10.6194964022393, 10.6194964022393};
    for (int p = 0; p < 9; ++p) EXPECT_EQ(t[A][p][0][0], parallel[p]) << p;
    const double anti[5] = {7.98043907262408, 7.98043907262408, 8.22160112944096,
                            10.6194964022393, 9.92634922167939};
    for (int a = 0; a < 5; ++a) EXPECT_EQ(t[A][0][a][0], anti[a]) << a;
    // The same three indices in different orders give different values, so a transposed dimension
    // fails here. This first cell is the mode of A from kModes.
    EXPECT_EQ(t[A][4][0][4], 3.59573744750089);
    EXPECT_EQ(t[A][0][4][4], 7.84690767999955);
    EXPECT_EQ(t[A][4][4][0], 6.81283391246902);
    EXPECT_EQ(t[A][2][2][8], 4.55803948331132);
    EXPECT_EQ(t[A][2][8][2], 8.82773693301128);
    EXPECT_EQ(t[A][8][2][2], 9.52088411357123);
    // C's origin and Y's last cell are both empty and equal kLargest. Y's cell has p + a + m = 24,
    // which is at least 22.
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
                    // Since exp(-e) = (n + 1) / N, N * exp(-e) is about n + 1, and lround absorbs
                    // the rounding error. For example, e = kLargest[A] gives 40925 *
                    // exp(-10.6195), which is about 1, so n = 0.
                    const long n = std::lround(total * std::exp(-e)) - 1;
                    ASSERT_GE(n, 0);
                    // Recomputing the energy from the whole n and rounding it must give e exactly.
                    // This proves e came from an integer count and not some nearby one.
                    ASSERT_EQ(round15(-std::log((n + 1) / total)), e) << type << p << a << m;
                    sum += n;
                    occupied += n > 0;
                    // A new maximum resets ties. Each later cell that equals the current maximum
                    // adds one, so ties ends at 0 only when the mode is unique.
                    if (n > largest_count) {
                        largest_count = static_cast<int>(n);
                        // Flattens the indices in row-major order, the same order as the array
                        // layout, so it can be compared with kModes.
                        at = (p * 9 + a) * 9 + m;
                        ties = 0;
                    } else if (n == largest_count) {
                        ++ties;
                    }
                    // Cells with more than 21 contacts in all, such as 8 + 8 + 6, must be empty
                    // and carry the empty-cell energy.
                    if (p + a + m >= 22) {
                        EXPECT_EQ(n, 0) << "occupied beyond 21 contacts";
                        EXPECT_EQ(e, kLargest[type]);
                    }
                    lo = std::fmin(lo, e);
                    hi = std::fmax(hi, e);
                    // Each term is (n + 1) / N. Since the n add up to N over 729 cells, the sum is
                    // (N + 729) / N.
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
    // The sums of kTotals and kOccupied over all 20 types.
    EXPECT_EQ(all, 495283);
    EXPECT_EQ(occupied_all, 11364);
}

TEST(SkolnickOrientPenv, EmptyOriginAndFullestGlycineEnvironments) {
    const auto& t = store().SkolnickOrientPenv;
    // These types have an empty origin cell. The types listed next have an occupied one.
    for (int type : {C, F, G, H, I, Q, W}) EXPECT_EQ(t[type][0][0][0], kLargest[type]) << type;
    for (int type : {A, D, E, K, L, M, N, P, R, S, T, V, Y}) EXPECT_LT(t[type][0][0][0], kLargest[type]) << type;
    // Glycine alone reaches 21 contacts, at exactly these four environments.
    for (int p = 0; p < 9; ++p)
        for (int a = 0; a < 9; ++a) {
            // Fixes m so that p + a + m is exactly 21. The check skips pairs whose m would fall
            // outside 0 to 8.
            const int m = 21 - p - a;
            if (m < 0 || m > 8) continue;
            for (int type = 0; type < 20; ++type) {
                const bool listed = type == G && ((p == 5 && a == 8) || (p == 6 && a == 8) ||
                                                  (p == 7 && a == 6) || (p == 8 && a == 8));
                // A cell is occupied exactly when its energy is below kLargest. That must hold
                // only for the four glycine cells listed.
                EXPECT_EQ(t[type][p][a][m] < kLargest[type], listed) << type << p << a << m;
            }
        }
}

}  // namespace
