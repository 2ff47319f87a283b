// Side-chain driver: the sweep stop rule on injected energies, and whole placements on a real chain.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "input/pxml.h"
#include "model/reconstructor.h"
#include "model/sweep_control.h"
#include "run_sequence.h"
#include "sidechains/side_chains.h"
#include "support/files.h"

namespace kestrelon {
namespace {

using testing_support::slurp;

// Records what runRotamerSweeps did with one injected energy sequence: how many sweeps it
// reported, and which sweeps triggered the save callback.
struct SweepResult {
    int sweeps;
    std::vector<int> saved;  // 1-based numbers of the sweeps whose side chains were saved
};

// Feeds energies to runRotamerSweeps, one per sweep. Once the list runs out, its last value
// repeats, so a one-element list such as {42.0} acts as a constant energy for every later sweep.
SweepResult runOn(const std::vector<double>& energies) {
    SweepResult r{0, {}};
    std::size_t next = 0;
    int current = 0;
    r.sweeps = runRotamerSweeps(
        [&] {
            // current counts sweeps from 1. The save callback reads it, so the saved numbers
            // follow sweep order.
            ++current;
            // The index is clamped to the last element, so with {42.0} the second and every later
            // call also return 42.0.
            const double e = energies[next < energies.size() ? next : energies.size() - 1];
            ++next;
            return e;
        },
        [&] { r.saved.push_back(current); });
    return r;
}

// The cases pin the rule. Sweeping stops when an energy equals the one before it, after a first
// sweep of exactly -1, or at 15 sweeps. A sweep is saved only when its energy is strictly below
// the lowest so far.
TEST(SideChainDriver, SweepStopRule) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> falling;
    // falling runs 500, 499, ..., 481. Each value is strictly lower than the last, so no repeat
    // ends the run and the 15-sweep limit decides.
    for (int k = 0; k < 20; ++k) falling.push_back(500.0 - k);
    struct Case {
        const char* what;
        std::vector<double> energies;
        int sweeps;
        std::vector<int> saved;
    };
    // In the oscillating case, sweeps 1 (5.0), 2 (3.0) and 5 (2.0) are saved. Sweep 8's 2.5 is not
    // below 2.0, and its 16th value is never drawn.
    const std::vector<Case> cases = {
        {"repeat stops; an equal energy does not replace the lowest", {120.5, 118.0, 118.0}, 3, {1, 2}},
        {"never repeating: 15 sweeps, each lower one saved",
         falling,
         15,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"rising after the first: the first is kept", {100.0, 101.0, 102.0, 103.0, 103.0}, 5, {1}},
        {"a constant energy gives exactly two sweeps", {42.0}, 2, {1}},
        {"a first sweep of exactly -1 ends after one", {-1.0}, 1, {1}},
        {"huge energies are saved like any other", {994208.41, 20000.0, 20000.0}, 3, {1, 2}},
        {"NaN equals nothing", {nan}, 15, {1}},
        {"never repeating but oscillating keeps the lowest",
         {5.0, 3.0, 4.0, 3.5, 2.0, 6.0, 6.5, 2.5, 7.0, 7.5, 8.0, 8.5, 9.0, 9.5, 10.0, 10.5},
         15,
         {1, 2, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SweepResult r = runOn(c.energies);
        EXPECT_EQ(r.sweeps, c.sweeps);
        EXPECT_EQ(r.saved, c.saved);
    }
}

// The run's preparation of the best sets, from a real input file.
std::unique_ptr<Reconstructor> preparedEngine(const PXML& pxml, const std::string& rotlib) {
    // Builds an engine over the whole chain and runs the run's own preparation on it, so placement
    // starts from the same best sets a full run would.
    auto e = std::make_unique<Reconstructor>(0, pxml, pxml.getLength(), 19, RunParameters{}, "x.pxml", rotlib);
    prepareForPlacement(*e, pxml);
    return e;
}

TEST(SideChainDriver, FallbackLibraryMakesExactlyTwoSweeps) {
    std::ostringstream quiet;
    const PXML pxml(slurp(std::string(KESTRELON_EXAMPLES) + "/1ubq_A.pxml"), quiet);
    // Stdout is captured so the missing-library message can be checked and no illegal-residue
    // error is reported.
    testing::internal::CaptureStdout();
    auto e = preparedEngine(pxml, "no-such-rotamer-library");
    const double energy = e->predictSideChains();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Rotamer library file could not be opened."), std::string::npos);
    EXPECT_EQ(out.find("Error: Residue number"), std::string::npos);
    const SideChains& sc = *e->sideChains;
    // Two sweeps draw 2 L numbers, the seed incremented before each draw.
    std::int32_t seed = 109;
    for (int k = 0; k < 2 * e->size; ++k) {
        seed += 1;
        SideChains::genRand(seed);
    }
    EXPECT_EQ(sc.seed, seed);
    EXPECT_TRUE(std::isfinite(energy));
    // The returned energy must equal the all-atom score recomputed from the placed side chains.
    EXPECT_EQ(energy, sc.gccAllAtom());
    // The all-atom set holds the best backbone and, with one rotamer per bin, the single most
    // common chi angles; its map is current.
    for (int i = 0; i < e->size; ++i)
        for (int s = 0; s < 6; ++s)
            for (int k = 0; k < 3; ++k) ASSERT_EQ(sc.allAtom(i, s)[k], e->best_coords(i, s, k));
    // Each slot-1 neighbour entry in the distance map must equal the Euclidean distance of the
    // stored coordinates, so the map was refreshed after placement.
    for (int i = 1; i < e->size; ++i)
        ASSERT_EQ(sc.dmapAllAtom(i, 1, i - 1, 1),
                  std::sqrt(std::pow(sc.allAtom(i, 1)[0] - sc.allAtom(i - 1, 1)[0], 2) +
                            std::pow(sc.allAtom(i, 1)[1] - sc.allAtom(i - 1, 1)[1], 2) +
                            std::pow(sc.allAtom(i, 1)[2] - sc.allAtom(i - 1, 1)[2], 2)));
    // Same input, same result.
    testing::internal::CaptureStdout();
    auto again = preparedEngine(pxml, "no-such-rotamer-library");
    // A second engine built from the same input must return the identical energy, since the seed
    // and the inputs do not differ.
    EXPECT_EQ(again->predictSideChains(), energy);
    testing::internal::GetCapturedStdout();
}

TEST(SideChainDriver, FastPlacementPrintsItsEnergy) {
    std::ostringstream quiet;
    const PXML pxml(slurp(std::string(KESTRELON_EXAMPLES) + "/1ubq_A.pxml"), quiet);
    testing::internal::CaptureStdout();
    auto e = preparedEngine(pxml, "no-such-rotamer-library");
    // The preparation output is discarded so the next capture holds only the fast placement's
    // line.
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    const double energy = e->predictSideChainsFast();
    std::ostringstream want;
    want << "Fast all atom energy: " << energy << "\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), want.str());
    EXPECT_EQ(energy, e->sideChains->gccAllAtomFast());
    EXPECT_EQ(e->sideChains->seed, 109);  // no sweep, no draw
}

TEST(SideChainDriver, IllegalLetterIsPlacedAsAlanine) {
    const int L = 12;
    testing::internal::CaptureStdout();
    // 'J' at index 5 is not a legal letter; every residue is coil.
    Reconstructor e(0, ModelInput{"AAAAAJAAAAAA", std::string(L, 'C'), std::string(L, '-'), {}}, L, 19, RunParameters{},
                    "x", "no-such-rotamer-library");
    // Every residue gets phi -120 and psi 130. Coordinates are then built and copied into the best
    // sets, which gives placement a chain without prepareForPlacement.
    for (int i = 0; i < L; ++i) e.exp_phipsi(i, 0) = -120.0, e.exp_phipsi(i, 1) = 130.0;
    e.setDefaultCentroidValues();
    e.phipsi2coordinatesAll();
    e.copycoordsExp2Best();
    e.copyExpPhiPsi2Best();
    const double energy = e.predictSideChains();
    const std::string out = testing::internal::GetCapturedStdout();
    // Reported at construction and once in each of the driver's two passes over the residues.
    std::size_t count = 0;
    // The first search matches the full message. Later searches use its prefix, and starting at p
    // + 1 moves past each match.
    for (std::size_t p = out.find("Error: Residue number 5 is not a legal amino acid. \n"); p != std::string::npos;
         p = out.find("Error: Residue number 5", p + 1))
        ++count;
    EXPECT_EQ(count, 3u);
    EXPECT_TRUE(std::isfinite(energy));
    EXPECT_EQ(e.sideChains->allAtomCount(5), 6);  // alanine's atoms
}

}  // namespace
}  // namespace kestrelon
