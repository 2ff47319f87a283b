// Test fixtures of the side-chain model on real chains: models made quietly, rank 0 placed
// as the engine starts its sweeps, a cold copy of a model and a comparison of two models'
// atoms; and a 247-residue chain with its map refreshed, checked against a fresh model
// refreshed in full and against plain sums over every atom pair.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "geometry/vec_operations.h"
#include "sidechains/real_chain.h"
#include "sidechains/side_chains.h"

namespace kestrelon::testing_support {

inline std::unique_ptr<SideChains> freshModel(const std::vector<int>& types, const std::string& library = "none",
                                              Shortcuts shortcuts = Shortcuts::All) {
    testing::internal::CaptureStdout();
    auto m = std::make_unique<SideChains>(int(types.size()), types, library, shortcuts);
    testing::internal::GetCapturedStdout();
    return m;
}

// A fresh model given the atoms of m and refreshed in full: nothing listed, kept or
// measured before.
inline std::unique_ptr<SideChains> coldCopy(const SideChains& m) {
    auto cold = freshModel(m.residueTypes);
    for (int i = 0; i < m.nRes; ++i)
        for (int s = 0; s < SideChains::allAtomSlotCount; ++s)
            for (int k = 0; k < 3; ++k) cold->allAtom(i, s)[k] = m.allAtom(i, s)[k];
    cold->globalGenerateDM_All();
    return cold;
}

// Rank 0 of every residue on the given backbone, as the engine starts its sweeps.
inline void placeRankZero(SideChains& m, const RealChain& chain, const std::vector<double>& backbone) {
    for (int i = 0; i < m.nRes; ++i) {
        const int t = m.residueTypes[std::size_t(i)];
        const int p = SideChains::getPhiPsiBin(chain.phipsi[std::size_t(i) * 7]);
        const int q = SideChains::getPhiPsiBin(chain.phipsi[std::size_t(i) * 7 + 1]);
        std::array<double, 4> chi{};
        for (int k = 0; k < m.chiCount[t]; ++k) chi[std::size_t(k)] = m.rotLib(t, p, q, 0, k + 1);
        m.placeRef(i, t, backbone);
        m.setChi(i, t, chi);
    }
    m.copyBB2AllAtom(backbone);
    m.copySC2AllAtom();
}

// Every side-chain atom beyond CB put on CB: a model first refreshed so lists pairs with
// reach bounds that most rotamers then outgrow.
inline void collapseOntoCB(SideChains& m) {
    for (int i = 0; i < m.nRes; ++i)
        for (int s = kFirstMovingSlot; s < SideChains::allAtomSlotCount; ++s)
            for (int k = 0; k < 3; ++k) m.allAtom(i, s)[k] = m.allAtom(i, kSlotCB)[k];
}

// The same seed and every atom the same bits.
inline void expectSameState(const SideChains& a, const SideChains& b, const std::string& when) {
    ASSERT_EQ(a.seed, b.seed) << when;
    for (int i = 0; i < a.nRes; ++i)
        for (int s = 0; s < SideChains::allAtomSlotCount; ++s)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(a.allAtom(i, s)[k], b.allAtom(i, s)[k]) << when << ", residue " << i << " slot " << s;
}

inline double plainDistance(const SideChains& m, int r1, int s1, int r2, int s2) {
    return r1 > r2 ? calcDistanceVO(m.allAtom(r1, s1), m.allAtom(r2, s2))
                   : calcDistanceVO(m.allAtom(r2, s2), m.allAtom(r1, s1));
}

class RealChainMap : public ::testing::Test {
protected:
    void SetUp() override {
        chain_ = readRealChain(std::string(KESTRELON_EXAMPLES) + "/4ZHL_U.pdb");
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
        auto b = coldCopy(a);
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

    RealChain chain_;
    std::unique_ptr<SideChains> m_;
};

}  // namespace kestrelon::testing_support
