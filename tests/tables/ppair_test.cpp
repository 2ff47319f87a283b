// Checks the joint pair-probability table and the class-dependent pair-ratio table:
// quoted cells, symmetry, block sums, ranges, distinct values and the class factor rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "tables/stts.h"

namespace {

using kestrelon::STTS;

// The enumerators give the indices 0..19 used for the first two dimensions of both tables.
enum Type { A, C, D, E, F, G, H, I, K, L, M, N, P, Q, R, S, T, V, W, Y };

// The buried column of the single-residue table, Psep[t][1][l].
constexpr double kPsepBuried[20][4] = {
    {0.100667882782158, 0.0973354832197424, 0.0937478954898476, 0.0934836694582402},
    {0.0148819127813612, 0.0147157123936216, 0.0144993123748287, 0.0127092139310835},
    {0.0405845326813638, 0.0398728471760699, 0.0390525778536048, 0.0441676882071503},
    {0.0398691473651042, 0.0379987232935597, 0.0378689023081039, 0.0422884348706514},
    {0.0499749437182763, 0.0515794300165265, 0.0532888512183222, 0.0494612403255768},
    {0.0733330454391873, 0.0749904964267789, 0.0690517015850953, 0.0737608620022599},
    {0.0225556363346456, 0.0233295447329212, 0.0230130611545099, 0.0235359887007648},
    {0.0745092195727524, 0.0761101074459206, 0.0822752747608841, 0.0703402312280968},
    {0.0400487648392032, 0.0377125227267916, 0.0357843973815893, 0.0421419596306413},
    {0.10859264370347, 0.112070788806199, 0.118919619556855, 0.105872945931958},
    {0.0252574912587744, 0.025943836462617, 0.0268573921330103, 0.0258684685921453},
    {0.03595861157828, 0.035225061932858, 0.034080823648031, 0.0387114342924109},
    {0.0363223547589851, 0.0409856355655636, 0.0362713364647652, 0.0422734575278481},
    {0.0288099784743762, 0.027849099526597, 0.0273484511042964, 0.0306306951783895},
    {0.0425743241447646, 0.0410097771781639, 0.0403408351742103, 0.0457075454379103},
    {0.0539844233448618, 0.0530800586606198, 0.0513338058528081, 0.0542085688841605},
    {0.0555997942347774, 0.05439647630422, 0.0544622270435477, 0.055647887561796},
    {0.0954843645005638, 0.0939815484605261, 0.0995265139360761, 0.0862230753593992},
    {0.0176554248748135, 0.0182771250698226, 0.0184417283817983, 0.0187258491586597},
    {0.0433355036122806, 0.0435357246008805, 0.0438352925778156, 0.0442407837208578}};

// The STTS is built once on the first call, and every test here reads that same instance.
const STTS& store() {
    static const auto s = std::make_unique<STTS>();
    return *s;
}

// Quoted rows are checked in both type orders. Then pairs of different type pairs are checked to
// store exactly the same double in one class and bin.
TEST(Ppair, QuotedRowsAndSharedCells) {
    const auto& t = store().Ppair;
    struct Row { int i, j, k; double v[4]; };
    const Row rows[] = {
        {A, A, 0, {0.00786959104657898, 0.00678200767317078, 0.0064685837834769, 0.00683862032700319}},
        {A, A, 1, {0.0124850890038444, 0.0106386472543947, 0.00990206878185186, 0.00925890352012341}},
        {A, C, 0, {0.000453999022789762, 0.000562512722577116, 0.000558268704662845, 0.000546464398837674}},
        {A, C, 1, {0.00149615419053148, 0.00139748738038826, 0.00134307399920106, 0.00114960244897943}},
        {C, C, 0, {0.000252954083478143, 0.000226869772089113, 0.000107632313822709, 6.38379872723093e-5}},
        {C, C, 1, {0.000658538910118104, 0.000469596705572249, 0.000366384615074225, 0.000230479716077873}},
        {L, L, 0, {0.00523376005945657, 0.00590871444088255, 0.00652358271306763, 0.0044658682020804}},
        {L, L, 1, {0.012349915227557, 0.0147136035895785, 0.015133540736078, 0.0113855331496586}},
    };
    for (const auto& r : rows)
        for (int l = 0; l < 4; ++l) {
            EXPECT_EQ(t[r.i][r.j][r.k][l], r.v[l]) << r.i << " " << r.j << " " << r.k << " " << l;
            EXPECT_EQ(t[r.j][r.i][r.k][l], r.v[l]);
        }
    EXPECT_EQ(t[Y][Y][0][0], 0.000971442555116388);
    EXPECT_EQ(t[Y][Y][1][3], 0.002151294451867);
    // Each entry names two unordered pairs whose cell in class k and bin l is the same value. All
    // four ordered cells are compared.
    struct Shared { int i1, j1, i2, j2, k, l; double v; };
    const Shared shared[] = {
        {F, G, Q, Q, 0, 0, 0.00238122899430565}, {I, M, M, Q, 0, 1, 0.000851538596608452},
        {H, Y, T, W, 0, 2, 0.000808129433179849}, {D, T, S, Y, 1, 0, 0.00238142689207183},
        {I, P, M, V, 1, 0, 0.00241406500472242}, {C, E, C, N, 1, 1, 0.00052248498122253},
        {C, L, D, K, 1, 1, 0.00161799736838177}};
    for (const auto& s : shared) {
        EXPECT_EQ(t[s.i1][s.j1][s.k][s.l], s.v);
        EXPECT_EQ(t[s.j1][s.i1][s.k][s.l], s.v);
        EXPECT_EQ(t[s.i2][s.j2][s.k][s.l], s.v);
        EXPECT_EQ(t[s.j2][s.i2][s.k][s.l], s.v);
    }
}

// For each class k in 0..1 and bin l, the 400 ordered cells form a distribution over pairs that
// sums to 1.
TEST(Ppair, SymmetricBlocksSumToOneWithUniqueExtremes) {
    const auto& t = store().Ppair;
    std::vector<double> all;
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 4; ++l) {
            double run = 0.0;
            // The sum is also kept in long double, which allows a tighter 1e-15 bound than the
            // 2e-15 allowed for the double running sum.
            long double exact = 0.0L;
            for (int i = 0; i < 20; ++i) {
                double row = 0.0;
                for (int j = 0; j < 20; ++j) {
                    const double v = t[i][j][k][l];
                    ASSERT_EQ(v, t[j][i][k][l]);
                    ASSERT_GT(v, 0.0);
                    ASSERT_TRUE(std::isfinite(v));
                    run += v;
                    exact += v;
                    row += v;
                    all.push_back(v);
                }
                // Buried rows come near the single-residue table but never equal it.
                if (k == 1) {
                    // row is type i's marginal over all partners j. It must lie within 0.005 of
                    // the buried single-residue value for the same bin but never equal it.
                    EXPECT_LT(std::fabs(row - kPsepBuried[i][l]), 0.005) << i << " " << l;
                    EXPECT_NE(row, kPsepBuried[i][l]);
                }
            }
            EXPECT_NEAR(run, 1.0, 2e-15) << k << " " << l;
            EXPECT_NEAR(static_cast<double>(exact), 1.0, 1e-15) << k << " " << l;
        }
    // The search runs over 2 * 4 * 400 = 3200 cells. Each extreme must occur exactly once: at C-C
    // class 0 bin 3 and at L-L class 1 bin 2.
    const auto [lo, hi] = std::minmax_element(all.begin(), all.end());
    EXPECT_EQ(*lo, 6.38379872723093e-5);
    EXPECT_EQ(*hi, 0.015133540736078);
    EXPECT_EQ(std::count(all.begin(), all.end(), *lo), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), *hi), 1);
    EXPECT_EQ(t[C][C][0][3], *lo);
    EXPECT_EQ(t[L][L][1][2], *hi);
    // There are 8 blocks of 210 unordered pairs, which is 1680 cells. The seven shared-value
    // groups checked earlier remove one each, leaving 1680 - 7 = 1673 distinct values.
    EXPECT_EQ(std::set<double>(all.begin(), all.end()).size(), 1673u);
}

