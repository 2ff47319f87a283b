// The four all-atom energy terms (Lennard-Jones 12-6, Lazaridis-Karplus solvation,
// acceptor hydrogen bonds, charge-charge), global and local, and the scores of rank trials.
#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <limits>
#include <optional>

#include "error.h"
#include "geometry/vec_operations.h"
#include "sidechains/all_atom_weights.h"
#include "sidechains/distance_block.h"
#include "sidechains/pair_formulas.h"
#include "sidechains/side_chains.h"

namespace kestrelon {

namespace {

// The packed variant scores only residues with more CB neighbours than this.
constexpr int kPackedNeighbours = 15;

constexpr int kFirstDesolvatedSlot = kSlotCB;
constexpr double kLkPercentClosest = 0.89;
constexpr double kLkPercentPerAtom = 5.0;
enum LkColumn { kVolume = 0, kFreeEnergy = 1, kLambda = 2, kReference = 3 };

// Acceptor hydrogen bonds: the start of the nearest-donor search (an acceptor with no donor
// elsewhere keeps it).
constexpr double kNoDonorDistance = 1000.0;

// Charge-charge: the sum is scaled by 100.
constexpr double kChargeScale = 100.0;

// The factors of the solvation pair term of an atom of this solvation type.
SolvationAtom solvationAtomOf(const SideChains& sc, int type) {
    return solvationAtom(sc.solvRadius[type], sc.lkParams[type][kFreeEnergy], sc.lkParams[type][kLambda]);
}

}  // namespace

// ---- Lennard-Jones ----

double SideChains::lennardJonesPair(int elemI, int elemJ, double r) const {
    return lennardJonesValue(ljContact_[elemI][elemJ], ljEpsilon_[elemI][elemJ], r);
}

double SideChains::lccLennardJones126(int elemI, int elemJ, double r) const {
    if (elemI < 0 || elemI >= elementCount || elemJ < 0 || elemJ >= elementCount) return 0.0;
    return lennardJonesPair(elemI, elemJ, r);
}

// The distance from atomA of i to atom b of j: the cell row[b * step] of the pair's block,
// or measured.
template <SideChains::Distances D>
double SideChains::pairDistance(int i, const double* atomA, int j, int b, const double* row, int step) const {
    if constexpr (D == Distances::Measured) {
        return measuredDistance(i, atomA, j, allAtom(j, b));
    } else {
        return row[b * step];
    }
}

// Every value of the pair (i, partner) from row firstRow of i on, handed to sink in the
// order the sums add them. The sink comes in and goes out by value, so that sums it holds
// stay in registers.
template <SideChains::Distances D, class Sink>
Sink SideChains::lennardJonesValues(int i, ResidueAtoms atomsI, const ResidueSphere& sphereI,
                                    const AllAtomDistanceMap::Partner& partner, int firstRow, Sink sink) const {
    const int j = partner.res;
    const int ti = residueTypes[std::size_t(i)];
    const int tj = residueTypes[std::size_t(j)];
    if (prolinePeptideBond(i, j)) return sink;
    if (!pairLists_.near(partner.caDistance, i, sphereI, j, kLennardJonesCutoff)) return sink;
    const double* cells = dmapAllAtom.block(partner.block);
    // Rows of the block are the larger residue's atoms.
    const int rowStep = i > j ? dmapAllAtom.rowLength(i, j) : 1;
    const int columnStep = i > j ? 1 : dmapAllAtom.rowLength(i, j);
    const int ni = refAtomCount[ti] + 3;
    const int nj = refAtomCount[tj] + 3;
    const int* elementsI = atomElement[ti];
    const int* elementsJ = atomElement[tj];
    const double rowBound = pairLists_.rowBound(j, kLennardJonesCutoff);
    for (int a = firstRow; a < ni; ++a) {
        const double* row = cells + a * rowStep;
        const double* atomA = atomsI(a);
        if (!(pairDistance<D>(i, atomA, j, kSlotCA, row, columnStep) < rowBound)) continue;
        const int elementA = elementsI[a];
        // Backbone atoms are never scored against each other.
        for (int b = a < kBackboneAtomCount ? kBackboneAtomCount : 0; b < nj; ++b) {
            const double d = pairDistance<D>(i, atomA, j, b, row, columnStep);
            if (!(d < kLennardJonesCutoff)) continue;
            sink(lennardJonesPair(elementA, elementsJ[b], d));
        }
    }
    return sink;
}

template <SideChains::Distances D>
void SideChains::addLennardJonesPair(int i, ResidueAtoms atomsI, const ResidueSphere& sphereI,
                                     const AllAtomDistanceMap::Partner& partner, int firstRow, double& negative,
                                     double& other) const {
    const LennardJonesSum sum =
        lennardJonesValues<D>(i, atomsI, sphereI, partner, firstRow, LennardJonesSum{negative, other});
    negative = sum.attract;
    other = sum.other;
}

SideChains::LennardJonesParts SideChains::lennardJonesSums(PairSelection selection, std::span<const int> counts) const {
    auto selected = [&](int res) {
        return selection == PairSelection::All || counts[std::size_t(res)] > kPackedNeighbours;
    };
    LennardJonesSum sum;
    for (int i = 1; i < nRes; ++i) {
        if (!selected(i)) continue;
        const ResidueAtoms atomsI = atomsOf(i);
        // Pairs not listed are beyond every cut-off and add nothing.
        for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(i)) {
            if (p.res >= i) break;
            if (!selected(p.res)) continue;
            if (keptSums_.lennardJonesCurrent(p.block, pairLists_)) {
                keptSums_.replayLennardJones(p.block, sum);
            } else {
                addLennardJonesPair<Distances::FromMap>(i, atomsI, pairLists_.sphere(i), p, 0, sum.attract, sum.other);
            }
        }
    }
    return {sum.attract, sum.total()};
}

