// Environment tables: neighbour-count fractions, close-approach distances, environment energies by neighbour
// count and radial shell energies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tables/table_test_util.h"

namespace kestrelon::test {
namespace {

// Cumulative neighbour-count fractions: the quoted columns of every row, monotonicity and the ends.

TEST(Penv, QuotedColumnsOfEveryRow) {
    // Each row names a type letter, the first count column expected above zero, the first column
    // expected to equal exactly 1, and the exact values at counts 10 and 20; columns run from 0 to
    // 50.
    struct Row {
        char type;
        int first_nonzero;
        int first_one;
        double at10, at20;
    };
    const Row rows[] = {
        {'A', 3, 43, 0.0535785051914084, 0.506158357771261}, {'C', 3, 42, 0.0176345796870857, 0.354547865287722},
        {'D', 3, 37, 0.101892450644069, 0.785673716972988},  {'E', 3, 37, 0.100095825347888, 0.828618448462628},
        {'F', 3, 39, 0.0255483086073468, 0.469906390456558}, {'G', 3, 43, 0.100797947131609, 0.609568335208099},
        {'H', 3, 37, 0.056941816461684, 0.622220908230842},  {'I', 3, 41, 0.0223422126229902, 0.419054475641949},
        {'K', 3, 39, 0.088138782441084, 0.818031620734758},  {'L', 3, 40, 0.0262974600275512, 0.476326094695621},
        {'M', 3, 41, 0.0463790153963125, 0.495406449977824}, {'N', 3, 38, 0.0885243906150148, 0.722558656157755},
        {'P', 3, 40, 0.0912145382300523, 0.699184854062582}, {'Q', 3, 37, 0.0729219972220192, 0.752101761824695},
        {'R', 3, 40, 0.059217908438061, 0.713953096947935},  {'S', 3, 42, 0.087007829343016, 0.659548394417338},
        {'T', 3, 41, 0.0631540872920183, 0.635230286954425}, {'V', 3, 41, 0.0259906182067808, 0.419663628389459},
        {'W', 3, 37, 0.0256481739615277, 0.493634420592882}, {'Y', 4, 37, 0.0256012118916872, 0.505283090323802},
    };
    const STTS& s = store();
    for (const Row& r : rows) {
        const double* row = s.Penv[typeOf(r.type)];
        // SCOPED_TRACE adds the letter to every failure raised later in the loop body, so a
        // failing row can be told apart from the other nineteen.
        SCOPED_TRACE(r.type);
        EXPECT_EQ(row[10], r.at10);
        EXPECT_EQ(row[20], r.at20);
        // Every column before first_nonzero must be exactly 0; for 'Y', with first_nonzero 4,
        // columns 0 to 3 are checked.
        for (int n = 0; n < r.first_nonzero; ++n) EXPECT_EQ(row[n], 0.0) << n;
        EXPECT_GT(row[r.first_nonzero], 0.0);
        // From first_one through column 50 the value must be exactly 1, and the column just before
        // must be below 1, which pins where the plateau starts: 'A' reaches 1 at 43 but not at 42.
        for (int n = r.first_one; n <= 50; ++n) EXPECT_EQ(row[n], 1.0) << n;
        EXPECT_LT(row[r.first_one - 1], 1.0);
    }
    // Spot check of A's first three nonzero columns, starting at first_nonzero 3.
    const double* a = s.Penv[A];
    EXPECT_EQ(a[3], 0.000206071173813109);
    EXPECT_EQ(a[4], 0.0010462074978204);
    EXPECT_EQ(a[5], 0.00206071173813109);
}

// Checks the same shape on all 20 rows at once: three leading zeros, a non-decreasing run across
// columns 0 to 50, and exactly 1 at the end.
TEST(Penv, RowsRiseFromZeroToOne) {
    const STTS& s = store();
    int zero_in_column_3 = 0;
    for (int t = 0; t < 20; ++t) {
        for (int n = 0; n < 3; ++n) EXPECT_EQ(s.Penv[t][n], 0.0);
        // n stops at 49 so that n + 1 reaches column 50 without going past it, and each adjacent
        // pair is compared.
        for (int n = 0; n < 50; ++n) EXPECT_LE(s.Penv[t][n], s.Penv[t][n + 1]) << t << "," << n;
        EXPECT_EQ(s.Penv[t][50], 1.0);
        // The comparison adds as 0 or 1, which counts the rows still at zero in column 3; exactly
        // one such row is allowed, and it must be Y, matching Y's first_nonzero of 4 above.
        zero_in_column_3 += s.Penv[t][3] == 0.0;
    }
    EXPECT_EQ(zero_in_column_3, 1);
    EXPECT_EQ(s.Penv[Y][3], 0.0);
}

// Close-approach distances and environment energies: every quoted cell and the tables' invariants.

TEST(CloseApproach, EveryGivenCellOfTheLowerTriangle) {
    // Row: the type with the larger index; columns A.. up to the diagonal.
    const std::vector<std::vector<double>> expected = {
        {2.65},
        {4.06, 2.69},
        {4.79, 4.31, 3.4},
        {4.56, 4.53, 4.96, 3.52},
        {4.95, 4.45, 4.74, 4.21, 3.72},
        {4.03, 4.5, 4.28, 3.78, 4.2, 1.81},
        {4.33, 3.76, 4.56, 4.21, 4.86, 3.85, 3.52},
        {4.87, 4.04, 4.31, 4.4, 4.3, 4.05, 4.43, 3.37},
        {4.06, 4.4, 4.41, 4.27, 4.9, 4.68, 4.82, 4.04, 3.53},
        {4.29, 4.85, 4.72, 4.17, 4.78, 3.85, 3.96, 4.98, 4.74, 3.62},
        {3.86, 4.81, 4.4, 4.4, 4.91, 4.13, 4.44, 4.73, 4.45, 4.37, 3.62},
        {4.9, 4.52, 4.88, 4.89, 4.63, 3.7, 4.34, 3.62, 4.3, 4.43, 3.94, 3.15},
        {4.66, 4.94, 4.37, 4.04, 3.96, 4.04, 4.75, 4.34, 4.88, 4.8, 4.15, 4.61, 3.56},
        {3.62, 4.33, 4.41, 4.56, 4.24, 4.17, 4.66, 4.85, 4.89, 3.84, 4.78, 4.83, 4.1, 3.53},
        {4.57, 4.39, 3.81, 3.95, 3.94, 3.12, 4.76, 4.26, 4.11, 4.47, 4.4, 4.01, 4.08, 3.64, 3.26},
        {4.68, 5.0, 4.55, 4.32, 3.98, 3.58, 3.91, 4.39, 3.98, 4.48, 4.32, 4.54, 4.48, 3.86, 4.37, 2.91},
        {4.45, 3.59, 3.9, 4.0, 3.74, 4.03, 4.18, 3.61, 4.09, 4.5, 3.57, 4.75, 4.54, 4.0, 4.63, 4.99, 3.17},
        {3.82, 3.86, 4.11, 4.25, 4.94, 4.35, 4.93, 4.39, 4.42, 4.83, 4.62, 4.27, 4.55, 4.96, 4.69, 4.74, 4.51, 3.44},
        {4.23, 4.6, 3.81, 4.11, 4.36, 4.19, 3.96, 4.87, 4.1, 4.07, 4.02, 4.39, 4.87, 4.35, 4.2, 3.92, 4.87, 3.94, 3.42},
        {3.94, 3.49, 3.81, 4.75, 4.49, 4.11, 4.72, 4.67, 4.67, 4.36,
         4.35, 4.3,  4.29, 4.99, 4.17, 4.89, 4.69, 3.98, 4.19, 3.63},
    };
    const STTS& s = store();
    // Row index larger holds larger + 1 expected cells, from column 0 up to and including the
    // diagonal.
    for (int larger = 0; larger < 20; ++larger) {
        // ASSERT ends the test if a literal row has the wrong length, before the inner loop reads
        // past the end of it.
        ASSERT_EQ(expected[larger].size(), static_cast<size_t>(larger + 1));
        // Only the lower triangle and the diagonal are compared here; the cells above the diagonal
        // are checked in the next test.
        for (int smaller = 0; smaller <= larger; ++smaller)
            EXPECT_EQ(s.close_approach[larger][smaller], expected[larger][smaller]) << larger << "," << smaller;
    }
}

// Keeps separate minima and maxima for the diagonal and for the strict lower triangle, and
// requires every cell above the diagonal to be 0.
TEST(CloseApproach, RangesExtremesAndUnwrittenUpperTriangle) {
    const STTS& s = store();
    EXPECT_EQ(s.close_approach[G][G], 1.81);
    EXPECT_EQ(s.close_approach[S][C], 5.0);  // C with S is looked up at [S][C]
    // The seeds 10 and 0 lie beyond every value in the expected table, so the first cell read
    // replaces them.
    double diag_min = 10, diag_max = 0, off_min = 10, off_max = 0;
    for (int a = 0; a < 20; ++a) {
        diag_min = std::min(diag_min, s.close_approach[a][a]);
        diag_max = std::max(diag_max, s.close_approach[a][a]);
        for (int b = 0; b < a; ++b) {
            off_min = std::min(off_min, s.close_approach[a][b]);
            off_max = std::max(off_max, s.close_approach[a][b]);
        }
        // Cells above the diagonal stay 0.0, so a lookup that puts the smaller index first reads 0
        // instead of a distance.
        for (int b = a + 1; b < 20; ++b) EXPECT_EQ(s.close_approach[a][b], 0.0);
    }
    // The smallest diagonal value belongs to G (1.81) and the largest to F (3.72); the
    // off-diagonal values span 3.12 to 5.0.
    EXPECT_EQ(diag_min, 1.81);
    EXPECT_EQ(diag_max, 3.72);
    EXPECT_EQ(s.close_approach[F][F], 3.72);
    EXPECT_EQ(off_min, 3.12);
    EXPECT_EQ(off_max, 5.0);
}

TEST(PenvEnergy, RowAInFull) {
    // row_a lists columns 1 to 40; the loop reads row_a[n - 1] because column 0 is left out.
    const double row_a[40] = {0.7895,  0.7895,  0.7895,  0.7895,  0.7895,  0.89,    0.7714,  0.5847,  0.4103,  0.2816,
                              0.2036,  0.1656,  0.1516,  0.1456,  0.1351,  0.1133,  0.0783,  0.0326,  -0.0183, -0.0682,
                              -0.1113, -0.1439, -0.1649, -0.1767, -0.1843, -0.1951, -0.2169, -0.2568, -0.3191, -0.4037,
                              -0.5052, -0.6129, -0.7114, -0.7845, -0.8204, -0.8207, -0.8207, -0.8207, -0.8207, -0.8207};
    const STTS& s = store();
    for (int n = 1; n <= 40; ++n) EXPECT_EQ(s.Penv_energy[A][n], row_a[n - 1]) << n;
}

// low repeats from column 1 through low_end, and high repeats from high_start through column 40;
// min and max are the extremes over columns 1 to 40, with the column where each first occurs.
struct PenvShape {
    char type;
    int low_end;
    double low;
    int high_start;
    double high;
    double min;
    int min_col;
    double max;
    int max_col;
};

TEST(PenvEnergy, PlateausAndExtremesOfEveryRow) {
    const PenvShape shapes[] = {
        {'A', 5, 0.7895, 36, -0.8207, -0.8207, 36, 0.89, 6},   {'C', 8, 1.6892, 34, -0.486, -0.7815, 32, 1.9186, 9},
        {'D', 4, 0.1714, 31, 0.6388, -0.6085, 7, 0.8513, 28},  {'E', 3, -0.801, 32, 1.1492, -1.0243, 6, 1.2457, 30},
        {'F', 5, 0.6512, 35, 0.3859, -0.5415, 25, 1.2595, 9},  {'G', 6, 0.904, 37, -1.5031, -1.5031, 37, 0.904, 1},
        {'H', 5, -0.107, 33, 0.0938, -0.1931, 18, 0.2179, 7},  {'I', 5, 0.965, 34, 0.1376, -0.5818, 26, 1.4056, 7},
        {'K', 3, -0.9806, 31, 2.0815, -1.0972, 5, 2.0815, 31}, {'L', 4, 0.4926, 34, 0.5061, -0.5308, 25, 1.1472, 9},
        {'M', 4, -0.4017, 32, 0.0556, -0.4944, 29, 0.8022, 9}, {'N', 4, 0.0696, 31, 0.5348, -0.5045, 7, 0.5369, 26},
        {'P', 5, 0.5092, 34, 0.6481, -0.2978, 14, 0.6481, 34}, {'Q', 4, -0.6318, 31, 0.8771, -0.6318, 1, 0.8771, 31},
        {'R', 3, -0.9497, 31, 1.205, -0.9497, 1, 1.3275, 29},  {'S', 4, 0.4247, 35, -0.2771, -0.2771, 35, 0.4247, 1},
        {'T', 5, 0.4832, 34, -0.3161, -0.3161, 34, 0.4832, 1}, {'V', 5, 0.9433, 34, -0.3072, -0.5431, 28, 1.2476, 7},
        {'W', 7, 0.7399, 32, 0.4088, -0.5704, 22, 1.1414, 9},  {'Y', 6, 0.7893, 32, 0.5996, -0.4726, 21, 0.8508, 9},
    };
    const STTS& s = store();
    for (const PenvShape& p : shapes) {
        const double* row = s.Penv_energy[typeOf(p.type)];
        SCOPED_TRACE(p.type);
        EXPECT_EQ(row[0], 0.0);  // column 0 is written by no filler
        for (int n = 1; n <= p.low_end; ++n) EXPECT_EQ(row[n], p.low) << n;
        // The column right after the low plateau must differ, so low_end is the plateau's last
        // column; for A, columns 1 to 5 hold 0.7895 and column 6 holds 0.89.
        EXPECT_NE(row[p.low_end + 1], p.low);
        for (int n = p.high_start; n <= 40; ++n) EXPECT_EQ(row[n], p.high) << n;
        // Likewise high_start must be the plateau's first column; for A, column 35 holds -0.8204
        // and column 36 starts the -0.8207 run.
        EXPECT_NE(row[p.high_start - 1], p.high);
        // min_element and max_element return the first of equal values, so A's minimum, repeated
        // over columns 36 to 40, reports column 36; subtracting row from the pointer gives the
        // column number.
        const double* lo = std::min_element(row + 1, row + 41);
        const double* hi = std::max_element(row + 1, row + 41);
        EXPECT_EQ(*lo, p.min);
        EXPECT_EQ(lo - row, p.min_col);
        EXPECT_EQ(*hi, p.max);
        EXPECT_EQ(hi - row, p.max_col);
    }
}

// Scans columns 1 to 40 of all 20 rows for the overall range, and requires each value to have at
// most four decimals.
TEST(PenvEnergy, TableRangeAndFourDecimals) {
    const STTS& s = store();
    double lo = 10, hi = -10;
    for (int t = 0; t < 20; ++t)
        for (int n = 1; n <= 40; ++n) {
            const double v = s.Penv_energy[t][n];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            // v times 1e4 must lie within 1e-6 of a whole number; for example, -1.5031 becomes
            // -15031.
            EXPECT_NEAR(v * 1e4, std::nearbyint(v * 1e4), 1e-6) << t << "," << n;
        }
    EXPECT_EQ(lo, -1.5031);
    EXPECT_EQ(hi, 2.0815);
    // The overall maximum is K's high plateau, which starts at 31, and the overall minimum is G's,
    // which starts at 37, as in the shapes table.
    for (int n = 31; n <= 40; ++n) EXPECT_EQ(s.Penv_energy[K][n], 2.0815);
    for (int n = 37; n <= 40; ++n) EXPECT_EQ(s.Penv_energy[G][n], -1.5031);
}

// Centro-symmetric shell energies: every cell and their invariants.

TEST(CentroSymmetric, EveryCell) {
    // Rows follow type indices 0 to 19, with four shell values each, compared exactly.
    const double expected[20][4] = {
        {-0.09, -0.06, 0.07, 0.16}, {-0.44, -0.2, 0.34, 1.23},  {0.56, 0.27, -0.23, -0.53}, {0.72, 0.31, -0.26, -0.58},
        {-0.41, -0.21, 0.37, 1.0},  {-0.1, 0.07, 0.01, -0.09},  {-0.17, 0.02, 0.05, 0.08},  {-0.35, -0.23, 0.32, 1.08},
        {1.28, 0.37, -0.38, -0.56}, {-0.38, -0.18, 0.29, 0.95}, {-0.45, -0.16, 0.35, 0.82}, {0.33, 0.13, -0.15, -0.28},
        {0.27, 0.08, -0.12, -0.19}, {0.46, 0.16, -0.19, -0.35}, {0.35, 0.06, -0.14, -0.16}, {0.09, 0.1, -0.06, -0.26},
        {0.0, 0.03, -0.01, -0.06},  {-0.29, -0.19, 0.27, 0.73}, {-0.2, -0.28, 0.37, 0.65},  {-0.15, -0.19, 0.16, 0.76},
    };
    const STTS& s = store();
    for (int t = 0; t < 20; ++t)
        for (int shell = 0; shell < 4; ++shell) EXPECT_EQ(s.centro_symmetric[t][shell], expected[t][shell]) << t;
}

TEST(CentroSymmetric, SignPatternsAndExtremes) {
    const STTS& s = store();
    // Iterating a std::string yields its letters one by one; the types in this group are negative
    // in shells 0 and 1 and positive in shells 2 and 3.
    for (char t : std::string("CFILMVWY")) {
        const double* v = s.centro_symmetric[typeOf(t)];
        EXPECT_TRUE(v[0] < 0 && v[1] < 0 && v[2] > 0 && v[3] > 0) << t;
    }
    // The types in this group show the opposite pattern: positive in shells 0 and 1 and negative
    // in shells 2 and 3.
    for (char t : std::string("DEKNPQRS")) {
        const double* v = s.centro_symmetric[typeOf(t)];
        EXPECT_TRUE(v[0] > 0 && v[1] > 0 && v[2] < 0 && v[3] < 0) << t;
    }
    // Walks the 20-by-4 table as 80 consecutive doubles to find the overall extremes, which sit at
    // E's shell 3 and K's shell 0.
    const double* first = &s.centro_symmetric[0][0];
    EXPECT_EQ(*std::min_element(first, first + 80), -0.58);
    EXPECT_EQ(*std::max_element(first, first + 80), 1.28);
    EXPECT_EQ(s.centro_symmetric[E][3], -0.58);
    EXPECT_EQ(s.centro_symmetric[K][0], 1.28);
    EXPECT_EQ(s.centro_symmetric[T][0], 0.0);
}

}  // namespace
}  // namespace kestrelon::test
