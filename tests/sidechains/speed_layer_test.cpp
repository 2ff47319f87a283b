// The speed layer changes no result: without any shortcut (every pair listed and measured,
// every trial placed in the model and scored from the map, nothing kept) sweeps choose the
// same rotamers and every term gives the same bits, on a real chain with the real library.
#include <gtest/gtest.h>

#include <string>

#include "sidechains/real_chain_map.h"
#include "support/rotamer_library.h"

namespace kestrelon {
namespace {

TEST(Shortcuts, NoneGivesTheSameSweepsAndTermsAsAll) {
    const std::string library = testing_support::realRotamerLibrary();
    if (library.empty()) GTEST_SKIP() << testing_support::kRealLibrarySkip;
    const testing_support::RealChain chain =
        testing_support::readRealChain(std::string(KESTRELON_EXAMPLES) + "/1ubq_A.pdb");
    auto fast = testing_support::freshModel(chain.types, library, Shortcuts::All);
    auto plain = testing_support::freshModel(chain.types, library, Shortcuts::None);
    EXPECT_EQ(plain->shortcuts(), Shortcuts::None);
    auto expectSameTerms = [&](const std::string& when) {
        SCOPED_TRACE(when);
        testing_support::expectSameState(*fast, *plain, when);
        EXPECT_EQ(fast->gccLennardJones(), plain->gccLennardJones());
        EXPECT_EQ(fast->gccLennardJonesAttract(), plain->gccLennardJonesAttract());
        EXPECT_EQ(fast->gccLazaridisKarplus(), plain->gccLazaridisKarplus());
        EXPECT_EQ(fast->gccHydrogenAcceptorBonding(), plain->gccHydrogenAcceptorBonding());
        EXPECT_EQ(fast->gccChargeChargeAll(), plain->gccChargeChargeAll());
        for (int r = 0; r < fast->nRes; ++r) ASSERT_EQ(fast->lccAllAtom(r), plain->lccAllAtom(r)) << "residue " << r;
    };
    for (SideChains* m : {fast.get(), plain.get()}) testing_support::placeRankZero(*m, chain, chain.backbone);
    for (int s = 0; s < 5; ++s) {
        const double e = fast->optimizeRotamers(chain.phipsi, chain.backbone);
        ASSERT_EQ(e, plain->optimizeRotamers(chain.phipsi, chain.backbone)) << "sweep " << s;
        expectSameTerms("sweep " + std::to_string(s));
    }
    EXPECT_GT(fast->reusedResidueCount(), 0);
    EXPECT_EQ(plain->reusedResidueCount(), 0);
    const std::size_t n = std::size_t(plain->nRes);
    EXPECT_EQ(plain->dmapAllAtom.pairCount(), n * (n - 1) / 2);  // nothing culled
    EXPECT_LT(fast->dmapAllAtom.pairCount(), n * (n - 1) / 2);
    // A whole residue moved 6 Å, CA included, and refreshed locally.
    for (SideChains* m : {fast.get(), plain.get()}) {
        for (int s = 0; s < m->allAtomCount(30); ++s) m->allAtom(30, s)[1] += 6.0;
        m->localGenerateDM_All(30);
    }
    expectSameTerms("moved residue");
}

}  // namespace
}  // namespace kestrelon
