// All-atom map of the residue pairs in reach: the local refresh and the terms read from it
// equal a plain full refresh of a fresh model, bit for bit, on a 247-residue real chain.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "geometry/vec_operations.h"
#include "sidechains/real_chain.h"
#include "sidechains/side_chains.h"

namespace kestrelon {
namespace {

std::unique_ptr<SideChains> freshModel(const std::vector<int>& types) {
    testing::internal::CaptureStdout();
    auto m = std::make_unique<SideChains>(int(types.size()), types, "none");
    testing::internal::GetCapturedStdout();
    return m;
}

double plainDistance(const SideChains& m, int r1, int s1, int r2, int s2) {
    return r1 > r2 ? calcDistanceVO(m.allAtom(r1, s1), m.allAtom(r2, s2))
                   : calcDistanceVO(m.allAtom(r2, s2), m.allAtom(r1, s1));
}

class PairMap : public ::testing::Test {
protected:
    void SetUp() override {
        chain_ = testing_support::readRealChain(std::string(KESTRELON_EXAMPLES) + "/4ZHL_U.pdb");
        m_ = freshModel(chain_.types);
        for (int i = 0; i < chain_.length(); ++i) place(i, 0.0);
        m_->copyBB2AllAtom(chain_.backbone);
        m_->copySC2AllAtom();
        m_->globalGenerateDM_All();
    }
    void place(int res, double chiShift) {
        const int t = m_->residueTypes[std::size_t(res)];
        std::array<double, 4> chi{};
        for (int k = 0; k < 4; ++k) chi[std::size_t(k)] = m_->singleMostCommon[t][k] + chiShift;
        m_->placeRef(res, t, chain_.backbone);
        m_->setChi(res, t, chi);
    }
    // A new model given the same coordinates and refreshed in full must read the same
    // distances and give the same terms, every one bit for bit.
    void expectSameAsPlainFullRefresh() const {
        const SideChains& a = *m_;
        auto b = freshModel(chain_.types);
        for (int i = 0; i < a.nRes; ++i)
            for (int s = 0; s < SideChains::allAtomSlotCount; ++s)
                for (int k = 0; k < 3; ++k) b->allAtom(i, s)[k] = a.allAtom(i, s)[k];
        b->globalGenerateDM_All();
        std::size_t differing = 0;
        for (int i = 1; i < a.nRes; ++i)
            for (int j = 0; j < i; ++j)
                for (int s = 0; s < a.allAtomCount(i); ++s)
                    for (int t = 0; t < a.allAtomCount(j); ++t)
                        differing += a.atomDistance(i, s, j, t) == b->atomDistance(i, s, j, t) ? 0 : 1;
        EXPECT_EQ(differing, 0u);
        for (int r = 0; r < a.nRes; ++r) ASSERT_EQ(a.lccAllAtom(r), b->lccAllAtom(r)) << "residue " << r;
        EXPECT_EQ(a.gccLennardJones(), b->gccLennardJones());
        EXPECT_EQ(a.gccLazaridisKarplus(), b->gccLazaridisKarplus());
        EXPECT_EQ(a.gccHydrogenAcceptorBonding(), b->gccHydrogenAcceptorBonding());
        EXPECT_EQ(a.gccChargeChargeAll(), b->gccChargeChargeAll());
    }
    // The local Lennard-Jones term and nearest donors of res against plain loops over every
    // residue and atom pair.
    void expectPlainLocalSums(int res) const {
        const SideChains& m = *m_;
        const int ti = m.residueTypes[std::size_t(res)];
        double negative = 0.0, other = 0.0;
        for (int j = 0; j < m.nRes; ++j) {
            const int tj = m.residueTypes[std::size_t(j)];
            if (j == res || ((j - res == 1 || res - j == 1) && (ti == 12 || tj == 12))) continue;
            for (int a = 0; a < m.allAtomCount(res); ++a) {
                for (int b = 0; b < m.allAtomCount(j); ++b) {
                    const double d = plainDistance(m, res, a, j, b);
                    if ((a < 5 && b < 5) || !(d < 10.0)) continue;
                    const double e = m.lccLennardJones126(m.atomElement[ti][a], m.atomElement[tj][b], d);
                    (e < 0.0 ? negative : other) += e;
                }
            }
        }
        EXPECT_EQ(m.lccLennardJones(res), negative + other);
        for (int s = 0; s < SideChains::allAtomSlotCount; ++s) {
            if (!m.isAcceptor[std::size_t(res)][std::size_t(s)]) continue;
            double nearest = 1000.0;
            for (const auto& d : m.donors)
                if (d.res != res) nearest = std::min(nearest, plainDistance(m, res, s, d.res, d.slot));
            EXPECT_EQ(m.hydrogenAcceptorMinDonorDist(res, s), nearest);
        }
    }

