// The engine's generator, normal deviates and backbone moves: reference vectors, draw
// order, gap rows of fragments, the turn and segment moves, starting models, and the
// refusals when no residue or fragment qualifies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "error.h"
#include "geometry/vec_operations.h"
#include "model/reconstructor.h"

namespace kestrelon {
namespace {

using R = Reconstructor;

// Length comes from the secondary-structure string, so a sequence passed in must match it in
// length. Without one, the chain is all alanine, and the gap string is all '-'.
std::unique_ptr<R> engineFor(const std::string& ss, const std::string& seq = "") {
    const std::string s = seq.empty() ? std::string(ss.size(), 'A') : seq;
    return std::make_unique<R>(0, ModelInput{s, ss, std::string(ss.size(), '-'), {}}, static_cast<int>(ss.size()), 19,
                               RunParameters{}, "in.pxml", "none");
}

// The mixed chain of most tests: helix 2..7, strand 11..15, coil elsewhere.
const std::string kMixed = "CCHHHHHHCCCEEEEECCCC";
// Same length as kMixed. Used where the residue types matter, such as centroid values looked up
// through aaIndex.
const std::string kMixedSeq = "MKAELVKDGSPTVYVEGNRW";

// A fragment store with `perStart` fragments at every start that fits; row t of fragment k
// at start s has phi -(s + t) - 0.25·k and psi 100 + s + t + 0.25·k, so a row tells where
// it came from.
FragmentStore labelledStore(int L, int rowsPerFragment, int perStart) {
    // Rows are stored flat, seven values each, ordered by start, then fragment, then row. For
    // example, start 4, fragment 0, row 1 reads phi -5 and psi 105.
    FragmentStore store;
    store.rowsPerFragment = rowsPerFragment;
    for (int s = 0; s < L; ++s) {
        // Starts whose fragment would run past the chain end get a count of 0, so counts always
        // has L entries. With L 20 and 9 rows, starts 0 to 11 hold fragments and 12 to 19 hold
        // none.
        const int n = s + rowsPerFragment <= L ? perStart : 0;
        store.counts.push_back(n);
        for (int k = 0; k < n; ++k)
            for (int t = 0; t < rowsPerFragment; ++t) {
                // Column 2 is the cis flag elsewhere in these tests; 0.0 keeps every bond trans.
                // Column 4's value of 2.0 lets a test see that all seven columns are copied, not
                // just phi and psi.
                const double row[7] = {-(s + t) - 0.25 * k, 100.0 + s + t + 0.25 * k, 0.0, 100.0, 2.0, -120.0, 0.0};
                store.rows.insert(store.rows.end(), row, row + 7);
            }
    }
    return store;
}

// The seed is incremented before each call, and generateRand rewrites it in place. Each step
// therefore checks both the returned value and the new seed, which feeds the next draw.
TEST(EngineRandom, GeneratorReferenceVectorsFromSeed19) {
    std::int32_t seed = 19;
    const float values[] = {0.242672219f, 0.591930866f, 0.581885695f, 0.753302931f};
    const std::int32_t seeds[] = {408173362, 1285536459, 1294000656, 1731716066};
    for (int d = 0; d < 4; ++d) {
        ++seed;
        const float r = R::generateRand(seed);
        EXPECT_NEAR(r, values[d], 1e-9) << d;
        EXPECT_EQ(seed, seeds[d]) << d;
    }
}

TEST(EngineRandom, FixedPointAndValueRoundingToOne) {
    std::int32_t seed = 123459876;  // the mask: the masked value is 0
    EXPECT_EQ(R::generateRand(seed), 0.0f);
    EXPECT_EQ(seed, 123459876);

    seed = 725832851;  // the next value is 2147483646 / 2147483647, 1.0 in single precision
    // The result stays strictly below 1, so a caller scaling by n, as selectFragment does with
    // int(n·r), never gets index n.
    EXPECT_EQ(R::generateRand(seed), 0.9999f);
    seed = 2063855722;  // just below: kept as it is
    EXPECT_EQ(R::generateRand(seed), 0.99999994f);

    // The sampler steps off the fixed point instead of retrying forever.
    R::resetGaussianCache();
    // Starting the sampler on the fixed seed must still end, leaving a finite deviate and a
    // changed seed.
    seed = 123459876;
    const double g = R::gaussian(seed, 0.0, 1.0);
    EXPECT_TRUE(std::isfinite(g));
    EXPECT_NE(seed, 123459876);
    // The Gaussian cache is static and shared by every engine. Clearing it after the test keeps
    // later tests from receiving a leftover deviate.
    R::resetGaussianCache();
}

// selectFragment increments the engine's own seed before drawing. Incrementing the largest int32
// wraps to the smallest, so the expected draw is computed from that wrapped seed.
TEST(EngineRandom, IncrementWrapsAtTheLargestSeed) {
    auto e = engineFor(kMixed);
    e->seed = std::numeric_limits<std::int32_t>::max();
    std::int32_t expected = std::numeric_limits<std::int32_t>::min();
    const float r = R::generateRand(expected);
    // selectFragment(1000) returns int(1000·r), and the engine's seed ends where generateRand left
    // the local copy.
    EXPECT_EQ(e->selectFragment(1000), static_cast<int>(1000.0 * r));
    EXPECT_EQ(e->seed, expected);
}

// Each sampling attempt yields a pair of deviates; the first is returned and the second cached. A
// stale cached value would shift every expected number below, so the cache is cleared first.
TEST(EngineRandom, GaussianPairFromSeed20AndCache) {
    R::resetGaussianCache();
    std::int32_t seed = 20;
    // Worked out independently of this code from the generator's definition.
    EXPECT_EQ(R::gaussian(seed, 0.0, 1.0), 0.5229765446376007);
    EXPECT_EQ(seed, 1285553004);  // one attempt: two draws, no increments
    // The cached partner is a float, widened to double, then scaled by the standard deviation 11.3
    // and shifted by the mean -39.4.
    EXPECT_EQ(R::gaussian(seed, -39.4, 11.3), -39.4 + 11.3 * static_cast<double>(-1.464011311531067f));
    EXPECT_EQ(seed, 1285553004);  // served from the cache
    R::resetGaussianCache();
    seed = 20;
    EXPECT_EQ(R::gaussian(seed, -65.3, 11.9), -59.076579118812546);
    R::resetGaussianCache();
}

// 2000 draws over 7 values give about 286 hits each. A floor of 200 catches a value that is never
// or rarely reached.
TEST(EngineRandom, SelectFragmentCoversItsRange) {
    auto e = engineFor(kMixed);
    std::vector<int> hits(7, 0);
    for (int d = 0; d < 2000; ++d) {
        const int k = e->selectFragment(7);
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 7);
        ++hits[k];
    }
    for (int h : hits) EXPECT_GT(h, 200);
}

// Values worked out independently from the generator's definition and the stated draw
// order: the turn type and the turn's deviates come without increments, each angle is
// followed by one; the segment moves increment before every deviate.
TEST(BackboneMoves, DrawOrderGivesReferenceAngles) {
    // Any cached deviate would be consumed first and change every reference angle, so the cache is
    // cleared before each engine.
    R::resetGaussianCache();
    auto e = engineFor(kMixed);
    // In kMixed, residues 16 to 19 are coil, so the returned turn start 16 covers residues 16 and
    // 17. The final seed pins down exactly how many draws were made.
    EXPECT_EQ(e->insertTurn2PhiPsi(0), 16);  // type I
    EXPECT_EQ(e->exp_phipsi(16, 0), -52.19060301406756);
    EXPECT_EQ(e->exp_phipsi(16, 1), -31.364941149950027);
    EXPECT_EQ(e->exp_phipsi(17, 0), -88.4764276455423);
    EXPECT_EQ(e->exp_phipsi(17, 1), 6.071987152099609);
    EXPECT_EQ(e->seed, 1306349461);

    R::resetGaussianCache();
    // This chain has helix segments 1..5 and 8..14. The range returns the first and last residue
    // of the segment that was redrawn.
    auto h = engineFor("CHHHHHCCHHHHHHHCEEEEEC");
    std::array<int, 2> range{};
    h->idealisizeHelix(0, range);
    EXPECT_EQ(range[0], 1);
    EXPECT_EQ(range[1], 5);
    EXPECT_EQ(h->exp_phipsi(1, 0), -46.55438526423575);
    EXPECT_EQ(h->exp_phipsi(1, 1), -19.429279541969297);
    EXPECT_EQ(h->exp_phipsi(2, 0), -77.16264237363828);
    EXPECT_EQ(h->exp_phipsi(2, 1), -33.22009292840957);
    EXPECT_EQ(h->seed, 1715226073);
    R::resetGaussianCache();
}

TEST(BackboneMoves, FragmentRowsAndGaps) {
    auto e = engineFor(kMixed, kMixedSeq);
    FragmentStore store = labelledStore(e->size, 9, 1);
    // Fragment 0 at residue 4: rows 1..4 probe the gap rule (bounds included).
    auto rowAt = [&](int t) { return store.rows.data() + (4 * 9 + t) * 7; };
    rowAt(1)[0] = 180.0;
    rowAt(2)[1] = -180.0;
    rowAt(3)[0] = 181.0;
    rowAt(4)[1] = -999.0;
    e->setFragmentStore(store);
    // Marker values 11 and 22 make any residue left unwritten visible.
    for (int i = 0; i < e->size; ++i) e->exp_phipsi(i, 0) = 11.0, e->exp_phipsi(i, 1) = 22.0;

    // The call copies 6 rows of fragment 0 at start 4 onto residues 4 to 9. Residue 4 gets phi
    // -(4+0) = -4 and residue 9 gets -(4+5) = -9; residue 10 keeps its marker.
    e->copyDBPhiPsi2Exp(4, 0, 6);
    EXPECT_EQ(e->exp_phipsi(4, 0), -4.0);
    EXPECT_EQ(e->exp_phipsi(5, 0), 180.0);
    EXPECT_EQ(e->exp_phipsi(6, 1), -180.0);
    EXPECT_EQ(e->exp_phipsi(7, 0), 11.0);  // phi 181: skipped, row kept
    EXPECT_EQ(e->exp_phipsi(8, 1), 22.0);  // psi -999: skipped
    EXPECT_EQ(e->exp_phipsi(9, 0), -9.0);
    EXPECT_EQ(e->exp_phipsi(10, 0), 11.0);  // beyond len
    EXPECT_EQ(e->exp_phipsi(9, 4), 2.0);    // all seven values come along
    EXPECT_EQ(e->exp_phipsi(3, 0), 11.0);

    // A fragment that does not exist: refused on stderr, nothing written.
    const std::vector<double> before = e->exp_phipsi.values();
    ::testing::internal::CaptureStderr();
    // Fragment 1 does not exist because the store holds one per start. Start 15 holds none because
    // 15 + 9 > 20.
    e->copyDBPhiPsi2Exp(4, 1, 9);
    e->copyDBPhiPsi2Exp(15, 0, 9);
    e->copyDBPhiPsi2ExpTrimers(0, 0);  // no trimer store yet
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("copyDBPhiPsi2Exp: no fragment 1 at residue 4"), std::string::npos) << err;
    EXPECT_NE(err.find("copyDBPhiPsi2ExpTrimers"), std::string::npos) << err;
    EXPECT_EQ(e->exp_phipsi.values(), before);

