// Rotamer optimisation: the model's own random generator, the random visiting order of
// a sweep, and the choice of each residue's lowest-energy rotamer.
#include <cstdint>
#include <limits>

#include "error.h"
#include "random_generator.h"
#include "sidechains/side_chains.h"

namespace kestrelon {

namespace {

// A rotamer must beat this local energy to be chosen over rank 0.
constexpr double kStartingThreshold = 10000.0;
// A new rotamer moves the atoms from this all-atom slot on; the others come from the backbone.
constexpr int kFirstMovingSlot = 6;
constexpr int kCASlot = 1;
// The largest cut-off of the near terms a kept trial holds (Lennard-Jones; solvation is 7 Å).
constexpr double kLargestNearCutoff = 10.0;

bool samePoint(const double* p, const double* q) { return p[0] == q[0] && p[1] == q[1] && p[2] == q[2]; }

}  // namespace

float SideChains::genRand(std::int32_t& seed) { return maskedMinimalStandard(seed); }

namespace {

void checkBin(int bin) {
    if (bin < 0 || bin >= RotamerTable::binCount) fail("SideChains: phi/psi bin out of range\n");
}

}  // namespace

void SideChains::placeRank(int res, int type, int phiBin, int psiBin, int rank,
                           std::span<const double> backbone) {
    std::array<double, maxChiCount> chi{};
    for (int k = 0; k < chiCount[type]; ++k) chi[std::size_t(k)] = rotLib(type, phiBin, psiBin, rank, k + 1);
    placeRef(res, type, backbone);
    setChi(res, type, chi);
    copyExp2All(res);
    localGenerateDM_All(res);
}

// Places a rank without refreshing the map (its reach and sphere are measured).
void SideChains::placeTrial(int res, int type, int phiBin, int psiBin, int rank,
                            std::span<const double> backbone) {
    std::array<double, maxChiCount> chi{};
    for (int k = 0; k < chiCount[type]; ++k) chi[std::size_t(k)] = rotLib(type, phiBin, psiBin, rank, k + 1);
    placeRef(res, type, backbone);
    setChi(res, type, chi);
    copyExp2All(res);
    measureReach(res, false);
}

void SideChains::drawVisitingOrder() {
    for (char& t : taken_) t = 0;
    for (int i = 0; i < nRes; ++i) {
        incrementSeed(seed);
        const float r = genRand(seed);
        // Exact in double: r < 1, so k < nRes.
        int k = int(double(nRes) * double(r));
        if (k < 0 || k >= nRes) k = 0;
        while (taken_[std::size_t(k)] != 0) {
            ++k;
            if (k == nRes) k = 0;
        }
        order_[std::size_t(i)] = k;
        taken_[std::size_t(k)] = 1;
    }
}

double SideChains::optimizeRotamers(std::span<const double> phipsi,
                                    std::span<const double> backbone) {
    checkPhiPsi(phipsi);
    checkBackbone(backbone);
    globalGenerateDM_All();
    drawVisitingOrder();
    if (trialReuse_) prepareTrialReuse(phipsi, backbone);
    for (int i = 0; i < nRes; ++i) {
        const int res = order_[std::size_t(i)];
        const double* row = &phipsi[std::size_t(res) * internalCoordinateCount];
        if (trialReuse_) {
            optimizeWithReuse(res, getPhiPsiBin(row[0]), getPhiPsiBin(row[1]), backbone);
        } else {
            optimizeSingleRotPos(res, getPhiPsiBin(row[0]), getPhiPsiBin(row[1]), backbone);
        }
    }
    return gccAllAtom();
}

void SideChains::setTrialReuse(bool on) {
    trialReuse_ = on;
    for (KeptResidue& k : kept_) k.valid = false;
}

void SideChains::noteResidueAtoms(int res, bool self) {
    const int n = allAtomCount(res);
    // The atoms of res that moved, where they were and where they are.
    std::array<double, allAtomSlotCount * 2 * 3> moved{};
    int movedCount = 0;
    for (int s = 0; s < n; ++s) {
        double* q = &keptAtoms_[(std::size_t(res) * allAtomSlotCount + std::size_t(s)) * 3];
        const double* p = allAtom(res, s);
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
    if (self) kept_[std::size_t(res)].valid = false;
    // The lists hold every pair whose atoms can come within the largest cut-off, for any
    // placement either residue has had (reach bounds only grow and no CA moves between
    // the keeping and the use of trials). Of those, a residue whose kept trials all lie
    // farther than the cut-off (plus a margin far above rounding) from every moved atom,
    // before and after the move, read none of them in their near terms.
    // The same test against each kept trial's own sphere then says which trials to drop.
    for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(res)) {
        KeptResidue& other = kept_[std::size_t(p.res)];
        if (!other.valid) continue;
        const double* ca = allAtom(p.res, kCASlot);
        bool within = false;
        for (int m = 0; m < movedCount && !within; ++m) {
            const double d = calcDistanceVO(&moved[std::size_t(m * 3)], ca);
            within = !(d - other.reach >= kLargestNearCutoff + nearPairMargin);
        }
        if (!within) continue;
        KeptTrial* trials = &keptTrials_[std::size_t(p.res) * RotamerTable::rankCount];
        for (int k = 0; k < other.count; ++k) {
            KeptTrial& t = trials[k];
            if (!t.valid) continue;
            for (int m = 0; m < movedCount; ++m) {
                const double d = calcDistanceVO(&moved[std::size_t(m * 3)], t.centre.data());
                if (!(d - t.radius >= kLargestNearCutoff + nearPairMargin)) {
                    t.valid = false;
                    break;
                }
            }
        }
    }
}

// Before a sweep: a new backbone or a new layout drops every kept trial; a residue whose
// atoms changed since the trials were kept drops its own and those of the residues in reach.
void SideChains::prepareTrialReuse(std::span<const double> phipsi, std::span<const double> backbone) {
    const std::size_t trialCount = std::size_t(nRes) * RotamerTable::rankCount;
    bool fresh = kept_.size() != std::size_t(nRes) || keptTrials_.size() != trialCount ||
                 keptBackbone_.size() != backbone.size();
    for (std::size_t k = 0; !fresh && k < backbone.size(); ++k) fresh = !(backbone[k] == keptBackbone_[k]);
    // Sweeps move only the atoms a rotamer places; anything else moved (a CA above all)
    // could take a residue out of the lists that the drop below walks.
    for (int res = 0; !fresh && res < nRes; ++res) {
        for (int s = 0; !fresh && s < kFirstMovingSlot && s < allAtomCount(res); ++s) {
            fresh = !samePoint(allAtom(res, s), &keptAtoms_[(std::size_t(res) * allAtomSlotCount + std::size_t(s)) * 3]);
        }
    }
    if (fresh) {
        kept_.assign(std::size_t(nRes), KeptResidue{});
        keptTrials_.assign(trialCount, KeptTrial{});
        keptAtoms_.assign(std::size_t(nRes) * allAtomSlotCount * 3, std::numeric_limits<double>::quiet_NaN());
        keptBackbone_.assign(backbone.begin(), backbone.end());
    }
    for (int res = 0; res < nRes; ++res) {
        KeptResidue& k = kept_[std::size_t(res)];
        const double* row = &phipsi[std::size_t(res) * internalCoordinateCount];
        if (k.type != residueTypes[std::size_t(res)] || k.phiBin != getPhiPsiBin(row[0]) ||
            k.psiBin != getPhiPsiBin(row[1])) {
            k.valid = false;
        }
    }
    for (int res = 0; res < nRes; ++res) noteResidueAtoms(res, true);
}

// The same choice as optimizeSingleRotPos. A trial whose near environment has not moved
// since it was scored takes its kept near-term energies and atoms, and only the far terms
// are scored afresh; every other trial is placed, scored and kept.
void SideChains::optimizeWithReuse(int res, int phiBin, int psiBin, std::span<const double> backbone) {
    checkResidue(res);
    checkBin(phiBin);
    checkBin(psiBin);
    checkBackbone(backbone);
    const int type = residueTypes[std::size_t(res)];
    const int n = listedRankCount(rotLib, type, phiBin, psiBin);
    if (n <= 1) {
        optimizeSingleRotPos(res, phiBin, psiBin, backbone);
        noteResidueAtoms(res, false);
        return;
    }
    KeptResidue& kept = kept_[std::size_t(res)];
    KeptTrial* trials = &keptTrials_[std::size_t(res) * RotamerTable::rankCount];
    const int chis = chiCount[type];
    const int moving = allAtomCount(res) - kFirstMovingSlot;
    bool layout = kept.valid && kept.type == type && kept.phiBin == phiBin && kept.psiBin == psiBin &&
                  kept.count == n;
    // The library is public state: the kept trials must have placed the very same angles.
    for (int k = 0; layout && k < n; ++k)
        for (int c = 0; c < chis; ++c)
            if (!(trials[k].chi[std::size_t(c)] == rotLib(type, phiBin, psiBin, k, c + 1))) layout = false;
    if (!layout) {
        kept = KeptResidue{true, type, phiBin, psiBin, n, 0.0};
        for (int k = 0; k < n; ++k) trials[k].valid = false;
    }
    const double placedReach = reach_[std::size_t(res)];
    const double placedRadius = radius_[std::size_t(res)];
    const std::array<double, 3> placedCentre{centre_[std::size_t(res) * 3], centre_[std::size_t(res) * 3 + 1],
                                             centre_[std::size_t(res) * 3 + 2]};
    bool prepared = false;
    bool scoredAny = false;
    int best = 0;
    double lowest = kStartingThreshold;
    for (int k = 0; k < n; ++k) {
        KeptTrial& t = trials[k];
        if (t.valid) {
            // The far terms read the coordinates of res: those of trial k, as placed then.
            for (int s = 0; s < moving; ++s)
                for (int c = 0; c < 3; ++c) allAtom(res, kFirstMovingSlot + s)[c] = t.atoms[std::size_t(s * 3 + c)];
        } else {
            scoredAny = true;
            if (!prepared) {
                prepareLennardJonesTrials(res);
                prepared = true;
            }
            // The trial is scored from its coordinates while the lists hold it (same bits as
            // from refreshed cells); the map is refreshed for the chosen rank alone.
            placeTrial(res, type, phiBin, psiBin, k, backbone);
            const bool direct = trialListGeneration_ == listGeneration_ && reach_[std::size_t(res)] <= reachBound(res);
            if (!direct) localGenerateDM_All(res);
            t.lennardJones = direct ? trialLennardJonesDirect(res) : trialLennardJones(res);
            t.solvation = direct ? trialSolvationDirect(res) : trialSolvation(res);
            for (int c = 0; c < maxChiCount; ++c) t.chi[std::size_t(c)] = c < chis ? rotLib(type, phiBin, psiBin, k, c + 1) : 0.0;
            for (int s = 0; s < moving; ++s)
                for (int c = 0; c < 3; ++c) t.atoms[std::size_t(s * 3 + c)] = allAtom(res, kFirstMovingSlot + s)[c];
            // The sphere about the trial's atoms, as placing measured it; NaN keeps the trial
            // from being used again.
            const double r = reach_[std::size_t(res)];
            t.radius = radius_[std::size_t(res)];
            for (int c = 0; c < 3; ++c) t.centre[std::size_t(c)] = centre_[std::size_t(res) * 3 + std::size_t(c)];
            t.valid = r == r && t.radius == t.radius;
            if (!(r <= kept.reach)) kept.reach = r;
        }
        const double e = trialTotal(res, t.lennardJones, t.solvation);
        if (e < lowest) {
            lowest = e;
            best = k;
        }
    }
    if (scoredAny) {
        ++scoredResidues_;
    } else {
        ++reusedResidues_;
    }
    // The placed rank's measures as before the trials, so that placing the chosen rank
    // marks the kept term values stale only when it changes them.
    reach_[std::size_t(res)] = placedReach;
    radius_[std::size_t(res)] = placedRadius;
    for (int c = 0; c < 3; ++c) centre_[std::size_t(res) * 3 + std::size_t(c)] = placedCentre[std::size_t(c)];
    // Places the chosen rank as the plain path leaves it (coordinates and map).
    placeRank(res, type, phiBin, psiBin, best, backbone);
    noteResidueAtoms(res, false);
}

double SideChains::optimizeRotamersFast(std::span<const double> phipsi,
                                        std::span<const double> backbone) {
    checkPhiPsi(phipsi);
    checkBackbone(backbone);
    globalGenerateDM_All();
    // The draws are made all the same, so the seed advances as in a full sweep.
    drawVisitingOrder();
    for (int res = 0; res < nRes; ++res) {
        const double* row = &phipsi[std::size_t(res) * internalCoordinateCount];
        optimizeSingleRotPosFast(res, getPhiPsiBin(row[0]), getPhiPsiBin(row[1]), backbone);
    }
    return gccAllAtom();
}

void SideChains::optimizeSingleRotPos(int res, int phiBin, int psiBin,
                                      std::span<const double> backbone) {
    checkResidue(res);
    checkBin(phiBin);
    checkBin(psiBin);
    checkBackbone(backbone);
    const int type = residueTypes[std::size_t(res)];
    const int n = listedRankCount(rotLib, type, phiBin, psiBin);
    // A single rank is chosen whatever its energy.
    if (n == 1) {
        placeRank(res, type, phiBin, psiBin, 0, backbone);
        return;
    }
    int best = 0;
    double lowest = kStartingThreshold;
    // Only the side chain beyond CB moves between trials: its fixed contributions are
    // listed once when there is more than one trial.
    if (n > 1) prepareLennardJonesTrials(res);
    for (int k = 0; k < n; ++k) {
        placeRank(res, type, phiBin, psiBin, k, backbone);
        const double e = n > 1 ? lccAllAtomTrial(res) : lccAllAtom(res);
        if (e < lowest) {
            lowest = e;
            best = k;
        }
    }
    // Placing is deterministic, so the last rank tried needs no second placement.
    if (best != n - 1) placeRank(res, type, phiBin, psiBin, best, backbone);
}

void SideChains::optimizeSingleRotPosFast(int res, int phiBin, int psiBin,
                                          std::span<const double> backbone) {
    checkResidue(res);
    checkBin(phiBin);
    checkBin(psiBin);
    checkBackbone(backbone);
    const int type = residueTypes[std::size_t(res)];
    const int n = fastRankCount(rotLib, type, phiBin, psiBin);
    int best = 0;
    double lowest = kStartingThreshold;
    for (int k = 0; k < n; ++k) {
        placeRank(res, type, phiBin, psiBin, k, backbone);
        const double e = lccAllAtom(res);
        if (e < lowest) {
            lowest = e;
            best = k;
        }
    }
    // Placing is deterministic, so the last rank tried needs no second placement.
    if (best != n - 1) placeRank(res, type, phiBin, psiBin, best, backbone);
}

}  // namespace kestrelon