double SideChains::gccLennardJones() const { return 2.0 * lennardJonesSums(PairSelection::All, {}).total; }

double SideChains::gccLennardJonesAttract() const { return lennardJonesSums(PairSelection::All, {}).attract; }

double SideChains::gccLennardJonesPacked(std::span<const int> counts) const {
    if (counts.size() < std::size_t(nRes)) fail("SideChains: fewer neighbour counts than residues\n");
    return lennardJonesSums(PairSelection::Packed, counts).total;
}

double SideChains::lccLennardJones(int res) const {
    checkResidue(res);
    const ResidueAtoms atoms = atomsOf(res);
    LennardJonesSum sum;
    for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(res))
        addLennardJonesPair<Distances::FromMap>(res, atoms, pairLists_.sphere(res), p, 0, sum.attract, sum.other);
    return sum.total();
}

// While the rotamers of one residue are tried, only its atoms from kFirstMovingSlot on
// move: the contributions of its other rows are listed once, in order, and replayed into
// the sums at every trial, so each trial adds the very same values in the same order. The
// rows are measured a partner's block at a time, as the trials measure theirs, from the
// partner atoms the trials then read.
void SideChains::prepareTrialRows(int res) {
    static_assert(kFirstMovingSlot <= kMovingSlotCount && kFirstDesolvatedSlot < kFirstMovingSlot);
    constexpr double kNever = DistanceBlock::kNever;
    constexpr double kSquaredLj = squaredBound(kLennardJonesCutoff);
    constexpr double kSquaredLk = squaredBound(kSolvationCutoff);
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
    const int* elementsI = atomElement[ti];
    // A trial the lists cover reaches no farther than the type's bound, the fixed atoms no
    // farther than the farthest of them (which the bound holds too, as long as the lists stand).
    double fixedReach = 0.0;
    for (int a = 0; a < ni; ++a) fixedReach = std::max(fixedReach, directDistance(res, a, res, kSlotCA));
    const double trialReach = std::max(pairLists_.reachBound(ti), fixedReach);
    // The solvation sum of CB, which does not move either: a pair not near adds nothing to
    // it (all its atoms lie beyond the cut-off), so it is the same at every trial.
    const bool hasCB = n > kFirstDesolvatedSlot;
    const int typeCB = hasCB ? solvType[ti][kFirstDesolvatedSlot] : 0;
    const SolvationAtom cbFactors = solvationAtomOf(*this, typeCB);
    double cbSum = 0.0;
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
        // the cells, which a pair not near at this moment does not keep current).
        const double ljBound = pairLists_.rowBound(j, kLennardJonesCutoff);
        const double lkBound = pairLists_.rowBound(j, kSolvationCutoff);
        block.clear();
        for (int a = 0; a < ni; ++a) {
            const double* atom = allAtom(res, a);
            const double toCA = std::sqrt(DistanceBlock::squaredTo(atom, lanes, kSlotCA));
            const bool ljRow = toCA < ljBound;
            const bool lkRow = a == kFirstDesolvatedSlot && toCA < lkBound;
            if (!ljRow && !lkRow) continue;
            // Backbone atoms are never scored against each other.
            block.measureRowFrom(a, atom, lanes, a < kBackboneAtomCount ? kBackboneAtomCount : 0,
                                 ljRow ? kSquaredLj : kNever, lkRow ? kSquaredLk : kNever);
        }
        const int* elementsJ = atomElement[tj];
        block.larger.forEach([&](int pair) {
            const double d = std::sqrt(block.squared[std::size_t(pair)]);
            const int ea = elementsI[pair / kPartnerLanes];
            const int eb = elementsJ[pair % kPartnerLanes];
            if (d < kLennardJonesCutoff) rows.energies.push_back(lennardJonesPair(ea, eb, d));
        });
        // Only CB's row takes the smaller cut-off.
        block.smaller.forEach([&](int pair) {
            const double d = std::sqrt(block.squared[std::size_t(pair)]);
            const int typeJ = solvType[tj][pair % kPartnerLanes];
            if (d < kSolvationCutoff) cbSum += solvationPair(cbFactors, solvRadius[typeJ], lkParams[typeJ][kVolume], d);
        });
    }
    rows.start.push_back(rows.energies.size());
    rows.cbSolvation.reset();
    if (hasCB) rows.cbSolvation = cbSum;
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

