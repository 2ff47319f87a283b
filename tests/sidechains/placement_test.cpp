// Placement of template side chains on a real backbone and chi rotation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "error.h"
#include "geometry/vec_operations.h"
#include "sidechains/real_chain.h"
#include "sidechains/side_chains.h"
#include "support/dihedral.h"

namespace kestrelon {
namespace {

using testing_support::exactDihedral;

using testing_support::readRealChain;
using testing_support::RealChain;

// One chain and one model are shared by every test in the suite. Tests overwrite the model's
// placement buffers in place, so each test calls placeRef itself before reading anything back.
class Placement : public ::testing::Test {
protected:
    // Runs once before the first test. The chain is read before the model is built because the
    // model takes its length and types from the chain.
    static void SetUpTestSuite() {
        chain_ = new RealChain(readRealChain(std::string(KESTRELON_EXAMPLES) + "/1ubq_A.pdb"));
        // Every residue of the chain taken as every type in turn: the model is built with
        // the real sequence and placement is asked for other types explicitly.
        testing::internal::CaptureStdout();
        // stdout is captured around construction and the captured text thrown away, so whatever
        // the constructor prints stays out of the test log.
        model_ = new SideChains(chain_->length(), chain_->types, "/nonexistent/rotamers");
        testing::internal::GetCapturedStdout();
    }
    // Deletes the model and the chain in reverse order of creation.
    static void TearDownTestSuite() {
        delete model_;
        delete chain_;
    }
    static double distance(const double* a, const double* b) { return calcDistanceVO(a, b); }

