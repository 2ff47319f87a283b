// Pair tables by side-chain centroid distance: the separation pair ratios, the six-bin pair ratios and the
// centroid pair energies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/files.h"
#include "tables/table_test_util.h"

namespace kestrelon::test {
namespace {

// The separation pair-ratio table and the six-bin pair table against their quoted cells, their invariants and
// the rule that makes both from one set of whole pair counts.

// Pooled counts S(s, b) of the reference set.
constexpr long kPooled[17][4] = {
    {790848, 194040, 1006, 0},          {336890, 585038, 57696, 1598},        {335116, 318484, 240836, 82114},
    {247604, 253326, 160980, 309968},   {74498, 219710, 243044, 429954},      {45646, 135594, 242604, 538690},
    {37538, 130100, 216896, 573328},    {32196, 81796, 129940, 709258},       {29726, 67552, 84022, 767218},
    {27512, 59358, 69474, 787502},      {28394, 52850, 60984, 796946},        {26132, 49820, 59322, 799228},
    {46878, 97442, 114168, 1596500},    {44844, 92272, 110496, 1588688},      {64518, 137212, 165598, 2352082},
    {321320, 708992, 860392, 11903350}, {773626, 1879534, 2503704, 121723362}};
// Sum over classes 9 to 16 of kPooled, bin by bin; bin 0 is 27512 + 28394 + 26132 + 46878 + 44844
// + 64518 + 321320 + 773626 = 1333224. Its four bins add up to 149902500, the `all` used by the
// P_pair_six test.
constexpr long kFarPooled[4] = {1333224, 3077480, 3944138, 141547658};

// Total pair count of class s over its four bins, so kPooled[s][b] / classTotal(s) is the
// reference share of bin b. For class 0 that is 790848 + 194040 + 1006 + 0 = 985894.
double classTotal(int s) { return static_cast<double>(kPooled[s][0] + kPooled[s][1] + kPooled[s][2] + kPooled[s][3]); }

// n[i][j][s][b], read from the generated counts file (rows with i <= j, mirrored).
struct Counts {
    // About 218 KB of longs (20·20·17·4·8 bytes), zero-initialised, so any cell the file never
    // names stays 0.
    long n[20][20][17][4]{};
};

// Parses the counts file once, on first call, and returns the same object to every later test.
const Counts& counts() {
    // The table lives on the heap behind a function-local static, so it is built once,
    // thread-safely, and never sits on a stack.
    static const auto c = [] {
        auto out = std::make_unique<Counts>();
        const std::string text =
            kestrelon::testing_support::slurp(std::string(KESTRELON_TEST_DATA) + "/tables/pp_sep_counts.txt");
        // A missing or empty file is reported only in the test that first calls counts(); later
        // callers silently get an all-zero table.
        EXPECT_FALSE(text.empty()) << "counts file missing";
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            // Blank lines and lines starting with '#' are skipped; every other line is read as "i
            // j s n0 n1 n2 n3" with no check that the fields parsed.
            if (line.empty() || line[0] == '#') continue;
            std::istringstream row(line);
            int i, j, s;
            long v[4];
            row >> i >> j >> s >> v[0] >> v[1] >> v[2] >> v[3];
            // Each row fills both (i, j) and (j, i), so the table is symmetric even though the
            // file lists only i <= j.
            for (int b = 0; b < 4; ++b) out->n[i][j][s][b] = out->n[j][i][s][b] = v[b];
        }
        return out;
    }();
    return *c;
}

// Checks single cells against fixed values in both index orders, using exact equality because the
// store holds the rounded values themselves.
TEST(PpSep6Rat, QuotedCells) {
    const auto& t = store().pp_sep_6_rat;
    struct Row {
        int i, j, s;
        double v[4];
    };
    const Row rows[] = {
        {A, A, 0, {1.24364238942424, 0.0121094696052313, 0.0121094696052313, -1.0}},
        {A, A, 1, {2.54925902813596, 0.207978465864071, 0.0122579063495955, 0.0122579063495955}},
        {A, A, 2, {1.89960386528266, 0.742747431163012, 0.425231082876372, 0.012156576707999}},
        {A, A, 16, {1.04070024400083, 1.23583791645873, 1.07080488007146, 0.994643373300081}},
        {Y, Y, 16, {1.58364897188584, 1.29416882463246, 1.21403563456634, 0.987345829294731}},
        {R, W, 0, {0.373413810117552, 3.16139225357975, 76.6837795343325, -1.0}},
        {A, C, 2, {1.48175517856818, 0.871492361799221, 0.805837974421991, 0.101797060376909}},
    };
    for (const auto& r : rows)
        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ(t[r.i][r.j][r.s][b], r.v[b]) << r.i << " " << r.j << " " << r.s << " " << b;
            EXPECT_EQ(t[r.j][r.i][r.s][b], r.v[b]);
        }
    EXPECT_EQ(t[C][C][11][0], 10.615359814678);
    EXPECT_EQ(t[C][C][2][3], 0.124688279301746);
    EXPECT_EQ(t[G][G][2][3], 0.0174886323889472);
}