// ---- Lazaridis-Karplus solvation ----

double SideChains::lazaridisKarplusPair(int typeI, int typeJ, double r) const {
    return solvationPair(solvationAtomOf(*this, typeI), solvRadius[typeJ], lkParams[typeJ][kVolume], r);
}

double SideChains::lccLazaridisKarplusCalc(int typeI, int typeJ, double r) const {
    if (typeI < 0 || typeI >= solvationTypeCount || typeJ < 0 || typeJ >= solvationTypeCount) {
        return 0.0;
    }
    return lazaridisKarplusPair(typeI, typeJ, r);
}

// The atoms from CB on, each with its sum over the partners; `cbSum`, when given, is the
// sum of CB, known already. Partner by partner, each atom's sum takes its values in the
// order of the partners, then of their atoms.
template <SideChains::Distances D>
SideChains::SolvationSums SideChains::solvationOf(int res, ResidueAtoms atoms, const ResidueSphere& sphere,
                                                  double cutoff, std::optional<double> cbSum) const {
    const int t = residueTypes[std::size_t(res)];
    const int n = refAtomCount[t] + 3;
    const int first = cbSum ? kFirstDesolvatedSlot + 1 : kFirstDesolvatedSlot;
    // The factors of each atom's pair terms, taken once rather than per partner.
    std::array<SolvationAtom, allAtomSlotCount> factors{};
    for (int a = first; a < n; ++a) factors[std::size_t(a)] = solvationAtomOf(*this, solvType[t][a]);
    std::array<double, allAtomSlotCount> sums{};
    for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(res)) {
        // The near test does not depend on the atom: taken once per partner.
        if (!pairLists_.near(p.caDistance, res, sphere, p.res, cutoff)) continue;
        const int j = p.res;
        const int tj = residueTypes[std::size_t(j)];
        const int nj = refAtomCount[tj] + 3;
        const double* cells = dmapAllAtom.block(p.block);
        const int rowLength = dmapAllAtom.rowLength(res, j);
        const int step = res > j ? 1 : rowLength;
        // An atom farther from the CA of j than j's reach plus the cut-off: nothing to add.
        const double rowBound = pairLists_.rowBound(j, cutoff);
        for (int a = first; a < n; ++a) {
            const SolvationAtom& atomFactors = factors[std::size_t(a)];
            const double* d = cells + (res > j ? a * rowLength : a);
            const double* atomA = atoms(a);
            if (!(pairDistance<D>(res, atomA, j, kSlotCA, d, step) < rowBound)) continue;
            double s = sums[std::size_t(a)];
            for (int b = 0; b < nj; ++b) {
                const double r = pairDistance<D>(res, atomA, j, b, d, step);
                if (r < cutoff) {
                    const int typeJ = solvType[tj][b];
                    s += solvationPair(atomFactors, solvRadius[typeJ], lkParams[typeJ][kVolume], r);
                }
            }
            sums[std::size_t(a)] = s;
        }
    }
    return solvationTotals(t, sums, cbSum);
}