    static RealChain* chain_;
    static SideChains* model_;
};

// Both pointers stay null until SetUpTestSuite runs.
RealChain* Placement::chain_ = nullptr;
SideChains* Placement::model_ = nullptr;

// Residues of 1ubq with varied backbone geometry (helix, strand, loop, first, last).
constexpr int kSites[] = {0, 3, 12, 25, 45, 62, 75};

// Backbone slots 0, 1 and 5 hold N, CA and CB, as laid out by readRealChain. Template slot 2 is
// compared against the model CB, so it is the placed CB.
TEST_F(Placement, TemplateLandsOnNAndCAWithItsCBInTheModelCBHalfPlane) {
    for (int site : kSites) {
        const double* n = chain_->slot(site, 0);
        const double* ca = chain_->slot(site, 1);
        const double* cb = chain_->slot(site, 5);
        for (int type = 0; type < SideChains::typeCount; ++type) {
            SCOPED_TRACE("site " + std::to_string(site) + " type " + std::to_string(type));
            // Placement is asked for every type at every site, not just the residue's own type.
            model_->placeRef(site, type, chain_->backbone);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(model_->expSC(site, 0)[k], n[k]);
                EXPECT_EQ(model_->expSC(site, 1)[k], ca[k]);
            }
            const int count = model_->refAtomCount[type];
            // A template with fewer than three atoms has no slot 2 to compare against the model
            // CB, and nothing beyond it.
            if (count < 3) continue;
            // The placed CB sits at dihedral 0 from the model CB about N->CA, up to the
            // angle helper's dead zone: cosines within 0.001 of 1 read as 0 degrees, so
            // turns below acos(0.999) = 2.56 degrees are not made.
            EXPECT_NEAR(exactDihedral(cb, n, ca, model_->expSC(site, 2)), 0.0, 2.57);
            // A rigid motion about N: distances among N, CB and the side chain are kept.
            for (int a = 0; a < count; ++a) {
                // Slot 1 is written as the model's CA exactly (checked above), so its distances
                // follow the real backbone, not the template. It is left out of the rigid-distance
                // check.
                if (a == 1) continue;
                for (int b = a + 1; b < count; ++b) {
                    if (b == 1) continue;
                    EXPECT_NEAR(distance(model_->expSC(site, a), model_->expSC(site, b)),
                                distance(model_->refSideChains[type][a], model_->refSideChains[type][b]), 1e-9);
                }
            }
        }
    }
}

// The atoms that define chi k of a type, in template slots: glutamine's chi3 is measured
// by OE1, which follows NE2.
std::array<int, 4> chiAtoms(int type, int k) {
    // Isoleucine chi2 runs through slot 5 rather than slot 4. The moving-slot test below shows
    // chi2 moves CD1 (slot 5) while CG2 stays on CB. Every other chi k uses four consecutive
    // slots, for example chi1 (k = 0) uses slots 0, 1, 2, 3.
    if (type == SideChains::typeIsoleucine && k == 1) return {1, 2, 3, 5};
    if (type == testing_support::typeIndex('Q') && k == 2) return {2, 3, 4, 6};
    return {k, k + 1, k + 2, k + 3};
}

TEST_F(Placement, EveryMeasuredChiEqualsTheRequestedOne) {
    // The requests cover both signs of 180, values just short of it, 0 and arbitrary angles, so
    // the wrap-around at ±180 is exercised for every chi.
    const std::array<std::array<double, 4>, 4> requests = {{
        {-60.0, 75.5, 180.0, -179.9},
        {62.3, -170.0, -65.0, 90.0},
        {-177.0, 0.0, 120.0, -100.0},
        {180.0, -180.0, 5.0, 179.0},
    }};
    for (int site : kSites) {
        for (int type = 0; type < SideChains::typeCount; ++type) {
            for (const auto& chi : requests) {
                SCOPED_TRACE("site " + std::to_string(site) + " type " + std::to_string(type));
                model_->placeRef(site, type, chain_->backbone);
                model_->setChi(site, type, chi);
                for (int k = 0; k < model_->chiCount[type]; ++k) {
                    const auto at = chiAtoms(type, k);
                    // The templates stand at chi 180 to their three decimals: Cys chi1 and
                    // Arg chi4 are 0.025 degrees off, which widens their tolerance.
                    const auto& ref = model_->refSideChains[type];
                    // This is how far the template itself stands from chi 180, wrapped into [-180,
                    // 180]. For example, a raw dihedral of -179.975 gives -359.975;
                    // round(-0.99993) = -1, so 360 is added back and the offset becomes 0.025.
                    double offset = exactDihedral(ref[at[0]], ref[at[1]], ref[at[2]], ref[at[3]]) - 180.0;
                    offset -= 360.0 * std::round(offset / 360.0);
                    const double measured = exactDihedral(model_->expSC(site, at[0]), model_->expSC(site, at[1]),
                                                          model_->expSC(site, at[2]), model_->expSC(site, at[3]));
                    // The error is wrapped the same way. A measured -179.99 against a request of
                    // 180 gives -359.99, and after adding 360 it becomes 0.01.
                    double diff = measured - chi[std::size_t(k)];
                    diff -= 360.0 * std::round(diff / 360.0);
                    EXPECT_NEAR(diff, 0.0, 0.02 + std::fabs(offset)) << "chi" << k + 1;
                    // This keeps the widened tolerance honest: no template may stand more than
                    // 0.03 degrees from 180.
                    EXPECT_LT(std::fabs(offset), 0.03);
                }
            }
        }
    }
}

// Which template slots move when one chi angle changes, per type.
struct MovingCase {
    char type;
    int chi;                 // 0-based
    std::vector<int> moved;  // template slots
};

TEST_F(Placement, ChiTurnsOnlyTheAtomsBeyondItsBond) {
    const MovingCase cases[] = {
        {'I', 1, {5}},  // CG2 hangs on CB: chi2 moves CD1 alone
        {'I', 0, {3, 4, 5}},    {'L', 1, {4, 5}},
        {'K', 3, {6}},  // chi4 moves NZ only
        {'R', 2, {5, 6, 7, 8}}, {'W', 1, {4, 5, 6, 7, 8, 9, 10, 11}},
    };
    const int site = 30;
    for (const MovingCase& c : cases) {
        SCOPED_TRACE(std::string(1, c.type) + " chi" + std::to_string(c.chi + 1));
        const int type = testing_support::typeIndex(c.type);
        // Every chi is set to a value away from 180, so the chi under test starts from a turned
        // side chain.
        std::array<double, 4> chi = {-65.0, 170.0, 65.0, -175.0};
        model_->placeRef(site, type, chain_->backbone);
        model_->setChi(site, type, chi);
        // Twelve slots of three coordinates each are recorded whatever the type. Only slots below
        // the type's atom count are compared.
        std::vector<double> before(36);
        for (int s = 0; s < 12; ++s) {
            for (int k = 0; k < 3; ++k) before[std::size_t(s * 3 + k)] = model_->expSC(site, s)[k];
        }
        chi[std::size_t(c.chi)] += 40.0;
        // The side chain is placed again from the template before every chi is set. Slots the
        // changed chi does not reach must then come out bit for bit the same, which is why the
        // comparison uses exact equality.
        model_->placeRef(site, type, chain_->backbone);
        model_->setChi(site, type, chi);
        for (int s = 0; s < model_->refAtomCount[type]; ++s) {
            bool same = true;
            for (int k = 0; k < 3; ++k) same = same && before[std::size_t(s * 3 + k)] == model_->expSC(site, s)[k];
            const bool expectedMoved = std::find(c.moved.begin(), c.moved.end(), s) != c.moved.end();
            EXPECT_EQ(!same, expectedMoved) << "slot " << s;
        }
    }
}

TEST_F(Placement, Chi180LeavesTheTemplateAndMinus180EqualsPlus180) {
    const int site = 7;
    const int type = testing_support::typeIndex('K');
    // The template stands at chi 180, so setting every chi to 180 must leave the placed template
    // unchanged to within 1e-12.
    model_->placeRef(site, type, chain_->backbone);
    std::vector<double> placed;
    for (int s = 0; s < 12; ++s) {
        for (int k = 0; k < 3; ++k) placed.push_back(model_->expSC(site, s)[k]);
    }
    model_->setChi(site, type, {180.0, 180.0, 180.0, 180.0});
    std::vector<double> at180;
    for (int s = 0; s < 12; ++s) {
        for (int k = 0; k < 3; ++k) {
            at180.push_back(model_->expSC(site, s)[k]);
            EXPECT_NEAR(model_->expSC(site, s)[k], placed[std::size_t(s * 3 + k)], 1e-12);
        }
    }
    // Placing again from the template makes -180 start from the same coordinates as +180. The
    // result must then match the +180 result exactly.
    model_->placeRef(site, type, chain_->backbone);
    model_->setChi(site, type, {-180.0, -180.0, -180.0, -180.0});
    for (int s = 0; s < 12; ++s) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(model_->expSC(site, s)[k], at180[std::size_t(s * 3 + k)]);
    }
}