    // The trimer store has 3 rows and 2 fragments per start. Fragment 1 at start 17 gives residue
    // 17 phi -(17+0) - 0.25 = -17.25 and residue 19 psi 100 + 17 + 2 + 0.25 = 119.25.
    e->setTrimerStore(labelledStore(e->size, 3, 2));
    e->copyDBPhiPsi2ExpTrimers(17, 1);
    EXPECT_EQ(e->exp_phipsi(17, 0), -17.25);
    EXPECT_EQ(e->exp_phipsi(19, 1), 119.25);
}

TEST(BackboneMoves, InsertionThenRebuildKeepsGeometryAndPartialRefreshMatches) {
    auto e = engineFor(kMixed, kMixedSeq);
    // The starting angles must be turned into coordinates and full distance maps before a partial
    // update can be compared with a full one.
    e->growIdealSS();
    e->phipsi2coordinatesAll();
    e->globalGenerateDM_CA();
    e->globalGenerateDM_CB();
    e->globalGenerateDM_CT();

    FragmentStore store = labelledStore(e->size, 9, 1);
    e->setFragmentStore(store);
    const int start = 6;
    e->copyDBPhiPsi2Exp(start, 0, 9);
    // The rebuild starts at the insertion, and the distance-map rows from there to the chain end
    // are refreshed. These must equal a full regeneration value for value.
    e->phipsi2coordinates(start);
    e->modifyDM_CA(start, e->size - 1);
    e->modifyDM_CB(start, e->size - 1);
    e->modifyDM_CT(start, e->size - 1);
    const auto partialCA = e->dmapCA.values();
    const auto partialCB = e->dmapCB.values();
    const auto partialCT = e->dmapCT.values();
    e->globalGenerateDM_CA();
    e->globalGenerateDM_CB();
    e->globalGenerateDM_CT();
    EXPECT_EQ(partialCA, e->dmapCA.values());
    EXPECT_EQ(partialCB, e->dmapCB.values());
    EXPECT_EQ(partialCT, e->dmapCT.values());

    for (int i = 1; i < e->size; ++i) {
        EXPECT_NEAR(calcDistanceVO(e->exp_coords(i - 1, R::C), e->exp_coords(i, R::N)), 1.329, 1e-9);
        EXPECT_NEAR(calcDistanceVO(e->exp_coords(i, R::N), e->exp_coords(i, R::CA)), 1.458, 1e-9);
        EXPECT_NEAR(calcDistanceVO(e->exp_coords(i, R::CA), e->exp_coords(i, R::C)), 1.525, 1e-9);
    }
    // The read-back below is indexed as i·7 + column, since each residue holds seven values.
    const std::vector<double> inserted = e->exp_phipsi.values();
    e->calcPhiPsiExpAll();
    for (int i = start; i < start + 9; ++i) {
        EXPECT_NEAR(e->exp_phipsi(i, 0), inserted[i * 7 + 0], 0.02) << i;
        EXPECT_NEAR(e->exp_phipsi(i, 1), inserted[i * 7 + 1], 0.02) << i;
    }
}

