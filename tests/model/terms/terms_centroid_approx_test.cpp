// Approximate side-chain-centroid terms: partner tests, buried polar residues, unpaired
// hydrogens, charges, solvation and van der Waals on small hand-placed chains.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/terms/term_fixture.h"
#include "tables/stts.h"

namespace kestrelon {
namespace {

using testing::fillMaps;
using testing::makeEngine;
using testing::setAtom;

constexpr int kA = 0, kG = 5, kL = 9;

std::unique_ptr<Reconstructor> coilEngine(const std::string& sequence, const RunParameters& params = {}) {
    const std::size_t L = sequence.size();
    return makeEngine(sequence, std::string(L, 'C'), std::string(L, 'e'), params);
}

// Every atom of every residue far from every other (residue i around x = 1000 + 50 i).
void spreadAtoms(Reconstructor& e) {
    for (int i = 0; i < e.size; ++i)
        for (int s = 0; s < Reconstructor::kCoordSlots; ++s) setAtom(e, i, s, 1000.0 + 50.0 * i, 50.0 * s, 0.0);
}

TEST(CentroidApproxTerms, ScreenedChargeAttraction) {
    auto e = coilEngine("KAAADAAAE");
    spreadAtoms(*e);
    // Centroids of K0, D4, E8 on the x axis at 0, 4 and 10; the chain ends placed
    // so that N(0) is 3 from D4 and sqrt(45) from E8, C(8) 5 from K0.
    setAtom(*e, 0, Reconstructor::CT, 0, 0, 0);
    setAtom(*e, 4, Reconstructor::CT, 4, 0, 0);
    setAtom(*e, 8, Reconstructor::CT, 10, 0, 0);
    setAtom(*e, 0, Reconstructor::N, 4, 3, 0);
    setAtom(*e, 8, Reconstructor::C, 0, 0, 5);
    e->globalGenerateDM_CT();

    EXPECT_NEAR(e->lccChargeCharge(0, 8), -0.05168513344916992, 1e-15);  // -exp(-0.66) / 10
    EXPECT_NEAR(e->lccChargeCharge(4, 0), -0.19199338491417653, 1e-15);  // -exp(-0.264) / 4
    EXPECT_EQ(e->lccChargeCharge(0, 4), e->lccChargeCharge(4, 0));
    // Strongest attraction of each charge: K0 and D4 pair with each other, E8 with K0.
    EXPECT_NEAR(e->lccPositiveCharge(0), -0.19199338491417653, 1e-15);
    EXPECT_NEAR(e->lccNegativeCharge(1), -0.05168513344916992, 1e-15);
    EXPECT_NEAR(e->gccChargeCharge(), 2 * -0.19199338491417653 - 0.05168513344916992, 1e-15);
    // Opposite charges -1/d^2, like charges +1/d^2, then the chain ends: N(0) against the
    // negative residues, C(L-1) against the positive ones.
    EXPECT_NEAR(e->gccChargeChargeAll(), -1.0 / 16 - 1.0 / 100 + 1.0 / 36 - 1.0 / 9 - 1.0 / 45 - 1.0 / 25, 1e-14);

    auto neutral = coilEngine("AAAAAAAAA");
    fillMaps(*neutral, 5.0);
    EXPECT_EQ(neutral->gccChargeCharge(), 0.0);
    EXPECT_EQ(neutral->gccChargeChargeAll(), 0.0);
}

TEST(CentroidApproxTerms, VanDerWaalsPairOnBothSidesOfTheWall) {
    auto e = coilEngine("AAAAAAAAA");
    e->stts->close_approach[kL][kL] = 4.0;  // sigma 4.6; the wall starts at d = 4.6 / 1.1243
    struct Case {
        double d, expected;
    };
    const Case cases[] = {
        {5.0, -0.4436478978923867},  // 0.525 (0.92^12 - 2 0.92^6)
        {4.6, -0.525},               // q = 1: the well depth
        {4.092, 0.019130090859853},  // just outside the switch: still 12-6
        {4.09, 0.005259782608693},   // just inside: the linear wall 15 - 15 1.1243 / q
        {4.0, 0.335217391304345},
        {3.0, 4.001413043478259},
        {0.0, 15.0},  // coinciding centroids: the wall's top
    };
    for (const Case& c : cases) EXPECT_NEAR(e->LJapproxCalc(kL, kL, c.d), c.expected, 1e-12) << c.d;
    // Mixed types: geometric-mean well depth, close approach read larger type first, either order.
    e->stts->close_approach[kL][kA] = 4.0;
    const double epsilon = std::sqrt(0.525 * 0.1811);
    EXPECT_NEAR(e->LJapproxCalc(kA, kL, 4.6), -epsilon, 1e-15);
    EXPECT_EQ(e->LJapproxCalc(kA, kL, 4.3), e->LJapproxCalc(kL, kA, 4.3));
}

TEST(CentroidApproxTerms, SolvationPairAndResidue) {
    auto e = coilEngine("AGLAAAAAA");
    e->stts->close_approach[kL][kA] = 4.0;
    e->stts->close_approach[kG][kA] = 3.0;
    // A desolvated by L: lambda' = 1.5 * 3.5, x = d - 2, volume of L 106.1.
    EXPECT_NEAR(e->LKapproxCalc(kA, kL, 6.0), -0.06347077973751981, 1e-15);
    // Closer than the close approach counts as the close approach (x = 2, d^2 = 16).
    EXPECT_NEAR(e->LKapproxCalc(kA, kL, 3.0), -0.22071758850262427, 1e-15);
    EXPECT_EQ(e->LKapproxCalc(kA, kL, 1.0), e->LKapproxCalc(kA, kL, 4.0));

    fillMaps(*e, 50.0);
    e->dmapCT.set(1, 0, 5.0);   // the glycine
    e->dmapCT.set(2, 0, 6.0);   // the leucine
    e->dmapCT.set(3, 0, 10.0);  // out of range (strict)
    // Glycine partners are skipped: reference energy of A plus the leucine's part.
    EXPECT_NEAR(e->lccApproxLK(0), 1.089 - 0.06347077973751981, 1e-14);
    EXPECT_EQ(e->lccApproxLK(1), 0.0);  // glycine itself
    double sum = 0.0;
    for (int i = 0; i < 9; ++i) sum += e->lccApproxLK(i);
    EXPECT_EQ(e->gccApproxLK(), sum);
    // More desolvation than the reference energy leaves nothing.
    e->solvationParams[kA][3] = 0.05;
    EXPECT_EQ(e->lccApproxLK(0), 0.0);

    // The occlusion fraction counts the glycine too: fixed length 5, no free energy.
    const double byGlycine = std::exp(-(3.5 * 3.5) / 25.0) * 0.2 * 1.5 * 20.0 / 25.0;
    const double byLeucine = std::exp(-(4.0 * 4.0) / 25.0) * 0.2 * 1.5 * 106.1 / 36.0;
    EXPECT_NEAR(e->LKapproxCalcPercent(kA, kG, 5.0), byGlycine, 1e-15);
    EXPECT_NEAR(e->lccApproxLKpercent(0), (7.0 - (byGlycine + byLeucine)) / 7.0, 1e-15);
}

TEST(CentroidApproxTerms, VanDerWaalsResidueSumsAndTheirGates) {
    auto e = coilEngine("LGLLAAAAA");
    spreadAtoms(*e);
    for (auto& row : e->stts->close_approach)
        for (double& v : row) v = 4.0;
    // Residue 0 (L): CA at the origin, CB along +x. Partners: G1 at 4.6 (skipped), L2 at 4.6 in
    // front (-0.525), L3 at 4.0 behind (wall, +0.3352...).
    setAtom(*e, 0, Reconstructor::CA, 0, 0, 0);
    setAtom(*e, 0, Reconstructor::CB, 1, 0, 0);
    setAtom(*e, 2, Reconstructor::CB, 5, 0, 0);
    setAtom(*e, 3, Reconstructor::CB, -5, 0, 0);
    fillMaps(*e, 50.0);
    e->dmapCT.set(1, 0, 4.6);
    e->dmapCT.set(2, 0, 4.6);
    e->dmapCT.set(3, 0, 4.0);
    e->neighborsCT.assign(9, 0);
    e->neighborsCT[0] = 16;
    const double wall = 0.335217391304345;

    EXPECT_NEAR(e->lccApproxLJ(0), -0.525 + wall, 1e-12);
    EXPECT_EQ(e->lccApproxLJ(1), 0.0);
    EXPECT_NEAR(e->lccApproxLJattract(0), -0.525, 1e-12);
    EXPECT_NEAR(e->lccApproxLJ_PackedAttract(0), -0.525, 1e-12);  // L3 lies behind
    EXPECT_NEAR(e->gccApproxLJ(), (-0.525 + wall) + -0.525 + wall, 1e-12);
    // Only residue 0 has 16 centroid neighbours; L2's and L3's own sums are gated off.
    EXPECT_NEAR(e->gccApproxLJ_Attract(), -0.525, 1e-12);
    EXPECT_NEAR(e->gccApproxLJ_PackedAttract(), -0.525, 1e-12);

    // A residue whose total is positive is skipped, though one of its pairs attracts.
    e->dmapCT.set(3, 0, 3.0);
    EXPECT_GT(e->lccApproxLJ(0), 0.0);
    EXPECT_EQ(e->gccApproxLJ_Attract(), 0.0);
    // Too few neighbours, or a residue type that does not pack, gives no attraction.
    e->dmapCT.set(3, 0, 4.0);
    e->neighborsCT[0] = 15;
    EXPECT_EQ(e->lccApproxLJattract(0), 0.0);
    EXPECT_EQ(e->gccApproxLJ_PackedAttract(), 0.0);  // needs more than 15
    auto polar = coilEngine("KGLLAAAAA");
    polar->neighborsCT.assign(9, 20);
    fillMaps(*polar, 4.6);
    EXPECT_EQ(polar->lccApproxLJattract(0), 0.0);
}

TEST(CentroidApproxTerms, BuriedPolarResidueWithoutPartner) {
    auto e = coilEngine("DAAAKAAAA");
    fillMaps(*e, 50.0);
    e->neighborsCT = {17, 0, 0, 0, 10, 0, 0, 0, 0};
    e->neighborsCB = {17, 0, 0, 0, 3, 0, 0, 0, 0};
    // The only donor partner of D0 at exactly 8.0 A does not count: (17 - 15)^2, times 2.0 / 2.
    e->dmapCT.set(4, 0, 8.0);
    EXPECT_FALSE(e->isAcceptorBonded(0));
    EXPECT_FALSE(e->isDonorBonded(4));
    EXPECT_EQ(e->gccBuriedPolar(), 4.0);
    e->dmapCT.set(4, 0, 7.999);
    EXPECT_TRUE(e->isAcceptorBonded(0));
    EXPECT_TRUE(e->isDonorBonded(4));
    EXPECT_EQ(e->gccBuriedPolar(), 0.0);

    // The diagnostic form makes no partner test and counts CB neighbours.
    ::testing::internal::CaptureStdout();
    const double noPartner = e->gccBuriedPolarNoPartner();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "BURIED POLAR DEBUG NO HB Partner\n0\t0\nnei 0\tD\t2 17 e 4\n1\t4\nnei 4\tK\t2 10 e 0\n");
    EXPECT_EQ(noPartner, 4.0);
}

TEST(CentroidApproxTerms, UnpairedHydrogensNearLoopsAndChainEnds) {
    auto e = coilEngine("KAAADAAAP");  // one loop of all nine residues; donor K0, acceptor D4
    spreadAtoms(*e);
    setAtom(*e, 0, Reconstructor::CT, 0, 0, 0);
    setAtom(*e, 4, Reconstructor::CT, 5, 0, 0);
    setAtom(*e, 1, Reconstructor::O, 1, 0, 0);    // next to K0 in sequence: skipped
    setAtom(*e, 3, Reconstructor::O, 3, 0, 0);    // 3 A from K0's centroid: 3 - 5
    setAtom(*e, 6, Reconstructor::H, 5, 4, 0);    // 4 A from D4's centroid: 4 - 5
    setAtom(*e, 8, Reconstructor::H, 5, 2, 0);    // proline: no amide hydrogen
    setAtom(*e, 0, Reconstructor::N, 5, 3, 0);    // chain start 3 A from D4's centroid
    setAtom(*e, 8, Reconstructor::C, 0, 6.5, 0);  // chain end 6.5 A from K0's centroid
    e->globalGenerateDM_CT();

    ::testing::internal::CaptureStdout();
    const double donorsBB = e->gccUnpairedHydrogenDonorsBB();
    const double acceptorsBB = e->gccUnpairedHydrogenAcceptorsBB();
    const double donors = e->gccUnpairedHydrogenDonors();
    const double acceptors = e->gccUnpairedHydrogenAcceptors();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "HYDRO DONORS BB DEBUG \nHYDRO ACCEPTORS DEBUG BB\nHYDRO DONORS SC DEBUG \n"
              "HYDRO ACCEPTORS DEBUG SC-SC \n");
    EXPECT_NEAR(donorsBB, -2.0, 1e-12);
    EXPECT_NEAR(acceptorsBB, -1.0, 1e-12);
    // K0-D4 at 5 A: -(7 - 5)^2; chain start to D4: -(7 - 3)^2; chain end to K0: -(7 - 6.5)^2.
    EXPECT_NEAR(donors, -4.0 - 16.0, 1e-12);
    EXPECT_NEAR(acceptors, -4.0 - 0.25, 1e-12);

    // Without loop residues the backbone forms find no partner but still print.
    auto helix = makeEngine("KAAADAAAP", "HHHHHHHHH", std::string(9, 'e'));
    ASSERT_EQ(helix->loopResidueCount, 0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(helix->gccUnpairedHydrogenDonorsBB(), 0.0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "HYDRO DONORS BB DEBUG \n");
}

}  // namespace
}  // namespace kestrelon