TEST(PpSep6Rat, SentinelsSymmetryRangesAndExtremes) {
    const auto& t = store().pp_sep_6_rat;
    // The nineteen cells above 15, as (i, j, class, bin, value); pairs stand for both orders.
    const std::vector<std::tuple<int, int, int, int, double>> over = {
        {R, W, 0, 2, 76.6837795343325}, {Y, Y, 0, 2, 74.9396716562833}, {R, Y, 0, 2, 73.5745880099463},
        {W, Y, 0, 2, 60.3473114071477}, {R, R, 0, 2, 54.5630888260939}, {W, W, 0, 2, 54.0418584384106},
        {R, R, 1, 3, 40.9419125267616}, {R, W, 1, 3, 35.4577830075405}, {R, Y, 1, 3, 27.1849701658899},
        {F, R, 0, 2, 22.5588782619598}, {W, W, 1, 3, 19.0253441802253}, {K, R, 1, 3, 17.2824752300316}};
    std::set<std::tuple<int, int, int, int>> expected_over;
    // Each listed cell is inserted in both orders. A like pair such as (R, R) collapses to one set
    // entry, so 12 rows with 5 like pairs give 24 - 5 = 19.
    for (const auto& [i, j, s, b, v] : over) {
        EXPECT_EQ(t[i][j][s][b], v);
        expected_over.insert({i, j, s, b});
        expected_over.insert({j, i, s, b});
    }
    ASSERT_EQ(expected_over.size(), 19u);
    std::set<std::tuple<int, int, int, int>> found_over;
    double lo_reach = 1e9, hi_reach = 0.0, lo_all = 1e9;
    int sentinels = 0;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            for (int s = 0; s < 17; ++s) {
                // Accumulates sum over b of v·S(s,b)/total(s). Since v·P_ref = (n + 100 P_ref)/(N
                // + 100), the four terms add to (N + 100)/(N + 100) = 1.
                double norm = 0.0;
                for (int b = 0; b < 4; ++b) {
                    const double v = t[i][j][s][b];
                    ASSERT_EQ(v, t[j][i][s][b]);
                    // Bin 3 of class 0 must hold the sentinel in every (i, j) cell, which gives
                    // 20·20 = 400 of them. It is left out of the range checks and the norm, where
                    // its zero share would add nothing anyway.
                    if (s == 0 && b == 3) {
                        ASSERT_EQ(v, -1.0);
                        ++sentinels;
                        continue;
                    }
                    ASSERT_GT(v, 0.0);
                    // No cell may be exactly 1. With the pseudo-count, v = 1 only when n/N equals
                    // P_ref, as in an empty cell where n = N = 0.
                    ASSERT_NE(v, 1.0);
                    if (v > 15.0) found_over.insert({i, j, s, b});
                    // Classes 0 and 1 are kept out of lo_reach and hi_reach, so those two test the
                    // range of classes 2 to 16 alone. lo_all covers every class.
                    if (s >= 2) {
                        lo_reach = std::min(lo_reach, v);
                        hi_reach = std::max(hi_reach, v);
                    }
                    lo_all = std::min(lo_all, v);
                    norm += v * kPooled[s][b] / classTotal(s);
                }
                EXPECT_NEAR(norm, 1.0, 1e-14) << i << " " << j << " " << s;
            }
    EXPECT_EQ(sentinels, 400);
    EXPECT_EQ(found_over, expected_over);
    EXPECT_EQ(lo_reach, 0.012156576707999);
    EXPECT_EQ(hi_reach, 10.615359814678);
    EXPECT_EQ(lo_all, 0.0121094696052313);
}

