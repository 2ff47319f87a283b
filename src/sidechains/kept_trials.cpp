// Kept rank trials: what they assume, and dropping those a move may have changed.
#include "sidechains/kept_trials.h"

#include <limits>

#include "geometry/vec_operations.h"

namespace kestrelon {

namespace {

bool samePoint(const double* p, const double* q) { return p[0] == q[0] && p[1] == q[1] && p[2] == q[2]; }

}  // namespace

bool KeptTrials::placedOn(int residues, std::span<const double> backbone) const {
    if (keys_.size() != std::size_t(residues) || ranks_.size() != std::size_t(residues) * RotamerTable::rankCount ||
        backbone_.size() != backbone.size()) {
        return false;
    }
    for (std::size_t k = 0; k < backbone.size(); ++k)
        if (!(backbone[k] == backbone_[k])) return false;
    return true;
}

bool KeptTrials::sameFixedAtoms(int res, ResidueAtoms atoms, int count) const {
    for (int s = 0; s < kFirstMovingSlot && s < count; ++s)
        if (!samePoint(atoms(s), &atoms_[(std::size_t(res) * kAllAtomSlotCount + std::size_t(s)) * 3])) return false;
    return true;
}

void KeptTrials::startAfresh(int residues, std::span<const double> backbone) {
    keys_.assign(std::size_t(residues), Keys{});
    ranks_.assign(std::size_t(residues) * RotamerTable::rankCount, KeptRank{});
    atoms_.assign(std::size_t(residues) * kAllAtomSlotCount * 3, std::numeric_limits<double>::quiet_NaN());
    backbone_.assign(backbone.begin(), backbone.end());
}

void KeptTrials::checkKeys(int res, int type, int phiBin, int psiBin) {
    Keys& k = keys_[std::size_t(res)];
    if (k.type != type || k.phiBin != phiBin || k.psiBin != psiBin) k.valid = false;
}

void KeptTrials::noteResidueAtoms(int res, ResidueAtoms atoms, int count, bool self,
                                  std::span<const AllAtomDistanceMap::Partner> partners,
                                  const AllAtomCoordinates& all) {
    // The atoms of res that moved, where they were and where they are.
    std::array<double, kAllAtomSlotCount * 2 * 3> moved{};
    int movedCount = 0;
    for (int s = 0; s < count; ++s) {
        double* q = &atoms_[(std::size_t(res) * kAllAtomSlotCount + std::size_t(s)) * 3];
        const double* p = atoms(s);
        if (!samePoint(p, q)) {
            for (int c = 0; c < 3; ++c) {
                moved[std::size_t(movedCount * 3 + c)] = q[c];
                moved[std::size_t(movedCount * 3 + 3 + c)] = p[c];
                q[c] = p[c];
            }
            movedCount += 2;
        }
    }
    if (movedCount == 0) return;
    if (self) keys_[std::size_t(res)].valid = false;
    // The lists hold every pair whose atoms can come within the largest cut-off, for any
    // placement either residue has had. Of those, a residue whose kept ranks all lie
    // farther than the cut-off (plus the margin) from every moved atom, before and after
    // the move, read none of them in their near terms. The same test against each kept
    // rank's own sphere then says which ranks to drop.
    for (const AllAtomDistanceMap::Partner& p : partners) {
        const Keys& other = keys_[std::size_t(p.res)];
        if (!other.valid) continue;
        const double* ca = all(p.res, kSlotCA);
        bool within = false;
        for (int m = 0; m < movedCount && !within; ++m) {
            const double d = calcDistanceVO(&moved[std::size_t(m * 3)], ca);
            within = !(d - other.reach >= kLennardJonesCutoff + kNearPairMargin);
        }
        if (!within) continue;
        KeptRank* ranks = &ranks_[std::size_t(p.res) * RotamerTable::rankCount];
        for (int k = 0; k < other.count; ++k) {
            KeptRank& r = ranks[k];
            if (!r.valid) continue;
            for (int m = 0; m < movedCount; ++m) {
                const double d = calcDistanceVO(&moved[std::size_t(m * 3)], r.trial.sphere.centre.data());
                if (!(d - r.trial.sphere.radius >= kLennardJonesCutoff + kNearPairMargin)) {
                    r.valid = false;
                    break;
                }
            }
        }
    }
}

std::span<KeptRank> KeptTrials::open(int res, int type, int phiBin, int psiBin, int count, const RotamerTable& library,
                                     int chis) {
    Keys& kept = keys_[std::size_t(res)];
    KeptRank* ranks = &ranks_[std::size_t(res) * RotamerTable::rankCount];
    bool same =
        kept.valid && kept.type == type && kept.phiBin == phiBin && kept.psiBin == psiBin && kept.count == count;
    for (int k = 0; same && k < count; ++k)
        for (int c = 0; c < chis; ++c)
            if (!(ranks[k].trial.chi[std::size_t(c)] == library(type, phiBin, psiBin, k, c + 1))) same = false;
    if (!same) {
        kept = Keys{true, type, phiBin, psiBin, count, 0.0};
        for (int k = 0; k < count; ++k) ranks[k].valid = false;
    }
    return {ranks, std::size_t(count)};
}

void KeptTrials::keep(int res, KeptRank& rank) {
    const double reach = rank.trial.sphere.reach;
    rank.valid = reach == reach && rank.trial.sphere.radius == rank.trial.sphere.radius;
    Keys& kept = keys_[std::size_t(res)];
    if (!(reach <= kept.reach)) kept.reach = reach;
}

}  // namespace kestrelon
