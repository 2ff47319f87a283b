// Checks the separation pair-ratio table and the six-bin pair table against their quoted
// cells, their invariants and the rule that makes both from one set of whole pair counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tables/stts.h"

namespace {

using kestrelon::STTS;

// The enumerators give the indices 0..19 used for the first two dimensions of both tables, so A is
// 0 and Y is 19.
enum Type { A, C, D, E, F, G, H, I, K, L, M, N, P, Q, R, S, T, V, W, Y };

// Pooled counts S(s, b) of the reference set.
constexpr long kPooled[17][4] = {
    {790848, 194040, 1006, 0},        {336890, 585038, 57696, 1598},
    {335116, 318484, 240836, 82114},  {247604, 253326, 160980, 309968},
    {74498, 219710, 243044, 429954},  {45646, 135594, 242604, 538690},
    {37538, 130100, 216896, 573328},  {32196, 81796, 129940, 709258},
    {29726, 67552, 84022, 767218},    {27512, 59358, 69474, 787502},
    {28394, 52850, 60984, 796946},    {26132, 49820, 59322, 799228},
    {46878, 97442, 114168, 1596500},  {44844, 92272, 110496, 1588688},
    {64518, 137212, 165598, 2352082}, {321320, 708992, 860392, 11903350},
    {773626, 1879534, 2503704, 121723362}};
// These are the per-bin sums of kPooled over classes 9..16. For bin 0: 27512 + 28394 + 26132 +
// 46878 + 44844 + 64518 + 321320 + 773626 = 1333224. The four bins add up to the 149902500 used as
// the total in the P_pair_six test.
constexpr long kFarPooled[4] = {1333224, 3077480, 3944138, 141547658};

// "%.14e" prints one digit before the point and fourteen after, which is 15 significant digits.
// Parsing that back gives expected values with the same 15-digit rounding as the stored cells. For
// example, 1.0/3 becomes 3.33333333333333e-01.
double round15(double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%.14e", x);
    return std::strtod(text, nullptr);
}

// The STTS is built on the first call and returned by reference afterwards, so every test in this
// binary reads the same object.
const STTS& store() {
    static const auto s = std::make_unique<STTS>();
    return *s;
}

// This is the sum of the four pooled bins of class s. Dividing kPooled[s][b] by it gives the
// reference share P_ref used by the normalisation and the value rule. For class 0 the sum is
// 790848 + 194040 + 1006 + 0 = 985894.
double classTotal(int s) {
    return static_cast<double>(kPooled[s][0] + kPooled[s][1] + kPooled[s][2] + kPooled[s][3]);
}

// n[i][j][s][b], read from the generated counts file (rows with i <= j, mirrored).
struct Counts {
    // The braces zero-initialise every count, so a pair and class that the file never mentions
    // keeps four zero counts.
    long n[20][20][17][4]{};
};

const Counts& counts() {
    // The lambda runs once, on the first call. Later calls return the same parsed table without
    // reading the file again.
    static const auto c = [] {
        auto out = std::make_unique<Counts>();
        std::ifstream in(std::string(KESTRELON_TEST_DATA) + "/tables/pp_sep_counts.txt");
        // This uses EXPECT rather than ASSERT, so a missing file records a failure but still
        // yields an all-zero table. The pooled-sum checks that follow then fail as well.
        EXPECT_TRUE(in) << "counts file missing";
        std::string line;
        while (std::getline(in, line)) {
            // Blank lines and lines starting with '#' are skipped before parsing.
            if (line.empty() || line[0] == '#') continue;
            std::istringstream row(line);
            int i, j, s;
            long v[4];
            // A line holds i, j and class s, then the four bin counts.
            row >> i >> j >> s >> v[0] >> v[1] >> v[2] >> v[3];
            // Writing both n[i][j] and n[j][i] lets a file that lists only i <= j fill the whole
            // symmetric table. For i == j both writes hit the same cell.
            for (int b = 0; b < 4; ++b) out->n[i][j][s][b] = out->n[j][i][s][b] = v[b];
        }
        return out;
    }();
    return *c;
}

// Each quoted cell is compared exactly in both type orders, so the table must be symmetric in its
// pair and must reproduce the listed doubles.
TEST(PpSep6Rat, QuotedCells) {
    const auto& t = store().pp_sep_6_rat;
    struct Row { int i, j, s; double v[4]; };
    // A-A class 0 ends in -1.0 because class 0 has a pooled bin-3 count of zero. That cell holds a
    // sentinel rather than a ratio.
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
    // C-C class 11 bin 0 is the largest value among classes 2..16. The two bin-3 cells of class 2
    // come from pairs with no counts in that bin.
    EXPECT_EQ(t[C][C][11][0], 10.615359814678);
    EXPECT_EQ(t[C][C][2][3], 0.124688279301746);
    EXPECT_EQ(t[G][G][2][3], 0.0174886323889472);
}

// One sweep over every cell checks symmetry, the class-0 sentinel, positivity, the set of cells
// above 15, the extremes, and a weighted sum per pair and class.
TEST(PpSep6Rat, SentinelsSymmetryRangesAndExtremes) {
    const auto& t = store().pp_sep_6_rat;
    // The nineteen cells above 15, as (i, j, class, bin, value); pairs stand for both orders.
    const std::vector<std::tuple<int, int, int, int, double>> over = {
        {R, W, 0, 2, 76.6837795343325}, {Y, Y, 0, 2, 74.9396716562833}, {R, Y, 0, 2, 73.5745880099463},
        {W, Y, 0, 2, 60.3473114071477}, {R, R, 0, 2, 54.5630888260939}, {W, W, 0, 2, 54.0418584384106},
        {R, R, 1, 3, 40.9419125267616}, {R, W, 1, 3, 35.4577830075405}, {R, Y, 1, 3, 27.1849701658899},
        {F, R, 0, 2, 22.5588782619598}, {W, W, 1, 3, 19.0253441802253}, {K, R, 1, 3, 17.2824752300316}};
    std::set<std::tuple<int, int, int, int>> expected_over;
    for (const auto& [i, j, s, b, v] : over) {
        EXPECT_EQ(t[i][j][s][b], v);
        expected_over.insert({i, j, s, b});
        expected_over.insert({j, i, s, b});
    }
    // Five listed entries are same-type pairs and add one ordered cell each. Seven are mixed pairs
    // and add two each. That gives 5 + 14 = 19.
    ASSERT_EQ(expected_over.size(), 19u);
    std::set<std::tuple<int, int, int, int>> found_over;
    // lo_reach and hi_reach look only at classes 2..16. lo_all also takes in classes 0 and 1,
    // whose minimum, an A-A cell, is lower.
    double lo_reach = 1e9, hi_reach = 0.0, lo_all = 1e9;
    int sentinels = 0;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            for (int s = 0; s < 17; ++s) {
                double norm = 0.0;
                for (int b = 0; b < 4; ++b) {
                    const double v = t[i][j][s][b];
                    ASSERT_EQ(v, t[j][i][s][b]);
                    // Every ordered pair has the sentinel in class 0 bin 3, giving 20 * 20 = 400
                    // sentinels. They are left out of the range checks and the weighted sum.
                    if (s == 0 && b == 3) {
                        ASSERT_EQ(v, -1.0);
                        ++sentinels;
                        continue;
                    }
                    ASSERT_GT(v, 0.0);
                    ASSERT_NE(v, 1.0);
                    // Collecting ordered cells above 15 and comparing the whole set with
                    // expected_over catches both a missing cell and an extra one.
                    if (v > 15.0) found_over.insert({i, j, s, b});
                    if (s >= 2) {
                        lo_reach = std::min(lo_reach, v);
                        hi_reach = std::max(hi_reach, v);
                    }
                    lo_all = std::min(lo_all, v);
                    // The rule makes this sum exactly 1. Summing P_ref * ((n_b + 100 P_ref) / (N +
                    // 100)) / P_ref over b gives (N + 100 * ΣP_ref) / (N + 100), and the P_ref of
                    // a class sum to 1. The sentinel bin has P_ref 0, so skipping it changes
                    // nothing. The tolerance covers 15-digit rounding.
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
    // First the file must pool back to kPooled for every class and bin. This ties the per-pair
    // counts to the reference shares the rule uses.
    for (int s = 0; s < 17; ++s)
        for (int b = 0; b < 4; ++b) {
            long pooled = 0;
            for (int i = 0; i < 20; ++i)
                for (int j = 0; j < 20; ++j) pooled += c.n[i][j][s][b];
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
                        // A like pair's counts must be even, which matches the double counting
                        // that mirrored mixed pairs get in the pooled sums.
                        ASSERT_EQ(n[b] % 2, 0) << "like pairs are counted in both orders";
                    }
                    // A bin with a pooled count of zero has P_ref 0, and the rule would divide by
                    // it. Those cells are the -1.0 sentinels checked earlier.
                    if (kPooled[s][b] == 0) continue;
                    const double pref = kPooled[s][b] / classTotal(s);
                    // An empty bin gets (100 p / (N + 100)) / p = 100 / (N + 100). With N = 100
                    // that is 0.5, and with N = 900 it is 0.1. The pseudo-count keeps empty bins
                    // above zero and pulls sparse pairs toward 1.
                    const double v = round15(((n[b] + 100 * pref) / (total + 100)) / pref);
                    ASSERT_EQ(t[i][j][s][b], v) << i << " " << j << " " << s << " " << b;
                    // Only classes 2..16 count here, because classes 0 and 1 are not the ones this
                    // empty-bin tally is about.
                    if (s >= 2 && n[b] == 0) ++empty_reachable;
                }
            }
    // Only bin 3 of class 2 for A-A, C-C and G-G is empty among the reachable classes.
    EXPECT_EQ(empty_reachable, 3);
    // These three empty bins explain the small class-2 bin-3 cells quoted for C-C and G-G in
    // QuotedCells, and the A-A class-2 bin-3 value in the quoted rows.
    EXPECT_EQ(c.n[A][A][2][3] + c.n[C][C][2][3] + c.n[G][G][2][3], 0);
}

// P_pair_six is the same counts pooled over classes 9..16, without pseudo-count.
TEST(PPairSix, ValuesFollowThePooledFarCounts) {
    const auto& t = store().P_pair_six;
    const auto& c = counts();
    // all equals the sum of kFarPooled, so kFarPooled[b] / all is bin b's pooled share over
    // classes 9..16.
    const double all = 149902500.0;
    long pooled[4] = {};
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            long m[4] = {};
            // Classes 9..16 are summed per pair before the ratio is formed, which is why this
            // table has no class index.
            for (int s = 9; s < 17; ++s)
                for (int b = 0; b < 4; ++b) m[b] += c.n[i][j][s][b];
            const double total = static_cast<double>(m[0] + m[1] + m[2] + m[3]);
            for (int b = 0; b < 4; ++b) {
                pooled[b] += m[b];
                // The cell is the pair's share in bin b divided by the pooled share, without the
                // +100 pseudo-count. It gets the same 15-digit rounding as the separation table.
                ASSERT_EQ(t[i][j][b], round15((m[b] / total) / (kFarPooled[b] / all))) << i << " " << j;
            }
        }
    // Pooling every ordered pair's far counts must give kFarPooled, so this table and the
    // separation table rest on one counts file.
    for (int b = 0; b < 4; ++b) EXPECT_EQ(pooled[b], kFarPooled[b]);
}

