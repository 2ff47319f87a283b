// Kept global term values: the global Lennard-Jones and solvation sums keep per-pair
// energies and per-residue solvation between calls, and after every kind of refresh, read
// with stale values computed on the fly or kept again, they equal a cold fresh model's.
#include <gtest/gtest.h>

#include <utility>

#include "sidechains/real_chain_map.h"

namespace kestrelon {
namespace {

class KeptGlobalSums : public testing_support::RealChainMap {
protected:
    // The model as it reads now (kept values where current, the rest computed), then with
    // every value kept again, against a cold model given the same atoms.
    void expectKeptValuesHold() {
        expectSameAsPlainFullRefresh();
        m_->keepGlobalTermValues();
        auto cold = testing_support::coldCopy(*m_);
        EXPECT_EQ(m_->gccLennardJones(), cold->gccLennardJones());
        EXPECT_EQ(m_->gccLennardJonesAttract(), cold->gccLennardJonesAttract());
        EXPECT_EQ(m_->gccLazaridisKarplus(), cold->gccLazaridisKarplus());
    }
};

TEST_F(KeptGlobalSums, EqualAFreshModelAfterEveryRefresh) {
    m_->keepGlobalTermValues();
    expectSameAsPlainFullRefresh();
    for (int res : {0, 41, 118, 246}) {
        place(res, 60.0);
        m_->copyExp2All(res);
        m_->localGenerateDM_All(res);
        expectKeptValuesHold();
        place(res, 0.0);  // back where it was: the same cells again
        m_->copyExp2All(res);
        m_->localGenerateDM_All(res);
        expectKeptValuesHold();
    }
    // Two side-chain atoms trading places: reach and sphere may stay the same bits, the
    // cells do not.
    for (int res : {40, 118, 200}) {
        if (m_->allAtomCount(res) < 8) continue;
        for (int k = 0; k < 3; ++k) std::swap(m_->allAtom(res, 6)[k], m_->allAtom(res, 7)[k]);
        m_->localGenerateDM_All(res);
        expectKeptValuesHold();
    }
    // Several residues moved, then one global refresh, which keeps the values again itself.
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
    // A moved CA refreshed locally relists too, and keeps nothing: the values kept under the
    // old lists must not be read.
    for (int s = 0; s < m_->allAtomCount(60); ++s) m_->allAtom(60, s)[0] -= 2.0;
    m_->localGenerateDM_All(60);
    expectKeptValuesHold();
}

}  // namespace
}  // namespace kestrelon
