// Pair lists: a residue whose reach outgrows the lists, or whose CA moves, lists the pairs
// again, and the map and terms still equal a plain full refresh.
#include <gtest/gtest.h>

#include "sidechains/real_chain_map.h"

namespace kestrelon {
namespace {

class PairListing : public testing_support::RealChainMap {};

TEST_F(PairListing, AReachBeyondTheListsOrAMovedCARelistsThePairs) {
    const std::size_t before = m_->dmapAllAtom.pairCount();
    // A side-chain atom 25 Å out from its CA: pairs far beyond the old lists come in reach.
    const int res = 100;
    double* far = m_->allAtom(res, 6);
    for (int k = 0; k < 3; ++k) far[k] = m_->allAtom(res, 1)[k] + (k == 0 ? 25.0 : 0.0);
    m_->localGenerateDM_All(res);
    EXPECT_GT(m_->dmapAllAtom.pairCount(), before);
    expectPlainLocalSums(res);
    expectSameAsPlainFullRefresh();
    // A whole residue shifted by 6 Å, CA included.
    for (int s = 0; s < m_->allAtomCount(150); ++s) m_->allAtom(150, s)[1] += 6.0;
    m_->localGenerateDM_All(150);
    expectPlainLocalSums(150);
    expectSameAsPlainFullRefresh();
}

}  // namespace
}  // namespace kestrelon