    testing_support::RealChain chain_;
    std::unique_ptr<SideChains> m_;
};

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

// The global Lennard-Jones and solvation sums keep per-pair energies and per-residue
// solvation between calls: after every kind of refresh they equal a cold fresh model's.
TEST_F(PairMap, KeptGlobalTermValuesEqualAFreshModelAfterEveryRefresh) {
    expectSameAsPlainFullRefresh();  // warms the kept values
    for (int res : {0, 41, 118, 246}) {
        place(res, 60.0);
        m_->copyExp2All(res);
        m_->localGenerateDM_All(res);
        expectSameAsPlainFullRefresh();
        place(res, 0.0);  // back where it was: the same cells again
        m_->copyExp2All(res);
        m_->localGenerateDM_All(res);
        expectSameAsPlainFullRefresh();
    }
    // Two side-chain atoms trading places: reach and sphere may stay the same bits, the
    // cells do not.
    for (int res : {40, 118, 200}) {
        if (m_->allAtomCount(res) < 8) continue;
        for (int k = 0; k < 3; ++k) std::swap(m_->allAtom(res, 6)[k], m_->allAtom(res, 7)[k]);
        m_->localGenerateDM_All(res);
        expectSameAsPlainFullRefresh();
    }
    // Several residues moved, then one global refresh.
    for (int res : {10, 11, 90, 200}) {
        place(res, -90.0);
        m_->copyExp2All(res);
    }
    m_->globalGenerateDM_All();
    expectSameAsPlainFullRefresh();
    // A moved CA relists the pairs.
    for (int s = 0; s < m_->allAtomCount(150); ++s) m_->allAtom(150, s)[2] += 3.0;
    m_->globalGenerateDM_All();
    expectSameAsPlainFullRefresh();
}

TEST_F(PairMap, AReachBeyondTheListsOrAMovedCARelistsThePairs) {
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

// The trials of a residue replay the Lennard-Jones contributions of its fixed atoms and
// reuse the solvation sum of its CB: the same bits as the plain local terms.
TEST_F(PairMap, RotamerTrialsReplayTheFixedRowsToTheSameBits) {
    int prolineNeighbour = -1;
    for (int i = 1; i < m_->nRes && prolineNeighbour < 0; ++i)
        if (m_->residueTypes[std::size_t(i)] == 12 && m_->residueTypes[std::size_t(i - 1)] != 5) prolineNeighbour = i - 1;
    ASSERT_GE(prolineNeighbour, 0);
    for (int res : {3, 40, 118, prolineNeighbour, 246}) {
        SCOPED_TRACE(res);
        m_->prepareLennardJonesTrials(res);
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
    m_->prepareLennardJonesTrials(100);
    double* far = m_->allAtom(100, 6);
    for (int k = 0; k < 3; ++k) far[k] = m_->allAtom(100, 1)[k] + (k == 2 ? 25.0 : 0.0);
    m_->localGenerateDM_All(100);
    EXPECT_EQ(m_->trialLennardJones(100), m_->lccLennardJones(100));
    EXPECT_EQ(m_->lccAllAtomTrial(100), m_->lccAllAtom(100));
    expectPlainLocalSums(100);
}

}  // namespace
}  // namespace kestrelon