SideChains::SolvationSums SideChains::solvationTotals(int t, const std::array<double, allAtomSlotCount>& sums,
                                                      std::optional<double> cbSum) const {
    const int n = refAtomCount[t] + 3;
    SolvationSums out{0.0, 0.0, 0.0};
    for (int a = kFirstDesolvatedSlot; a < n; ++a) {
        const int ti = solvType[t][a];
        const double s = a == kFirstDesolvatedSlot && cbSum ? *cbSum : sums[std::size_t(a)];
        const double ref = lkParams[ti][kReference];
        // An atom whose neighbours would more than cancel its reference free energy adds
        // nothing.
        if (std::fabs(ref) > std::fabs(s)) out.energy += ref + s;
        out.reference += ref;
        out.solvation += s;
    }
    return out;
}

double SideChains::solvationFromMap(int res, double cutoff) const {
    return solvationOf<Distances::FromMap>(res, atomsOf(res), pairLists_.sphere(res), cutoff, std::nullopt).energy;
}

double SideChains::lccLazaridisKarplus(int res) const {
    checkResidue(res);
    return solvationFromMap(res, kSolvationCutoff);
}

double SideChains::gccLazaridisKarplus() const {
    double sum = 0.0;
    for (int i = 0; i < nRes; ++i) {
        const bool kept = keptSums_.solvationCurrent(i, pairLists_);
        sum += kept ? keptSums_.solvation(i) : solvationFromMap(i, kSolvationCutoff);
    }
    return sum;
}

double SideChains::trialSolvation(int res) const {
    const TrialRows& rows = trialRowsOf(res);
    const bool listed = rows.currentFor(res, pairLists_);
    return solvationOf<Distances::FromMap>(res, atomsOf(res), pairLists_.sphere(res), kSolvationCutoff,
                                           listed ? rows.cbSolvation : std::nullopt)
        .energy;
}

double SideChains::lccLazaridisKarplusTest(int res) const {
    checkResidue(res);
    const SolvationSums sums = solvationOf<Distances::FromMap>(res, atomsOf(res), pairLists_.sphere(res),
                                                               kSolvationReportCutoff, std::nullopt);
    std::cout << "\t" << sums.reference << "\t" << sums.solvation << "\t";
    return sums.energy;
}

double SideChains::gccLazaridisKarplusShow() const {
    double sum = 0.0;
    for (int i = 0; i < nRes; ++i) {
        const double energy = lccLazaridisKarplusTest(i);
        std::cout << "\t" << energy << std::endl;
        sum += energy;
    }
    return sum;
}

double SideChains::lccLazaridisKarplusCalcPercent(int typeI, int typeJ, double r) const {
    if (typeI < 0 || typeI >= solvationTypeCount || typeJ < 0 || typeJ >= solvationTypeCount) {
        return 0.0;
    }
    const double closest = kLkPercentClosest * (solvRadius[typeI] + solvRadius[typeJ]);
    if (r < closest) r = closest;
    const double lambda = lkParams[typeI][kLambda];
    const double reduced = (r - solvRadius[typeI]) / lambda;
    return std::exp(-(reduced * reduced)) / lambda * lkParams[typeJ][kVolume] / (r * r);
}