TEST(BackboneMoves, FixedStepsFollowTheirDraw) {
    auto e = engineFor(kMixed);
    for (double angle : {179.0, -179.0, 0.0}) {
        for (int trial = 0; trial < 4; ++trial) {
            e->exp_phipsi(9, 0) = angle;
            e->exp_phipsi(9, 1) = angle;
            // A copy of the seed predicts the single increment and draw that tweekSTPhi makes.
            // That draw decides the sign: above 0.5 subtracts the step, otherwise it adds it.
            std::int32_t probe = e->seed + 1;
            const float r = R::generateRand(probe);
            e->tweekSTPhi(9, 5.0);
            EXPECT_EQ(e->seed, probe);
            EXPECT_EQ(e->exp_phipsi(9, 0), angle + (r > 0.5 ? -5.0 : 5.0));  // never wrapped
            EXPECT_EQ(e->exp_phipsi(9, 1), angle);
        }
    }
    // A coil residue given is used without a selection draw; a helix one is redrawn.
    std::int32_t probe = e->seed + 1;
    R::generateRand(probe);
    // Residue 9 is coil in kMixed, so it is used as given, and the seed moves by exactly the one
    // draw for the step's sign.
    EXPECT_EQ(e->tweekSTPsiCoil(9, 2.0), 9);
    EXPECT_EQ(e->seed, probe);
    for (int trial = 0; trial < 20; ++trial) {
        // Residue 3 lies in the helix, so a coil residue is drawn instead, and its ssClass must be
        // 2.
        const int got = e->tweekSTPhiCoil(3, 2.0);
        ASSERT_GE(got, 0);
        EXPECT_EQ(e->ssClass[got], 2);
    }
    // Index 20 equals the chain length and is rejected with FatalError.
    EXPECT_THROW(e->tweekSTPhi(20, 1.0), FatalError);
}

