// Pair lists: a residue whose reach outgrows the lists, or whose CA moves, lists the pairs
// again, and the map and terms still equal a plain full refresh; the near tests taken two
// cut-offs at once or for a bound on the reach decide as the plain one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

// Two residues: j's sphere measured from atoms placed about the origin, i's spheres given.
// nearAt must take near()'s two decisions, and withinReach failing must rule out near() for
// every sphere of i within the reach, on distances at and around the thresholds (and NaN).
TEST(PairListsNearTests, BothCutoffsAtOnceAndTheReachBoundDecideAsNear) {
    AllAtomCoordinates atoms;
    atoms.assign(2, 0.0);
    const double placed[4][3] = {{-1.4, 0.3, 0.0}, {0.0, 0.0, 0.0}, {1.2, 0.9, 0.1}, {2.6, 1.8, -0.7}};
    for (int a = 0; a < 4; ++a)
        for (int k = 0; k < 3; ++k) atoms(0, a)[k] = placed[a][k];
    for (int order = 0; order < 2; ++order) {
        // j = 0 below i = 1, then j = 1 above i = 0: near() orders the spheres by residue.
        const int j = order == 0 ? 0 : 1;
        const int i = 1 - j;
        PairLists lists;
        lists.reset(2, 1, true);
        lists.measure(j, residueAtoms(atoms, 0), 4, {});
        const double reachJ = lists.sphere(j).reach;
        for (double reachI : {0.0, 1.5, 4.25}) {
            for (double offset : {-3.0, -0.5, -0.25, -1e-12, 0.0, 1e-12, 0.25, 2.0, 9.0}) {
                ResidueSphere sphereI;
                sphereI.reach = reachI;
                sphereI.radius = reachI * 0.75;
                sphereI.centre = {7.0 + offset, 1.0, 0.0};
                for (double ca : {10.5 + reachI + reachJ + offset, 7.5 + reachI + reachJ + offset, 3.0 + offset,
                                  std::numeric_limits<double>::quiet_NaN()}) {
                    SCOPED_TRACE(testing::Message() << order << " " << reachI << " " << offset << " " << ca);
                    const PairLists::NearAt both = lists.nearAt(ca, i, sphereI, j, 7.0, 10.0);
                    EXPECT_EQ(both.smaller, lists.near(ca, i, sphereI, j, 7.0));
                    EXPECT_EQ(both.larger, lists.near(ca, i, sphereI, j, 10.0));
                    for (double bound : {reachI, std::nextafter(reachI, 100.0), reachI + 2.0}) {
                        if (!lists.withinReach(ca, i, bound, j, 10.0)) {
                            EXPECT_FALSE(lists.near(ca, i, sphereI, j, 10.0));
                            EXPECT_FALSE(lists.near(ca, i, sphereI, j, 7.0));
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace kestrelon