// Signed volume of three atoms about N: a rotation keeps its sign, a mirror flips it.
double handedness(const double* n, const double* a, const double* b, const double* c) {
    // Computes the triple product (u × v) · w of the three atoms taken relative to n. For example,
    // u = (1,0,0), v = (0,1,0), w = (0,0,1) gives +1; negating w gives -1.
    double u[3], v[3], w[3], x[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = a[k] - n[k];
        v[k] = b[k] - n[k];
        w[k] = c[k] - n[k];
    }
    crossProductPass(u, v, x);
    return dotProduct(x, w);
}

TEST_F(Placement, ModelCAOppositeTheTemplateCAIsTurnedNotMirrored) {
    const int type = testing_support::typeIndex('L');
    const auto& ref = model_->refSideChains[type];
    std::vector<double> backbone = chain_->backbone;
    const int site = 40;
    // Each residue takes 21 doubles (7 slots × 3). Offsets 3 and 15 are CA (slot 1) and CB (slot
    // 5). With N at the origin, CA and CB are set to the negatives of the template's slots 1 and
    // 2.
    double* n = &backbone[std::size_t(site) * 21];
    for (int k = 0; k < 3; ++k) {
        n[k] = 0.0;
        n[3 + k] = -ref[1][k];  // CA exactly opposite the template's
        n[15 + k] = -ref[2][k];
    }
    model_->placeRef(site, type, backbone);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(model_->expSC(site, 1)[k], -ref[1][k]);
    // Slots 0, 2, 3 and 4 give the chirality around N. A turn keeps this volume; a reflection
    // would change its sign.
    const double before = handedness(ref[0], ref[2], ref[3], ref[4]);
    const double after =
        handedness(model_->expSC(site, 0), model_->expSC(site, 2), model_->expSC(site, 3), model_->expSC(site, 4));
    EXPECT_NEAR(after, before, 1e-9);
}

TEST_F(Placement, ModelCBOnTheNCALineGivesNoTurnAndNoNaN) {
    std::vector<double> backbone = chain_->backbone;
    const int site = 20;
    double* n = &backbone[std::size_t(site) * 21];
    double* ca = n + 3;
    double* cb = n + 15;
    // CB is put on the N->CA line, half a bond beyond CA, so no half-plane about N->CA is defined.
    // Placement must still yield finite coordinates for every slot.
    for (int k = 0; k < 3; ++k) cb[k] = ca[k] + 0.5 * (ca[k] - n[k]);
    const int type = testing_support::typeIndex('F');
    model_->placeRef(site, type, backbone);
    for (int s = 0; s < model_->refAtomCount[type]; ++s) {
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(model_->expSC(site, s)[k]));
    }
}

