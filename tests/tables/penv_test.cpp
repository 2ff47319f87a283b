// Cumulative neighbour-count fractions: the quoted columns of every row, monotonicity and the ends.
#include <gtest/gtest.h>

#include "tables/table_test_util.h"

namespace kestrelon::test {
namespace {

// Each row gives the first index where the type's row leaves zero, the first index from which it
// stays at one, and two exact interior values. The loop checks both ends of that span from each
// side.
TEST(Penv, QuotedColumnsOfEveryRow) {
    // first_nonzero is the smallest index with a value above zero. first_one is the smallest index
    // from which every entry up to 50 is exactly 1.0.
    struct Row {
        char type;
        int first_nonzero;
        int first_one;
        double at10, at20;
    };
    const Row rows[] = {
        {'A', 3, 43, 0.0535785051914084, 0.506158357771261},
        {'C', 3, 42, 0.0176345796870857, 0.354547865287722},
        {'D', 3, 37, 0.101892450644069, 0.785673716972988},
        {'E', 3, 37, 0.100095825347888, 0.828618448462628},
        {'F', 3, 39, 0.0255483086073468, 0.469906390456558},
        {'G', 3, 43, 0.100797947131609, 0.609568335208099},
        {'H', 3, 37, 0.056941816461684, 0.622220908230842},
        {'I', 3, 41, 0.0223422126229902, 0.419054475641949},
        {'K', 3, 39, 0.088138782441084, 0.818031620734758},
        {'L', 3, 40, 0.0262974600275512, 0.476326094695621},
        {'M', 3, 41, 0.0463790153963125, 0.495406449977824},
        {'N', 3, 38, 0.0885243906150148, 0.722558656157755},
        {'P', 3, 40, 0.0912145382300523, 0.699184854062582},
        {'Q', 3, 37, 0.0729219972220192, 0.752101761824695},
        {'R', 3, 40, 0.059217908438061, 0.713953096947935},
        {'S', 3, 42, 0.087007829343016, 0.659548394417338},
        {'T', 3, 41, 0.0631540872920183, 0.635230286954425},
        {'V', 3, 41, 0.0259906182067808, 0.419663628389459},
        {'W', 3, 37, 0.0256481739615277, 0.493634420592882},
        {'Y', 4, 37, 0.0256012118916872, 0.505283090323802},
    };
    const STTS& s = store();
    for (const Row& r : rows) {
        const double* row = s.Penv[T(r.type)];
        SCOPED_TRACE(r.type);
        // The comparisons are exact, so the store must reproduce the quoted doubles bit for bit.
        // Any change in how the row is built or rounded fails here.
        EXPECT_EQ(row[10], r.at10);
        EXPECT_EQ(row[20], r.at20);
        // For 'Y', a first_nonzero of 4 means indices 0..3 must be 0.0 and index 4 must be
        // positive.
        for (int n = 0; n < r.first_nonzero; ++n) EXPECT_EQ(row[n], 0.0) << n;
        EXPECT_GT(row[r.first_nonzero], 0.0);
        // For 'Y', a first_one of 37 means indices 37..50 must all equal 1.0 and index 36 must be
        // below it.
        for (int n = r.first_one; n <= 50; ++n) EXPECT_EQ(row[n], 1.0) << n;
        // Checking the entry just before first_one pins it as the smallest such index, not just
        // any index inside the run of ones.
        EXPECT_LT(row[r.first_one - 1], 1.0);
    }
    // These are three more cells of the 'A' row, just after it leaves zero.
    const double* a = s.Penv[T('A')];
    EXPECT_EQ(a[3], 0.000206071173813109);
    EXPECT_EQ(a[4], 0.0010462074978204);
    EXPECT_EQ(a[5], 0.00206071173813109);
}

TEST(Penv, RowsRiseFromZeroToOne) {
    const STTS& s = store();
    int zero_in_column_3 = 0;
    // This walks indices 0..19 directly rather than through letters, so every row is covered even
    // if a letter list were wrong.
    for (int t = 0; t < 20; ++t) {
        for (int n = 0; n < 3; ++n) EXPECT_EQ(s.Penv[t][n], 0.0);
        // Comparing each entry with the next over 0..49 means no row ever decreases from index 0
        // to 50.
        for (int n = 0; n < 50; ++n) EXPECT_LE(s.Penv[t][n], s.Penv[t][n + 1]) << t << "," << n;
        EXPECT_EQ(s.Penv[t][50], 1.0);
        // The bool adds 1 for each row still at zero at index 3. Exactly one does, the 'Y' row,
        // which matches its first_nonzero of 4.
        zero_in_column_3 += s.Penv[t][3] == 0.0;
    }
    EXPECT_EQ(zero_in_column_3, 1);
    EXPECT_EQ(s.Penv[T('Y')][3], 0.0);
}

}  // namespace
}  // namespace kestrelon::test
