// Rotamer sweeps that reuse kept trial energies choose exactly as sweeps that score every
// trial afresh, and the kept global term values equal a cold model's, on a 247-residue
// real chain with the real library, through side-chain moves made between sweeps and a
// new backbone.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "sidechains/real_chain_map.h"
#include "support/rotamer_library.h"

namespace kestrelon {
namespace {

using testing_support::expectSameState;
using testing_support::placeRankZero;
using testing_support::RealChain;

// The kept global term values against a cold model given the same atoms.
void expectSameAsColdModel(const SideChains& a, const std::string& when) {
    auto cold = testing_support::coldCopy(a);
    EXPECT_EQ(a.gccLennardJones(), cold->gccLennardJones()) << when;
    EXPECT_EQ(a.gccLazaridisKarplus(), cold->gccLazaridisKarplus()) << when;
}

TEST(TrialReuse, SweepsChooseAsSweepsScoringEveryTrialAfresh) {
    const std::string library = testing_support::realRotamerLibrary();
    if (library.empty()) GTEST_SKIP() << testing_support::kRealLibrarySkip;
    const RealChain chain = testing_support::readRealChain(std::string(KESTRELON_EXAMPLES) + "/4ZHL_U.pdb");
    auto reusing = testing_support::freshModel(chain.types, library, Shortcuts::All);
    auto plain = testing_support::freshModel(chain.types, library, Shortcuts::FreshTrials);
    auto sweeps = [&](const std::vector<double>& backbone, int count, const std::string& when) {
        for (int s = 0; s < count; ++s) {
            const double e = reusing->optimizeRotamers(chain.phipsi, backbone);
            ASSERT_EQ(e, plain->optimizeRotamers(chain.phipsi, backbone)) << when << ", sweep " << s;
            expectSameState(*reusing, *plain, when + ", sweep " + std::to_string(s));
            expectSameAsColdModel(*reusing, when + ", sweep " + std::to_string(s));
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

// Side chains collapsed onto CB before the first listing: the lists' reach bounds are short,
// and the ranks that outgrow them are scored in the model after listing the pairs again.
TEST(TrialReuse, RanksBeyondTheListsChooseAsSweepsScoringEveryTrialAfresh) {
    const std::string library = testing_support::realRotamerLibrary();
    if (library.empty()) GTEST_SKIP() << testing_support::kRealLibrarySkip;
    const RealChain chain = testing_support::readRealChain(std::string(KESTRELON_EXAMPLES) + "/1ubq_A.pdb");
    auto reusing = testing_support::freshModel(chain.types, library, Shortcuts::All);
    auto plain = testing_support::freshModel(chain.types, library, Shortcuts::FreshTrials);
    for (SideChains* m : {reusing.get(), plain.get()}) {
        placeRankZero(*m, chain, chain.backbone);
        testing_support::collapseOntoCB(*m);
    }
    for (int s = 0; s < 3; ++s) {
        const std::string when = "sweep " + std::to_string(s);
        ASSERT_EQ(reusing->optimizeRotamers(chain.phipsi, chain.backbone),
                  plain->optimizeRotamers(chain.phipsi, chain.backbone))
            << when;
        expectSameState(*reusing, *plain, when);
        expectSameAsColdModel(*reusing, when);
    }
}

}  // namespace
}  // namespace kestrelon
