// Statistical pair and environment terms (energies-line columns 9 to 11) with hand-set counts,
// maps, directions and table cells, the bins they index with, and the alternative pair terms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "model/terms/term_bins.h"
#include "model/terms/term_fixture.h"
#include "tables/stts.h"

namespace kestrelon {
namespace {

using testing::fillMaps;
using testing::makeEngine;
using testing::setAtom;

constexpr int kA = 0;
constexpr int kL = 9;

// Side-chain direction of residue i: CA at (10 i, 0, 0), CB one unit along `dir`.
void setDirection(Reconstructor& e, int i, double dx, double dy, double dz) {
    setAtom(e, i, Reconstructor::CA, 10.0 * i, 0, 0);
    setAtom(e, i, Reconstructor::CB, 10.0 * i + dx, dy, dz);
}

TEST(TermBins, EdgesFallIntoTheNextBinUp) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double d;
        int five, four;
    };
    const Case distances[] = {{4.999, 0, 0}, {5.0, 1, 0},  {6.999, 1, 0}, {7.0, 2, 1}, {10.0, 3, 2},
                              {11.99, 3, 2}, {12.0, 4, 3}, {100.0, 4, 3}, {nan, 4, 3}};
    for (const Case& c : distances) {
        SCOPED_TRACE(c.d);
        EXPECT_EQ(centroidDistanceClass(c.d), c.five);
        EXPECT_EQ(fourWayDistanceBin(c.d), c.four);
    }
    const int separations[][2] = {{3, 2},   {12, 11}, {13, 12}, {14, 12}, {15, 13}, {16, 13},
                                  {17, 14}, {19, 14}, {20, 15}, {35, 15}, {36, 16}, {500, 16}};
    for (const auto& s : separations) EXPECT_EQ(separationClass(s[0]), s[1]) << s[0];
    EXPECT_EQ(orientationClass(0.5), 1);
    EXPECT_EQ(orientationClass(0.5000001), 0);
    EXPECT_EQ(orientationClass(-0.5), 1);
    EXPECT_EQ(orientationClass(-0.5000001), 2);
    const double rg0 = 5.070313752202865;
    EXPECT_EQ(radialShell(0.5 * rg0, rg0), 1);
    EXPECT_EQ(radialShell(rg0, rg0), 2);
    EXPECT_EQ(radialShell(1.5 * rg0, rg0), 3);
    EXPECT_EQ(radialShell(0.0, rg0), 0);
}

TEST(StatisticalTerms, EnvironmentByCbCountColumnNine) {
    auto e = makeEngine(9);
    // Row A of the environment table as given (columns 6, 7, 8, 9, 34, 40 and the plateau 2).
    ASSERT_EQ(e->stts->Penv_energy[kA][2], 0.7895);
    ASSERT_EQ(e->stts->Penv_energy[kA][6], 0.89);
    ASSERT_EQ(e->stts->Penv_energy[kA][7], 0.7714);
    ASSERT_EQ(e->stts->Penv_energy[kA][8], 0.5847);
    ASSERT_EQ(e->stts->Penv_energy[kA][9], 0.4103);
    ASSERT_EQ(e->stts->Penv_energy[kA][34], -0.7845);
    ASSERT_EQ(e->stts->Penv_energy[kA][40], -0.8207);
    e->neighborsCB = {4, 7, 6, 50, 34, 9, 7, 33, 0};
    // Columns read: 0: 4+2 = 6 (0.89); 1: 7+1 = 8 (0.5847); 2: 6 (0.89); 3: 50 -> 40 (-0.8207);
    // 4: 34 (-0.7845); 5: 9 (0.4103); 6: 7 (0.7714); 7: 33+1 = 34 (-0.7845); 8: 0+2 = 2 (0.7895).
    // Sum 1.9462; column 9 = 60 * 1.9462 = 116.772.
    EXPECT_NEAR(e->globalCalcCostPenv_CB(), 116.772, 1e-9);
    // The centroid form adds one before the bonuses: counts all 4 -> columns 7, 6, 5 x5, 6, 7:
    // 2 * 0.7714 + 2 * 0.89 + 5 * 0.7895 = 7.2703 -> 436.218.
    e->neighborsCT.assign(9, 4);
    EXPECT_NEAR(e->globalCalcCostPenv_CT(), 436.218, 1e-9);
}