TEST(PPairSix, QuotedRowsSymmetryBandsAndExtremes) {
    const auto& t = store().P_pair_six;
    struct Row { int i, j; double v[4]; };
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
    // Rows are checked in both type orders, so a single asymmetric cell fails here before the full
    // sweep.
    for (const auto& r : rows)
        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ(t[r.i][r.j][b], r.v[b]) << r.i << " " << r.j << " " << b;
            EXPECT_EQ(t[r.j][r.i][b], r.v[b]);
        }
    EXPECT_EQ(t[D][E][0], 0.291979080815555);
    EXPECT_EQ(t[K][R][0], 0.349169975053022);

    // These are the per-bin extremes over all pairs, and each comes from a quoted like pair. Every
    // bin-0, bin-1 and bin-2 minimum is E-E, and so is the bin-3 maximum. The bin-3 minimum and
    // the bin-0, bin-1 and bin-2 maxima are C-C.
    const double lo[4] = {0.239783135765802, 0.53745937721474, 0.544976977992853, 0.849213137639776};
    const double hi[4] = {9.66825013195197, 2.91034631036901, 1.99077556289921, 1.02989574349852};
    // The flags follow the enum order and are true for C, F, I, L, M, V and W.
    const bool hydrophobic[20] = {false, true, false, false, true, false, false, true, false, true,
                                  true,  false, false, false, false, false, false, true, true, false};
    std::vector<double> bin0;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            for (int b = 0; b < 4; ++b) {
                const double v = t[i][j][b];
                ASSERT_EQ(v, t[j][i][b]);
                EXPECT_GE(v, lo[b]);
                EXPECT_LE(v, hi[b]);
                // Values above 2 occur only in bin 0 for two flagged types, or in bin 1 for C-C,
                // which holds 2.91.
                if (v > 2.0) {
                    EXPECT_TRUE((b == 0 && hydrophobic[i] && hydrophobic[j]) || (i == C && j == C && b == 1))
                        << i << " " << j << " " << b;
                }
                // Keeping i <= j stores one value per unordered pair, 20 * 21 / 2 = 210 in all, so
                // the sort ranks pairs rather than ordered cells.
                if (b == 0 && i <= j) bin0.push_back(v);
            }
    std::sort(bin0.begin(), bin0.end());
    EXPECT_EQ(bin0[0], 0.239783135765802);   // E E
    EXPECT_EQ(bin0[1], 0.249272959979583);   // K K
    EXPECT_EQ(bin0[2], 0.291979080815555);   // D E
    EXPECT_EQ(bin0[3], 0.349169975053022);   // K R
    EXPECT_EQ(bin0.back(), 9.66825013195197);  // C C
}

}  // namespace
