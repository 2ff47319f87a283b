// The annealing searches on the first 26 residues of ubiquitin (a strand hairpin and the
// start of its helix) with fragments that include the native windows: best states and
// energies, the RMSD search, the range refresh a move is scored with, the zero-temperature
// end, draw counts, messages, refusals, the cooling curve and the timing diagnostic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "geometry/pstruct.h"
#include "input/pxml.h"
#include "model/reconstructor.h"
#include "support/files.h"

namespace kestrelon {
namespace {

using R = Reconstructor;

constexpr int kL = 26;
constexpr int kWindow = 9;
// Hairpin strands 1-6 and 11-15, helix 22-25; the rest are loop residues, all of them coil.
const std::vector<int> kLoopResidues = {0, 7, 8, 9, 10, 16, 17, 18, 19, 20, 21};

const PXML& ubiquitin() {
    static const PXML input = [] {
        std::ostringstream log;
        return PXML(testing_support::exampleFile("1ubq_A.pxml"), log);
    }();
    return input;
}

struct Angles {
    double phi, psi;
};
const std::vector<Angles> kHelixAndStrand = {{-60.0, -40.0}, {-120.0, 130.0}};

// Per start 0 .. L - 9: the native window (when asked for), then one fragment per decoy pair
// of angles; centroid columns come from the native rows.
FragmentStore fragmentStore(const Grid2<double>& native, bool withNative, const std::vector<Angles>& decoys) {
    FragmentStore store;
    store.rowsPerFragment = kWindow;
    const int perStart = static_cast<int>(decoys.size()) + (withNative ? 1 : 0);
    for (int s = 0; s < kL; ++s) {
        const bool fits = s + kWindow <= kL;
        store.counts.push_back(fits ? perStart : 0);
        if (!fits) continue;
        for (int k = withNative ? -1 : 0; k < static_cast<int>(decoys.size()); ++k)
            for (int t = 0; t < kWindow; ++t) {
                const double* n = native.row(s + t);
                std::vector<double> row(n, n + FragmentStore::kRowValues);
                if (k >= 0) {
                    row[0] = decoys[static_cast<std::size_t>(k)].phi;
                    row[1] = decoys[static_cast<std::size_t>(k)].psi;
                }
                store.rows.insert(store.rows.end(), row.begin(), row.end());
            }
    }
    return store;
}

struct Fixture {
    std::unique_ptr<R> e;
    Grid2<double> native;  // native phi/psi with the default centroid columns
};

// The native chain rebuilt from its angles is the exp, cur and best state; the reference set
// is the crystal chain itself; fragments are the native windows plus ideal helix and strand.
Fixture makeFixture(bool nativeFragments = true, const std::vector<Angles>& decoys = kHelixAndStrand) {
    const PXML& in = ubiquitin();
    std::vector<int> contacts;
    for (int i = 0; i < kL; ++i)
        for (int j = 0; j < kL; ++j) contacts.push_back(in.getContact(i, j));
    Fixture f;
    f.e = std::make_unique<R>(0,
                              ModelInput{in.getAminoAcids().substr(0, kL), in.getSecondaryStructure().substr(0, kL),
                                         in.getSolventAcc().substr(0, kL), contacts},
                              kL, 19, RunParameters{}, "searches-test", "none");
    R& e = *f.e;
    e.copycoordsRead2Exp(in.getReadCoords_bbone().data());
    Grid3<double> reference(kL, R::kTrueSlots, 3);
    const int slots[R::kTrueSlots] = {R::N, R::CA, R::C, R::O, R::CB, R::CT};
    for (int i = 0; i < kL; ++i)
        for (int a = 0; a < R::kTrueSlots; ++a)
            for (int k = 0; k < 3; ++k) reference(i, a, k) = e.exp_coords(i, slots[a], k);
    e.setReferenceCoords(reference);
    e.calcPhiPsiExpAll();
    e.setDefaultCentroidValues();
    f.native = e.exp_phipsi;
    e.setFragmentStore(fragmentStore(f.native, nativeFragments, decoys));
    e.phipsi2coordinatesAll();
    e.copycoordsExp2Best();
    e.copycoordsExp2Cur();
    e.copyExpPhiPsi2Cur();
    e.copyExpPhiPsi2Best();
    R::resetGaussianCache();
    return f;
}

// Ideal secondary-structure angles (helix, else fully extended) as the start state.
void startFromIdealSS(R& e) {
    e.growIdealSS();
    e.phipsi2coordinatesAll();
    e.copycoordsExp2Best();
    e.copycoordsExp2Cur();
}

std::string captured(const std::function<void()>& run) {
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
}

std::string formatted(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// Whether line has the given shape: '#' stands for an unsigned integer, '%' for a number as the
// stream writes it; every other character stands for itself.
bool hasShape(const std::string& line, const std::string& shape) {
    std::size_t p = 0;
    for (std::size_t k = 0; k < shape.size(); ++k) {
        const char c = shape[k];
        if (c != '#' && c != '%') {
            if (p >= line.size() || line[p] != c) return false;
            ++p;
            continue;
        }
        const std::size_t end = k + 1 < shape.size() ? line.find(shape[k + 1], p) : line.size();
        if (end == std::string::npos || end == p) return false;
        const std::string token = line.substr(p, end - p);
        if (c == '#') {
            if (token.find_first_not_of("0123456789") != std::string::npos) return false;
        } else {
            std::istringstream in(token);
            double v;
            if (!(in >> v) || in.peek() != std::char_traits<char>::eof()) return false;
        }
        p = end;
    }
    return p == line.size();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

struct SearchCase {
    const char* name;
    void (R::*search)(int);
    double (R::*total)();
    bool defaultCentroids;  // the search rebuilds with the default centroid columns
    bool mapsRefreshed;     // scored through range refreshes of the distance maps
};

const SearchCase kSearches[] = {
    {"Quick", &R::adaptationQuick, &R::globalCalcCostQuick, true, true},
    {"BBsmall", &R::adaptationBBsmall, &R::globalCalcCostBbone, true, true},
    {"BB", &R::adaptationBB, &R::globalCalcCostBbone, false, true},
    {"BBtrue", &R::adaptationBBtrue, &R::caRMSDvsTrue, true, false},
};

class AnnealingSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(AnnealingSearch, BestStateReproducesBestEnergyAndBeatsTheStart) {
    const SearchCase& c = GetParam();
    Fixture f = makeFixture();
    R& e = *f.e;
    startFromIdealSS(e);
    const double start = (e.*c.total)();
    const Grid3<double> startCoords = e.best_coords;

    captured([&] { (e.*c.search)(300); });
    EXPECT_EQ(e.exp_coords.values(), e.best_coords.values());

    // exp_phipsi holds the last trial, and the maps must describe it: a move scored over too
    // short a range, or a rejected move not undone, would leave stale distances behind.
    if (c.mapsRefreshed) {
        const LowerTriangle<double> ca = e.dmapCA, cb = e.dmapCB, ct = e.dmapCT;
        const PairBlockMap<double> all = e.dmapAll;
        e.phipsi2coordinatesAll();
        e.globalGenerateDM_CA();
        e.globalGenerateDM_CB();
        e.globalGenerateDM_CT();
        e.globalGenerateDM_All();
        const bool backbone = std::string(c.name) != "Quick";  // the quick total never reads it
        for (int i = 0; i < kL; ++i)
            for (int j = 0; j < i; ++j) {
                ASSERT_NEAR(ca(i, j), e.dmapCA(i, j), 1e-9) << i << " " << j;
                ASSERT_NEAR(cb(i, j), e.dmapCB(i, j), 1e-9) << i << " " << j;
                ASSERT_NEAR(ct(i, j), e.dmapCT(i, j), 1e-9) << i << " " << j;
                if (backbone && e.dmapCA(i, j) < 6.5) {
                    for (int a = 0; a < 4; ++a)
                        for (int b = 0; b < 4; ++b) {
                            ASSERT_NEAR(all(i, a, j, b), e.dmapAll(i, a, j, b), 1e-9) << i << " " << j;
                        }
                }
            }
    }

    EXPECT_EQ(e.stage, 1);
    EXPECT_LT(e.bestEnergy, start);
    EXPECT_NE(e.best_coords.values(), startCoords.values());

    // Scored in the phase the search ran in (a term's factor depends on it), the best
    // coordinates, and the best angles rebuilt from scratch, give bestEnergy back. A range
    // refresh keeps the distances of the rigidly moved rest of the chain from before the move,
    // so map-based totals agree to rounding; the RMSD is recomputed whole and agrees exactly.
    e.stage = 0;
    const double tolerance = c.mapsRefreshed ? 1e-9 * std::abs(e.bestEnergy) : 0.0;
    e.exp_coords = e.best_coords;
    EXPECT_NEAR((e.*c.total)(), e.bestEnergy, tolerance);
    e.copyBestPhiPsi2Exp();
    if (c.defaultCentroids) e.setDefaultCentroidValues();
    e.phipsi2coordinatesAll();
    EXPECT_NEAR((e.*c.total)(), e.bestEnergy, tolerance);
    EXPECT_EQ(e.exp_coords.values(), e.best_coords.values());
}

TEST_P(AnnealingSearch, NoStepsStillScoresTheStartAndEndsThePhase) {
    const SearchCase& c = GetParam();
    Fixture f = makeFixture();
    R& e = *f.e;
    const double start = (e.*c.total)();
    for (double& v : e.exp_coords.values()) v += 1.0;  // overwritten from best_coords
    const std::int32_t seed = e.seed;
    const std::string out = captured([&] { (e.*c.search)(0); });
    EXPECT_EQ(e.seed, seed);
    EXPECT_EQ(e.stage, 1);
    EXPECT_EQ(e.bestEnergy, start);
    EXPECT_EQ(e.exp_coords.values(), e.best_coords.values());
    const std::string startLine = "starting energy: " + formatted(start) + "\n";
    const std::string expected = std::string(c.name) == "Quick" ? startLine
                                 : std::string(c.name) == "BB"  ? "Phase: 0\n" + startLine
                                                                : "";
    EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(Searches, AnnealingSearch, ::testing::ValuesIn(kSearches),
                         [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST(Searches, RmsdSearchWithNativeFragmentsApproachesTheReference) {
    Fixture f = makeFixture();
    R& e = *f.e;
    startFromIdealSS(e);
    const double start = e.caRMSDvsTrue();
    ASSERT_GT(start, 15.0);
    double previous = start;
    // Three phases at falling start temperatures, each from the best state of the one before.
    for (int phase = 0; phase < 3; ++phase) {
        captured([&] { e.adaptationBBtrue(300); });
        EXPECT_LE(e.bestEnergy, previous);
        previous = e.bestEnergy;
    }
    EXPECT_EQ(e.stage, 3);
    EXPECT_LT(e.bestEnergy, 0.1 * start);

    // At least as close as the native angles rebuilt with ideal geometry, which the native
    // windows alone could reproduce.
    e.exp_phipsi = f.native;
    e.phipsi2coordinatesAll();
    EXPECT_LE(e.bestEnergy, e.caRMSDvsTrue());
}

// Phases after the third keep the lowest start temperature: from the same state and seed a
// run in phase 7 makes exactly the moves and choices of a run in phase 2.
TEST(Searches, RmsdSearchKeepsTheLastStartTemperatureInLaterPhases) {
    Grid2<double> best[2], cur[2];
    double energy[2];
    std::int32_t seed[2];
    const int phases[2] = {2, 7};
    for (int k = 0; k < 2; ++k) {
        Fixture f = makeFixture();
        R& e = *f.e;
        startFromIdealSS(e);
        e.stage = phases[k];
        captured([&] { e.adaptationBBtrue(200); });
        best[k] = e.best_phipsi, cur[k] = e.cur_phipsi, energy[k] = e.bestEnergy, seed[k] = e.seed;
        EXPECT_EQ(e.stage, phases[k] + 1);
    }
    EXPECT_EQ(best[0].values(), best[1].values());
    EXPECT_EQ(cur[0].values(), cur[1].values());
    EXPECT_EQ(energy[0], energy[1]);
    EXPECT_EQ(seed[0], seed[1]);
    // At 1e-5 no worse trial is ever taken: the accepted state is the best one.
    EXPECT_EQ(cur[0].values(), best[0].values());
}

TEST(Searches, RmsdOfTheReferenceItselfIsZeroAfterAnyRigidMotion) {
    Fixture f = makeFixture();
    R& e = *f.e;
    e.copycoordsRead2Exp(ubiquitin().getReadCoords_bbone().data());
    EXPECT_NEAR(e.caRMSDvsTrue(), 0.0, 1e-6);
    const double c = std::cos(0.7), s = std::sin(0.7);
    for (int i = 0; i < kL; ++i) {
        double* p = e.exp_coords(i, R::CA);
        const double x = p[0], y = p[1];
        p[0] = c * x - s * y + 12.0;
        p[1] = s * x + c * y - 3.0;
        p[2] += 40.0;
    }
    EXPECT_NEAR(e.caRMSDvsTrue(), 0.0, 1e-6);
}

// The maps a search scores a move with: inside the move's pair range exactly those of a
// whole refresh, outside it the same distances to rounding; and a restore over the range,
// as after a rejected move, puts back exactly the maps from before the move.
TEST(Searches, RangeRefreshOfAMoveMatchesAWholeRefreshAndRestoresExactly) {
    Fixture f = makeFixture();
    R& e = *f.e;
    startFromIdealSS(e);
    e.globalCalcCostBbone();
    const LowerTriangle<double> ca0 = e.dmapCA, cb0 = e.dmapCB, ct0 = e.dmapCT;
    const PairBlockMap<double> all0 = e.dmapAll;

    const int first = 7, last = 10;
    e.copyDBPhiPsi2Exp(first, 0, last - first + 1);
    e.phipsi2coordinatesAll();
    const double partial = e.globalCalcCostBbone(first, last);
    const LowerTriangle<double> ca = e.dmapCA, cb = e.dmapCB, ct = e.dmapCT;
    const PairBlockMap<double> all = e.dmapAll;

    e.restoreDmapAllBackup2Cur(first, last);
    e.restoreDmapCABackup2Cur(first, last);
    e.restoreDmapCBBackup2Cur(first, last);
    e.restoreDmapCTBackup2Cur(first, last);
    EXPECT_EQ(e.dmapCA.values(), ca0.values());
    EXPECT_EQ(e.dmapCB.values(), cb0.values());
    EXPECT_EQ(e.dmapCT.values(), ct0.values());
    EXPECT_EQ(e.dmapAll.values(), all0.values());

    const double whole = e.globalCalcCostBbone();
    EXPECT_NEAR(partial, whole, 1e-9 * std::abs(whole));
    int closeInRange = 0;
    for (int i = 0; i < kL; ++i)
        for (int j = 0; j < i; ++j) {
            const bool covered = i >= first && j <= last;
            for (auto [mine, global] : {std::pair{&ca, &e.dmapCA}, {&cb, &e.dmapCB}, {&ct, &e.dmapCT}}) {
                if (covered)
                    EXPECT_EQ((*mine)(i, j), (*global)(i, j)) << i << " " << j;
                else
                    EXPECT_NEAR((*mine)(i, j), (*global)(i, j), 1e-9) << i << " " << j;
            }
            if (covered && e.dmapCA(i, j) < 6.5) {
                ++closeInRange;
                for (int a = 0; a < 4; ++a)
                    for (int b = 0; b < 4; ++b) EXPECT_EQ(all(i, a, j, b), e.dmapAll(i, a, j, b));
            }
        }
    EXPECT_GT(closeInRange, 0);
}

// Quick inserts fragments only inside runs of consecutive loop residues, turns and tweaks
// only on coil residues; BBsmall tweaks only coil residues below the last.
TEST(Searches, MovesStayOnTheResiduesTheirSearchMayChange) {
    struct Case {
        void (R::*search)(int);
        std::vector<int> movable;
    };
    std::vector<int> coilBelowLast;
    for (int i : kLoopResidues)
        if (i < kL - 1) coilBelowLast.push_back(i);
    for (const Case& c : {Case{&R::adaptationQuick, kLoopResidues}, Case{&R::adaptationBBsmall, coilBelowLast}}) {
        Fixture f = makeFixture();
        R& e = *f.e;
        startFromIdealSS(e);
        const Grid2<double> start = e.exp_phipsi;
        captured([&] { (e.*c.search)(400); });
        int changed = 0;
        for (int i = 0; i < kL; ++i) {
            const bool movable = std::find(c.movable.begin(), c.movable.end(), i) != c.movable.end();
            for (const Grid2<double>* set : {&e.exp_phipsi, &e.cur_phipsi, &e.best_phipsi})
                for (int a = 0; a < 2; ++a) {
                    if (!movable)
                        EXPECT_EQ((*set)(i, a), start(i, a)) << i;
                    else if ((*set)(i, a) != start(i, a))
                        ++changed;
                }
        }
        EXPECT_GT(changed, 0);
    }
}

// Loop residues that are no coil (short helix or strand runs) give turn and coil moves
// nothing to choose: those steps change nothing, and the search goes on with fragments.
TEST(Searches, QuickSearchSkipsMovesWithNothingToChoose) {
    Fixture f = makeFixture();
    R& e = *f.e;
    startFromIdealSS(e);
    const double start = e.globalCalcCostQuick();
    std::fill(e.ssClass.begin(), e.ssClass.end(), 1);
    testing::internal::CaptureStderr();
    captured([&] { e.adaptationQuick(100); });
    const std::vector<std::string> errors = lines(testing::internal::GetCapturedStderr());
    ASSERT_FALSE(errors.empty());
    for (const std::string& line : errors)
        EXPECT_TRUE(line == "insertTurn2PhiPsi: no two adjacent coil residues; nothing changed." ||
                    line == "tweekCoil: no coil residue; nothing changed.")
            << line;
    EXPECT_EQ(e.stage, 1);
    EXPECT_LT(e.bestEnergy, start);
    // The maps describe the state in exp_phipsi, whatever the last step was.
    const LowerTriangle<double> ca = e.dmapCA, cb = e.dmapCB;
    e.phipsi2coordinatesAll();
    e.globalGenerateDM_CA();
    e.globalGenerateDM_CB();
    for (int i = 0; i < kL; ++i)
        for (int j = 0; j < i; ++j) {
            ASSERT_NEAR(ca(i, j), e.dmapCA(i, j), 1e-9) << i << " " << j;
            ASSERT_NEAR(cb(i, j), e.dmapCB(i, j), 1e-9) << i << " " << j;
        }
}

// At the end of cooling the temperature is 0 (rounding would take it just below): every
// trial that does not lower the energy is rejected, and each still takes its acceptance draw.
TEST(Searches, ZeroTemperatureRejectsWorseTrialsAndStillDraws) {
    Fixture f = makeFixture(false, {{60.0, -120.0}});
    R& e = *f.e;
    e.stage = 2;  // cools from 1e-5 to 0: three steps end at -1.7e-21 without the floor
    e.seed = 22;  // inserts at 4, 16 and 2 windows of 9, 6 and 5 residues, all far from native
    const double start = e.caRMSDvsTrue();
    const Grid2<double> angles = e.exp_phipsi;
    std::int32_t expected = e.seed;
    const std::string out = captured([&] { e.adaptationBBtrue(3); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(e.bestEnergy, start);
    EXPECT_EQ(e.cur_phipsi.values(), angles.values());
    EXPECT_EQ(e.best_phipsi.values(), angles.values());
    // Per step: start, fragment and length each after an increment, then the acceptance draw
    // without one (one fragment per start, so the start never needs a redraw).
    for (int s = 0; s < 3; ++s) {
        for (int d = 0; d < 3; ++d) {
            ++expected;
            R::generateRand(expected);
        }
        R::generateRand(expected);
    }
    EXPECT_EQ(e.seed, expected);
    EXPECT_EQ(e.stage, 3);
}

TEST(Searches, MessagesOfEachSearch) {
    struct Case {
        void (R::*search)(int);
        std::vector<std::string> shapes;    // every line has one of them
        std::vector<std::string> required;  // these lines appear in this order
    };
    const Case cases[] = {
        {&R::adaptationBBtrue, {"BEST IMPROVE: #\t%", "position: # 0 0"}, {}},
        {&R::adaptationQuick, {"starting energy: %", "#", "IMPROVE: #\t%", "WORSE: %"}, {"0", "500"}},
        {&R::adaptationBBsmall, {"#"}, {"0", "500"}},
        {&R::adaptationBB, {"Phase: 0", "starting energy: %", "#", "IMPROVE: #\t% move 0"}, {"Phase: 0", "0", "500"}},
    };
    for (const Case& c : cases) {
        Fixture f = makeFixture();
        R& e = *f.e;
        startFromIdealSS(e);
        const std::vector<std::string> got = lines(captured([&] { (e.*c.search)(600); }));
        ASSERT_FALSE(got.empty());
        for (const std::string& line : got) {
            bool matched = false;
            for (const std::string& shape : c.shapes) matched = matched || hasShape(line, shape);
            EXPECT_TRUE(matched) << line;
        }
        auto at = got.begin();
        for (const std::string& r : c.required) {
            at = std::find(at, got.end(), r);
            EXPECT_NE(at, got.end()) << r;
        }
    }

    // The RMSD search reports each new best with its position; the last is bestEnergy.
    Fixture f = makeFixture();
    R& e = *f.e;
    startFromIdealSS(e);
    const std::vector<std::string> got = lines(captured([&] { e.adaptationBBtrue(300); }));
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[got.size() - 2].substr(got[got.size() - 2].find('\t') + 1), formatted(e.bestEnergy));
}

TEST(Searches, RescoringLoopLeavesTheModelAndThePhase) {
    Fixture f = makeFixture();
    R& e = *f.e;
    const double energy = e.globalCalcCostBbone();
    const Grid3<double> best = e.best_coords;
    std::int32_t expected = e.seed;
    const std::string out = captured([&] { e.adaptationBBlocal(2); });
    const std::string x = formatted(energy);
    // The unmoved model scores the same each step: never an improvement, always accepted.
    EXPECT_EQ(out, "0\nENERGY: exp: " + x + " cur: " + x + "\nWORSE: " + x + "\n1\nENERGY: exp: " + x + " cur: " + x +
                       "\nWORSE: " + x + "\n");
    EXPECT_EQ(e.stage, 0);
    EXPECT_EQ(e.bestEnergy, 1e7);
    EXPECT_EQ(e.best_coords.values(), best.values());
    for (int s = 0; s < 2; ++s) {
        for (int d = 0; d < 2; ++d) {
            ++expected;
            R::generateRand(expected);
        }
        R::generateRand(expected);
    }
    EXPECT_EQ(e.seed, expected);
}

TEST(Searches, RefusalsChangeNothingAndSaySo) {
    struct Case {
        const char* what;
        std::function<void(R&)> prepare;
        void (R::*search)(int);
        std::string message;
    };
    const auto noFragments = [](R& e) {
        FragmentStore none;
        none.rowsPerFragment = kWindow;
        none.counts.assign(kL, 0);
        e.setFragmentStore(std::move(none));
    };
    const auto noReference = [](R& e) { e.referenceCoordsSet = false; };
    // Fragments only where no loop residue starts: Quick has nothing to insert.
    const auto nonLoopFragments = [](R& e) {
        for (int i : kLoopResidues)
            if (i + kWindow <= kL) e.db_fragments.counts[static_cast<std::size_t>(i)] = 0;
    };
    const auto allStrand = [](R& e) { std::fill(e.ssClass.begin(), e.ssClass.end() - 1, 1); };
    const std::string noStart = "no fragment starts at residues 0 to 16; nothing changed.\n";
    const auto emptyStore = [](R& e) { e.db_fragments = FragmentStore{}; };
    const Case cases[] = {
        {"empty store", emptyStore, &R::adaptationBB, "adaptationBB: " + noStart},
        {"empty store", emptyStore, &R::adaptationQuick,
         "adaptationQuick: no fragment starts at a loop residue; nothing changed.\n"},
        {"reference", noReference, &R::adaptationBBtrue,
         "adaptationBBtrue: no reference coordinates; nothing changed.\n"},
        {"fragments", noFragments, &R::adaptationBBtrue, "adaptationBBtrue: " + noStart},
        {"fragments", noFragments, &R::adaptationBB, "adaptationBB: " + noStart},
        {"fragments", noFragments, &R::adaptationBBlocal, "adaptationBBlocal: " + noStart},
        {"fragments", noFragments, &R::adaptationQuick,
         "adaptationQuick: no fragment starts at a loop residue; nothing changed.\n"},
        {"loop fragments", nonLoopFragments, &R::adaptationQuick,
         "adaptationQuick: no fragment starts at a loop residue; nothing changed.\n"},
        {"coil", allStrand, &R::adaptationBBsmall,
         "adaptationBBsmall: no coil residue before the last; nothing changed.\n"},
    };
    for (const Case& c : cases) {
        Fixture f = makeFixture();
        R& e = *f.e;
        startFromIdealSS(e);
        c.prepare(e);
        const Grid2<double> angles = e.exp_phipsi;
        const Grid3<double> coords = e.exp_coords;
        const std::int32_t seed = e.seed;
        testing::internal::CaptureStderr();
        const std::string out = captured([&] { (e.*c.search)(50); });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.what;
        EXPECT_EQ(out, "") << c.what;
        EXPECT_EQ(e.stage, 0) << c.what;
        EXPECT_EQ(e.bestEnergy, 1e7) << c.what;
        EXPECT_EQ(e.seed, seed) << c.what;
        EXPECT_EQ(e.exp_phipsi.values(), angles.values()) << c.what;
        EXPECT_EQ(e.exp_coords.values(), coords.values()) << c.what;
    }

    Fixture f = makeFixture();
    f.e->referenceCoordsSet = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.e->caRMSDvsTrue(), -1.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "caRMSDvsTrue: no reference coordinates\n");
}

TEST(Searches, CoolingCurve) {
    Fixture f = makeFixture();
    EXPECT_EQ(f.e->schedule(0), 0.1);
    // c = 0.75 / 26; 0.9 · (2 / (1 + e^(-100 c)) - 1) + 0.1 with e^(-100 c) = 0.05587627627964594.
    EXPECT_NEAR(f.e->schedule(100), 0.904745186947713, 1e-14);
    EXPECT_NEAR(f.e->schedule(100000), 1.0, 1e-12);
    EXPECT_LT(f.e->schedule(99), f.e->schedule(100));
}

TEST(Searches, TimingDiagnosticSections) {
    Fixture f = makeFixture();
    R& e = *f.e;
    const std::string out = captured([&] { e.timeTest(); });
    const std::string expected =
        "modify dm all\nElapsed T\n\n"
        "modify dm ca / ct\nElapsed T\n\n"
        "calc Strand Vectors all\ncalc strand vecs\nElapsed T\n"
        "calc Strand pairvals \ncalc strand pairvals\nElapsed T\n"
        "map fn CA \nElapsed T\n\n"
        "gcc VDW all \nVDW cost: V\nElapsed T\n\n"
        "close approach \nElapsed T\n\n"
        "strand pairs all \nElapsed T\n\n"
        "strand hydrogen \nElapsed T\n\n";
    // Whole seconds, usually 0.
    std::string got = out;
    for (std::size_t p = got.find("Elapsed "); p != std::string::npos; p = got.find("Elapsed ", p + 1)) {
        const std::size_t digits = p + 8;
        const std::size_t end = got.find_first_not_of("0123456789", digits);
        ASSERT_GT(end, digits);
        got.replace(digits, end - digits, "T");
    }
    const std::string vdw = "VDW cost: " + formatted(e.globalCalcCostVDW_All());
    ASSERT_NE(got.find(vdw), std::string::npos);
    got.replace(got.find(vdw), vdw.size(), "VDW cost: V");
    EXPECT_EQ(got, expected);

    // The range refreshes ran on unchanged coordinates: the maps are those of a whole refresh.
    const auto ca = e.dmapCA.values();
    const auto all = e.dmapAll.values();
    e.globalGenerateDM_CA();
    e.globalGenerateDM_All();
    EXPECT_EQ(e.dmapCA.values(), ca);
    EXPECT_EQ(e.dmapAll.values(), all);
}

}  // namespace
}  // namespace kestrelon