// Cells are indexed [i][j][a][b][l]. The mirror swaps the types and their classes together, so
// t[i][j][a][b] equals t[j][i][b][a].
TEST(PPair, QuotedCells) {
    const auto& t = store().P_pair;
    struct Row { int i, j, a, b; double v[4]; };
    const Row rows[] = {
        {A, A, 0, 0, {1.77669049006821, 1.32481696576889, 1.58972654354114, 1.53151657370052}},
        {A, A, 0, 1, {1.23042913260915, 0.827962354553236, 1.00593265931744, 0.988173683532086}},
        {A, A, 1, 0, {1.23042913260915, 0.827962354553236, 1.00593265931744, 0.988173683532086}},
        {A, A, 1, 1, {1.26358912158709, 1.09751092693935, 1.14853279389895, 1.07010837081647}},
        {A, C, 0, 0, {1.59179864713467, 2.20882805379237, 2.26797322209811, 2.54111938797195}},
        {A, C, 0, 1, {0.438541552324744, 0.514439915625039, 0.554913283481255, 0.548301176848365}},
        {A, C, 1, 0, {1.10238414604625, 1.38043708940561, 1.43510740500312, 1.63959525416018}},
        {A, C, 1, 1, {0.891678080708327, 0.887484811922408, 0.901352065353117, 0.928354451517092}},
        {C, C, 0, 0, {18.6670338566334, 8.03116915455043, 7.4851392271328, 6.33067653811734}},
        {C, C, 0, 1, {5.14277984814369, 1.87047333772487, 1.83141632598294, 1.36597965940764}},
        {C, C, 1, 1, {3.9147821385099, 1.9175845056535, 1.54720734757706, 1.39182998588666}},
        {C, K, 0, 1, {5.46531646173528, 8.03925155509119, 8.20528197518849, 8.40642860876835}},
        {E, F, 0, 1, {0.32998508546581, 0.504389206578269, 0.529971342780542, 0.498079810617299}},
        {E, F, 1, 0, {3.55235504800529, 5.62456280805202, 6.09408931968057, 5.30863707691375}},
        {Y, Y, 1, 1, {1.03635554748337, 1.01098708462888, 1.07330018107215, 1.09627458432444}},
    };
    for (const auto& r : rows)
        for (int l = 0; l < 4; ++l) {
            EXPECT_EQ(t[r.i][r.j][r.a][r.b][l], r.v[l]) << r.i << " " << r.j << " " << r.a << r.b << " " << l;
            EXPECT_EQ(t[r.j][r.i][r.b][r.a][l], r.v[l]);
        }
    // Exchanging the types without the classes reaches another mirror set.
    EXPECT_EQ(t[C][A][0][1][0], 1.10238414604625);
    // The K-R cells with both types in class 0 and both in class 1 are the minima of those two
    // blocks, checked in the next test.
    EXPECT_EQ(t[K][R][0][0][0], 0.407655481755768);
    EXPECT_EQ(t[K][R][1][1][0], 0.592528143930871);
}

