// All-atom map of the residue pairs in reach: the local refresh and the terms read from it
// equal a plain full refresh of a fresh model, bit for bit, on a 247-residue real chain.
#include <gtest/gtest.h>

#include "sidechains/real_chain_map.h"

namespace kestrelon {
namespace {

class PairMap : public testing_support::RealChainMap {};

TEST_F(PairMap, ListsOnlyPairsInReachYetLocalRefreshEqualsAPlainFullRefresh) {
    const std::size_t n = std::size_t(m_->nRes);
    EXPECT_GT(m_->dmapAllAtom.pairCount(), n);
    EXPECT_LT(m_->dmapAllAtom.pairCount(), n * (n - 1) / 2 * 6 / 10);  // a real saving on a compact chain
    for (int res : {0, 5, 40, 41, 118, 200, 246}) {
        for (double shift : {-120.0, 75.0}) {
            place(res, shift);
            m_->copyExp2All(res);
            m_->localGenerateDM_All(res);
            expectPlainLocalSums(res);
        }
    }
    expectSameAsPlainFullRefresh();
}

// A fresh model's refresh writes exactly the blocks of the pairs it measures: each holds its
// pair's distances in cells of its own, every other block still reads as the fill.
TEST_F(PairMap, EveryWrittenBlockHoldsItsOwnPairsDistances) {
    using testing_support::plainDistance;
    const SideChains& m = *m_;
    constexpr double fill = 0.0;  // a model made with a sequence; no two atoms of a real chain meet
    std::size_t measuredCells = 0, measuredPairs = 0, fillPairs = 0;
    for (int i = 1; i < m.nRes; ++i)
        for (const AllAtomDistanceMap::Partner& p : m.dmapAllAtom.partners(i)) {
            if (p.res >= i) break;
            const int j = p.res;
            const bool measured = m.dmapAllAtom(i, 0, j, 0) != fill;
            for (int a = 0; a < m.allAtomCount(i); ++a)
                for (int b = 0; b < m.allAtomCount(j); ++b)
                    ASSERT_EQ(m.dmapAllAtom(i, a, j, b), measured ? plainDistance(m, i, a, j, b) : fill)
                        << i << " " << a << " " << j << " " << b;
            (measured ? measuredPairs : fillPairs) += 1;
            if (measured) measuredCells += std::size_t(m.allAtomCount(i) * m.allAtomCount(j));
        }
    EXPECT_GT(measuredPairs, std::size_t(m.nRes));
    EXPECT_GT(fillPairs, 0u);  // listed but never near: no cells taken
    EXPECT_EQ(m.dmapAllAtom.cellCount(), measuredCells);
}

}  // namespace
}  // namespace kestrelon