TEST(StatisticalTerms, CentroidPairEnergyColumnTen) {
    // An illegal letter is reported at every lookup: once as residue i, and once more for every
    // pair in which it is residue j (residue 0 is j for i = 9, 10, 11). It reads the alanine cells.
    const std::string line0 = "Error: Residue number 0 is not a legal amino acid. \n";
    struct Case {
        int illegalAt;
        std::string messages;
    };
    const Case cases[] = {
        {-1, ""}, {11, "Error: Residue number 11 is not a legal amino acid. \n"}, {0, line0 + line0 + line0 + line0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.illegalAt);
        std::string sequence(12, 'A');
        if (c.illegalAt >= 0) sequence[static_cast<std::size_t>(c.illegalAt)] = 'J';
        auto e = makeEngine(sequence, std::string(12, 'C'), std::string(12, 'e'));
        // The alanine cells of the five classes as given; row and column 0 would add 1000.
        const double aa[5] = {-0.13571, -0.02226, -0.06711, -0.01427, 0.00347};
        for (int k = 0; k < 5; ++k) {
            for (int t = 0; t < 21; ++t) e->stts->Ppair_CT[k][0][t] = e->stts->Ppair_CT[k][t][0] = 1000.0;
            e->stts->Ppair_CT[k][1][1] = aa[k];
        }
        fillMaps(*e, 3.0);            // class 0 everywhere
        e->dmapCT.set(9, 0, 5.0);     // class 1: -0.02226
        e->dmapCT.set(10, 0, 12.0);   // class 4: 0.00347
        e->dmapCT.set(10, 1, 4.999);  // class 0: -0.13571
        e->dmapCT.set(11, 0, 7.0);    // class 2: -0.06711
        e->dmapCT.set(11, 1, 11.99);  // class 3: -0.01427
        e->dmapCT.set(11, 2, 20.0);   // class 4: 0.00347
        // Pairs 8 apart, such as (8, 0) at 3.0, add nothing.
        // Sum -0.23241; column 10 = 60 * -0.23241 = -13.9446.
        ::testing::internal::CaptureStdout();
        const double value = e->globalCalcCostPpair_CT();
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NEAR(value, -13.9446, 1e-9);
        EXPECT_EQ(out, c.messages);
    }
}

TEST(StatisticalTerms, OrientationDependentContactsColumnEleven) {
    auto e = makeEngine("AAALAAAAA", std::string(9, 'C'), std::string(9, 'e'));
    double* cells = &e->stts->kolinski_pp[0][0][0][0][0][0];
    for (int k = 0; k < 20 * 20 * 3 * 2 * 2 * 2; k += 2) cells[k] = 100.0, cells[k + 1] = 4.0;  // window (2.0, 4.5)
    auto setCell = [&](int a, int b, int o, int fa, int fb, double E, double R) {
        e->stts->kolinski_pp[a][b][o][fa][fb][0] = E;
        e->stts->kolinski_pp[a][b][o][fa][fb][1] = R;
    };
    // The type-pair cells as given for A with L, in both storage orders (types and flags swap together).
    setCell(kA, kL, 0, 0, 1, 1.0, 5.2);
    setCell(kL, kA, 0, 1, 0, 1.0, 5.2);
    setCell(kA, kL, 0, 1, 0, 0.5, 5.3);
    setCell(kL, kA, 0, 0, 1, 0.5, 5.3);
    setCell(kA, kA, 2, 1, 1, 0.9, 4.8);
    setCell(kA, kA, 1, 1, 1, 0.4, 4.7);
    setCell(kA, kA, 0, 1, 1, 0.5, 4.7);

    fillMaps(*e, 7.0);         // every shape flag 1 ...
    e->dmapCA.set(3, 1, 5.0);  // ... except residue 2's
    e->dmapCT.fill(20.0);
    for (int i : {0, 1, 2, 3, 5, 6}) setDirection(*e, i, 0, 0, 1);
    setDirection(*e, 4, 0, 0, -1);
    setDirection(*e, 7, 1, 0, 0);
    setDirection(*e, 8, 1, 0, 0);
    // (3, 2): L with flag 1 against A with flag 0, parallel: kolinski_pp[L][A][0][1][0] = 1.0 / 5.2,
    // window (3.2, 5.7) holds 4.0 -> 1.0. Swapped flags would read 0.5 / 5.3.
    e->dmapCT.set(3, 2, 4.0);
    // (5, 4): antiparallel, [A][A][2][1][1] = 0.9 / 4.8: d = R + 0.5 exactly -> outside.
    e->dmapCT.set(5, 4, 4.8 + 0.5);
    // (7, 6): perpendicular, [A][A][1][1][1] = 0.4 / 4.7: d = (R + 0.5) - 2.5 exactly -> outside.
    e->dmapCT.set(7, 6, (4.7 + 0.5) - 2.5);
    // (8, 7): parallel, [A][A][0][1][1] = 0.5 / 4.7: 2.71 inside (2.7, 5.2) -> 0.5.
    e->dmapCT.set(8, 7, 2.71);
    // Column 11 = 1.5 * (1.0 + 0.5) = 2.25; with stage above 0 the factor is 15.
    EXPECT_NEAR(e->gccKolinskiPairwise(), 2.25, 1e-12);
    e->stage = 1;
    EXPECT_NEAR(e->gccKolinskiPairwise(), 22.5, 1e-12);
}