double SideChains::lccLazaridisKarplusPercent(int res) const {
    checkResidue(res);
    const int t = residueTypes[std::size_t(res)];
    const int n = refAtomCount[t] + 3;
    double total = 0.0;
    int atoms = 0;
    for (int a = kFirstDesolvatedSlot; a < n; ++a) {
        const int ti = solvType[t][a];
        double s = 0.0;
        for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(res)) {
            const int j = p.res;
            if (!pairLists_.near(p.caDistance, res, j, kSolvationCutoff)) continue;
            const int tj = residueTypes[std::size_t(j)];
            const int nj = refAtomCount[tj] + 3;
            const double* cells = dmapAllAtom.block(p.block);
            const int rowLength = dmapAllAtom.rowLength(res, j);
            for (int b = 0; b < nj; ++b) {
                const double d = res > j ? cells[a * rowLength + b] : cells[b * rowLength + a];
                if (d < kSolvationCutoff) s += lccLazaridisKarplusCalcPercent(ti, solvType[tj][b], d);
            }
        }
        total += std::fabs(s);
        ++atoms;
    }
    // Glycine has no atom to desolvate: it counts as fully solvated.
    if (atoms == 0) return 1.0;
    const double most = kLkPercentPerAtom * atoms;
    return (most - total) / most;
}

// ---- Acceptor hydrogen bonds ----

double SideChains::hydrogenBondDistancePenalty(double d) { return hydrogenBondPenalty(d); }

double SideChains::hydrogenAcceptorMinDonorDist(int res, int slot) const {
    checkResidue(res);
    if (slot < 0 || slot >= allAtomSlotCount) fail("SideChains: atom slot out of range\n");
    return nearestDonorDistance(res, allAtom(res, slot));
}

double SideChains::nearestDonorDistance(int res, const double* acceptor) const {
    double nearest = kNoDonorDistance;
    // Residues not listed have every atom beyond the largest cut-off plus its margin, so a
    // donor found nearer among the listed ones is the nearest of all (the minimum does not
    // depend on the order of the search).
    for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(res)) {
        const int n = donorSlotCount_[std::size_t(p.res)];
        for (int k = 0; k < n; ++k) {
            const double* donor = allAtom(p.res, donorSlots_[std::size_t(p.res)][std::size_t(k)]);
            const double d = measuredDistance(res, acceptor, p.res, donor);
            if (d < nearest) nearest = d;
        }
    }
    if (dmapAllAtom.listed() && nearest < kLargestCutoff + kNearPairMargin) return nearest;
    nearest = kNoDonorDistance;
    for (const AtomRef& donor : donors) {
        if (donor.res == res) continue;
        const double d = measuredDistance(res, acceptor, donor.res, allAtom(donor.res, donor.slot));
        if (d < nearest) nearest = d;
    }
    return nearest;
}

double SideChains::gccHydrogenAcceptorBonding() const {
    double sum = 0.0;
    for (const AtomRef& acceptor : acceptors) {
        sum += hydrogenBondPenalty(hydrogenAcceptorMinDonorDist(acceptor.res, acceptor.slot));
    }
    return sum;
}

double SideChains::lccHydrogenAcceptorBonding(int res) const {
    checkResidue(res);
    return hydrogenBondingOf(res, atomsOf(res));
}

double SideChains::hydrogenBondingOf(int res, ResidueAtoms atoms) const {
    double sum = 0.0;
    for (int s = 0; s < allAtomSlotCount; ++s) {
        if (isAcceptor[std::size_t(res)][std::size_t(s)]) {
            sum += hydrogenBondPenalty(nearestDonorDistance(res, atoms(s)));
        }
    }
    return sum;
}

// ---- Charge-charge ----

double SideChains::gccChargeChargeAll() const {
    double sum = 0.0;
    auto addPairs = [&](const std::vector<AtomRef>& first, const std::vector<AtomRef>& second, double sign) {
        for (const AtomRef& p : first) {
            for (const AtomRef& q : second) {
                if (p.res == q.res) continue;
                sum += chargePair(sign, directDistance(p.res, p.slot, q.res, q.slot));
            }
        }
    };
    addPairs(positives, negatives, -1.0);
    addPairs(negatives, positives, -1.0);
    addPairs(positives, positives, 1.0);
    addPairs(negatives, negatives, 1.0);
    return kChargeScale * sum;
}

double SideChains::lccChargeChargeAll(int res) const {
    checkResidue(res);
    return chargesOf(res, atomsOf(res));
}

