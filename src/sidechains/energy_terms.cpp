// The four all-atom energy terms (Lennard-Jones 12-6, Lazaridis-Karplus solvation,
// acceptor hydrogen bonds, charge-charge), global and local, and their weighted totals.
#include <cmath>
#include <optional>

#include "error.h"
#include "sidechains/all_atom_weights.h"
#include "sidechains/near_term_loops.h"
#include "sidechains/pair_formulas.h"
#include "sidechains/side_chains.h"

namespace kestrelon {

namespace {

// The packed variant scores only residues with more CB neighbours than this.
constexpr int kPackedNeighbours = 15;

// In the percent variant, a distance below this fraction of the two atoms' summed solvation radii
// is raised to that value before the term is computed.
constexpr double kLkPercentClosest = 0.89;
// This is the most that one desolvated atom's absolute sum is taken to reach. The percent score
// divides by this value times the number of atoms.
constexpr double kLkPercentPerAtom = 5.0;

// Acceptor hydrogen bonds: the start of the nearest-donor search (an acceptor with no donor
// elsewhere keeps it).
constexpr double kNoDonorDistance = 1000.0;

// Charge-charge: the sum is scaled by 100.
constexpr double kChargeScale = 100.0;

}  // namespace

// ---- Lennard-Jones ----

double SideChains::lccLennardJones126(int elemI, int elemJ, double r) const {
    // Element indices outside [0, elementCount) score zero instead of failing.
    if (elemI < 0 || elemI >= elementCount || elemJ < 0 || elemJ >= elementCount) return 0.0;
    return lennardJonesPair(elemI, elemJ, r);
}

// Each residue pair is summed once. For residue i, the loop stops at the first partner whose index
// is not below i, so it relies on partners being listed in ascending residue order.
SideChains::LennardJonesParts SideChains::lennardJonesSums(PairSelection selection, std::span<const int> counts) const {
    auto selected = [&](int res) {
        // Packed selection keeps a pair only when both residues have more than kPackedNeighbours
        // CB neighbours. With All, the short-circuit never reads counts, so an empty span is
        // passed.
        return selection == PairSelection::All || counts[std::size_t(res)] > kPackedNeighbours;
    };
    LennardJonesSum sum;
    // The loop starts at 1 because residue 0 has no lower-indexed partner. It takes part only as
    // the partner of later residues.
    for (int i = 1; i < nRes; ++i) {
        if (!selected(i)) continue;
        const ResidueAtoms atomsI = atomsOf(i);
        // Pairs not listed are beyond every cut-off and add nothing.
        for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(i)) {
            if (p.res >= i) break;
            if (!selected(p.res)) continue;
            // A block whose kept values still stand under the current lists replays them in the
            // order the global sum adds them, instead of measuring the pair again.
            if (keptSums_.lennardJonesCurrent(p.block, pairLists_)) {
                keptSums_.replayLennardJones(p.block, sum);
            } else {
                addLennardJonesPair<Distances::FromMap>(i, atomsI, pairLists_.sphere(i), p, 0, sum.attract, sum.other);
            }
        }
    }
    // attract carries the attractive part alone, and total() combines it with the rest.
    return {sum.attract, sum.total()};
}

// lennardJonesSums counts each unordered pair once, and this global term doubles it. The
// attractive and packed variants are not doubled.
double SideChains::gccLennardJones() const { return 2.0 * lennardJonesSums(PairSelection::All, {}).total; }

double SideChains::gccLennardJonesAttract() const { return lennardJonesSums(PairSelection::All, {}).attract; }

double SideChains::gccLennardJonesPacked(std::span<const int> counts) const {
    // Packed selection indexes counts by residue, so a span shorter than nRes fails here before
    // any read.
    if (counts.size() < std::size_t(nRes)) fail("SideChains: fewer neighbour counts than residues\n");
    return lennardJonesSums(PairSelection::Packed, counts).total;
}

double SideChains::lccLennardJones(int res) const {
    checkResidue(res);
    const ResidueAtoms atoms = atomsOf(res);
    LennardJonesSum sum;
    // Unlike the global sum, every listed partner is visited whatever its index, and kept values
    // are not consulted.
    for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(res))
        addLennardJonesPair<Distances::FromMap>(res, atoms, pairLists_.sphere(res), p, 0, sum.attract, sum.other);
    return sum.total();
}

// ---- Lazaridis-Karplus solvation ----

double SideChains::lazaridisKarplusPair(int typeI, int typeJ, double r) const {
    // The two types play different roles: typeJ supplies the radius and volume, so swapping typeI
    // and typeJ generally gives a different value.
    return solvationPair(solvationAtomOf(typeI), solvRadius[typeJ], lkParams[typeJ][kVolume], r);
}

double SideChains::lccLazaridisKarplusCalc(int typeI, int typeJ, double r) const {
    if (typeI < 0 || typeI >= solvationTypeCount || typeJ < 0 || typeJ >= solvationTypeCount) {
        return 0.0;
    }
    return lazaridisKarplusPair(typeI, typeJ, r);
}

SideChains::SolvationSums SideChains::solvationTotals(int t, const std::array<double, allAtomSlotCount>& sums,
                                                      std::optional<double> cbSum) const {
    // n bounds the slots read for type t. The percent variant uses the same bound.
    const int n = refAtomCount[t] + 3;
    SolvationSums out{0.0, 0.0, 0.0};
    for (int a = kFirstDesolvatedSlot; a < n; ++a) {
        const int ti = solvType[t][a];
        // When cbSum is given, it replaces the sum of the first desolvated slot only; every other
        // slot reads sums.
        const double s = a == kFirstDesolvatedSlot && cbSum ? *cbSum : sums[std::size_t(a)];
        const double ref = lkParams[ti][kReference];
        // An atom whose neighbours would more than cancel its reference free energy adds
        // nothing.
        if (std::fabs(ref) > std::fabs(s)) out.energy += ref + s;
        // reference and solvation take each atom's raw values whether or not energy took them. For
        // example, ref −2 and s 3 add nothing to energy but −2 to reference and 3 to solvation.
        out.reference += ref;
        out.solvation += s;
    }
    return out;
}