TEST(StatisticalTerms, LocalConformationFlagAtTheChainEnds) {
    auto e = makeEngine(9);
    fillMaps(*e, 7.0);
    e->dmapCA.set(2, 0, 5.9);  // residues 0 and 1
    e->dmapCA.set(8, 6, 6.0);  // residues 7 and 8: not below 6.0
    e->dmapCA.set(5, 3, 5.0);  // residue 4
    EXPECT_EQ(e->localConformationFlag(0), 0);
    EXPECT_EQ(e->localConformationFlag(1), 0);
    EXPECT_EQ(e->localConformationFlag(4), 0);
    EXPECT_EQ(e->localConformationFlag(3), 1);
    EXPECT_EQ(e->localConformationFlag(7), 1);
    EXPECT_EQ(e->localConformationFlag(8), 1);
}

TEST(StatisticalTerms, OrientedEnvironmentCounts) {
    auto e = makeEngine(9);
    double* r = &e->stts->kolinski_pp[0][0][0][0][0][0];
    for (int k = 0; k < 20 * 20 * 3 * 2 * 2 * 2; k += 2) r[k + 1] = 6.0;  // contact below 6.5
    e->stts->SkolnickOrientPenv[kA][1][1][0] = 3.0;
    e->stts->SkolnickOrientPenv[kA][1][0][0] = 5.0;
    e->stts->SkolnickOrientPenv[kA][0][1][0] = 7.0;
    e->stts->SkolnickOrientPenv[kA][0][0][0] = 11.0;
    fillMaps(*e, 20.0);
    for (int i = 0; i < 9; ++i) setDirection(*e, i, 1, 0, 0);
    setDirection(*e, 0, 0, 0, 1);
    setDirection(*e, 5, 0, 0, 1);   // parallel to residue 0
    setDirection(*e, 6, 0, 0, -1);  // antiparallel to residue 0
    e->dmapCB.set(5, 0, 6.0);       // contact
    e->dmapCB.set(6, 0, 6.4);       // contact
    e->dmapCB.set(4, 0, 3.0);       // 4 apart in sequence: never
    e->dmapCB.set(8, 2, 6.5);       // not below R + 0.5
    // Residue 0: one parallel, one antiparallel (3.0); residue 5: one parallel (5.0); residue 6: one
    // antiparallel (7.0); six residues without contacts (11.0 each): 0.01 * 81 * 60 = 48.6.
    EXPECT_NEAR(e->gccOrientPenv_CB(), 48.6, 1e-9);
}

TEST(StatisticalTerms, OrientedEnvironmentCapsCountsAtEight) {
    auto e = makeEngine(20);
    double* r = &e->stts->kolinski_pp[0][0][0][0][0][0];
    for (int k = 0; k < 20 * 20 * 3 * 2 * 2 * 2; k += 2) r[k + 1] = 6.0;
    for (double& v : e->stts->SkolnickOrientPenv[kA][0][0]) v = 0.0;
    e->stts->SkolnickOrientPenv[kA][1][0][0] = 0.0;
    e->stts->SkolnickOrientPenv[kA][8][0][0] = 2.0;
    fillMaps(*e, 20.0);
    for (int i = 0; i < 20; ++i) setDirection(*e, i, 0, 0, 1);
    for (int j = 5; j < 15; ++j) e->dmapCB.set(j, 0, 5.0);  // ten parallel contacts of residue 0
    EXPECT_NEAR(e->gccOrientPenv_CB(), 60.0 * 0.01 * 2.0, 1e-12);
}

