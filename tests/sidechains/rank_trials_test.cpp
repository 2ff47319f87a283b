// Rank trials: the fixed rows every rank of a residue shares replay to the same bits as the
// plain local terms, and ranks placed and scored in buffers of their own, in any order,
// give the total of the rank placed in the model.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sidechains/real_chain_map.h"
#include "support/rotamer_library.h"

namespace kestrelon {
namespace {

class TrialRowsOnRealChain : public testing_support::RealChainMap {};

// The trials of a residue replay the Lennard-Jones contributions of its fixed atoms and
// reuse the solvation sum of its CB: the same bits as the plain local terms.
TEST_F(TrialRowsOnRealChain, RotamerTrialsReplayTheFixedRowsToTheSameBits) {
    int prolineNeighbour = -1;
    for (int i = 1; i < m_->nRes && prolineNeighbour < 0; ++i)
        if (m_->residueTypes[std::size_t(i)] == 12 && m_->residueTypes[std::size_t(i - 1)] != 5)
            prolineNeighbour = i - 1;
    ASSERT_GE(prolineNeighbour, 0);
    for (int res : {3, 40, 118, prolineNeighbour, 246}) {
        SCOPED_TRACE(res);
        m_->prepareTrialRows(res);
        for (double shift : {0.0, -120.0, 75.0, 160.0}) {
            place(res, shift);
            m_->copyExp2All(res);
            m_->localGenerateDM_All(res);
            EXPECT_EQ(m_->trialLennardJones(res), m_->lccLennardJones(res));
            EXPECT_EQ(m_->lccAllAtomTrial(res), m_->lccAllAtom(res));
        }
        // Another residue's trials are not served from this list.
        EXPECT_EQ(m_->trialLennardJones(res == 3 ? 4 : 3), m_->lccLennardJones(res == 3 ? 4 : 3));
    }
    // A trial whose reach outgrows the lists relists them; the trial list is then not used.
    m_->prepareTrialRows(100);
    double* far = m_->allAtom(100, 6);
    for (int k = 0; k < 3; ++k) far[k] = m_->allAtom(100, 1)[k] + (k == 2 ? 25.0 : 0.0);
    m_->localGenerateDM_All(100);
    EXPECT_EQ(m_->trialLennardJones(100), m_->lccLennardJones(100));
    EXPECT_EQ(m_->lccAllAtomTrial(100), m_->lccAllAtom(100));
    expectPlainLocalSums(100);
}

// Every seventh residue's ranks, each placed and scored in its own buffer (last rank first,
// before any is placed in the model), against the rank placed in the model and scored
// plainly. Returns the ranks compared and those the lists did not hold.
std::pair<int, int> compareRankTrials(SideChains& m, const testing_support::RealChain& chain) {
    int compared = 0;
    int beyond = 0;
    for (int res = 0; res < m.nRes; res += 7) {
        SCOPED_TRACE(res);
        const int t = m.residueTypes[std::size_t(res)];
        const int p = SideChains::getPhiPsiBin(chain.phipsi[std::size_t(res) * 7]);
        const int q = SideChains::getPhiPsiBin(chain.phipsi[std::size_t(res) * 7 + 1]);
        const int n = listedRankCount(m.rotLib, t, p, q);
        if (n < 2) continue;
        // Last rank first, every one in a buffer of its own, before any is placed in the model.
        m.prepareTrialRows(res);
        const std::size_t count = static_cast<std::size_t>(n);
        std::vector<RankTrial> trials(count);
        std::vector<NearTermEnergies> near(count);
        std::vector<char> covered(count, 0);
        for (int k = n - 1; k >= 0; --k) {
            m.placeRankTrial(res, p, q, k, chain.backbone, trials[std::size_t(k)]);
            covered[std::size_t(k)] = m.listsCoverTrial(res, trials[std::size_t(k)]) ? 1 : 0;
            if (covered[std::size_t(k)] != 0) near[std::size_t(k)] = m.scoreRankTrial(res, trials[std::size_t(k)]);
        }
        for (int k = 0; k < n; ++k) {
            const RankTrial& trial = trials[std::size_t(k)];
            std::array<double, 4> chi{};
            for (int c = 0; c < m.chiCount[t]; ++c) chi[std::size_t(c)] = m.rotLib(t, p, q, k, c + 1);
            EXPECT_EQ(trial.chi, chi);
            m.placeRef(res, t, chain.backbone);
            m.setChi(res, t, chi);
            m.copyExp2All(res);
            m.localGenerateDM_All(res);
            for (int s = kFirstMovingSlot; s < m.allAtomCount(res); ++s)
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(trial.moving[std::size_t((s - kFirstMovingSlot) * 3 + c)], m.allAtom(res, s)[c]) << k;
            if (covered[std::size_t(k)] == 0) {
                ++beyond;
                continue;
            }
            EXPECT_EQ(m.trialTotal(res, trial, near[std::size_t(k)]), m.lccAllAtom(res)) << "rank " << k;
            ++compared;
        }
    }
    return {compared, beyond};
}

// From rank 0 most ranks lie within the lists; from side chains collapsed onto CB most
// reach beyond them, are not scored from their buffers, and list the pairs again once
// placed in the model.
TEST(RankTrials, ScoredInTheirOwnBuffersInAnyOrderTheyEqualTheRankPlacedInTheModel) {
    const std::string library = testing_support::realRotamerLibrary();
    if (library.empty()) GTEST_SKIP() << testing_support::kRealLibrarySkip;
    const testing_support::RealChain chain =
        testing_support::readRealChain(std::string(KESTRELON_EXAMPLES) + "/4ZHL_U.pdb");
    for (bool collapsed : {false, true}) {
        SCOPED_TRACE(collapsed ? "collapsed start" : "rank 0 start");
        auto m = testing_support::freshModel(chain.types, library);
        testing_support::placeRankZero(*m, chain, chain.backbone);
        if (collapsed) testing_support::collapseOntoCB(*m);
        m->globalGenerateDM_All();
        const auto [compared, beyond] = compareRankTrials(*m, chain);
        EXPECT_GT(compared, 30);
        if (collapsed) {
            EXPECT_GT(beyond, 10);
        } else {
            EXPECT_GT(compared, 60);
        }
    }
}

}  // namespace
}  // namespace kestrelon