TEST(BackboneMoves, CoilTweaksTouchOneCoilResidue) {
    R::resetGaussianCache();
    auto e = engineFor(kMixed);
    e->growIdealSS();
    for (int trial = 0; trial < 30; ++trial) {
        const std::vector<double> before = e->exp_phipsi.values();
        const int i = e->tweekCoil(0, 10.0);
        ASSERT_GE(i, 0);
        EXPECT_EQ(e->ssClass[i], 2);
        for (int r = 0; r < e->size; ++r)
            for (int c = 0; c < 7; ++c)
                if (r != i || c > 1) {
                    EXPECT_EQ(e->exp_phipsi(r, c), before[r * 7 + c]);
                }
        EXPECT_NE(e->exp_phipsi(i, 0), before[i * 7]);
    }
    const std::vector<double> before = e->exp_phipsi.values();
    const std::int32_t seedBefore = e->seed;
    // On this chain the call must leave both the angle table and the seed untouched.
    e->tweekCoilStrand(0);
    EXPECT_EQ(e->exp_phipsi.values(), before);
    EXPECT_EQ(e->seed, seedBefore);
    R::resetGaussianCache();
}

TEST(BackboneMoves, TurnsOnCoilPairsWithTheirTypeFrequencies) {
    R::resetGaussianCache();
    auto e = engineFor(kMixed);
    e->growIdealSS();
    int typeI = 0, typeII = 0, typeIprime = 0;
    constexpr int kTurns = 3000;
    for (int trial = 0; trial < kTurns; ++trial) {
        const std::vector<double> before = e->exp_phipsi.values();
        const int i = e->insertTurn2PhiPsi(0);
        ASSERT_GE(i, 0);
        ASSERT_EQ(e->ssClass[i], 2);
        ASSERT_EQ(e->ssClass[i + 1], 2);
        const double a[4] = {e->exp_phipsi(i, 0), e->exp_phipsi(i, 1), e->exp_phipsi(i + 1, 0),
                             e->exp_phipsi(i + 1, 1)};
        // Each turn type is recognised when all four angles lie within 30 degrees of its centre
        // (phi i, psi i, phi i+1, psi i+1). A draw matching none fails the test.
        const double centres[3][4] = {{-60, -30, -90, 0}, {-60, 120, 80, 0}, {60, 30, 90, 0}};
        int type = -1;
        for (int t = 0; t < 3; ++t) {
            bool all = true;
            for (int k = 0; k < 4; ++k) all = all && std::fabs(a[k] - centres[t][k]) < 30.0;
            if (all) type = t;
        }
        ASSERT_GE(type, 0) << a[0] << " " << a[1] << " " << a[2] << " " << a[3];
        (type == 0 ? typeI : type == 1 ? typeII : typeIprime)++;
        for (int r = 0; r < e->size; ++r)
            if (r != i && r != i + 1) {
                ASSERT_EQ(e->exp_phipsi(r, 0), before[r * 7]);
            }
    }
    // Over 3000 turns, the standard error of a fraction near 0.65 is about 0.009, so the 0.03
    // margin is roughly three standard errors.
    EXPECT_NEAR(typeI / double(kTurns), 0.65, 0.03);
    EXPECT_NEAR(typeII / double(kTurns), 0.25, 0.03);
    EXPECT_NEAR(typeIprime / double(kTurns), 0.10, 0.03);
    R::resetGaussianCache();
}