TEST_F(Placement, CopiesMoveTheRightSlots) {
    SideChains& m = *model_;
    const int site = 5;
    const int type = m.residueTypes[site];
    m.placeRef(site, type, chain_->backbone);
    m.setChi(site, type, {-60.0, 180.0, 180.0, 180.0});
    // All-atom slots 0–5 come from backbone slots 0–5. Slots 6–14 come from placement slots 3–11,
    // so placement slots 0–2 (N, CA, CB) are not copied.
    m.copyBB2AllAtom(chain_->backbone);
    m.copySC2AllAtom();
    for (int s = 0; s < 6; ++s) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(m.allAtom(site, s)[k], chain_->slot(site, s)[k]);
    }
    for (int s = 6; s < 15; ++s) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(m.allAtom(site, s)[k], m.expSC(site, s - 3)[k]);
    }
    // The placement at chi -60/180 is saved as best. Then a different placement is copied into the
    // all-atom buffer, and restoring best must bring back the saved coordinates.
    m.copyAllAtom2Best();
    m.placeRef(site, type, chain_->backbone);
    m.setChi(site, type, {60.0, 60.0, 60.0, 60.0});
    m.copyExp2All(site);
    m.copyBest2AllAtom();
    for (int s = 6; s < 15; ++s) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(m.allAtom(site, s)[k], m.bestSC(site, s - 3)[k]);
    }
}

TEST_F(Placement, RotationMatrixPlacementPointsTheTemplateAlongNToCA) {
    const int site = 50;
    const double* n = chain_->slot(site, 0);
    const double* ca = chain_->slot(site, 1);
    for (int type = 0; type < SideChains::typeCount; ++type) {
        SCOPED_TRACE(type);
        // Only N is required to land exactly. CA must point along N->CA within 2e-3 per component,
        // and every template slot must keep its distance from N.
        model_->placeRefRotMat(site, type, chain_->backbone);
        const auto& ref = model_->refSideChains[type];
        for (int k = 0; k < 3; ++k) EXPECT_EQ(model_->expSC(site, 0)[k], n[k]);
        // The template CA lies on the model's N->CA line (up to the 6.283 full turn).
        double placed[3], model[3], unitPlaced[3], unitModel[3];
        for (int k = 0; k < 3; ++k) {
            placed[k] = model_->expSC(site, 1)[k] - n[k];
            model[k] = ca[k] - n[k];
        }
        unitVectorPass(placed, unitPlaced);
        unitVectorPass(model, unitModel);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(unitPlaced[k], unitModel[k], 2e-3);
        for (int s = 1; s < model_->refAtomCount[type]; ++s) {
            EXPECT_NEAR(distance(model_->expSC(site, s), n), distance(ref[s], ref[0]), 1e-9);
        }
    }
}

TEST_F(Placement, ReadSetCopiesHeavyAtomsWithNStandingInForH) {
    SideChains& m = *model_;
    // Each residue takes 14 atoms × 3 doubles. Filling cell k with k makes every copied value name
    // its source cell.
    std::vector<double> read(std::size_t(m.nRes) * 14 * 3);
    for (std::size_t k = 0; k < read.size(); ++k) read[k] = double(k);
    m.copyRead2AllAtom(read);
    for (int i : {0, 9, m.nRes - 1}) {
        const double* row = &read[std::size_t(i) * 42];
        // All-atom slots 0–3 and 5–14 take read atoms 0–3 and 4–13 in order. Slot 4 takes read
        // atom 0, so N fills the place of H.
        const int from[15] = {0, 1, 2, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
        for (int s = 0; s < 15; ++s) {
            for (int k = 0; k < 3; ++k) EXPECT_EQ(m.allAtom(i, s)[k], row[from[s] * 3 + k]) << i << " " << s;
        }
    }
    // A buffer sized for a single residue is rejected with FatalError.
    EXPECT_THROW(m.copyRead2AllAtom(std::vector<double>(42, 0.0)), FatalError);
}

}  // namespace
}  // namespace kestrelon