TEST(StatisticalTerms, SeparationRatioTerm) {
    auto e = makeEngine(40);
    for (auto& cls : e->stts->pp_sep_6_rat[kA][kA])
        for (double& v : cls) v = 1.0;
    for (double& v : e->stts->pp_sep_6_rat[kA][kA][0]) v = 1000.0;  // classes 0 and 1 are never read
    for (double& v : e->stts->pp_sep_6_rat[kA][kA][1]) v = 1000.0;
    e->stts->pp_sep_6_rat[kA][kA][16][0] = 20.0;  // capped at 15
    e->stts->pp_sep_6_rat[kA][kA][2][1] = 0.5;
    e->stts->pp_sep_6_rat[kA][kA][15][2] = 0.0;  // floored at 1e-9
    fillMaps(*e, 20.0);
    e->dmapCT.set(39, 0, 6.9);   // separation 39: class 16, bin 0
    e->dmapCT.set(3, 0, 7.0);    // separation 3: class 2, bin 1
    e->dmapCT.set(35, 0, 10.0);  // separation 35: class 15, bin 2
    EXPECT_NEAR(e->globalCalcCost_pp_sep_6_rat(), -60.0 * (std::log(15.0) + std::log(0.5) + std::log(1e-9)), 1e-9);
}

TEST(StatisticalTerms, SixBinPairTermSkipsPairsUnderTenApart) {
    auto e = makeEngine(30);
    for (double& v : e->stts->P_pair_six[kA][kA]) v = 1.0;
    e->stts->P_pair_six[kA][kA][0] = 0.25;
    e->stts->P_pair_six[kA][kA][2] = -1.0;  // floored at 1e-9
    fillMaps(*e, 20.0);
    e->dmapCT.set(10, 0, 3.0);  // 10 apart: counted
    e->dmapCT.set(9, 0, 3.0);   // 9 apart: skipped
    e->dmapCT.set(20, 5, 11.0);
    EXPECT_NEAR(e->globalCalcCostPpair_six_CT(), -60.0 * (std::log(0.25) + std::log(1e-9)), 1e-9);
}

TEST(StatisticalTerms, BurialDependentCbPairTerm) {
    auto e = makeEngine(9);
    for (auto& flag : e->stts->Psep[kA])
        for (double& v : flag) v = 0.5;
    for (auto& flag : e->stts->Ppair[kA][kA])
        for (double& v : flag) v = 0.25;  // ratio 1 -> ln 1 = 0
    e->stts->Ppair[kA][kA][1][0] = 1.0;   // both buried, bin 0: 1.0 / 0.25 = 4
    e->stts->Psep[kA][1][1] = 0.25;       // one buried, bin 1: 0.25 / (0.25 * 0.5) = 2
    e->stts->Ppair[kA][kA][0][0] = 0.5;   // neither buried, bin 0: 0.5 / 0.25 = 2
    fillMaps(*e, 20.0);
    e->neighborsCB = {16, 0, 17, 0, 0, 17, 17, 0, 0};  // 16 is not buried, 17 is
    e->dmapAll(5, 3, 2, 3) = 5.0;
    e->dmapAll(6, 3, 0, 3) = 7.0;
    e->dmapAll(1, 3, 0, 3) = 3.0;  // chain neighbours count here
    EXPECT_NEAR(e->globalCalcCostPpair_CB(), -60.0 * std::log(16.0), 1e-9);
}

TEST(StatisticalTerms, CentroSymmetricShellsAroundTheStoredCentre) {
    auto e = makeEngine(9);
    const double shells[4] = {1.0, 10.0, 100.0, 1000.0};
    for (int k = 0; k < 4; ++k) e->stts->centro_symmetric[kA][k] = shells[k];
    const double rg0 = e->expectedRg;
    const double x[9] = {0.0, 0.5 * rg0, rg0, 1.5 * rg0, 0.5 * rg0 - 1e-9, 0.0, 0.0, 0.0, 0.0};
    for (int i = 0; i < 9; ++i) setAtom(*e, i, Reconstructor::CA, x[i], 0, 0);
    // The term reads the centre as stored, here the origin: shells 0, 1, 2, 3, 0 and four more 0.
    EXPECT_DOUBLE_EQ(e->gccCentroSymmetric(), 6 * 1.0 + 10.0 + 100.0 + 1000.0);
    // After calcRGcost the centre moves to the mean CA.
    e->calcRGcost();
    EXPECT_NE(e->caCentre[0], 0.0);
    EXPECT_NE(e->gccCentroSymmetric(), 6 * 1.0 + 10.0 + 100.0 + 1000.0);
}

}  // namespace
}  // namespace kestrelon