SideChains::SolvationSums SideChains::solvationFromMap(int res, double cutoff) const {
    return solvationOf<Distances::FromMap>(res, atomsOf(res), pairLists_.sphere(res), cutoff, std::nullopt);
}

double SideChains::lccLazaridisKarplus(int res) const {
    checkResidue(res);
    return solvationFromMap(res, kSolvationCutoff).energy;
}

double SideChains::gccLazaridisKarplus() const {
    double sum = 0.0;
    for (int i = 0; i < nRes; ++i) {
        // A residue whose stamp still matches the current lists reuses its kept solvation energy.
        // Any other residue is measured again from the distance map.
        const bool kept = keptSums_.solvationCurrent(i, pairLists_);
        sum += kept ? keptSums_.solvation(i) : solvationFromMap(i, kSolvationCutoff).energy;
    }
    return sum;
}

double SideChains::lccLazaridisKarplusCalcPercent(int typeI, int typeJ, double r) const {
    if (typeI < 0 || typeI >= solvationTypeCount || typeJ < 0 || typeJ >= solvationTypeCount) {
        return 0.0;
    }
    // For example, radii 2.0 and 1.5 with r = 3.0 give closest = 0.89 × 3.5 = 3.115, so r is
    // raised to 3.115.
    const double closest = kLkPercentClosest * (solvRadius[typeI] + solvRadius[typeJ]);
    if (r < closest) r = closest;
    const double lambda = lkParams[typeI][kLambda];
    // The result is a Gaussian in the distance past typeI's radius, measured in units of typeI's
    // lambda. It is divided by lambda and scaled by typeJ's volume over r².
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
            // Partners whose CA distance puts them outside the solvation cut-off are skipped
            // before their block is read.
            if (!pairLists_.near(p.caDistance, res, j, kSolvationCutoff)) continue;
            const int tj = residueTypes[std::size_t(j)];
            const int nj = refAtomCount[tj] + 3;
            const double* cells = dmapAllAtom.block(p.block);
            const int rowLength = dmapAllAtom.rowLength(res, j);
            for (int b = 0; b < nj; ++b) {
                // A pair's block holds the higher-indexed residue's atoms as rows, so the index is
                // transposed when res is the lower of the two.
                const double d = res > j ? cells[a * rowLength + b] : cells[b * rowLength + a];
                if (d < kSolvationCutoff) s += lccLazaridisKarplusCalcPercent(ti, solvType[tj][b], d);
            }
        }
        // Each atom adds the magnitude of its sum. For example, 4 atoms give most = 20, and a
        // total of 5 gives (20 − 5) / 20 = 0.75. A total above most gives a negative score.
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
    // If no donor is found anywhere, this start value is returned.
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
    // The listed search is accepted only when the map is listed and its nearest donor lies within
    // the largest cut-off plus its margin. Otherwise every donor on another residue is searched
    // again from the start value.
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
        // Each acceptor is penalised by its nearest donor on another residue, after the slot check
        // in hydrogenAcceptorMinDonorDist.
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
        // atoms(s) supplies the acceptor's coordinates from the caller, while donors are read
        // through allAtom.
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
                // Pairs within one residue are skipped. Ordered pairs are visited, so an
                // opposite-charge pair is added once by each of the first two calls, and a
                // like-charge pair twice within its own call.
                if (p.res == q.res) continue;
                sum += chargePair(sign, directDistance(p.res, p.slot, q.res, q.slot));
            }
        }
    };
    // In chargePair, opposite charges take sign −1 and like charges take +1.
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
    // Positive atoms are looked for only on the first residue and on lysine and arginine. Negative
    // atoms are looked for only on the last residue and on aspartate and glutamate.
    if (res == 0 || t == typeLysine || t == typeArginine) {
        for (int s = 0; s < allAtomSlotCount; ++s) {
            if (!isPositive[std::size_t(res)][std::size_t(s)]) continue;
            // Each positive atom of res is paired once with every charged atom on other residues,
            // whereas the global sum visits each such pair in both orders.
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
    // The full total takes the whole Lennard-Jones term unweighted. The fast total takes only the
    // attractive part, scaled by kAttractWeight.
    e += fast ? kAttractWeight * terms.lennardJones : terms.lennardJones;
    e += kSolvationWeight * terms.solvation;
    // The fast and full totals add the two weighted terms in opposite orders. Swapping them in
    // either total could change its last bits.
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

// The near terms come from the caller. Only the hydrogen-bond and charge terms are computed here,
// from the given atoms.
double SideChains::weightedTotal(int res, ResidueAtoms atoms, NearTermEnergies near) const {
    return weightedTotal(near, farTermsOf(res, atoms));
}

SideChains::FarTerms SideChains::farTermsOf(int res, ResidueAtoms atoms) const {
    return {hydrogenBondingOf(res, atoms), chargesOf(res, atoms)};
}

double SideChains::weightedTotal(NearTermEnergies near, FarTerms far) {
    return weightedAllAtom({near.lennardJones, near.solvation, far.hydrogenBonds, far.charges});
}

}  // namespace kestrelon