// Every cell is the stated rule applied to whole counts that pool to the quoted S(s, b):
// ((n + 100 P_ref) / (N + 100)) / P_ref, rounded to 15 digits.
TEST(PpSep6Rat, ValuesFollowWholePairCounts) {
    const auto& t = store().pp_sep_6_rat;
    const auto& c = counts();
    for (int s = 0; s < 17; ++s)
        for (int b = 0; b < 4; ++b) {
            long pooled = 0;
            for (int i = 0; i < 20; ++i)
                for (int j = 0; j < 20; ++j) pooled += c.n[i][j][s][b];
            // The whole counts must pool back to the quoted S(s, b) exactly, before the ratios
            // built from them are trusted.
            EXPECT_EQ(pooled, kPooled[s][b]) << s << " " << b;
        }
    int empty_reachable = 0;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            for (int s = 0; s < 17; ++s) {
                const long* n = c.n[i][j][s];
                const long total = n[0] + n[1] + n[2] + n[3];
                for (int b = 0; b < 4; ++b) {
                    ASSERT_GE(n[b], 0);
                    if (i == j) {
                        // Like pairs are counted once for each order, so their counts must be
                        // even.
                        ASSERT_EQ(n[b] % 2, 0) << "like pairs are counted in both orders";
                    }
                    // Zero-share bins are skipped; this covers only class 0 bin 3, whose cell
                    // holds the sentinel instead.
                    if (kPooled[s][b] == 0) continue;
                    const double pref = kPooled[s][b] / classTotal(s);
                    // Pseudo-count of 100 pairs spread by the reference shares. For example, an
                    // empty bin with N = 900 and P_ref = 0.1 gives ((0 + 10) / 1000) / 0.1 = 0.1.
                    // round15 makes the comparison exact.
                    const double v = round15(((n[b] + 100 * pref) / (total + 100)) / pref);
                    ASSERT_EQ(t[i][j][s][b], v) << i << " " << j << " " << s << " " << b;
                    // Counts empty bins only in classes 2 and up; classes 0 and 1 may have many.
                    if (s >= 2 && n[b] == 0) ++empty_reachable;
                }
            }
    // Only bin 3 of class 2 for A-A, C-C and G-G is empty among the reachable classes.
    EXPECT_EQ(empty_reachable, 3);
    // Pins the three empty reachable bins to these exact pairs, not just their count.
    EXPECT_EQ(c.n[A][A][2][3] + c.n[C][C][2][3] + c.n[G][G][2][3], 0);
}

// P_pair_six is the same counts pooled over classes 9..16, without pseudo-count.
TEST(PPairSix, ValuesFollowThePooledFarCounts) {
    // Unlike pp_sep_6_rat, this table has no class index and no pseudo-count: each (i, j) pools
    // classes 9 to 16 first.
    const auto& t = store().P_pair_six;
    const auto& c = counts();
    // Sum of the four kFarPooled bins, so kFarPooled[b] / all is the pooled reference share of bin
    // b.
    const double all = 149902500.0;
    long pooled[4] = {};
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            long m[4] = {};
            for (int s = 9; s < 17; ++s)
                for (int b = 0; b < 4; ++b) m[b] += c.n[i][j][s][b];
            const double total = static_cast<double>(m[0] + m[1] + m[2] + m[3]);
            for (int b = 0; b < 4; ++b) {
                pooled[b] += m[b];
                // Ratio of the pair's own bin share to the pooled share. A pair with no counts in
                // classes 9 to 16 would make total zero here.
                ASSERT_EQ(t[i][j][b], round15((m[b] / total) / (kFarPooled[b] / all))) << i << " " << j;
            }
        }
    // The per-pair pooled counts must add back to kFarPooled bin by bin, tying the constant to the
    // file.
    for (int b = 0; b < 4; ++b) EXPECT_EQ(pooled[b], kFarPooled[b]);
}