TEST(PPair, MirrorSymmetryClassFactorsBoundsAndDistinctValues) {
    const auto& t = store().P_pair;
    // Class factor of each type is below 1 in all bins for these types, above 1 for the rest.
    const bool below_one[20] = {true,  true,  false, false, true,  true,  false, true,  false, true,
                                true,  false, false, false, false, false, false, true,  true,  true};
    // lo and hi are indexed by a + b: 0 means both types in class 0, 1 means one in each, and 2
    // means both in class 1.
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {0, 0, 0};
    std::set<double> distinct;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            for (int a = 0; a < 2; ++a)
                for (int b = 0; b < 2; ++b)
                    for (int l = 0; l < 4; ++l) {
                        const double v = t[i][j][a][b][l];
                        ASSERT_EQ(v, t[j][i][b][a][l]);
                        ASSERT_TRUE(std::isfinite(v) && v > 0.0 && v != 1.0);
                        lo[a + b] = std::min(lo[a + b], v);
                        hi[a + b] = std::max(hi[a + b], v);
                        distinct.insert(v);
                    }
    for (int j = 0; j < 20; ++j)
        for (int l = 0; l < 4; ++l) {
            // f is type j's class factor in bin l: its like-pair cell with one class-1 partner
            // divided by its class-0 cell.
            const double f = t[j][j][0][1][l] / t[j][j][0][0][l];
            EXPECT_EQ(f < 1.0, below_one[j]) << j << " " << l;
            for (int i = 0; i < 20; ++i) {
                // This is the cross-multiplied form of t[i][j][0][1] / t[i][j][0][0] == f. It says
                // moving j to class 1 scales every partner's cell by j's factor. The relative
                // bound allows for rounding of the stored values.
                const double lhs = t[i][j][0][1][l] * t[j][j][0][0][l];
                const double rhs = t[i][j][0][0][l] * t[j][j][0][1][l];
                EXPECT_LT(std::fabs(lhs - rhs) / rhs, 1e-14) << i << " " << j << " " << l;
            }
        }
    // Both-class-1 cells follow no factor rule.
    for (int l = 0; l < 4; ++l) {
        const double fa = t[A][A][0][1][l] / t[A][A][0][0][l], fc = t[C][C][0][1][l] / t[C][C][0][0][l];
        // At l = 0, fa ≈ 1.2304 / 1.7767 ≈ 0.693 and fc ≈ 5.1428 / 18.667 ≈ 0.276. Twice 1.5918 *
        // 0.693 * 0.276 is about 0.61, while the A-C class (1,1) cell is 0.892.
        EXPECT_GT(t[A][C][1][1][l], 2.0 * t[A][C][0][0][l] * fa * fc);
    }
    EXPECT_EQ(lo[0], 0.407655481755768);
    EXPECT_EQ(hi[0], 18.6670338566334);
    EXPECT_EQ(lo[1], 0.32998508546581);
    EXPECT_EQ(hi[1], 8.40642860876835);
    EXPECT_EQ(lo[2], 0.592528143930871);
    EXPECT_EQ(hi[2], 3.9147821385099);
    EXPECT_EQ(t[E][F][0][1][0], lo[1]);
    EXPECT_EQ(t[C][K][0][1][3], hi[1]);
    // Mirror symmetry pairs the 40 (type, class) positions, giving 40 * 41 / 2 = 820 unordered
    // cells per bin, or 3280 over four bins. Every one holds its own value.
    EXPECT_EQ(distinct.size(), 3280u);
}

}  // namespace
