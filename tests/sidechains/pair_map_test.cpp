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

}  // namespace
}  // namespace kestrelon
