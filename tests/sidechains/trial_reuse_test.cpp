// Rotamer sweeps that reuse kept trial energies choose exactly as sweeps that score every
// trial afresh, and the kept global term values equal a cold model's, on a 247-residue
// real chain with the real library, through side-chain moves made between sweeps and a
// new backbone.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "sidechains/real_chain.h"
#include "sidechains/real_library.h"
#include "sidechains/side_chains.h"

namespace kestrelon {
namespace {

using testing_support::RealChain;

std::unique_ptr<SideChains> model(const RealChain& chain, const std::string& library, bool reuse) {
    testing::internal::CaptureStdout();
    auto m = std::make_unique<SideChains>(chain.length(), chain.types, library,
                                          reuse ? Shortcuts::All : Shortcuts::FreshTrials);
    testing::internal::GetCapturedStdout();
    return m;
}

// Rank 0 of every residue on the given backbone, as the engine starts its sweeps.
void placeRankZero(SideChains& m, const RealChain& chain, const std::vector<double>& backbone) {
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

void expectSameState(const SideChains& a, const SideChains& b, const std::string& when) {
    ASSERT_EQ(a.seed, b.seed) << when;
    for (int i = 0; i < a.nRes; ++i)
        for (int s = 0; s < SideChains::allAtomSlotCount; ++s)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(a.allAtom(i, s)[k], b.allAtom(i, s)[k]) << when << ", residue " << i << " slot " << s;
}

// The kept global term values against a cold model given the same atoms.
void expectSameAsColdModel(const SideChains& a, const RealChain& chain, const std::string& when) {
    auto cold = model(chain, "none", false);
    for (int i = 0; i < a.nRes; ++i)
        for (int s = 0; s < SideChains::allAtomSlotCount; ++s)
            for (int k = 0; k < 3; ++k) cold->allAtom(i, s)[k] = a.allAtom(i, s)[k];
    cold->globalGenerateDM_All();
    EXPECT_EQ(a.gccLennardJones(), cold->gccLennardJones()) << when;
    EXPECT_EQ(a.gccLazaridisKarplus(), cold->gccLazaridisKarplus()) << when;
}

TEST(TrialReuse, SweepsChooseAsSweepsScoringEveryTrialAfresh) {
    const std::string library = testing_support::convertedRotamerLibrary();
    ASSERT_FALSE(library.empty()) << "needs Debian's libball1.5-data and python3";
    const RealChain chain = testing_support::readRealChain(std::string(KESTRELON_EXAMPLES) + "/4ZHL_U.pdb");
    auto reusing = model(chain, library, true);
    auto plain = model(chain, library, false);
    auto sweeps = [&](const std::vector<double>& backbone, int count, const std::string& when) {
        for (int s = 0; s < count; ++s) {
            const double e = reusing->optimizeRotamers(chain.phipsi, backbone);
            ASSERT_EQ(e, plain->optimizeRotamers(chain.phipsi, backbone)) << when << ", sweep " << s;
            expectSameState(*reusing, *plain, when + ", sweep " + std::to_string(s));
            expectSameAsColdModel(*reusing, chain, when + ", sweep " + std::to_string(s));
        }
    };
    for (SideChains* m : {reusing.get(), plain.get()}) placeRankZero(*m, chain, chain.backbone);
    sweeps(chain.backbone, 8, "first run");
    EXPECT_GT(reusing->reusedResidueCount(), 0);
    EXPECT_EQ(plain->reusedResidueCount(), 0);

    // Side chains moved between sweeps: every tenth residue turned by 40 degrees.
    for (SideChains* m : {reusing.get(), plain.get()}) {
        for (int i = 0; i < m->nRes; i += 10) {
            const int t = m->residueTypes[std::size_t(i)];
            std::array<double, 4> chi{};
            for (int k = 0; k < m->chiCount[t]; ++k) chi[std::size_t(k)] = m->singleMostCommon[t][k] + 40.0;
            m->placeRef(i, t, chain.backbone);
            m->setChi(i, t, chi);
            m->copyExp2All(i);
        }
    }
    const long reusedBefore = reusing->reusedResidueCount();
    sweeps(chain.backbone, 4, "after moves");
    EXPECT_GT(reusing->reusedResidueCount(), reusedBefore);

    // The engine's restart from rank 0, then a backbone shifted by a tenth of an Ångström.
    for (SideChains* m : {reusing.get(), plain.get()}) placeRankZero(*m, chain, chain.backbone);
    sweeps(chain.backbone, 3, "restart");
    std::vector<double> shifted(chain.backbone);
    for (std::size_t k = 0; k < shifted.size(); k += 3) shifted[k] += 0.1;
    for (SideChains* m : {reusing.get(), plain.get()}) placeRankZero(*m, chain, shifted);
    sweeps(shifted, 3, "shifted backbone");
}

}  // namespace
}  // namespace kestrelon
