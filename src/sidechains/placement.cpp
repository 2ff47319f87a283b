// Side-chain placement on the model backbone, chi rotation, copies between the side-chain
// sets and the all-atom set, and the phi/psi bin that picks a residue's rotamers.
#include <cmath>

#include "error.h"
#include "geometry/matrices.h"
#include "geometry/vec_operations.h"
#include "sidechains/side_chains.h"

namespace kestrelon {

namespace {

// The highest phi/psi bin.
constexpr int kLastBin = RotamerTable::binCount - 1;

// Perpendicular part of a turn angle below which the model CB gives no direction.
constexpr double kMinPerpendicular = 0.001;
// Templates stand at chi 180, so a chi angle is applied as a turn of chi - 180.
constexpr double kTemplateChi = 180.0;
constexpr double kFullTurn = 360.0;

// Slots of the engine's reduced set.
constexpr int kBackboneSlotN = 0;
constexpr int kBackboneSlotCA = 1;
constexpr int kBackboneSlotCB = 5;
// Side-chain slots: all-atom slot k >= kFirstMovingSlot holds template slot k - 3; the
// all-atom slots before it (N, CA, C, O, H, CB) come from the reduced set.
constexpr int kFirstSideChainTemplateSlot = 3;
constexpr int kTemplateToAllAtom = kFirstMovingSlot - kFirstSideChainTemplateSlot;
constexpr int kIsoleucineCD1 = 5;  // template slot

const double* reducedAtom(std::span<const double> set, int res, int slot) {
    return &set[(std::size_t(res) * SideChains::reducedSlotCount + std::size_t(slot)) * 3];
}

void copyPoint(const double* from, double* to) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// The part of v perpendicular to the axis direction, into out.
void perpendicularPart(const double* v, const double* axis, double* out) {
    double foot[3];
    projectionPass(v, axis, foot);
    for (int k = 0; k < 3; ++k) out[k] = v[k] - foot[k];
}

// Some unit-free direction perpendicular to the non-zero vector v.
void perpendicularAxis(const double* v, double* out) {
    const double xAxis[3] = {1.0, 0.0, 0.0};
    const double yAxis[3] = {0.0, 1.0, 0.0};
    crossProductPass(v, xAxis, out);
    if (calcMagnitude(out) < kMinPerpendicular) crossProductPass(v, yAxis, out);
}

}  // namespace

void SideChains::placeRef(int res, int type, std::span<const double> backbone) {
    checkResidue(res);
    checkBackbone(backbone);
    placeTemplate(res, safeType(type), backbone, expSC(res, 0));
}

// The template of the type placed on the backbone of res, into templ.
void SideChains::placeTemplate(int res, int type, std::span<const double> backbone, double* templ) const {
    auto slot = [templ](int j) { return templ + j * 3; };
    const int n = refAtomCount[type];
    const double* atomN = reducedAtom(backbone, res, kBackboneSlotN);
    const double* atomCA = reducedAtom(backbone, res, kBackboneSlotCA);
    const double* atomCB = reducedAtom(backbone, res, kBackboneSlotCB);

    // Translate: the template's N lands on the model N.
    for (int j = 0; j < n; ++j) {
        double* p = slot(j);
        for (int k = 0; k < 3; ++k) p[k] = refSideChains[type][j][k] + atomN[k];
    }

    // Half turn about the bisector of the model and template N->CA directions, which
    // brings the template CA onto the model's N->CA direction. The bisector is taken
    // between unit directions: the midpoint of the two CA atoms themselves bisects only
    // when both bonds have the same length, and otherwise tilts the whole side chain
    // (chi angles off by degrees, worse as the two directions near opposite).
    double axis[3];
    {
        double modelBond[3];
        double templateBond[3];
        for (int k = 0; k < 3; ++k) {
            modelBond[k] = atomCA[k] - atomN[k];
            templateBond[k] = slot(1)[k] - atomN[k];
        }
        double modelDirection[3];
        double templateDirection[3];
        unitVectorPass(modelBond, modelDirection);
        unitVectorPass(templateBond, templateDirection);
        for (int k = 0; k < 3; ++k) axis[k] = modelDirection[k] + templateDirection[k];
        // Exactly opposite directions: any axis perpendicular to them turns one onto the
        // other (a zero axis would mirror the side chain through N instead).
        if (calcMagnitude(axis) == 0.0) perpendicularAxis(modelDirection, axis);
    }
    copyPoint(atomCA, slot(1));
    for (int j = 2; j < n; ++j) {
        double* p = slot(j);
        double rel[3];
        double foot[3];
        for (int k = 0; k < 3; ++k) rel[k] = p[k] - atomN[k];
        projectionPass(rel, axis, foot);
        for (int k = 0; k < 3; ++k) p[k] = 2.0 * (atomN[k] + foot[k]) - p[k];
    }

    // Turn about N->CA until the template CB lies in the half-plane of the model CB.
    double bond[3];
    double templateCB[3];
    double modelCB[3];
    double u[3];
    double w[3];
    for (int k = 0; k < 3; ++k) {
        bond[k] = atomCA[k] - atomN[k];
        templateCB[k] = slot(2)[k] - atomN[k];
        modelCB[k] = atomCB[k] - atomN[k];
    }
    perpendicularPart(templateCB, bond, u);
    perpendicularPart(modelCB, bond, w);
    double theta = 0.0;
    if (!(calcMagnitude(w) < kMinPerpendicular)) {
        theta = calcAngleDegrees(u, w);
        double normal[3];
        crossProductPass(u, w, normal);
        if (dotProduct(bond, normal) < 0.0) theta = -theta;
    }
    for (int j = 2; j < n; ++j) {
        crankShaftPass(atomN, atomCA, slot(j), theta, slot(j));
    }
}

void SideChains::setChi(int res, int type, const std::array<double, maxChiCount>& chi) {
    checkResidue(res);
    turnChiAngles(safeType(type), chi, expSC(res, 0));
}

// Turns the placed template templ of the type to the chi angles given.
void SideChains::turnChiAngles(int type, const std::array<double, maxChiCount>& chi, double* templ) const {
    auto slot = [templ](int j) { return templ + j * 3; };
    const int n = refAtomCount[type];
    for (int k = 0; k < chiCount[type]; ++k) {
        double turn = chi[std::size_t(k)] - kTemplateChi;
        if (turn < -kTemplateChi) turn = turn + kFullTurn;
        const double* from = slot(k + 1);
        const double* to = slot(k + 2);
        // Isoleucine's CG2 hangs on CB, so its chi2 turns CD1 alone.
        const bool isoleucineChi2 = type == typeIsoleucine && k == 1;
        for (int j = k + 3; j < n; ++j) {
            if (isoleucineChi2 && j != kIsoleucineCD1) continue;
            crankShaftPass(from, to, slot(j), turn, slot(j));
        }
    }
}

// A rank of res placed as placeRank places it, into the trial's own buffer: the template
// is turned in a buffer on the stack, and the atoms no rotamer moves are read from the model.
void SideChains::placeRankTrial(int res, int phiBin, int psiBin, int rank, std::span<const double> backbone,
                                RankTrial& trial) const {
    checkResidue(res);
    checkBins(phiBin, psiBin);
    checkBackbone(backbone);
    if (rank < 0 || rank >= RotamerTable::rankCount) fail("SideChains: rank out of range\n");
    PlacedTemplate templ{};
    placeTemplate(res, residueTypes[std::size_t(res)], backbone, templ.data());
    turnRankTrial(res, phiBin, psiBin, rank, templ, trial);
}

// The same from the template of res placed on the backbone already (it is the same for every
// rank): turned in a copy of its own.
void SideChains::turnRankTrial(int res, int phiBin, int psiBin, int rank, PlacedTemplate templ,
                               RankTrial& trial) const {
    const int type = residueTypes[std::size_t(res)];
    for (int k = 0; k < maxChiCount; ++k) {
        trial.chi[std::size_t(k)] = k < chiCount[type] ? rotLib(type, phiBin, psiBin, rank, k + 1) : 0.0;
    }
    turnChiAngles(type, trial.chi, templ.data());
    for (int j = kFirstSideChainTemplateSlot; j < refAtomCount[type]; ++j)
        for (int c = 0; c < 3; ++c)
            trial.moving[std::size_t((j + kTemplateToAllAtom - kFirstMovingSlot) * 3 + c)] =
                templ[std::size_t(j * 3 + c)];
    trial.sphere = ResidueSphere::measure(trialAtoms(res, trial), allAtomCount(res));
}

void SideChains::placeRefRotMat(int res, int type, std::span<const double> backbone) {
    checkResidue(res);
    checkBackbone(backbone);
    type = safeType(type);
    const int n = refAtomCount[type];
    const double* atomN = reducedAtom(backbone, res, kBackboneSlotN);
    const double* atomCA = reducedAtom(backbone, res, kBackboneSlotCA);
    for (int j = 0; j < n; ++j) {
        double* p = expSC(res, j);
        for (int k = 0; k < 3; ++k) p[k] = refSideChains[type][j][k] + atomN[k];
    }
    double u[3];
    double v[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = refSideChains[type][1][k] - refSideChains[type][0][k];
        v[k] = atomCA[k] - atomN[k];
    }
    Mat3 rotation{};
    rotationMatrixPass(u, v, rotation);
    for (int j = 1; j < n; ++j) {
        double turned[3];
        vecMatMultPass(rotation, refSideChains[type][j], turned);
        double* p = expSC(res, j);
        for (int k = 0; k < 3; ++k) p[k] = turned[k] + atomN[k];
    }
}

void SideChains::copyExp2All(int res) {
    checkResidue(res);
    const int n = refAtomCount[residueTypes[std::size_t(res)]];
    for (int j = kFirstSideChainTemplateSlot; j < n; ++j) {
        copyPoint(expSC(res, j), allAtom(res, j + kTemplateToAllAtom));
    }
}

void SideChains::copyBB2AllAtom(std::span<const double> backbone) {
    checkBackbone(backbone);
    for (int i = 0; i < nRes; ++i) {
        for (int s = 0; s < kFirstMovingSlot; ++s) copyPoint(reducedAtom(backbone, i, s), allAtom(i, s));
    }
}

void SideChains::copySC2AllAtom() {
    for (int i = 0; i < nRes; ++i) {
        for (int j = kFirstSideChainTemplateSlot; j < templateSlotCount; ++j) {
            copyPoint(expSC(i, j), allAtom(i, j + kTemplateToAllAtom));
        }
    }
}

void SideChains::copyBest2AllAtom() {
    for (int i = 0; i < nRes; ++i) {
        for (int j = kFirstSideChainTemplateSlot; j < templateSlotCount; ++j) {
            copyPoint(bestSC(i, j), allAtom(i, j + kTemplateToAllAtom));
        }
    }
}

void SideChains::copyAllAtom2Best() {
    for (int i = 0; i < nRes; ++i) {
        for (int j = kFirstSideChainTemplateSlot; j < templateSlotCount; ++j) {
            copyPoint(allAtom(i, j + kTemplateToAllAtom), bestSC(i, j));
        }
    }
}

void SideChains::copyRead2AllAtom(std::span<const double> read) {
    if (read.size() < std::size_t(nRes) * readSlotCount * 3) {
        fail("SideChains: the read set is smaller than the chain\n");
    }
    auto atom = [&](int res, int slot) { return &read[(std::size_t(res) * readSlotCount + std::size_t(slot)) * 3]; };
    for (int i = 0; i < nRes; ++i) {
        for (int s = 0; s < 4; ++s) copyPoint(atom(i, s), allAtom(i, s));
        // The read set has no amide H; N stands in for it.
        copyPoint(atom(i, 0), allAtom(i, 4));
        copyPoint(atom(i, 4), allAtom(i, 5));
        for (int s = 5; s < readSlotCount; ++s) copyPoint(atom(i, s), allAtom(i, s + 1));
    }
}

int SideChains::getPhiPsiBin(double angle) {
    // Clamped in floating point before the conversion, so no angle can overflow the
    // integer; a NaN falls in bin 0.
    const double scaled = (angle + 185.0) / 10.0;
    if (std::isnan(scaled)) return 0;
    if (scaled < 1.0) return 0;
    if (scaled < double(kLastBin)) return int(scaled);
    return kLastBin;
}

}  // namespace kestrelon
