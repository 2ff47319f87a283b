// The side-chain model's generator, visiting order, rank lists and rotamer sweeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "geometry/vec_operations.h"
#include "sidechains/real_chain.h"
#include "sidechains/real_chain_map.h"
#include "sidechains/side_chains.h"
#include "support/rotamer_library.h"

namespace kestrelon {
namespace {

TEST(SideChainGenerator, FirstDrawsFromTheConstructorSeed) {
    // Derived by hand from the Schrage steps: seed 109, incremented before each draw.
    std::int32_t seed = 109;
    // Exact float equality, so any change to the arithmetic or its order shows up in the returned
    // draw as well as in the seed that genRand writes back through its reference.
    const float expected[] = {0.24287569522857666f, 0.011913350783288479f, 0.22768670320510864f};
    const std::int32_t seeds[] = {407721000, 115194185, 444534702};
    for (int i = 0; i < 3; ++i) {
        ++seed;
        EXPECT_EQ(SideChains::genRand(seed), expected[i]) << "draw " << i;
        EXPECT_EQ(seed, seeds[i]) << "draw " << i;
    }
}

// A draw that would come out as 1.0f is returned as 0.9999f, which keeps every draw below 1. The
// seed is held XORed with 123459876, so the raw state 739806647 goes in masked and the next state,
// 2147483646, comes back masked the same way.
TEST(SideChainGenerator, ADrawThatRoundsToOneIsReturnedAsJustBelow) {
    // 16807 * 739806647 = 2^31 - 2 (mod 2^31 - 1), whose quotient rounds to 1.0f.
    std::int32_t seed = 739806647 ^ 123459876;
    EXPECT_EQ(SideChains::genRand(seed), 0.9999f);
    EXPECT_EQ(seed, 2147483646 ^ 123459876);
}

// Incrementing INT32_MAX wraps to INT32_MIN. The draw from there must still land in [0, 1).
TEST(SideChainGenerator, WrapsAtTheLargestSeedWithoutOverflow) {
    std::int32_t seed = INT32_MIN;  // what the largest seed becomes after its increment
    const float r = SideChains::genRand(seed);
    EXPECT_GE(r, 0.0f);
    EXPECT_LT(r, 1.0f);
}

using testing_support::readRealChain;
using testing_support::RealChain;

// Builds a model while discarding what the constructor prints. `types` replaces the chain's own
// residue types when given, and `length` may be shorter than the chain.
std::unique_ptr<SideChains> modelFor(const RealChain& chain, int length, const std::string& library,
                                     const std::vector<int>* types = nullptr) {
    testing::internal::CaptureStdout();
    auto model = std::make_unique<SideChains>(length, types ? *types : chain.types, library);
    testing::internal::GetCapturedStdout();
    return model;
}

// The engine's side-chain driver: rank-0 start, sweeps until two in a row agree or 15
// are done, lowest sweep restored. Returns the sweep energies.
std::vector<double> predict(SideChains& m, const RealChain& chain) {
    // e starts at -1 and previous at 10000, so the first sweep always runs. The loop stops when a
    // sweep repeats the one before it. With sweeps 5, 3, 3 it runs three times and keeps the first
    // 3, since a tie is not strictly lower. Setting lowest to 0 has no effect because the first
    // sweep is always stored.
    testing_support::placeRankZero(m, chain, chain.backbone);
    std::vector<double> energies;
    double e = -1.0;
    double previous = 10000.0;
    double lowest = 0.0;
    while (!(e == previous) && energies.size() < 15) {
        previous = e;
        e = m.optimizeRotamers(chain.phipsi, chain.backbone);
        if (energies.empty() || e < lowest) {
            lowest = e;
            m.copyAllAtom2Best();
        }
        energies.push_back(e);
    }
    // Restoring the best atoms leaves the model's derived state describing the last sweep, so a
    // global refresh follows to bring it back in line.
    m.copyBest2AllAtom();
    m.globalGenerateDM_All();
    return energies;
}

class Sweeps : public ::testing::Test {
protected:
    // The chain is read once for the whole suite and shared by every test in it through a raw
    // pointer, which TearDownTestSuite frees.
    static void SetUpTestSuite() {
        chain_ = new RealChain(readRealChain(std::string(KESTRELON_EXAMPLES) + "/1ubq_A.pdb"));
    }
    static void TearDownTestSuite() { delete chain_; }
    static RealChain* chain_;
};
RealChain* Sweeps::chain_ = nullptr;

// The expected order depends on the length because the shuffle consumes one draw per residue.
// Lengths 10 and 9 differ even in their common first residues.
TEST_F(Sweeps, VisitingOrderOfTheFirstSweep) {
    const struct {
        int length;
        std::vector<int> order;
    } cases[] = {{10, {2, 0, 3, 7, 6, 1, 4, 5, 8, 9}}, {9, {2, 0, 3, 6, 5, 1, 4, 7, 8}}};
    for (const auto& c : cases) {
        auto m = modelFor(*chain_, c.length, "none");
        m->copyBB2AllAtom(chain_->backbone);
        m->optimizeRotamers(chain_->phipsi, chain_->backbone);
        EXPECT_EQ(m->visitingOrder(), c.order);
        // The model starts from seed 109. Each draw follows an increment, so after n residues the
        // seed has gone through n increment-and-draw steps.
        std::int32_t seed = 109;
        for (int i = 0; i < c.length; ++i) {
            ++seed;
            SideChains::genRand(seed);
        }
        EXPECT_EQ(m->seed, seed);  // one draw per residue, each after an increment
        // The fast sweep visits in sequence order but draws all the same.
        m->optimizeRotamersFast(chain_->phipsi, chain_->backbone);
        for (int i = 0; i < c.length; ++i) {
            ++seed;
            SideChains::genRand(seed);
        }
        EXPECT_EQ(m->seed, seed);
    }
}

// The first increment inside the sweep wraps the seed to INT32_MIN. The replay starts there and
// performs the remaining eight increment-and-draw steps.
TEST_F(Sweeps, SeedIncrementWrapsAroundAtTheLargestSeed) {
    auto m = modelFor(*chain_, 9, "none");
    m->copyBB2AllAtom(chain_->backbone);
    m->seed = INT32_MAX;
    m->optimizeRotamers(chain_->phipsi, chain_->backbone);
    std::int32_t seed = INT32_MIN;  // INT32_MAX + 1 in 32 bits
    SideChains::genRand(seed);
    for (int i = 1; i < 9; ++i) {
        ++seed;
        SideChains::genRand(seed);
    }
    EXPECT_EQ(m->seed, seed);
}

// Listing stops at the first negative probability, so {0.3, -1, 0.3} lists one rank even though
// rank 2 is positive. Zero probabilities still count as listed. Across these cases the fast count
// never exceeds the listed count and is at most 5.
TEST(RankLists, SweepsTryRanksUpToTheFirstEmptyOneAndFastSweepsFewer) {
    const struct {
        std::vector<double> probabilities;  // ranks 0.. (the rest empty)
        int listed, fast;
    } cases[] = {
        {{0.5, 0.3, 0.15, 0.05}, 4, 3},
        {{0.95, 0.05}, 2, 1},
        {{0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, 7, 5},
        {{}, 0, 0},
        {{0.3, -1.0, 0.3}, 1, 1},
        {{0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, 10, 5},
        {{0.0, 0.0}, 2, 2},
    };
    RotamerTable table;
    for (const auto& c : cases) {
        for (int r = 0; r < 10; ++r) {
            // Only the first field, the probability, is set, and the other eight are zero. All ten
            // ranks are rewritten for each case, so nothing carries over from the case before.
            const double record[9] = {std::size_t(r) < c.probabilities.size() ? c.probabilities[std::size_t(r)] : -1.0};
            table.set(6, 1, 2, r, record);
        }
        EXPECT_EQ(listedRankCount(table, 6, 1, 2), c.listed);
        EXPECT_EQ(fastRankCount(table, 6, 1, 2), c.fast);
    }
}

// With no library, every sweep places the same rotamer. predict therefore stops after exactly two
// equal sweeps, and the total energy after restoring matches them.
TEST_F(Sweeps, FallbackLibraryKeepsTheMostCommonRotamerAndRepeatsItsEnergy) {
    auto m = modelFor(*chain_, chain_->length(), "none");
    const std::vector<double> energies = predict(*m, *chain_);
    ASSERT_EQ(energies.size(), 2u);
    EXPECT_EQ(energies[0], energies[1]);
    EXPECT_TRUE(std::isfinite(energies[0]));
    EXPECT_EQ(m->gccAllAtom(), energies[0]);
    // Every side chain is the most common rotamer placed afresh.
    auto fresh = modelFor(*chain_, chain_->length(), "none");
    for (int i = 0; i < chain_->length(); ++i) {
        const int t = chain_->types[std::size_t(i)];
        fresh->placeRef(i, t, chain_->backbone);
        fresh->setChi(i, t,
                      {fresh->singleMostCommon[t][0], fresh->singleMostCommon[t][1], fresh->singleMostCommon[t][2],
                       fresh->singleMostCommon[t][3]});
        // Side-chain reference slot s corresponds to allAtom slot s + 3, for every slot from 3
        // onward.
        for (int s = 3; s < fresh->refAtomCount[t]; ++s) {
            for (int k = 0; k < 3; ++k) EXPECT_EQ(m->allAtom(i, s + 3)[k], fresh->expSC(i, s)[k]);
        }
    }
}

TEST_F(Sweeps, RankZeroStaysWhenNoRankScoresBelowTheStartingThreshold) {
    // An all-serine chain has acceptors and no donor, so every local energy is above
    // 10000 and rank 0 is kept although rank 1 would score lower.
    const std::string path = std::string(KESTRELON_WORK_DIR) + "/serine_two_ranks.rotlib";
    {
        // For each of the 37 × 37 p, q pairs, type 15 gets two ranks: rank 0 with probability 0.6
        // and chi1 60, and rank 1 with probability 0.4 and chi1 -60.
        std::ofstream out(path);
        for (int p = 0; p < 37; ++p) {
            for (int q = 0; q < 37; ++q) {
                out << "15 " << p << ' ' << q << " 0 0.6 60 0 0 0 0 0 0 0\n";
                out << "15 " << p << ' ' << q << " 1 0.4 -60 0 0 0 0 0 0 0\n";
            }
        }
    }
    const int length = 12;
    const std::vector<int> serines(std::size_t(length), testing_support::typeIndex('S'));
    auto m = modelFor(*chain_, length, path, &serines);
    m->copyBB2AllAtom(chain_->backbone);
    // The sweep total is above 10000, and each residue's local energy is checked below to be at
    // least 10000.
    const double e = m->optimizeRotamers(chain_->phipsi, chain_->backbone);
    EXPECT_GT(e, 10000.0);
    auto rank0 = modelFor(*chain_, length, path, &serines);
    for (int i = 0; i < length; ++i) {
        EXPECT_GE(m->lccAllAtom(i), 10000.0);
        rank0->placeRef(i, 15, chain_->backbone);
        rank0->setChi(i, 15, {60.0, 0.0, 0.0, 0.0});
        // allAtom slot 6 is the first side-chain atom after CB. It has to sit exactly where rank
        // 0's chi1 of 60 puts it.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(m->allAtom(i, 6)[k], rank0->expSC(i, 3)[k]);
    }
}

// Observed chi1 of a residue (N, CA, CB, first side-chain atom), degrees.
double observedChi1(const RealChain& chain, int res) {
    // Maps each residue type to the atom that closes its chi1. Glycine and alanine have no entry
    // and return NaN, as does any residue whose atom is missing from the file, so they are left
    // out of the comparison.
    static const std::map<char, const char*> kGamma = {
        {'C', "SG"}, {'D', "CG"}, {'E', "CG"},  {'F', "CG"},  {'H', "CG"}, {'I', "CG1"},
        {'K', "CG"}, {'L', "CG"}, {'M', "CG"},  {'N', "CG"},  {'P', "CG"}, {'Q', "CG"},
        {'R', "CG"}, {'S', "OG"}, {'T', "OG1"}, {'V', "CG1"}, {'W', "CG"}, {'Y', "CG"}};
    const auto& atoms = chain.atoms[std::size_t(res)];
    const auto gamma = kGamma.find(chain.sequence[std::size_t(res)]);
    if (gamma == kGamma.end() || atoms.count(gamma->second) == 0) return NAN;
    return calcDihedral(atoms.at("N").x, atoms.at("CA").x, atoms.at("CB").x, atoms.at(gamma->second).x);
}

TEST_F(Sweeps, RealLibraryRunIsDeterministicAndRecoversObservedChi1) {
    const std::string library = testing_support::realRotamerLibrary();
    if (library.empty()) GTEST_SKIP() << testing_support::kRealLibrarySkip;
    auto first = modelFor(*chain_, chain_->length(), library);
    auto second = modelFor(*chain_, chain_->length(), library);
    const std::vector<double> energies = predict(*first, *chain_);
    // Both models start from the same seed, so identical sweeps are expected, compared value for
    // value.
    EXPECT_EQ(predict(*second, *chain_), energies);
    ASSERT_GE(energies.size(), 2u);
    ASSERT_LE(energies.size(), 15u);
    const double lowest = *std::min_element(energies.begin(), energies.end());
    // predict restores the best sweep, so the model's total must equal the lowest energy in the
    // list.
    EXPECT_EQ(first->gccAllAtom(), lowest);
    for (int i = 0; i < chain_->length(); ++i) {
        for (int s = 0; s < 15; ++s) {
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(first->allAtom(i, s)[k], second->allAtom(i, s)[k]);
                ASSERT_TRUE(std::isfinite(first->allAtom(i, s)[k]));
            }
        }
    }
    // Rebuilt chi1 against the crystal structure (within 40 degrees).
    int compared = 0;
    int agreeing = 0;
    for (int i = 0; i < chain_->length(); ++i) {
        const double observed = observedChi1(*chain_, i);
        if (std::isnan(observed)) continue;
        const double rebuilt =
            calcDihedral(first->allAtom(i, 0), first->allAtom(i, 1), first->allAtom(i, 5), first->allAtom(i, 6));
        double diff = std::fabs(rebuilt - observed);
        // Takes the shorter way around the circle. For example, rebuilt 170 against observed -170
        // gives a raw difference of 340, which becomes 20.
        diff = std::min(diff, 360.0 - diff);
        ++compared;
        agreeing += diff < 40.0 ? 1 : 0;
    }
    std::printf("1ubq_A: %zu sweeps, energy %.6g, chi1 within 40 degrees for %d of %d residues\n", energies.size(),
                lowest, agreeing, compared);
    // At least 60% of the compared residues must have a rebuilt chi1 within 40 degrees of the
    // crystal structure's.
    EXPECT_GE(double(agreeing) / compared, 0.6);
}

}  // namespace
}  // namespace kestrelon