double SideChains::chargesOf(int res, ResidueAtoms atoms) const {
    const int t = residueTypes[std::size_t(res)];
    double sum = 0.0;
    auto addAgainst = [&](int slot, const std::vector<AtomRef>& others, double sign) {
        for (const AtomRef& q : others) {
            if (q.res == res) continue;
            sum += chargePair(sign, measuredDistance(res, atoms(slot), q.res, allAtom(q.res, q.slot)));
        }
    };
    if (res == 0 || t == typeLysine || t == typeArginine) {
        for (int s = 0; s < allAtomSlotCount; ++s) {
            if (!isPositive[std::size_t(res)][std::size_t(s)]) continue;
            addAgainst(s, negatives, -1.0);
            addAgainst(s, positives, 1.0);
        }
    }
    if (res == nRes - 1 || t == typeAspartate || t == typeGlutamate) {
        for (int s = 0; s < allAtomSlotCount; ++s) {
            if (!isNegative[std::size_t(res)][std::size_t(s)]) continue;
            addAgainst(s, positives, -1.0);
            addAgainst(s, negatives, 1.0);
        }
    }
    return kChargeScale * sum;
}

// ---- Weighted totals ----

// Every total of the all-atom terms is formed here, in one fixed order of addition:
// floating-point addition is not associative, and this order, the plain path's, is the one
// the golden outputs hold, so each path to a total gives the same bits. The fast total
// weights the attractive Lennard-Jones part alone and adds the charges before the hydrogen
// bonds.
double SideChains::weightedAllAtom(const AllAtomTerms& terms, Total total) {
    const bool fast = total == Total::Fast;
    const double hydrogenBonds = kHydrogenBondWeight * terms.hydrogenBonds;
    const double charges = kChargeWeight * terms.charges;
    double e = 0.0;
    e += fast ? kAttractWeight * terms.lennardJones : terms.lennardJones;
    e += kSolvationWeight * terms.solvation;
    e += fast ? charges : hydrogenBonds;
    e += fast ? hydrogenBonds : charges;
    return e;
}

double SideChains::lccAllAtom(int res) const {
    return weightedAllAtom(
        {lccLennardJones(res), lccLazaridisKarplus(res), lccHydrogenAcceptorBonding(res), lccChargeChargeAll(res)});
}

double SideChains::gccAllAtom() const {
    return weightedAllAtom(
        {gccLennardJones(), gccLazaridisKarplus(), gccHydrogenAcceptorBonding(), gccChargeChargeAll()});
}

double SideChains::gccAllAtomFast() const {
    return weightedAllAtom(
        {gccLennardJonesAttract(), gccLazaridisKarplus(), gccHydrogenAcceptorBonding(), gccChargeChargeAll()},
        Total::Fast);
}

double SideChains::weightedTotal(int res, ResidueAtoms atoms, NearTermEnergies near) const {
    return weightedTotal(near, farTermsOf(res, atoms));
}

SideChains::FarTerms SideChains::farTermsOf(int res, ResidueAtoms atoms) const {
    return {hydrogenBondingOf(res, atoms), chargesOf(res, atoms)};
}

double SideChains::weightedTotal(NearTermEnergies near, FarTerms far) {
    return weightedAllAtom({near.lennardJones, near.solvation, far.hydrogenBonds, far.charges});
}

double SideChains::lccAllAtomTrial(int res) const {
    checkResidue(res);
    const double lennardJones = trialLennardJones(res);
    return weightedTotal(res, atomsOf(res), {lennardJones, trialSolvation(res)});
}