TEST(PPairSix, QuotedRowsSymmetryBandsAndExtremes) {
    const auto& t = store().P_pair_six;
    struct Row {
        int i, j;
        double v[4];
    };
    const Row rows[] = {
        {A, A, {1.06221578753368, 1.23095279819879, 1.08118225035328, 0.992130606660666}},
        {C, C, {9.66825013195197, 2.91034631036901, 1.99077556289921, 0.849213137639776}},
        {D, D, {0.38508283669509, 0.647370940041001, 0.627658799762671, 1.0238336424923}},
        {E, E, {0.239783135765802, 0.53745937721474, 0.544976977992853, 1.02989574349852}},
        {F, F, {2.83937743961, 1.75576474012746, 1.52530094049647, 0.951606317493138}},
        {G, G, {0.989028041387007, 1.11083414483549, 0.991970624058445, 0.997917359969805}},
        {H, H, {1.64496537349503, 1.28094563649482, 1.06058291602845, 0.986128804237996}},
        {I, I, {2.88608908739142, 1.95942632505741, 1.82117354440868, 0.938494098253586}},
        {K, K, {0.249272959979583, 0.540867676236653, 0.575209743407277, 1.02888984036738}},
        {L, L, {2.52890418339119, 1.69614801098543, 1.63914500054829, 0.95265460756675}},
        {M, M, {1.83858435359374, 1.50528919541892, 1.35557012886829, 0.971207889315358}},
        {N, N, {0.993401624539229, 0.811406315598618, 0.741141835892612, 1.01137541057771}},
        {P, P, {0.90067388805941, 0.915745105885211, 0.817412143216121, 1.00785508165798}},
        {Q, Q, {0.649750697054841, 0.657500757180445, 0.6760220950759, 1.01977290865832}},
        {R, R, {0.554565267296814, 0.699581087450057, 0.676154925678022, 1.01975085405379}},
        {S, S, {0.837349340125276, 0.937539239660357, 0.862553214107043, 1.00671986106128}},
        {T, T, {1.12291824575986, 0.996029317449641, 0.997242153718856, 0.999005419553927}},
        {V, V, {2.76794481934773, 1.78480776490416, 1.72637288689377, 0.946044945727504}},
        {W, W, {1.52913923898128, 1.69117633999, 1.3830774362614, 0.969314555745987}},
        {Y, Y, {1.53938675127704, 1.25877604689608, 1.18932953822186, 0.98401779775749}},
        {A, Y, {1.2344913875331, 1.19326826005336, 1.09895935674076, 0.990831935135386}},
        {C, F, {2.29565331208247, 1.95059829429714, 1.78851927574132, 0.945157183955207}},
        {D, K, {0.968088604755305, 0.65811666060945, 0.591250744662727, 1.01912322454511}},
        {E, K, {0.92653215077966, 0.630316431392792, 0.549009022517694, 1.02129610325641}},
    };
    for (const auto& r : rows)
        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ(t[r.i][r.j][b], r.v[b]) << r.i << " " << r.j << " " << b;
            EXPECT_EQ(t[r.j][r.i][b], r.v[b]);
        }
    // These two off-diagonal cells also appear below as the third and fourth smallest bin-0
    // values.
    EXPECT_EQ(t[D][E][0], 0.291979080815555);
    EXPECT_EQ(t[K][R][0], 0.349169975053022);

    // Per-bin bounds met with equality by the extremes: bin 0 ranges from E-E to C-C, and bin 3's
    // lowest value is C-C's.
    const double lo[4] = {0.239783135765802, 0.53745937721474, 0.544976977992853, 0.849213137639776};
    const double hi[4] = {9.66825013195197, 2.91034631036901, 1.99077556289921, 1.02989574349852};
    // Flags seven of the twenty type indices. Every value above 2 must be in bin 0 with both types
    // flagged, or be C-C in bin 1 (2.91).
    const bool hydrophobic[20] = {false, true,  false, false, true,  false, false, true, false, true,
                                  true,  false, false, false, false, false, false, true, true,  false};
    std::vector<double> bin0;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            for (int b = 0; b < 4; ++b) {
                const double v = t[i][j][b];
                ASSERT_EQ(v, t[j][i][b]);
                EXPECT_GE(v, lo[b]);
                EXPECT_LE(v, hi[b]);
                if (v > 2.0) {
                    EXPECT_TRUE((b == 0 && hydrophobic[i] && hydrophobic[j]) || (i == C && j == C && b == 1))
                        << i << " " << j << " " << b;
                }
                // Only i <= j is collected, giving each of the 210 unordered pairs once, so the
                // sorted order below ranks distinct pairs.
                if (b == 0 && i <= j) bin0.push_back(v);
            }
    std::sort(bin0.begin(), bin0.end());
    EXPECT_EQ(bin0[0], 0.239783135765802);     // E E
    EXPECT_EQ(bin0[1], 0.249272959979583);     // K K
    EXPECT_EQ(bin0[2], 0.291979080815555);     // D E
    EXPECT_EQ(bin0[3], 0.349169975053022);     // K R
    EXPECT_EQ(bin0.back(), 9.66825013195197);  // C C
}