TEST(BackboneMoves, IdealSegmentsRedrawOneWholeSegment) {
    R::resetGaussianCache();
    auto e = engineFor("CHHHHHCCHHHHHHHCEEEEEC");
    e->growIdealSS();
    for (int trial = 0; trial < 10; ++trial) {
        const std::vector<double> before = e->exp_phipsi.values();
        std::array<int, 2> range{};
        e->idealisizeHelix(0, range);
        const bool first = range[0] == 1 && range[1] == 5;
        const bool second = range[0] == 8 && range[1] == 14;
        ASSERT_TRUE(first || second) << range[0] << ".." << range[1];
        for (int r = 0; r < e->size; ++r) {
            if (r >= range[0] && r <= range[1]) {
                // Redrawn residues must lie within six standard deviations of the helix means
                // (-65.3 and -39.4). Residues outside the range must keep their old phi.
                EXPECT_NEAR(e->exp_phipsi(r, 0), -65.3, 6 * 11.9);
                EXPECT_NEAR(e->exp_phipsi(r, 1), -39.4, 6 * 11.3);
            } else {
                EXPECT_EQ(e->exp_phipsi(r, 0), before[r * 7]);
            }
        }
    }
    std::array<int, 2> range{};
    e->idealisizeStrand(0, range);
    EXPECT_EQ(range[0], 16);
    EXPECT_EQ(range[1], 20);
    for (int r = 16; r <= 20; ++r) EXPECT_NEAR(e->exp_phipsi(r, 1), 120.0, 60.0);
    R::resetGaussianCache();
}

