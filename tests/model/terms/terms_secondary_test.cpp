// Secondary-structure and accessibility terms (energies-line columns 1 to 3) on hand-set
// angles and neighbour counts, and the allowed-region distance of the phi/psi plane.
#include <gtest/gtest.h>

#include <cmath>

#include "model/terms/term_fixture.h"

namespace kestrelon {
namespace {

using testing::makeEngine;

void setPhiPsi(Reconstructor& e, int i, double phi, double psi) {
    e.exp_phipsi(i, 0) = phi;
    e.exp_phipsi(i, 1) = psi;
}

TEST(SecondaryTerms, HelixMatchColumnOne) {
    auto e = makeEngine("AAAAAAAAA", "HHHHCCCCC", "eeeeeeeee");
    for (int i = 0; i < 9; ++i) setPhiPsi(*e, i, 60.0, 60.0);  // coil residues: never read
    // Residue 0 sits exactly on the window's corner (centre - half-width, centre + half-width): inside, adds 0.
    setPhiPsi(*e, 0, -65.3 - 23.8, -39.4 + 22.6);
    // Residue 1: phi inside, psi outside -> both count: 5.3^2 + 40.6^2 = 28.09 + 1648.36 = 1676.45.
    setPhiPsi(*e, 1, -60.0, -80.0);
    // Residue 2: phi 150 is 215.3 from -65.3, wrapped to 144.7 -> 20938.09; psi on centre adds 0.
    setPhiPsi(*e, 2, 150.0, -39.4);
    // Residue 3: phi 115.5 is 180.8 from -65.3, just over 180, wrapped 179.2 -> 32112.64;
    // psi 180 is 219.4 away, wrapped 140.6 -> 19768.36.
    setPhiPsi(*e, 3, 115.5, 180.0);
    // S = 1676.45 + 20938.09 + 32112.64 + 19768.36 = 74495.54; column 1 = 2.0 * 1.5 * sqrt(S) = 818.81613...
    const double S = 5.3 * 5.3 + 40.6 * 40.6 + 144.7 * 144.7 + 179.2 * 179.2 + 140.6 * 140.6;
    EXPECT_NEAR(e->helixMatch(), 2.0 * 1.5 * std::sqrt(S), 1e-9);
    EXPECT_NEAR(e->helixMatch(), 818.81613, 1e-5);
    // Strict windows: residue 0 on the edge is outside, residues 1 to 3 too.
    EXPECT_EQ(e->helixMatchBinary(), 4);
    e->params.weightSSandSA = 0.5;
    EXPECT_NEAR(e->helixMatch(), 0.5 * 1.5 * std::sqrt(S), 1e-9);
}

TEST(SecondaryTerms, StrandMatchColumnTwo) {
    auto e = makeEngine("AAAAAAAAA", "EEEECCCCC", "eeeeeeeee");
    // Residue 0: phi in window, psi -45 is 180 from 135 -> 32400 (psi only).
    setPhiPsi(*e, 0, -135.0, -45.0);
    // Residue 1: phi -170 < -165 -> 35^2 = 1225; psi in window.
    setPhiPsi(*e, 1, -170.0, 135.0);
    // Residue 2: both on the window's edges (-105, 165): not outside, adds 0.
    setPhiPsi(*e, 2, -105.0, 165.0);
    // Residue 3: phi 170 is 305 from -135, wrapped 55 -> 3025; psi -170 is 305 from 135, wrapped 55 -> 3025.
    setPhiPsi(*e, 3, 170.0, -170.0);
    // S = 32400 + 1225 + 3025 + 3025 = 39675; column 2 = 2.0 * sqrt(39675) = 398.371...
    EXPECT_NEAR(e->strandMatch(), 2.0 * std::sqrt(39675.0), 1e-9);
    EXPECT_NEAR(e->strandMatch(), 398.3716857, 1e-6);
    // Strictly inside -165 < phi < -105 and 105 < psi < 165: only residue 2's edges fail too.
    EXPECT_EQ(e->strandMatchBinary(), 4);
    setPhiPsi(*e, 2, -106.0, 164.0);
    EXPECT_EQ(e->strandMatchBinary(), 3);
}

TEST(SecondaryTerms, NoHelixOrStrandResiduesScoreZero) {
    auto e = makeEngine(9);
    for (int i = 0; i < 9; ++i) setPhiPsi(*e, i, 180.0, 180.0);
    EXPECT_EQ(e->helixMatch(), 0.0);
    EXPECT_EQ(e->strandMatch(), 0.0);
    EXPECT_EQ(e->helixMatchBinary(), 0);
    EXPECT_EQ(e->strandMatchBinary(), 0);
}

TEST(SecondaryTerms, AccessibilityColumnThree) {
    // Hydrophobic residues A (0), V (2), L (6); the glycines must not count for the aliphatic part.
    auto e = makeEngine("AGVGGGLGG", std::string(9, 'C'), "--ee-x---");
    e->neighborsCB = {10, 16, 15, 20, 16, 3, 16, 16, 16};
    e->neighborsCT = {12, 0, 16, 0, 0, 0, 15, 0, 0};
    // gccSAsquare: res 0 (10, '-') 6^2 = 36; res 1 (16, '-') 0; res 2 (15, 'e') 0; res 3 (20, 'e') 5^2 = 25;
    // res 4 (16, '-') 0; res 5 ('x') 0; res 6..8 (16, '-') 0. S = 61 -> 2.0 / 2 * 61 = 61.
    EXPECT_DOUBLE_EQ(e->gccSAsquare(), 61.0);
    // gccExposedAliphatic: centroid counts of A, V, L: (16-12)^2 + 0 + (16-15)^2 = 17 -> 17.
    EXPECT_DOUBLE_EQ(e->gccExposedAliphatic(), 17.0);
    // Column 3 = 61 + 17 = 78.
    EXPECT_DOUBLE_EQ(e->gccSAsquare() + e->gccExposedAliphatic(), 78.0);
    // Linear forms: gccSAdif 6 + 5 = 11 -> 11; gccSA counts the two mismatches.
    EXPECT_DOUBLE_EQ(e->gccSAdif(), 11.0);
    EXPECT_DOUBLE_EQ(e->gccSA(), 2.0);
    // gccSAcounts, signed: '-' adds 16 - n, anything else n - 16:
    // 6 + 0 + (-1) + 4 + 0 + (3 - 16 = -13) + 0 + 0 + 0 = -4 -> 2.0 / 2 * -4 = -4.
    EXPECT_DOUBLE_EQ(e->gccSAcounts(), -4.0);
}

TEST(SecondaryTerms, AccessibilityEdgesAtSixteenNeighbours) {
    struct Case {
        int n;
        char sa;
        double square, dif, count;
    };
    const Case cases[] = {
        {16, '-', 0, 0, 0}, {16, 'e', 1, 1, 1}, {15, 'e', 0, 0, 0}, {15, '-', 1, 1, 1}, {0, 'x', 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        auto e = makeEngine(std::string(9, 'G'), std::string(9, 'C'), std::string(9, 'x'));
        e->neighborsCB.assign(9, 16);
        e->solventAcc[0] = c.sa;
        e->neighborsCB[0] = c.n;
        e->solventAcc[1] = '-';  // a buried prediction at exactly 16 adds nothing
        EXPECT_DOUBLE_EQ(e->gccSAsquare(), c.square);
        EXPECT_DOUBLE_EQ(e->gccSAdif(), c.dif);
        EXPECT_DOUBLE_EQ(e->gccSA(), c.count);
    }
    auto e = makeEngine(std::string(9, 'G'), std::string(9, 'C'), std::string(9, 'e'));
    e->neighborsCB.assign(9, 16);
    EXPECT_DOUBLE_EQ(e->gccSAcounts(), 0.0);
    EXPECT_DOUBLE_EQ(e->gccExposedAliphatic(), 0.0);  // no A, F, I, L or V
}

TEST(SecondaryTerms, PolarAndHydrophobicityTerms) {
    // D E H K N Q R S T are polar here; W and Y are not.
    auto e = makeEngine("DWYKAGSTL", std::string(9, 'C'), std::string(9, 'e'));
    EXPECT_TRUE(e->isPolar(0));
    EXPECT_FALSE(e->isPolar(1));
    EXPECT_FALSE(e->isPolar(2));
    EXPECT_TRUE(e->isPolar(3));
    e->neighborsCB = {16, 30, 30, 15, 20, 20, 20, 40, 0};
    // Buried (more than 15) polar residues: D (16), S (20), T (40); K at 15 is not buried.
    EXPECT_EQ(e->polarMatch(), 3);
    EXPECT_DOUBLE_EQ(e->polarScore(), 1.0 + 5.0 + 25.0);
    // gccHydro with the hydrophobicity scale: D -0.45 * (16 - 15); W 0.41 buried: 0; Y -0.13 * 15;
    // K -0.79 at 15 neighbours: 0; A 0.06 buried: 0; G -0.16 * 5; S -0.33 * 5; T -0.29 * 25; L 0.45 * 16.
    const double expected = 0.45 * 1 + 0.13 * 15 + 0.16 * 5 + 0.33 * 5 + 0.29 * 25 + 0.45 * 16;
    EXPECT_NEAR(e->gccHydro(), expected, 1e-12);
}

TEST(SecondaryTerms, UnallowedPhiPsiDistances) {
    struct Case {
        double phi, psi, expected;
    };
    const Case cases[] = {
        {-60, 20, 0},                                  // box 1 corner
        {-50, -20, 0},                                 // box 3 corner
        {40, 100, 0},                                  // box 4 corner
        {-60, -165, 0},                                // box 2 corner
        {-70, 10, 10},                                 // rule A: nearest edge psi 20
        {-50, 50, 10},                                 // rule B: |phi + 60|
        {30, 150, std::sqrt(10.0 * 10.0 + 50 * 50)},   // rule C: 90 against (40, 100) at 50.99
        {75, 50, 10},                                  // rule D: |phi - 65|
        {65, 150, 50},                                 // rule E: 115, 55.9 and 50
        {100, -50, std::sqrt(35.0 * 35.0 + 70 * 70)},  // rule F: (65, 20) at 78.26 beats (180, -40) at 80.62
        {-55, -100, std::sqrt(5.0 * 5.0 + 20 * 20)},   // rule F: (-50, -80)
    };
    auto e = makeEngine(9);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.phi << "," << c.psi);
        setPhiPsi(*e, 4, c.phi, c.psi);
        EXPECT_NEAR(e->lccUnallowedPhiPsi(4), c.expected, 1e-12);
    }
}

TEST(SecondaryTerms, UnallowedPhiPsiSkipsEndsAndGlycineLetters) {
    auto e = makeEngine("AGAAAAAAA", std::string(9, 'C'), std::string(9, 'e'));
    for (int i = 0; i < 9; ++i) setPhiPsi(*e, i, -60.0, 20.0);  // allowed: 0
    setPhiPsi(*e, 0, 75.0, 50.0);                               // first residue: never read
    setPhiPsi(*e, 8, 75.0, 50.0);                               // last residue: never read
    setPhiPsi(*e, 1, 75.0, 50.0);                               // glycine: skipped
    setPhiPsi(*e, 4, 75.0, 50.0);                               // 10
    setPhiPsi(*e, 7, -70.0, 10.0);                              // 10
    EXPECT_DOUBLE_EQ(e->gccUnallowedPhiPsi(), 20.0);
}

}  // namespace
}  // namespace kestrelon
