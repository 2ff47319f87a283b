// Strand hydrogen-bond terms: the bond energy on hand-placed atoms, the parallel pair at a
// chain end, the greedy matching with its ties and length penalty, and column 6 of the
// energies line on two designed strands.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "input/pxml.h"
#include "model/terms/strand_matching.h"
#include "model/terms/term_fixture.h"
#include "support/files.h"

namespace kestrelon {
namespace {

using testing::makeEngine;
using testing::setAtom;

using R = Reconstructor;
constexpr double kBeyond = 62.16979751083923;    // -3 ln 1e-9
constexpr double kFloorLog = 20.72326583694641;  // -ln 1e-9

std::unique_ptr<R> twoStrands() {
    auto e = makeEngine("AAAAAAAAA", "EEEECEEEE", "eeeeeeeee");
    // Every residue on its own, far from all others: CA at its base, the other atoms around it.
    for (int r = 0; r < 9; ++r) {
        const double x = r < 4 ? 30.0 * r : r == 4 ? 500.0 : 30.0 * (8 - r);
        const double y = r < 4 ? 0.0 : r == 4 ? 500.0 : 50.0;
        setAtom(*e, r, R::CA, x, y, 0);
        setAtom(*e, r, R::C, x, y, 1.0);
        setAtom(*e, r, R::O, x, y, 2.23);
        setAtom(*e, r, R::N, x, y, -1.0);
        setAtom(*e, r, R::H, x, y, -2.0);
    }
    return e;
}

// Carbonyl of residue i with O at `o` and C 1.23 A below it along y; amide of residue j with H
// `d` above O and N one more angstrom up: C=O and N-H antiparallel, H on the C=O line.
void placeBond(R& e, int i, int j, const double (&o)[3], double d, double nhSign = -1.0) {
    setAtom(e, i, R::O, o[0], o[1], o[2]);
    setAtom(e, i, R::C, o[0], o[1] - 1.23, o[2]);
    setAtom(e, j, R::H, o[0], o[1] + d, o[2]);
    setAtom(e, j, R::N, o[0], o[1] + d - nhSign * 1.0, o[2]);
}

TEST(StrandHydrogenBond, BondEnergyFactors) {
    struct Case {
        double distance;
        double nhSign;  // -1: N-H antiparallel to C=O (ideal); +1: parallel
        double expected;
    };
    const Case cases[] = {
        {1.9, -1, 0.0},                // ideal bond
        {2.4, -1, 0.25 / (2 * 0.25)},  // 0.5: distance factor only
        {10.0, -1, kFloorLog},         // at the cut-off: still scored, distance factor floored
        {10.0001, -1, kBeyond},        // beyond: the constant
        {1.9, +1, kFloorLog},          // bond factor exp(-4 / 0.045) below the floor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        auto e = twoStrands();
        placeBond(*e, 0, 8, {0, 0, 0}, c.distance, c.nhSign);
        EXPECT_NEAR(e->lccStrandHydrogenDV_generic(0, 8), c.expected, 1e-12);
        EXPECT_EQ(e->lccStrandHydrogenDV(0, 8), e->lccStrandHydrogenDV_generic(0, 8));
    }
    EXPECT_DOUBLE_EQ(-3.0 * std::log(1e-9), kBeyond);
}

TEST(StrandHydrogenBond, MirroredArrangement) {
    auto e = twoStrands();
    placeBond(*e, 0, 8, {0, 0, 0}, 1.9);
    // Reversed bonds: C - O along -y, N - H along +y (cosine -1, factor 1). The reflected hydrogen
    // P = 2 N - H sits at y = 3.9, 5.13 from C: distance (5.13 - 3.9)^2 / 0.5 = 3.0258; the line
    // cosine of C - O against P - C is -1, floored: 20.7233. Sum 23.7491.
    EXPECT_NEAR(e->lccStrandHydrogenDV_generic_pseudo(0, 8), 1.23 * 1.23 / 0.5 + kFloorLog, 1e-12);
    setAtom(*e, 8, R::N, 0, 20, 0);
    setAtom(*e, 8, R::H, 0, 19, 0);  // P at y = 21, more than 10 from C
    EXPECT_EQ(e->lccStrandHydrogenDV_generic_pseudo(0, 8), kBeyond);
}

TEST(StrandHydrogenBond, ParallelPairScoresOnlyTheBondThatExistsAtAChainEnd) {
    {
        // Partner residue 8 is the last: only C=O(7) to N-H(0) exists; ideal -> 0.
        auto e = twoStrands();
        placeBond(*e, 7, 0, {0, 100, 0}, 1.9);
        EXPECT_NEAR(e->lccStrandHydrogenDV_para(0, 0, 1, 3), 0.0, 1e-12);
        placeBond(*e, 7, 0, {0, 100, 0}, 9.5);
        EXPECT_EQ(e->lccStrandHydrogenDV_para(0, 0, 1, 3), kBeyond);
    }
    {
        // Partner residue 6 inside the chain: C=O(0) to N-H(7) ideal (0) and C=O(5) to N-H(0)
        // 2.4 long (0.5): the mean is 0.25.
        auto e = twoStrands();
        placeBond(*e, 0, 7, {0, 100, 0}, 1.9);
        placeBond(*e, 5, 0, {0, 200, 0}, 2.4);
        EXPECT_NEAR(e->lccStrandHydrogenDV_para(0, 0, 1, 1), 0.25, 1e-12);
        // One bond beyond 9 A is still scored while the other is within: (20.7233 + 0.5) / 2.
        placeBond(*e, 0, 7, {0, 100, 0}, 9.5);
        EXPECT_NEAR(e->lccStrandHydrogenDV_para(0, 0, 1, 1), (kFloorLog + 0.5) / 2.0, 1e-12);
        EXPECT_NEAR(e->lccStrandHydrogenDV_anti(0, 0, 1, 2), e->lccStrandHydrogenDV_generic(0, 7), 0.0);
    }
}

TEST(StrandHydrogenBond, GreedyMatchingTiesAndLengthPenalty) {
    std::vector<MatchPick> picks;
    // Equal minima at (0, 1) and (1, 0): columns are scanned outer, so (1, 0) goes first.
    EXPECT_EQ(greedyStrandMatching({5, 0, 0, 7}, 2, 2, kBeyond, &picks), 0.0);
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ(picks[0].row, 1);
    EXPECT_EQ(picks[0].col, 0);
    EXPECT_EQ(picks[1].row, 0);
    EXPECT_EQ(picks[1].col, 1);
    // Equal minima in one column: the lowest row.
    picks.clear();
    EXPECT_EQ(greedyStrandMatching({0, 4, 0, 9}, 2, 2, kBeyond, &picks), 9.0);
    EXPECT_EQ(picks[0].row, 0);
    // Three rows against two columns: picks 0 at (2, 1) and 1 at (0, 0), plus one unmatched
    // row at the largest entry, 9.
    EXPECT_EQ(greedyStrandMatching({1, 2, 3, 4, 9, 0}, 3, 2, kBeyond), 0.0 + 1.0 + 9.0);
    // The same strands the other way round: no penalty.
    EXPECT_EQ(greedyStrandMatching({1, 3, 9, 2, 4, 0}, 2, 3, kBeyond), 1.0);
    // Seven residues against five: two times the largest entry on top of five picks.
    std::vector<double> table(35, 3.0);
    table[34] = 40.0;
    EXPECT_EQ(greedyStrandMatching(table, 7, 5, kBeyond), 5 * 3.0 + 2 * 40.0);
    table[34] = 3.0;
    // Nothing below the start value (NaN entries): the first free row and column retire at the
    // beyond-cut-off energy.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    picks.clear();
    EXPECT_EQ(greedyStrandMatching({nan, nan, nan, 1.0}, 2, 2, kBeyond, &picks), 1.0 + kBeyond);
    EXPECT_EQ(picks[1].row, 0);
    EXPECT_EQ(picks[1].col, 0);
}

TEST(StrandHydrogenBond, StrandwiseTermColumnSix) {
    auto e = twoStrands();
    // Strand 0 is residues 0-3 along +x, strand 1 residues 5-8 along -x: antiparallel, paired.
    placeBond(*e, 0, 8, {0, 0, 0}, 1.9);   // C=O(0) to N-H(8): ideal, 0
    placeBond(*e, 1, 7, {30, 0, 0}, 2.4);  // C=O(1) to N-H(7): 0.5
    // Strand 0 first: table entries 0 at (0, 3) and 0.5 at (1, 2), every other pair beyond
    // 10 A (62.1698) -> 0 + 0.5 + 2 x 62.1698. Strand 1 first scores the carbonyls of strand 1,
    // all far: 4 x 62.1698. Column 6 = 1.5 x (0.5 + 6 x 62.1698) = 560.278.
    const double expected = 1.5 * (0.5 + 6 * kBeyond);
    EXPECT_NEAR(e->gccStrandHydrogenDVstrandwise(), expected, 1e-9);
    EXPECT_EQ(e->strandHighLevel(0, 1, 2), 1.0);
    EXPECT_LT(e->strandHighLevel(0, 1, 1), 0.0);
    EXPECT_NEAR(e->scoreStrandStrandHydrogenDVtest(0, 1), 0.5 + 2 * kBeyond, 1e-9);
    EXPECT_NEAR(e->scoreStrandStrandHydrogenDVtest(1, 0), 4 * kBeyond, 1e-9);
    // Best bond per residue: 0, 0.5 and six far residues.
    EXPECT_NEAR(e->gccStrandHydrogenDV(), expected, 1e-9);
    // Row minima, printed entry by entry.
    ::testing::internal::CaptureStdout();
    EXPECT_NEAR(e->scoreStrandStrandHydrogenDV(0, 1), 0.5 + 2 * kBeyond, 1e-9);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, out.find('\n', out.find('\n') + 1) + 1), "0\t0\t62.1698\n0\t1\t62.1698\n");
    EXPECT_NE(out.find("0\t3\t0\n1\t0\t62.1698\n1\t1\t62.1698\n1\t2\t0.5\n"), std::string::npos) << out;
    // Without a second strand segment the weight is 0.
    auto lone = makeEngine("AAAAAAAAA", "EEEECCCCC", "eeeeeeeee");
    EXPECT_EQ(lone->gccStrandHydrogenDVstrandwise(), 0.0);
    EXPECT_EQ(lone->gccStrandHydrogenDV(), 0.0);
}

TEST(StrandHydrogenBond, PredictedStrandPairsAreNeverGiven) {
    const std::string text = testing_support::exampleFile("1ubq_A.pxml");
    ASSERT_FALSE(text.empty());
    std::ostringstream log;
    const PXML input(text, log);
    R e(0, input, input.getLength(), 19, RunParameters{}, "1ubq_A.pxml", "none");
    // The reader leaves every entry at -1, so the list ends at once.
    EXPECT_EQ(e.gccPredictedStrandPairs(), 0.0);
    EXPECT_EQ(twoStrands()->gccPredictedStrandPairs(), 0.0);
}

}  // namespace
}  // namespace kestrelon