TEST(BackboneMoves, NothingQualifiesChangesNothing) {
    auto helixOnly = engineFor(std::string(12, 'H'));
    auto coilOnly = engineFor(std::string(12, 'C'));
    helixOnly->growIdealSS();
    coilOnly->growIdealSS();
    struct Case {
        R* engine;
        std::function<int(R&)> move;
        const char* name;
    };
    // Every case must return -1 and report on stderr, starting with its own name and saying
    // "nothing changed". It must also leave the angles and the seed as they were. growInitial
    // returns nothing, so its lambda supplies the -1 itself.
    const std::vector<Case> cases = {
        {helixOnly.get(), [](R& e) { return e.tweekCoil(0, 5.0); }, "tweekCoil"},
        {helixOnly.get(), [](R& e) { return e.tweekSTPhiCoil(3, 5.0); }, "tweekSTPhiCoil"},
        {helixOnly.get(), [](R& e) { return e.tweekSTPsiCoil(3, 5.0); }, "tweekSTPsiCoil"},
        {helixOnly.get(), [](R& e) { return e.getTrimerCoil(0); }, "getTrimerCoil"},
        {helixOnly.get(), [](R& e) { return e.insertTurn2PhiPsi(0); }, "insertTurn2PhiPsi"},
        {helixOnly.get(),
         [](R& e) {
             std::array<int, 2> range{};
             e.idealisizeStrand(0, range);
             return range[0] == -1 && range[1] == -1 ? -1 : 0;
         },
         "idealisizeStrand"},
        {coilOnly.get(),
         [](R& e) {
             std::array<int, 2> range{};
             e.idealisizeHelix(0, range);
             return range[0] == -1 && range[1] == -1 ? -1 : 0;
         },
         "idealisizeHelix"},
        {coilOnly.get(),
         [](R& e) {
             e.growInitial();
             return -1;
         },
         "growInitial"},
    };
    for (const Case& k : cases) {
        const std::vector<double> before = k.engine->exp_phipsi.values();
        const std::int32_t seedBefore = k.engine->seed;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(k.move(*k.engine), -1) << k.name;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind(k.name, 0), 0u) << err;
        EXPECT_NE(err.find("nothing changed"), std::string::npos) << err;
        EXPECT_EQ(k.engine->exp_phipsi.values(), before) << k.name;
        EXPECT_EQ(k.engine->seed, seedBefore) << k.name;
    }
    // A trimer start needs two coil residues and a non-helix third.
    auto trimer = engineFor("HHHCCHHHHCCE");
    // Coil pair 3,4 is followed by helix residue 5 and does not qualify. Pair 9,10 is followed by
    // strand residue 11, so 9 is the only start.
    for (int trial = 0; trial < 20; ++trial) EXPECT_EQ(trimer->getTrimerCoil(0), 9);
}

TEST(BackboneMoves, IdealStartingModel) {
    auto e = engineFor(kMixed, kMixedSeq);
    // A cis flag set beforehand must be cleared by the starting model.
    e->exp_phipsi(0, 2) = 1.0;
    e->growIdealSS();
    for (const Grid2<double>* set : {&e->exp_phipsi, &e->cur_phipsi, &e->best_phipsi}) {
        for (int i = 0; i < e->size; ++i) {
            const bool helix = kMixed[i] == 'H';
            const int t = e->aaIndex[i];
            // Helix residues start at -60/-40 and all others fully extended at 180/180, in each of
            // the three sets. Columns 3 to 5 come from the centroid table of the residue's type,
            // and column 6 holds that type index.
            EXPECT_EQ((*set)(i, 0), helix ? -60.0 : 180.0);
            EXPECT_EQ((*set)(i, 1), helix ? -40.0 : 180.0);
            EXPECT_EQ((*set)(i, 2), 0.0);
            for (int k = 0; k < 3; ++k) EXPECT_EQ((*set)(i, 3 + k), e->centroidTable[t][k]);
            EXPECT_EQ((*set)(i, 6), t);
        }
    }
}