// Centroid-distance pair energies: the quoted cells, symmetry, normalisation and where the extremes sit.

// Store cell of class k for one-letter types a and b.
double cell(int k, char a, char b) { return store().Ppair_CT[k][typeOf(a) + 1][typeOf(b) + 1]; }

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
    // The whole class-0 row of C, in the order of `letters`, including its extremes -1.79243 (C-C)
    // and 0.73178 (C-K).
    const double row_c[20] = {0.23079, -1.79243, 0.53024, 0.66360, 0.09641, 0.20423,  0.24383,
                              0.12534, 0.73178,  0.10747, 0.04462, 0.32481, -0.04477, 0.25200,
                              0.49103, 0.11283,  0.27539, 0.09778, 0.09401, 0.16464};
    const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
    for (int b = 0; b < 20; ++b) EXPECT_EQ(cell(0, 'C', letters[b]), row_c[b]) << letters[b];
}

TEST(PpairCT, ClassExtremesSitAtTheirPairs) {
    struct Extreme {
        double lo;
        char lo_a, lo_b;
        double hi;
        char hi_a, hi_b;
    };
    // Class 4 has both extremes on C rows: C-K is its lowest cell and C-C its highest, the reverse
    // of class 0.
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
        for (int a = 1; a <= 20; ++a)
            for (int b = 1; b <= 20; ++b) {
                const double v = s.Ppair_CT[k][a][b];
                // A cell is exempt from the strict bound only in the extreme's own two orders; any
                // tie elsewhere fails the test.
                const bool is_lo = (a == typeOf(e.lo_a) + 1 && b == typeOf(e.lo_b) + 1) ||
                                   (a == typeOf(e.lo_b) + 1 && b == typeOf(e.lo_a) + 1);
                const bool is_hi = (a == typeOf(e.hi_a) + 1 && b == typeOf(e.hi_b) + 1) ||
                                   (a == typeOf(e.hi_b) + 1 && b == typeOf(e.hi_a) + 1);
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
        for (int i = 0; i < 21; ++i) {
            // The border row and column 0 must stay zero in every class, while every real pair
            // cell must be non-zero.
            EXPECT_EQ(s.Ppair_CT[k][0][i], 0.0);
            EXPECT_EQ(s.Ppair_CT[k][i][0], 0.0);
        }
        for (int a = 1; a <= 20; ++a)
            for (int b = 1; b <= 20; ++b) {
                const double v = s.Ppair_CT[k][a][b];
                EXPECT_EQ(v, s.Ppair_CT[k][b][a]);
                EXPECT_NE(v, 0.0);
                // Values are stored to five decimals, so v·1e5 must lie within 1e-6 of a whole
                // number.
                EXPECT_NEAR(v * 1e5, std::nearbyint(v * 1e5), 1e-6);
                smallest = std::min(smallest, std::fabs(v));
            }
    }
    // Smallest magnitude over all classes is one unit of the fifth decimal, found at I-K in class
    // 3.
    EXPECT_EQ(smallest, 0.00004);
    EXPECT_EQ(cell(3, 'I', 'K'), 0.00004);
}

TEST(PpairCT, EveryPairIsNormalisedOverTheFiveClasses) {
    // The rule's per-type and class shares: sum_k P(k|a) P(k|b) / P(k) exp(-E_k) = 1.
    const double class_share[5] = {0.00326, 0.00857, 0.01969, 0.02673, 0.94177};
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
    // Mean absolute energy must fall strictly from each class to the next, so class 4 has the
    // smallest entries on average.
    for (int k = 0; k < 4; ++k) EXPECT_GT(mean_abs[k], mean_abs[k + 1]) << k;
    for (int a = 1; a <= 20; ++a) {
        EXPECT_GE(s.Ppair_CT[4][a][a], 0.00185) << a;
        // Like pairs in class 4 lie between T-T (0.00185) and C-C (0.10838). Every other class-4
        // cell stays below 0.05 in magnitude.
        EXPECT_LE(s.Ppair_CT[4][a][a], 0.10838) << a;
        for (int b = 1; b <= 20; ++b)
            if (!(a == C + 1 && b == C + 1)) {
                EXPECT_LT(std::fabs(s.Ppair_CT[4][a][b]), 0.05);
            }
    }
    EXPECT_EQ(cell(4, 'T', 'T'), 0.00185);
}

}  // namespace
}  // namespace kestrelon::test