double SideChains::scoreSideChains() {
    globalGenerateDM_All();
    std::cout << "total VDW energy: " << gccLennardJones() << std::endl;
    for (int i = 0; i < nRes; ++i) std::cout << i << " " << lccLennardJones(i) << std::endl;
    return 0.0;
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
            keptSolvation_[std::size_t(i)] = solvationFromMap(i, kSolvationCutoff);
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
    static_assert(kSolvationCutoff <= kLennardJonesCutoff);
    constexpr double kNever = DistanceBlock::kNever;
    constexpr double kSquaredLj = squaredBound(kLennardJonesCutoff);
    constexpr double kSquaredLk = squaredBound(kSolvationCutoff);
    const std::span<const AllAtomDistanceMap::Partner> partners = dmapAllAtom.partners(res);
    const int ti = residueTypes[std::size_t(res)];
    const TrialRows& rows = trialRowsOf(res);
    const int moving = refAtomCount[ti] + 3 - kFirstMovingSlot;
    const int* elementsI = atomElement[ti] + kFirstMovingSlot;
    // The solvation factors of each moving atom, taken once per trial.
    std::array<SolvationAtom, kMovingSlotCount> lk{};
    for (int a = 0; a < moving; ++a) lk[std::size_t(a)] = solvationAtomOf(*this, solvType[ti][a + kFirstMovingSlot]);
    LennardJonesSum lj;
    std::array<double, kMovingSlotCount> lkSums{};
    DistanceBlock block;
    std::array<double, kBlockPairs> distances;
    // Partners out of reach are near for no trial the lists cover.
    for (std::size_t c = 0; c < rows.reachable.size(); ++c) {
        const std::size_t k = std::size_t(rows.reachable[c]);
        const AllAtomDistanceMap::Partner& p = partners[k];
        const int j = p.res;
        const int tj = residueTypes[std::size_t(j)];
        const PairLists::NearAt near =
            pairLists_.nearAt(p.caDistance, res, trial.sphere, j, kSolvationCutoff, kLennardJonesCutoff);
        const bool ljNear = near.larger && !prolinePeptideBond(res, j);
        const bool lkNear = near.smaller;
        if (ljNear) {
            for (std::size_t e = rows.start[k]; e < rows.start[k + 1]; ++e) lj(rows.energies[e]);
        }
        if (!ljNear && !lkNear) continue;
        const int* elementsJ = atomElement[tj];
        const int* solvJ = solvType[tj];
        const double ljBound = ljNear ? pairLists_.rowBound(j, kLennardJonesCutoff) : kNever;
        const double lkBound = lkNear ? pairLists_.rowBound(j, kSolvationCutoff) : kNever;
        const PartnerLanes& partner = rows.lanes[c];
        block.clear();
        for (int a = 0; a < moving; ++a) {
            // The squares of a - b and b - a are the same bits: which residue is the larger,
            // as measuredDistance orders them, does not matter here.
            const double* atom = trial.moving.data() + 3 * a;
            const double toCA = std::sqrt(DistanceBlock::squaredTo(atom, partner, kSlotCA));
            // A row whose atom lies beyond the partner's reach from its CA takes nothing.
            const bool ljRow = toCA < ljBound;
            const bool lkRow = toCA < lkBound;
            if (!ljRow && !lkRow) continue;
            block.measureRow(a, atom, partner, ljRow ? kSquaredLj : kNever, lkRow ? kSquaredLk : kNever);
        }
        block.larger.forEach([&](int pair) {
            const int a = pair / kPartnerLanes;
            const int b = pair % kPartnerLanes;
            const double d = std::sqrt(block.squared[std::size_t(pair)]);
            distances[std::size_t(pair)] = d;
            const int ea = elementsI[a];
            const int eb = elementsJ[b];
            if (d < kLennardJonesCutoff) lj(lennardJonesValue(ljContact_[ea][eb], ljEpsilon_[ea][eb], d));
        });
        // Every pair within the smaller cut-off is within the larger one, its row too (the row
        // bounds grow with the cut-off), so its root was taken above, unless this partner is
        // left out of the Lennard-Jones sum (a peptide bond with a proline).
        block.smaller.forEach([&](int pair) {
            const int a = pair / kPartnerLanes;
            const int b = pair % kPartnerLanes;
            const double d = ljNear ? distances[std::size_t(pair)] : std::sqrt(block.squared[std::size_t(pair)]);
            const int typeJ = solvJ[b];
            if (d < kSolvationCutoff) {
                lkSums[std::size_t(a)] +=
                    solvationPair(lk[std::size_t(a)], solvRadius[typeJ], lkParams[typeJ][kVolume], d);
            }
        });
    }
    std::array<double, allAtomSlotCount> sums{};
    std::copy(lkSums.begin(), lkSums.end(), sums.begin() + kFirstMovingSlot);
    return {lj.total(), solvationTotals(ti, sums, rows.cbSolvation).energy};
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
