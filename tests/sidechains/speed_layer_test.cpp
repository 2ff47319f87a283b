// The speed layer changes no result: without any shortcut (every pair listed and measured,
// every trial placed in the model and scored from the map, nothing kept) sweeps choose the
// same rotamers and every term gives the same bits, on a real chain with the real library.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sidechains/real_chain_map.h"
#include "support/generated_chains.h"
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

std::string hexFloat(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

std::unique_ptr<SideChains> quietModel(const std::vector<int>& types, const std::string& library, Shortcuts shortcuts,
                                       int threads) {
    testing::internal::CaptureStdout();
    auto m = std::make_unique<SideChains>(int(types.size()), types, library, shortcuts, threads);
    testing::internal::GetCapturedStdout();
    return m;
}

// Sweeps on generated chains, with every shortcut and 1, 2, 3 or 8 threads scoring the trials
// (those above one also scoring the next residues' ranks ahead of their turn),
// return every energy in the same bits as the plain model on one thread, and leave the same
// atoms. The long chain starts collapsed onto CB, so its pairs are listed again mid-sweep.
TEST(Shortcuts, ThreadedSweepsGiveThePlainBitsOnGeneratedChains) {
    const std::string library = testing_support::realRotamerLibrary();
    if (library.empty()) GTEST_SKIP() << testing_support::kRealLibrarySkip;
    using namespace testing_support;
    const auto inputs = generatedChainsWithLong();
    const std::filesystem::path dir = std::filesystem::path(KESTRELON_WORK_DIR) / "threaded_sweeps";
    std::filesystem::create_directories(dir);
    for (const auto& [name, generated] : inputs) {
        SCOPED_TRACE(name);
        const std::string pdb = (dir / (name + ".pdb")).string();
        writePdb(generated, pdb);
        const RealChain chain = readRealChain(pdb);
        const bool collapse = name == "long";
        auto plain = quietModel(chain.types, library, Shortcuts::None, 1);
        EXPECT_EQ(plain->threads(), 1);
        std::vector<std::unique_ptr<SideChains>> fast;
        for (int threads : {1, 2, 3, 8}) fast.push_back(quietModel(chain.types, library, Shortcuts::All, threads));
        std::vector<SideChains*> all{plain.get()};
        for (auto& m : fast) all.push_back(m.get());
        for (SideChains* m : all) {
            placeRankZero(*m, chain, chain.backbone);
            if (collapse) collapseOntoCB(*m);
        }
        int listingsAfterFirstRefresh = 0;
        const int sweeps = collapse ? 3 : 4;
        for (int s = 0; s < sweeps; ++s) {
            const double expected = plain->optimizeRotamers(chain.phipsi, chain.backbone);
            for (auto& m : fast) {
                if (s == 0 && m->threads() == 8) {
                    m->globalGenerateDM_All();
                    listingsAfterFirstRefresh = m->pairListings();
                }
                const double e = m->optimizeRotamers(chain.phipsi, chain.backbone);
                ASSERT_EQ(hexFloat(e), hexFloat(expected)) << "sweep " << s << ", " << m->threads() << " threads";
                expectSameState(*m, *plain,
                                "sweep " + std::to_string(s) + ", " + std::to_string(m->threads()) + " threads");
            }
        }
        if (collapse) {
            EXPECT_GT(fast.back()->pairListings(), listingsAfterFirstRefresh) << "no listing mid-sweep";
        }
    }
}

}  // namespace
}  // namespace kestrelon
