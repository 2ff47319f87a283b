// The speed layer's kernels of the all-atom terms: the rows every rank trial of a residue
// shares, the trials' near terms and totals, and the global values kept between sums. Each
// adds the values of the plain terms (energy_terms.cpp) in their order, so the results are
// the same bits; speed_layer.h states the rules that keep them so.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>

#include "error.h"
#include "sidechains/distance_block.h"
#include "sidechains/near_term_loops.h"
#include "sidechains/pair_formulas.h"
#include "sidechains/side_chains.h"

namespace kestrelon {

namespace {

constexpr double kNever = DistanceBlock::kNever;
constexpr double kSquaredLj = squaredBound(kLennardJonesCutoff);
constexpr double kSquaredLk = squaredBound(kSolvationCutoff);

}  // namespace

// Rows of the kernels' distance blocks: `count` atoms of one residue, laid out one after another
// from slot FirstSlot on; and by slot, the solvation factors of its atoms and the sums their
// values go to. Held by value: the loop, inlined, reads and adds to them as to locals of its caller.
struct SideChains::BlockRows {
    const double* atoms;
    int count;
    std::array<SolvationAtom, allAtomSlotCount> factors{};
    std::array<double, allAtomSlotCount> solvation{};
};

// One partner's block, the loop of both kernels. Each row whose atom lies near enough to the
// partner's CA for a term the partner takes (ljNear, lkNear) is measured against the partner's
// atoms; then the Lennard-Jones values of the pairs within the cut-off go to lj and the solvation
// values of each row to its sum, in the plain order. Every pair within the smaller cut-off is
// within the larger one, its row too (the row bounds grow with the cut-off), so its root is
// taken once when the partner takes both. Inlined, so that the sums stay in registers.
template <int FirstSlot, class Sink>
[[gnu::always_inline]] inline Sink SideChains::addPartnerBlock(int ti, BlockRows& rows, int j,
                                                               const PartnerLanes& partner, bool ljNear, bool lkNear,
                                                               DistanceBlock& block, Sink lj) const {
    static_assert(kSolvationCutoff <= kLennardJonesCutoff);
    const int tj = residueTypes[std::size_t(j)];
    const int* elementsI = atomElement[ti] + FirstSlot;
    const int* elementsJ = atomElement[tj];
    const int* solvJ = solvType[tj];
    // A row whose atom lies beyond the partner's reach plus a cut-off from its CA takes nothing.
    const double ljBound = ljNear ? pairLists_.rowBound(j, kLennardJonesCutoff) : kNever;
    const double lkBound = lkNear ? pairLists_.rowBound(j, kSolvationCutoff) : kNever;
    block.clear();
    for (int a = 0; a < rows.count; ++a) {
        const int slot = FirstSlot + a;
        // The squares of a - b and b - a are the same bits: which residue is the larger,
        // as measuredDistance orders them, does not matter here.
        const double* atom = rows.atoms + 3 * a;
        const double toCA = std::sqrt(DistanceBlock::squaredTo(atom, partner, kSlotCA));
        const bool ljRow = toCA < ljBound;
        const bool lkRow = slot >= kFirstDesolvatedSlot && toCA < lkBound;
        if (!ljRow && !lkRow) continue;
        // Backbone atoms are never scored against each other.
        block.measureRowFrom(a, atom, partner, slot < kBackboneAtomCount ? kBackboneAtomCount : 0,
                             ljRow ? kSquaredLj : kNever, lkRow ? kSquaredLk : kNever);
    }
    std::array<double, kBlockPairs> distances;
    block.larger.forEach([&](int pair) {
        const double d = std::sqrt(block.squared[std::size_t(pair)]);
        distances[std::size_t(pair)] = d;
        const int ea = elementsI[pair / kPartnerLanes];
        const int eb = elementsJ[pair % kPartnerLanes];
        if (d < kLennardJonesCutoff) lj(lennardJonesPair(ea, eb, d));
    });
    block.smaller.forEach([&](int pair) {
        const std::size_t slot = std::size_t(FirstSlot + pair / kPartnerLanes);
        const double d = ljNear ? distances[std::size_t(pair)] : std::sqrt(block.squared[std::size_t(pair)]);
        const int typeJ = solvJ[pair % kPartnerLanes];
        if (d < kSolvationCutoff) {
            rows.solvation[slot] += solvationPair(rows.factors[slot], solvRadius[typeJ], lkParams[typeJ][kVolume], d);
        }
    });
    return lj;
}

// ---- Trial rows and the trials in the model ----

// While the rotamers of one residue are tried, only its atoms from kFirstMovingSlot on
// move: the contributions of its other rows are listed once, in order, and replayed into
// the sums at every trial, so each trial adds the very same values in the same order. The
// rows are measured a partner's block at a time, as the trials measure theirs, from the
// partner atoms the trials then read.
void SideChains::prepareTrialRows(int res) {
    static_assert(kFirstMovingSlot <= kMovingSlotCount && kFirstDesolvatedSlot < kFirstMovingSlot);
    checkResidue(res);
    TrialRows& rows = trialRowsOf(res);
    // Marked current only once complete, so rows left half-built by a failure are never read.
    rows.residue = -1;
    rows.start.clear();
    rows.energies.clear();
    rows.reachable.clear();
    const std::span<const AllAtomDistanceMap::Partner> partners = dmapAllAtom.partners(res);
    rows.lanes.resize(partners.size());
    const int ti = residueTypes[std::size_t(res)];
    const int n = refAtomCount[ti] + 3;
    const int ni = std::min(n, kFirstMovingSlot);
    // A trial the lists cover reaches no farther than the type's bound, the fixed atoms no
    // farther than the farthest of them (which the bound holds too, as long as the lists stand).
    double fixedReach = 0.0;
    for (int a = 0; a < ni; ++a) fixedReach = std::max(fixedReach, directDistance(res, a, res, kSlotCA));
    const double trialReach = std::max(pairLists_.reachBound(ti), fixedReach);
    // The solvation sum of CB, which does not move either: a pair not near adds nothing to
    // it (all its atoms lie beyond the cut-off), so it is the same at every trial.
    const bool hasCB = n > kFirstDesolvatedSlot;
    const int typeCB = hasCB ? solvType[ti][kFirstDesolvatedSlot] : 0;
    BlockRows fixedRows{allAtom(res, 0), ni};
    fixedRows.factors[kFirstDesolvatedSlot] = solvationAtomOf(typeCB);
    // The values go straight to the rows: the copy of the sink handed back holds nothing more.
    const auto list = [&energies = rows.energies](double e) { energies.push_back(e); };
    DistanceBlock block;
    for (std::size_t k = 0; k < partners.size(); ++k) {
        rows.start.push_back(rows.energies.size());
        const int j = partners[k].res;
        const int tj = residueTypes[std::size_t(j)];
        // A partner out of the trials' reach is out of the fixed atoms' too.
        const double caDistance = partners[k].caDistance;
        if (!pairLists_.withinReach(caDistance, res, trialReach, j, kLennardJonesCutoff)) continue;
        PartnerLanes& lanes = rows.lanes[rows.reachable.size()];
        rows.reachable.push_back(int(k));
        lanes.assign(allAtom(j, 0), refAtomCount[tj] + 3);
        if (!pairLists_.withinReach(caDistance, res, fixedReach, j, kLennardJonesCutoff)) continue;
        // The same tests as lennardJonesValues, on distances measured afresh (same bits as
        // the cells, which a pair not near at this moment does not keep current); of the fixed
        // rows only CB's takes solvation.
        addPartnerBlock<0>(ti, fixedRows, j, lanes, true, true, block, list);
    }
    rows.start.push_back(rows.energies.size());
    rows.cbSolvation.reset();
    if (hasCB) rows.cbSolvation = fixedRows.solvation[kFirstDesolvatedSlot];
    rows.residue = res;
    rows.generation = pairLists_.generation();
}

double SideChains::trialLennardJones(int res) const {
    if (!trialRowsOf(res).currentFor(res, pairLists_)) return lccLennardJones(res);
    return trialLennardJonesFrom<Distances::FromMap>(res, atomsOf(res), pairLists_.sphere(res));
}

template <SideChains::Distances D>
double SideChains::trialLennardJonesFrom(int res, ResidueAtoms atoms, const ResidueSphere& sphere) const {
    const std::span<const AllAtomDistanceMap::Partner> partners = dmapAllAtom.partners(res);
    const TrialRows& rows = trialRowsOf(res);
    LennardJonesSum sum;
    for (std::size_t k = 0; k < partners.size(); ++k) {
        const AllAtomDistanceMap::Partner& p = partners[k];
        const int j = p.res;
        if (prolinePeptideBond(res, j)) continue;
        if (!pairLists_.near(p.caDistance, res, sphere, j, kLennardJonesCutoff)) continue;
        for (std::size_t e = rows.start[k]; e < rows.start[k + 1]; ++e) sum(rows.energies[e]);
        addLennardJonesPair<D>(res, atoms, sphere, p, kFirstMovingSlot, sum.attract, sum.other);
    }
    return sum.total();
}

double SideChains::trialSolvation(int res) const {
    const TrialRows& rows = trialRowsOf(res);
    const bool listed = rows.currentFor(res, pairLists_);
    return solvationOf<Distances::FromMap>(res, atomsOf(res), pairLists_.sphere(res), kSolvationCutoff,
                                           listed ? rows.cbSolvation : std::nullopt)
        .energy;
}

double SideChains::lccAllAtomTrial(int res) const {
    checkResidue(res);
    const double lennardJones = trialLennardJones(res);
    return weightedTotal(res, atomsOf(res), {lennardJones, trialSolvation(res)});
}

// ---- Kept global values and rank trials ----

// The values not current are computed residue by residue side by side, each residue's
// into scratch of its own, then kept by one thread in the order of the global sum.
void SideChains::keepGlobalTermValues() {
    if (shortcuts_ == Shortcuts::None || !dmapAllAtom.listed()) return;
    keptSums_.startKeeping(pairLists_, dmapAllAtom.pairCount(), nRes);
    keptValues_.resize(std::size_t(nRes));
    keptBlockCounts_.resize(dmapAllAtom.pairCount());
    keptSolvation_.resize(std::size_t(nRes));
    forEachResidue([&](int i) {
        std::vector<double>& values = keptValues_[std::size_t(i)];
        values.clear();
        const ResidueAtoms atomsI = atomsOf(i);
        for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(i)) {
            if (p.res >= i) break;
            if (keptSums_.lennardJonesCurrent(p.block, pairLists_)) continue;
            const std::size_t before = values.size();
            lennardJonesValues<Distances::FromMap>(i, atomsI, pairLists_.sphere(i), p, 0,
                                                   [&values](double e) { values.push_back(e); });
            keptBlockCounts_[std::size_t(p.block)] = values.size() - before;
        }
        if (!keptSums_.solvationCurrent(i, pairLists_))
            keptSolvation_[std::size_t(i)] = solvationFromMap(i, kSolvationCutoff).energy;
    });
    for (int i = 1; i < nRes; ++i) {
        for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(i)) {
            if (p.res >= i) break;
            keptSums_.layOutBlock(p.block, pairLists_, keptBlockCounts_[std::size_t(p.block)]);
        }
    }
    keptSums_.allocateLayout();
    forEachResidue([&](int i) {
        const double* values = keptValues_[std::size_t(i)].data();
        for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(i)) {
            if (p.res >= i) break;
            values = keptSums_.fillBlock(p.block, pairLists_, values, keptBlockCounts_[std::size_t(p.block)]);
        }
        keptValues_[std::size_t(i)] = std::vector<double>();  // scratch: kept now
    });
    keptSums_.finishKeeping();
    for (int i = 0; i < nRes; ++i) {
        if (!keptSums_.solvationCurrent(i, pairLists_)) {
            keptSums_.keepSolvation(i, keptSolvation_[std::size_t(i)], pairLists_);
        }
    }
}

