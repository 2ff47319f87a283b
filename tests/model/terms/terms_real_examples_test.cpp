// The twelve reduced terms and the strand geometry on the bundled real chains: finite values,
// the symmetries and pairing limits the strand arrays must keep, and repeatable results.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "input/pxml.h"
#include "model/reconstructor.h"
#include "support/files.h"

namespace kestrelon {
namespace {

std::vector<double> reducedColumns(Reconstructor& e) {
    return {e.helixMatch(),
            e.strandMatch(),
            e.gccSAsquare() + e.gccExposedAliphatic(),
            e.globalCalcCostMapFN_CA(),
            e.globalCalcCostMapFP_CA(),
            e.gccStrandHydrogenDVstrandwise(),
            e.globalCalcCostVDW_All(),
            e.gccCloseApproach(),
            e.globalCalcCostPenv_CB(),
            e.globalCalcCostPpair_CT(),
            e.gccKolinskiPairwise(),
            e.calcRGcost()};
}

class RealChainTerms : public ::testing::TestWithParam<const char*> {};

TEST_P(RealChainTerms, FiniteTermsAndConsistentStrandGeometry) {
    const std::string text = testing_support::exampleFile(std::string(GetParam()) + ".pxml");
    ASSERT_FALSE(text.empty());
    std::ostringstream log;
    const PXML input(text, log);
    Reconstructor e(0, input, input.getLength(), 19, RunParameters{}, GetParam(), "none");
    e.copycoordsRead2Exp(input.getReadCoords_bbone().data());
    e.calcPhiPsiExpAll();
    e.globalGenerateDM_CA();
    e.globalGenerateDM_CB();
    e.globalGenerateDM_CT();
    e.globalGenerateDM_All();
    e.countNeighborsAll_CB(kNeighbourRange);
    e.countNeighborsAll_CT(kNeighbourRange);
    e.calculateStrandVectorsAll();
    e.globalCalcStrandPairvals();

    const std::vector<double> columns = reducedColumns(e);
    // Printing c + 1 matches the one-based column numbers of the energies line, so column 1 is
    // columns[0].
    for (std::size_t c = 0; c < columns.size(); ++c) EXPECT_TRUE(std::isfinite(columns[c])) << "column " << c + 1;
    // The strand summary is rebuilt from the coordinates alone: a second pass gives the same line.
    EXPECT_EQ(reducedColumns(e), columns);
    // The reduced columns are also printed to standard output for each chain, one line per chain.
    std::cout << GetParam() << " reduced columns:";
    for (const double v : columns) std::cout << " " << v;
    std::cout << "\n";

    const int nS = e.strandCount;
    const double phiLimit = 90.0 * 3.14159265358979 / 3.1415 + 1e-9;
    for (int s = 0; s < nS; ++s)
        for (int t = 0; t < nS; ++t) {
            if (s == t) continue;
            // k and l run only to length - 1, one fewer than the segment's residue count, for both
            // strands of the pair.
            for (int k = 0; k < e.strandSegments[s].length - 1; ++k)
                for (int l = 0; l < e.strandSegments[t].length - 1; ++l) {
                    const double* v = e.strandPairvals(s, k, t, l);
                    const double* w = e.strandPairvals(t, l, s, k);
                    // Elements 0 and 4 must match when the two strands swap places; elements 1 and
                    // 3 only have to stay within fixed ranges.
                    EXPECT_EQ(v[0], w[0]);
                    EXPECT_EQ(v[4], w[4]);
                    EXPECT_GE(v[1], 0.0);
                    EXPECT_LE(v[1], 2.0);
                    EXPECT_LE(std::fabs(v[2]), phiLimit);
                    EXPECT_GE(v[3], 0.0);
                    EXPECT_LE(v[3], 180.0);
                }
        }
    // Pairing: symmetric flags, at most two partners each, nS - 1 pairs, at least two strands open.
    int pairs = 0;
    int open = 0;
    for (int s = 0; s < nS; ++s) {
        int partners = 0;
        for (int t = 0; t < nS; ++t) {
            // Flags 0 and 2 must read the same from either strand, and a value of exactly 1.0 in
            // flag 2 marks a partner.
            EXPECT_EQ(e.strandHighLevel(s, t, 0), e.strandHighLevel(t, s, 0));
            EXPECT_EQ(e.strandHighLevel(s, t, 2), e.strandHighLevel(t, s, 2));
            if (e.strandHighLevel(s, t, 2) == 1.0) {
                ++partners;
                // Counting a partner only when t < s counts each pair once. For example, three
                // strands paired 0-1 and 1-2 give pairs = 2 (nS - 1), strand 1 has two partners,
                // and open = 2 from strands 0 and 2.
                if (t < s) ++pairs;
            }
        }
        EXPECT_LE(partners, 2);
        if (partners < 2) ++open;
    }
    // Chains with fewer than two strands skip the pairing checks. columns[5] is energies-line
    // column 6, the strandwise hydrogen-bond term.
    if (nS >= 2) {
        EXPECT_EQ(pairs, nS - 1);
        EXPECT_GE(open, 2);
        EXPECT_GT(columns[5], 0.0);
    }
}

// Each name is used both as the chain label and, with ".pxml" appended, as the bundled example
// file to read.
INSTANTIATE_TEST_SUITE_P(Examples, RealChainTerms, ::testing::Values("1ubq_A", "1hpv_A", "5eep_A"));

}  // namespace
}  // namespace kestrelon