TEST(BackboneMoves, FragmentBuiltStartingModel) {
    auto e = engineFor(kMixed, kMixedSeq);
    const int L = e->size;
    e->setFragmentStore(labelledStore(L, 9, 3));
    // This cis flag on a coil residue must be cleared by growInitial.
    e->exp_phipsi(12, 2) = 1.0;
    ::testing::internal::CaptureStdout();
    e->growInitial();
    std::istringstream out(::testing::internal::GetCapturedStdout());

    // Pieces are announced twice each; they tile the chain and the last starts at L - 9.
    std::vector<int> source(L, -1);  // start·10 + k of the piece that wrote each residue last
    int next = 0;
    int start = 0, k = 0, len = 0;
    bool last = false;
    while (out >> start >> k >> len) {
        int s2, k2, l2;
        ASSERT_TRUE(out >> s2 >> k2 >> l2);
        EXPECT_EQ(s2, start);
        EXPECT_EQ(k2, k);
        EXPECT_EQ(l2, len);
        ASSERT_FALSE(last);
        EXPECT_GE(k, 0);
        EXPECT_LT(k, 3);
        // A piece that starts where the previous one ended continues the tiling. Any other piece
        // must be the final one, at L - 9 with all 9 rows, and it may overlap residues already
        // written.
        if (start == next && start < L - 9) {
            EXPECT_GE(len, 1);
            EXPECT_LE(len, 9);
            next = start + len;
        } else {
            EXPECT_EQ(start, L - 9);
            EXPECT_EQ(len, 9);
            EXPECT_GE(next, L - 9);
            last = true;
        }
        // Later pieces overwrite earlier ones, so source keeps the piece that last wrote each
        // residue.
        for (int t = 0; t < len; ++t) source[start + t] = start * 10 + k;
    }
    EXPECT_TRUE(last);
    for (int i = 0; i < L; ++i) {
        EXPECT_EQ(e->exp_phipsi(i, 2), 0.0);
        if (kMixed[i] == 'H') {
            EXPECT_EQ(e->exp_phipsi(i, 0), -60.0);
            EXPECT_EQ(e->exp_phipsi(i, 1), -40.0);
        } else {
            const int s = source[i] / 10, frag = source[i] % 10;
            EXPECT_EQ(e->exp_phipsi(i, 0), -i - 0.25 * frag) << i;  // -(s + t) with s + t = i
            EXPECT_EQ(e->exp_phipsi(i, 1), 100.0 + i + 0.25 * frag) << i << " from " << s;
        }
    }
    // The starting model is copied unchanged into the current and best sets.
    EXPECT_EQ(e->cur_phipsi.values(), e->exp_phipsi.values());
    EXPECT_EQ(e->best_phipsi.values(), e->exp_phipsi.values());

    // A start without fragments: refused before anything changes.
    FragmentStore gappy = labelledStore(L, 9, 1);
    // With one fragment per start and starts 0 to 4 all full, start 5's only fragment sits in rows
    // 45 to 53. It therefore occupies values 5·9·7 to 6·9·7 of the flat array, and erasing exactly
    // that span keeps every later start's rows aligned with its count.
    gappy.counts[5] = 0;
    gappy.rows.erase(gappy.rows.begin() + 5 * 9 * 7, gappy.rows.begin() + 6 * 9 * 7);
    auto g = engineFor(kMixed, kMixedSeq);
    g->setFragmentStore(gappy);
    const std::vector<double> before = g->exp_phipsi.values();
    ::testing::internal::CaptureStderr();
    g->growInitial();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("no fragment starts at residue 5"), std::string::npos);
    EXPECT_EQ(g->exp_phipsi.values(), before);
}

}  // namespace
}  // namespace kestrelon
