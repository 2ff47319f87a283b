// Strand-pair probability terms: the bins and the four table look-ups at their edges, the
// whole-chain sums over both orders of each strand pair, and the best-partner cost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "model/terms/strand_pair_bins.h"
#include "model/terms/strand_pair_fixture.h"
#include "tables/stts.h"

namespace kestrelon {
namespace {

using testing::scoredStrands;
using testing::setPair;
using testing::strandWeights;
using testing::twoStrands;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

void setGap(Reconstructor& e, int gap) {
    e.strandGap(0, 1) = gap;
    e.strandGap(1, 0) = gap;
}

// Cell values that name their cell, so a look-up shows which cell it read.
double code(int d, int g, int a, int b = 0) { return 0.1 + 0.01 * d + 0.001 * g + 0.0001 * a + 0.00001 * b; }

void fillCodedTables(STTS& t) {
    for (int d = 0; d < 4; ++d)
        for (int g = 0; g < 3; ++g) {
            t.Pss_r[d][g] = code(d, g, 0);
            for (int a = 0; a < 5; ++a) {
                t.Pss_sigma[d][g][a] = code(d, g, a);
                for (int b = 0; b < 5; ++b) t.Pss_phi_theta[d][g][a][b] = code(d, g, a, b);
            }
            for (int a = 0; a < 20; ++a) t.Pss_hb[d][g][a] = code(d, g, a);
        }
}

TEST(StrandPairBins, EdgesGoToTheNextBinUp) {
    const int gaps[][2] = {{-1, 0}, {0, 0}, {1, 0}, {2, 1}, {10, 1}, {11, 2}, {40, 2}};
    for (const auto& g : gaps) EXPECT_EQ(strandGapClass(g[0]), g[1]) << g[0];

    struct Case {
        double v;
        int bin;
    };
    const Case distance[] = {{0.0, 0}, {3.999, 0}, {4.0, 1}, {4.999, 1}, {5.0, 2}, {6.4999, 2}, {6.5, 3}, {kNaN, 3}};
    for (const Case& c : distance) EXPECT_EQ(strandDistanceBin(c.v), c.bin) << c.v;
    const Case sigma[] = {{39.999, 0}, {40.0, 1}, {70.0, 2}, {109.999, 2}, {110.0, 3}, {140.0, 4}, {kNaN, 4}};
    for (const Case& c : sigma) EXPECT_EQ(strandSigmaBin(c.v), c.bin) << c.v;
    const Case phi[] = {{-135.0, 1}, {-135.001, 0}, {-45.0, 2}, {44.999, 2}, {45.0, 3}, {135.0, 4}, {kNaN, 4}};
    for (const Case& c : phi) EXPECT_EQ(strandPhiBin(c.v), c.bin) << c.v;
    const Case theta[] = {{35.999, 0}, {36.0, 1}, {72.0, 2}, {108.0, 3}, {143.999, 3}, {144.0, 4}, {kNaN, 4}};
    for (const Case& c : theta) EXPECT_EQ(strandThetaBin(c.v), c.bin) << c.v;
    // The bounds are the decimals 0.1 ... 1.9 themselves (0.1 * 3 would put 0.3 in bin 2).
    const Case hb[] = {{0.0, 0},  {0.0999, 0},  {0.1, 1},  {0.3, 3},  {0.7, 7},  {1.0, 10},
                       {1.1, 11}, {1.8999, 18}, {1.9, 19}, {2.0, 19}, {kNaN, 19}};
    for (const Case& c : hb) EXPECT_EQ(strandHbBin(c.v), c.bin) << c.v;
}

TEST(StrandPairLookups, DistanceLookupFloorsOutsideItsRangeOnly) {
    auto e = twoStrands();
    const double belowFloor = e->stts->Pss_r[0][2];  // the given cell below the floor
    ASSERT_EQ(belowFloor, 0.000359904);
    fillCodedTables(*e->stts);
    e->stts->Pss_r[0][2] = belowFloor;
    struct Case {
        double r;
        int gap;
        double expected;
    };
    const Case cases[] = {
        {3.4999, 3, 0.002},        {3.5, 3, code(0, 1, 0)}, {3.999, 3, code(0, 1, 0)},  {4.0, 3, code(1, 1, 0)},
        {4.999, 3, code(1, 1, 0)}, {5.0, 3, code(2, 1, 0)}, {6.4999, 3, code(2, 1, 0)}, {6.5, 3, 0.002},
        {kNaN, 3, 0.002},          {4.5, 1, 0.002},         {4.5, 2, code(1, 1, 0)},    {4.5, 11, code(1, 2, 0)},
        {3.7, 11, 0.000359904},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "r " << c.r << " gap " << c.gap);
        setGap(*e, c.gap);
        setPair(*e, 1, 2, 0, 1, c.r, 1.0, 0.0, 90.0, 90.0);
        EXPECT_EQ(e->lccStrandR(1, 2, 0, 1), c.expected);
    }
}

TEST(StrandPairLookups, AngleAndAlignmentLookupsFloorEveryCell) {
    auto e = twoStrands();
    fillCodedTables(*e->stts);
    struct Case {
        double r, hb, phi, sigma, theta;
        int gap;
        double sigmaP, phiThetaP, hbP;
    };
    const Case cases[] = {
        // Close pairs use distance bin 0 here, unlike the distance look-up.
        {3.0, 0.1, -45.0, 39.999, 36.0, 3, code(0, 1, 0), code(0, 1, 2, 1), code(0, 1, 1)},
        {4.0, 1.9, 45.0, 40.0, 143.999, 11, code(1, 2, 1), code(1, 2, 3, 3), code(1, 2, 19)},
        {6.5, 0.0999, -135.001, 140.0, 144.0, 2, code(3, 1, 4), code(3, 1, 0, 4), code(3, 1, 0)},
        {kNaN, kNaN, kNaN, kNaN, kNaN, 10, code(3, 1, 4), code(3, 1, 4, 4), code(3, 1, 19)},
        // Gap class 0: the cells are read (here non-zero) and used; real tables hold 0 there.
        {4.5, 1.0, 0.0, 90.0, 90.0, 1, code(1, 0, 2), code(1, 0, 2, 2), code(1, 0, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "r " << c.r << " gap " << c.gap);
        setGap(*e, c.gap);
        setPair(*e, 0, 1, 1, 2, c.r, c.hb, c.phi, c.sigma, c.theta);
        EXPECT_EQ(e->lccStrandSigma(0, 1, 1, 2), c.sigmaP);
        EXPECT_EQ(e->lccStrandPhiTheta(0, 1, 1, 2), c.phiThetaP);
        EXPECT_EQ(e->lccStrandHb(0, 1, 1, 2), c.hbP);
    }
    // Cells below the floor (zeros included) read as 0.002; a cell at the floor stays.
    e->stts->Pss_sigma[1][1][2] = 0.0;
    e->stts->Pss_phi_theta[1][1][2][2] = 0.0019999;
    e->stts->Pss_hb[1][1][10] = 0.002;
    setGap(*e, 3);
    setPair(*e, 0, 1, 1, 2, 4.5, 1.0, 0.0, 90.0, 90.0);
    EXPECT_EQ(e->lccStrandSigma(0, 1, 1, 2), 0.002);
    EXPECT_EQ(e->lccStrandPhiTheta(0, 1, 1, 2), 0.002);
    EXPECT_EQ(e->lccStrandHb(0, 1, 1, 2), 0.002);
}

TEST(StrandPairTerms, WholeChainSumsOverBothOrders) {
    auto e = scoredStrands(strandWeights(1.0, 2.0, 3.0, 0.5));
    const double lnFloor = std::log(0.002);
    // Only A is in the distance look-up's range; B (3.0 A), the far pairs and NaN add 0.
    EXPECT_NEAR(e->gccStrandPairs_dist(), std::log(0.002 / 0.05), 1e-12);
    EXPECT_NEAR(e->gccStrandPairs_dist(), -3.2188758248682006, 1e-12);
    // Sixteen far pairs read distance bin 3; B reads bin 0 with its cells at the floor (hb, sigma).
    EXPECT_NEAR(e->gccStrandPairs_sigma(), -0.5 * (std::log(0.9) + lnFloor + 16 * std::log(0.2)), 1e-12);
    EXPECT_NEAR(e->gccStrandPairs_hb(), -3.0 * (std::log(0.3) + lnFloor + 16 * std::log(0.1)), 1e-12);
    EXPECT_NEAR(e->gccStrandPairs_phitheta(), -2.0 * (std::log(0.04) + std::log(0.5) + 16 * std::log(0.25)), 1e-12);
    // Combined: pairs from 6.5 A on (and NaN) add exactly 0; A and B each add e - baseline.
    const double baseline = -lnFloor * 6.5;
    const double eA = -(std::log(0.05) + 3.0 * std::log(0.3) + 0.5 * std::log(0.9) + 2.0 * std::log(0.04));
    const double eB = -(lnFloor + 3.0 * lnFloor + 0.5 * lnFloor + 2.0 * std::log(0.5));
    EXPECT_NEAR(e->gccStrandPairsAll(), (eA - baseline) + (eB - baseline), 1e-12);
    EXPECT_NEAR(e->gccStrandPairsAll(), -38.33979188137, 1e-9);
}

TEST(StrandPairTerms, PairsAtTheFloorAndZeroWeights) {
    // A single residue between the strands (gap class 0): every probability is the floor.
    auto e = scoredStrands(strandWeights(1.0, 2.0, 3.0, 0.5));
    setGap(*e, 1);
    const double lnFloor = std::log(0.002);
    EXPECT_EQ(e->gccStrandPairs_dist(), 0.0);
    EXPECT_EQ(e->gccStrandPairsAll(), 0.0);
    EXPECT_NEAR(e->gccStrandPairs_sigma(), -0.5 * 18 * lnFloor, 1e-10);
    EXPECT_NEAR(e->gccStrandPairs_hb(), -3.0 * 18 * lnFloor, 1e-10);

    auto zero = scoredStrands(strandWeights(0.0, 0.0, 0.0, 0.0));
    for (double v : {zero->gccStrandPairs_dist(), zero->gccStrandPairs_sigma(), zero->gccStrandPairs_hb(),
                     zero->gccStrandPairs_phitheta(), zero->gccStrandPairsAll(), zero->calccostStrandPairs()})
        EXPECT_EQ(v, 0.0);
}

TEST(StrandPairTerms, PrintedDistanceTermMatchesAndListsEveryPair) {
    auto e = scoredStrands(strandWeights(1.0, 2.0, 3.0, 0.5));
    ::testing::internal::CaptureStdout();
    const double printed = e->gccStrandPairs_dist_out();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NEAR(printed, e->gccStrandPairs_dist(), 1e-12);
    // Four lines per pair, 18 pairs, the running sum before the pair's own energy.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 72);
    EXPECT_EQ(out.substr(0, 50), "0,0,1,0\nr dist: \t10\nR energy: \t0\nLog Sum: \t0\n0,0,1");
    EXPECT_NE(out.find("0,0,1,2\nr dist: \t4.5\nR energy: \t-3.21888\nLog Sum: \t0\n"), std::string::npos);
    EXPECT_NE(out.find("0,0,1,2\nr dist: \t4.5\nR energy: \t-3.21888\nLog Sum: \t0\n0,1,1,0\nr dist: \t10\n"
                       "R energy: \t0\nLog Sum: \t-3.21888\n"),
              std::string::npos);
}

void setFrame(Reconstructor& e, int s, int k, double midY, double axisX) {
    double* p = e.strandVectors(s, k, 0);
    double* a = e.strandVectors(s, k, 1);
    p[0] = -0.5 * axisX;
    p[1] = midY;
    p[2] = 0.0;
    a[0] = axisX;
    a[1] = 0.0;
    a[2] = 0.0;
    e.strandVectors(s, k, 2)[1] = 1.0;
    e.strandVectors(s, k, 3)[1] = -1.0;
}

TEST(StrandPairTerms, BestPartnerCostScoresLaterStrandsOnly) {
    auto e = twoStrands(strandWeights(1.0, 2.0, 3.0, 0.5));
    // Strand 0 midpoints at y = -2, 0, -4; strand 1 midpoints at y = 4.5, antiparallel axes.
    // r = 6.5, 4.5, 8.5; theta 180; hb 2: costs 4 + 1225, 1225, 16 + 1225; the best is 1225.
    const double strand0[] = {-2.0, 0.0, -4.0};
    for (int k = 0; k < 3; ++k) {
        setFrame(*e, 0, k, strand0[k], 2.0);
        setFrame(*e, 1, k, 4.5, -2.0);
    }
    // Strand 0 has no strands below it; the three steps of strand 1 add 1225 each, times 2.0.
    EXPECT_NEAR(e->calccostStrandPairs(), 2.0 * 3 * 1225.0, 1e-9);
}

}  // namespace
}  // namespace kestrelon