bool SideChains::listsCoverTrial(int res, const RankTrial& trial) const {
    return trialRowsOf(res).currentFor(res, pairLists_) &&
           pairLists_.coversReach(residueTypes[std::size_t(res)], trial.sphere.reach);
}

// The trial's own atoms and sphere stand in for those of res; the distances are measured
// from them (the same bits as the cells a refresh would hold), so the map is not touched.
NearTermEnergies SideChains::scoreRankTrial(int res, const RankTrial& trial) const {
    checkResidue(res);
    if (!listsCoverTrial(res, trial)) fail("SideChains: the pair lists do not hold this trial\n");
    // Without a CB the solvation rows would start before the moving ones.
    if (!trialRowsOf(res).cbSolvation) return {trialLennardJonesOf(res, trial), trialSolvationOf(res, trial)};
    return trialNearTerms(res, trial);
}

// Both near terms of a trial in one pass over the partners, each distance measured once,
// a partner's whole block at a time: the Lennard-Jones sum takes its values, and each atom's
// solvation sum its own, in the very order of trialLennardJonesOf and trialSolvationOf, so
// the results are the same bits. Only the pairs within a cut-off are visited.
NearTermEnergies SideChains::trialNearTerms(int res, const RankTrial& trial) const {
    static_assert(kFirstMovingSlot == kFirstDesolvatedSlot + 1 && kFirstMovingSlot > kBackboneAtomCount);
    const std::span<const AllAtomDistanceMap::Partner> partners = dmapAllAtom.partners(res);
    const int ti = residueTypes[std::size_t(res)];
    const TrialRows& rows = trialRowsOf(res);
    const int moving = refAtomCount[ti] + 3 - kFirstMovingSlot;
    BlockRows movingRows{trial.moving.data(), moving};
    // The solvation factors of each moving atom, taken once per trial.
    for (int s = kFirstMovingSlot; s < kFirstMovingSlot + moving; ++s) {
        movingRows.factors[std::size_t(s)] = solvationAtomOf(solvType[ti][s]);
    }
    LennardJonesSum lj;
    DistanceBlock block;
    // Partners out of reach are near for no trial the lists cover.
    for (std::size_t c = 0; c < rows.reachable.size(); ++c) {
        const std::size_t k = std::size_t(rows.reachable[c]);
        const AllAtomDistanceMap::Partner& p = partners[k];
        const int j = p.res;
        const PairLists::NearAt near =
            pairLists_.nearAt(p.caDistance, res, trial.sphere, j, kSolvationCutoff, kLennardJonesCutoff);
        const bool ljNear = near.larger && !prolinePeptideBond(res, j);
        const bool lkNear = near.smaller;
        if (ljNear) {
            for (std::size_t e = rows.start[k]; e < rows.start[k + 1]; ++e) lj(rows.energies[e]);
        }
        if (!ljNear && !lkNear) continue;
        lj = addPartnerBlock<kFirstMovingSlot>(ti, movingRows, j, rows.lanes[c], ljNear, lkNear, block, lj);
    }
    return {lj.total(), solvationTotals(ti, movingRows.solvation, rows.cbSolvation).energy};
}

double SideChains::trialLennardJonesOf(int res, const RankTrial& trial) const {
    return trialLennardJonesFrom<Distances::Measured>(res, trialAtoms(res, trial), trial.sphere);
}

double SideChains::trialSolvationOf(int res, const RankTrial& trial) const {
    return solvationOf<Distances::Measured>(res, trialAtoms(res, trial), trial.sphere, kSolvationCutoff,
                                            trialRowsOf(res).cbSolvation)
        .energy;
}

double SideChains::trialTotal(int res, const RankTrial& trial, NearTermEnergies near) const {
    checkResidue(res);
    return weightedTotal(res, trialAtoms(res, trial), near);
}

}  // namespace kestrelon
