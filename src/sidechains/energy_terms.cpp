// All-atom distance map and the four all-atom energy terms (Lennard-Jones 12-6,
// Lazaridis-Karplus solvation, acceptor hydrogen bonds, charge-charge), global and local.
#include <cmath>
#include <iostream>

#include "error.h"
#include "geometry/vec_operations.h"
#include "sidechains/side_chains.h"

namespace kestrelon {

namespace {

// Lennard-Jones: the 12-6 curve is used while x = contact / r stays below this ratio,
// a linear wall rising to 10 as r goes to 0 beyond it.
constexpr double kLjCapRatio = 1.1243;
constexpr double kLjWallHeight = 10.0;
constexpr double kLjCutoff = 10.0;
constexpr int kBackboneAtoms = 5;  // N, CA, C, O, H: never scored against each other
constexpr int kFirstMovingSlot = 6;  // a new rotamer moves the atoms after CB only
// The packed variant scores only residues with more CB neighbours than this.
constexpr int kPackedNeighbours = 15;

// Lazaridis-Karplus: -1/(2 pi^1.5) to eight decimals, raised by a quarter for atoms
// that prefer to be buried (positive free energy of solvation).
constexpr double kLkPrefactor = -0.08979356;
constexpr double kLkHydrophobicFactor = 1.25;
constexpr double kLkCutoff = 7.0;
constexpr double kLkReportCutoff = 10.0;
constexpr int kFirstDesolvatedSlot = 5;  // CB on

// The map builders measure every atom pair of residues within this cut-off (plus a
// margin), the largest any term applies; the nearest-donor search uses it to know when
// the residues in reach already hold the nearest donor.
constexpr double kNearPairMargin = SideChains::nearPairMargin;
constexpr double kLargestCutoff = 10.0;
constexpr int kCASlot = 1;
static_assert(kLjCutoff <= kLargestCutoff && kLkReportCutoff <= kLargestCutoff &&
              kLkCutoff <= kLargestCutoff);
constexpr double kLkPercentClosest = 0.89;
constexpr double kLkPercentPerAtom = 5.0;
enum LkColumn { kVolume = 0, kFreeEnergy = 1, kLambda = 2, kReference = 3 };

// Acceptor hydrogen bonds: ideal donor distance, and the start of the nearest-donor
// search (an acceptor with no donor elsewhere keeps it).
constexpr double kHydrogenBondDistance = 2.9;
constexpr double kNoDonorDistance = 1000.0;

// Charge-charge: closer charges count as this far apart; the sum is scaled by 100.
constexpr double kClosestCharges = 2.0;
constexpr double kChargeScale = 100.0;

// Weights of the totals.
constexpr double kSolvationWeight = 20.0;
constexpr double kHydrogenBondWeight = 2.0;
constexpr double kChargeWeight = 10.0;
constexpr double kAttractWeight = 10.0;

double inverseSquare(double d) {
    if (d < kClosestCharges) d = kClosestCharges;
    return 1.0 / (d * d);
}

}  // namespace

// ---- Lennard-Jones ----

double SideChains::lennardJonesPair(int elemI, int elemJ, double r) const {
    const double x = ljContact_[elemI][elemJ] / r;
    if (x < kLjCapRatio) {
        const double x2 = x * x;
        const double x6 = x2 * x2 * x2;
        const double x12 = x6 * x6;
        return ljEpsilon_[elemI][elemJ] * (x12 - 2.0 * x6);
    }
    return kLjWallHeight - kLjWallHeight * kLjCapRatio / x;
}

double SideChains::lccLennardJones126(int elemI, int elemJ, double r) const {
    if (elemI < 0 || elemI >= elementCount || elemJ < 0 || elemJ >= elementCount) return 0.0;
    return lennardJonesPair(elemI, elemJ, r);
}

void SideChains::addLennardJonesPair(int i, const AllAtomDistanceMap::Partner& partner, double& negative,
                                     double& other, int firstRow) const {
    addLennardJonesPairFrom<false>(i, partner, negative, other, firstRow);
}

// Direct: the distances are measured from the coordinates (the same bits as the cells the
// map would hold for them), so a trial is scored without refreshing the map.
template <bool Direct>
void SideChains::addLennardJonesPairFrom(int i, const AllAtomDistanceMap::Partner& partner, double& negative,
                                         double& other, int firstRow, std::vector<double>* record) const {
    const int j = partner.res;
    const int ti = residueTypes[std::size_t(i)];
    const int tj = residueTypes[std::size_t(j)];
    // A peptide bond to or from a proline carries no contacts at all.
    if ((i - j == 1 || j - i == 1) && (ti == typeProline || tj == typeProline)) return;
    if (!nearPair(partner.caDistance, i, j, kLjCutoff)) return;
    const double* cells = dmapAllAtom.block(partner.block);
    // Rows of the block are the larger residue's slots.
    const int rowStep = i > j ? allAtomSlotCount : 1;
    const int columnStep = i > j ? 1 : allAtomSlotCount;
    const int ni = refAtomCount[ti] + 3;
    const int nj = refAtomCount[tj] + 3;
    const int* elementsI = atomElement[ti];
    const int* elementsJ = atomElement[tj];
    // Local sums, added in the same order, so the compiler keeps them in registers.
    double negativeSum = negative;
    double otherSum = other;
    // An atom of i farther from the CA of j than j's reach plus the cut-off (and a margin
    // far above rounding) has no atom of j within the cut-off: its row adds nothing.
    const double rowSkip = reach_[std::size_t(j)] + kLjCutoff + kNearPairMargin;
    for (int a = firstRow; a < ni; ++a) {
        const double* row = cells + a * rowStep;
        const double toCA = Direct ? directDistance(i, a, j, kCASlot) : row[kCASlot * columnStep];
        if (!(toCA < rowSkip)) continue;
        const int elementA = elementsI[a];
        // Backbone atoms are never scored against each other.
        for (int b = a < kBackboneAtoms ? kBackboneAtoms : 0; b < nj; ++b) {
            const double d = Direct ? directDistance(i, a, j, b) : row[b * columnStep];
            if (!(d < kLjCutoff)) continue;
            const double e = lennardJonesPair(elementA, elementsJ[b], d);
            if (record != nullptr) record->push_back(e);
            if (e < 0.0) {
                negativeSum += e;
            } else {
                otherSum += e;
            }
        }
    }
    negative = negativeSum;
    other = otherSum;
}

double SideChains::lennardJonesSums(const int* counts, double* attract) const {
    double negative = 0.0;
    double other = 0.0;
    // The whole sum replays the kept energies of unchanged blocks and computes the others,
    // adding every value in the same order.
    const bool kept = counts == nullptr && dmapAllAtom.listed() && ljBlockChanged_.size() == dmapAllAtom.pairCount();
    if (kept) ljNextValues_.clear();
    for (int i = 1; i < nRes; ++i) {
        if (counts != nullptr && !(counts[i] > kPackedNeighbours)) continue;
        // Pairs not listed are beyond every cut-off and add nothing.
        for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(i)) {
            if (p.res >= i) break;
            if (counts != nullptr && !(counts[p.res] > kPackedNeighbours)) continue;
            if (!kept) {
                addLennardJonesPair(i, p, negative, other);
                continue;
            }
            const std::size_t b = std::size_t(p.block);
            const std::size_t start = ljNextValues_.size();
            if (ljBlockChanged_[b] == 0) {
                const double* v = ljValues_.data() + ljStart_[b];
                for (std::size_t k = 0; k < ljCount_[b]; ++k) {
                    ljNextValues_.push_back(v[k]);
                    if (v[k] < 0.0) {
                        negative += v[k];
                    } else {
                        other += v[k];
                    }
                }
            } else {
                addLennardJonesPairFrom<false>(i, p, negative, other, 0, &ljNextValues_);
                ljBlockChanged_[b] = 0;
            }
            ljStart_[b] = start;
            ljCount_[b] = ljNextValues_.size() - start;
        }
    }
    if (kept) ljValues_.swap(ljNextValues_);
    if (attract != nullptr) *attract = negative;
    return negative + other;
}

double SideChains::gccLennardJones() const { return 2.0 * lennardJonesSums(nullptr, nullptr); }

double SideChains::gccLennardJonesAttract() const {
    double attract = 0.0;
    lennardJonesSums(nullptr, &attract);
    return attract;
}

double SideChains::gccLennardJonesPacked(std::span<const int> counts) const {
    if (counts.size() < std::size_t(nRes)) fail("SideChains: fewer neighbour counts than residues\n");
    return lennardJonesSums(counts.data(), nullptr);
}

double SideChains::lccLennardJones(int res) const {
    checkResidue(res);
    double negative = 0.0;
    double other = 0.0;
    for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(res)) addLennardJonesPair(res, p, negative, other);
    return negative + other;
}

// While the rotamers of one residue are tried, only its atoms from kFirstMovingSlot on
// move: the contributions of its other rows are listed once, in order, and replayed into
// the sums at every trial, so each trial adds the very same values in the same order.
void SideChains::prepareLennardJonesTrials(int res) {
    checkResidue(res);
    trialResidue_ = res;
    trialListGeneration_ = listGeneration_;
    trialStart_.clear();
    trialEnergies_.clear();
    const int ti = residueTypes[std::size_t(res)];
    const int ni = std::min(refAtomCount[ti] + 3, kFirstMovingSlot);
    for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(res)) {
        trialStart_.push_back(trialEnergies_.size());
        const int j = p.res;
        const int tj = residueTypes[std::size_t(j)];
        const int nj = refAtomCount[tj] + 3;
        // The same tests as addLennardJonesPair, on distances measured afresh (same bits as
        // the cells, which a pair not near at this moment does not keep current).
        const double rowSkip = reach_[std::size_t(j)] + kLjCutoff + kNearPairMargin;
        for (int a = 0; a < ni; ++a) {
            if (!(directDistance(res, a, j, kCASlot) < rowSkip)) continue;
            for (int b = a < kBackboneAtoms ? kBackboneAtoms : 0; b < nj; ++b) {
                const double d = directDistance(res, a, j, b);
                if (!(d < kLjCutoff)) continue;
                trialEnergies_.push_back(lennardJonesPair(atomElement[ti][a], atomElement[tj][b], d));
            }
        }
    }
    trialStart_.push_back(trialEnergies_.size());
    // The solvation sum of CB, which does not move either: a pair not near adds nothing to
    // it (all its atoms lie beyond the cut-off), so it is the same at every trial.
    trialHasCB_ = refAtomCount[ti] + 3 > kFirstDesolvatedSlot;
    trialCBSolvation_ = 0.0;
    if (trialHasCB_) {
        const int a = kFirstDesolvatedSlot;
        const int typeA = solvType[ti][a];
        for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(res)) {
            const int j = p.res;
            const int tj = residueTypes[std::size_t(j)];
            const int nj = refAtomCount[tj] + 3;
            if (!(directDistance(res, a, j, kCASlot) < reach_[std::size_t(j)] + kLkCutoff + kNearPairMargin)) continue;
            for (int b = 0; b < nj; ++b) {
                const double d = directDistance(res, a, j, b);
                if (d < kLkCutoff) trialCBSolvation_ += lazaridisKarplusPair(typeA, solvType[tj][b], d);
            }
        }
    }
}

double SideChains::trialLennardJones(int res) const {
    if (res != trialResidue_ || trialListGeneration_ != listGeneration_) return lccLennardJones(res);
    return trialLennardJonesFrom<false>(res);
}

double SideChains::trialLennardJonesDirect(int res) const {
    if (res != trialResidue_ || trialListGeneration_ != listGeneration_) fail("SideChains: no trial list\n");
    return trialLennardJonesFrom<true>(res);
}

template <bool Direct>
double SideChains::trialLennardJonesFrom(int res) const {
    const std::span<const AllAtomDistanceMap::Partner> partners = dmapAllAtom.partners(res);
    const int ti = residueTypes[std::size_t(res)];
    double negative = 0.0;
    double other = 0.0;
    for (std::size_t k = 0; k < partners.size(); ++k) {
        const AllAtomDistanceMap::Partner& p = partners[k];
        const int j = p.res;
        const int tj = residueTypes[std::size_t(j)];
        if ((res - j == 1 || j - res == 1) && (ti == typeProline || tj == typeProline)) continue;
        if (!nearPair(p.caDistance, res, j, kLjCutoff)) continue;
        for (std::size_t e = trialStart_[k]; e < trialStart_[k + 1]; ++e) {
            const double v = trialEnergies_[e];
            if (v < 0.0) {
                negative += v;
            } else {
                other += v;
            }
        }
        addLennardJonesPairFrom<Direct>(res, p, negative, other, kFirstMovingSlot);
    }
    return negative + other;
}

double SideChains::trialSolvation(int res) const {
    const bool listed = res == trialResidue_ && trialListGeneration_ == listGeneration_;
    return lazaridisKarplusResidue(res, kLkCutoff, nullptr, nullptr,
                                   listed && trialHasCB_ ? &trialCBSolvation_ : nullptr);
}

double SideChains::trialSolvationDirect(int res) const {
    if (res != trialResidue_ || trialListGeneration_ != listGeneration_) fail("SideChains: no trial list\n");
    return lazaridisKarplusResidueFrom<true>(res, kLkCutoff, nullptr, nullptr,
                                             trialHasCB_ ? &trialCBSolvation_ : nullptr);
}

double SideChains::trialTotal(int res, double lennardJones, double solvation) const {
    double e = 0.0;
    e += lennardJones;
    e += kSolvationWeight * solvation;
    e += kHydrogenBondWeight * lccHydrogenAcceptorBonding(res);
    e += kChargeWeight * lccChargeChargeAll(res);
    return e;
}

double SideChains::lccAllAtomTrial(int res) const {
    const double lennardJones = trialLennardJones(res);
    return trialTotal(res, lennardJones, trialSolvation(res));
}

// ---- Lazaridis-Karplus solvation ----

double SideChains::lazaridisKarplusPair(int typeI, int typeJ, double r) const {
    double c = kLkPrefactor;
    if (lkParams[typeI][kFreeEnergy] > 0.0) c = c * kLkHydrophobicFactor;
    const double contact = solvRadius[typeI] + solvRadius[typeJ];
    // Inside contact the distance is reflected about it, so overlap lowers the term again.
    if (r < contact) r = std::fabs(2.0 * contact - r);
    const double lambda = lkParams[typeI][kLambda];
    const double reduced = (r - solvRadius[typeI]) / lambda;
    return c * lkParams[typeI][kFreeEnergy] / lambda * std::exp(-(reduced * reduced)) *
           lkParams[typeJ][kVolume] / (r * r);
}

double SideChains::lccLazaridisKarplusCalc(int typeI, int typeJ, double r) const {
    if (typeI < 0 || typeI >= solvationTypeCount || typeJ < 0 || typeJ >= solvationTypeCount) {
        return 0.0;
    }
    return lazaridisKarplusPair(typeI, typeJ, r);
}

double SideChains::lazaridisKarplusResidue(int res, double cutoff, double* refSum, double* solvSum,
                                           const double* firstAtomSum) const {
    return lazaridisKarplusResidueFrom<false>(res, cutoff, refSum, solvSum, firstAtomSum);
}

template <bool Direct>
double SideChains::lazaridisKarplusResidueFrom(int res, double cutoff, double* refSum, double* solvSum,
                                               const double* firstAtomSum) const {
    const int t = residueTypes[std::size_t(res)];
    const int n = refAtomCount[t] + 3;
    const std::span<const AllAtomDistanceMap::Partner> partners = dmapAllAtom.partners(res);
    // The near test does not depend on the atom: taken once per partner.
    if (nearFlags_.size() < partners.size()) nearFlags_.resize(partners.size());
    for (std::size_t k = 0; k < partners.size(); ++k)
        nearFlags_[k] = nearPair(partners[k].caDistance, res, partners[k].res, cutoff) ? 1 : 0;
    double energy = 0.0;
    for (int a = kFirstDesolvatedSlot; a < n; ++a) {
        const int ti = solvType[t][a];
        double s = 0.0;
        if (a == kFirstDesolvatedSlot && firstAtomSum != nullptr) {
            s = *firstAtomSum;
        } else {
            for (std::size_t k = 0; k < partners.size(); ++k) {
                if (nearFlags_[k] == 0) continue;
                const AllAtomDistanceMap::Partner& p = partners[k];
                const int j = p.res;
                const int tj = residueTypes[std::size_t(j)];
                const int nj = refAtomCount[tj] + 3;
                const double* cells = dmapAllAtom.block(p.block);
                const int step = res > j ? 1 : allAtomSlotCount;
                const double* d = cells + (res > j ? a * allAtomSlotCount : a);
                // Atom a farther from the CA of j than j's reach plus the cut-off: nothing to add.
                const double toCA = Direct ? directDistance(res, a, j, kCASlot) : d[kCASlot * step];
                if (!(toCA < reach_[std::size_t(j)] + cutoff + kNearPairMargin)) continue;
                for (int b = 0; b < nj; ++b) {
                    const double r = Direct ? directDistance(res, a, j, b) : d[b * step];
                    if (r < cutoff) s += lazaridisKarplusPair(ti, solvType[tj][b], r);
                }
            }
        }
        const double ref = lkParams[ti][kReference];
        // An atom whose neighbours would more than cancel its reference free energy adds
        // nothing.
        if (std::fabs(ref) > std::fabs(s)) energy += ref + s;
        if (refSum != nullptr) *refSum += ref;
        if (solvSum != nullptr) *solvSum += s;
    }
    return energy;
}

double SideChains::lccLazaridisKarplus(int res) const {
    checkResidue(res);
    return lazaridisKarplusResidue(res, kLkCutoff, nullptr, nullptr);
}

double SideChains::gccLazaridisKarplus() const {
    const bool kept = dmapAllAtom.listed() && lkResidueChanged_.size() == std::size_t(nRes);
    double sum = 0.0;
    for (int i = 0; i < nRes; ++i) {
        if (!kept) {
            sum += lazaridisKarplusResidue(i, kLkCutoff, nullptr, nullptr);
            continue;
        }
        if (lkResidueChanged_[std::size_t(i)] != 0) {
            lkResidueEnergy_[std::size_t(i)] = lazaridisKarplusResidue(i, kLkCutoff, nullptr, nullptr);
            lkResidueChanged_[std::size_t(i)] = 0;
        }
        sum += lkResidueEnergy_[std::size_t(i)];
    }
    return sum;
}

double SideChains::lccLazaridisKarplusTest(int res) const {
    checkResidue(res);
    double refSum = 0.0;
    double solvSum = 0.0;
    const double energy = lazaridisKarplusResidue(res, kLkReportCutoff, &refSum, &solvSum);
    std::cout << "\t" << refSum << "\t" << solvSum << "\t";
    return energy;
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
            if (!nearPair(p.caDistance, res, j, kLkCutoff)) continue;
            const int tj = residueTypes[std::size_t(j)];
            const int nj = refAtomCount[tj] + 3;
            const double* cells = dmapAllAtom.block(p.block);
            for (int b = 0; b < nj; ++b) {
                const double d = res > j ? cells[a * allAtomSlotCount + b] : cells[b * allAtomSlotCount + a];
                if (d < kLkCutoff) s += lccLazaridisKarplusCalcPercent(ti, solvType[tj][b], d);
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

double SideChains::hydrogenBondDistancePenalty(double d) {
    const double off = std::fabs(d - kHydrogenBondDistance);
    return off * off;
}

double SideChains::hydrogenAcceptorMinDonorDist(int res, int slot) const {
    checkResidue(res);
    if (slot < 0 || slot >= allAtomSlotCount) fail("SideChains: atom slot out of range\n");
    double nearest = kNoDonorDistance;
    // Residues not listed have every atom beyond the largest cut-off plus its margin, so a
    // donor found nearer among the listed ones is the nearest of all (the minimum does not
    // depend on the order of the search).
    for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(res)) {
        const int n = donorSlotCount_[std::size_t(p.res)];
        for (int k = 0; k < n; ++k) {
            const double d = directDistance(res, slot, p.res, donorSlots_[std::size_t(p.res)][std::size_t(k)]);
            if (d < nearest) nearest = d;
        }
    }
    if (dmapAllAtom.listed() && nearest < kLargestCutoff + kNearPairMargin) return nearest;
    nearest = kNoDonorDistance;
    for (const AtomRef& donor : donors) {
        if (donor.res == res) continue;
        const double d = directDistance(res, slot, donor.res, donor.slot);
        if (d < nearest) nearest = d;
    }
    return nearest;
}

double SideChains::gccHydrogenAcceptorBonding() const {
    double sum = 0.0;
    for (const AtomRef& acceptor : acceptors) {
        sum += hydrogenBondDistancePenalty(hydrogenAcceptorMinDonorDist(acceptor.res, acceptor.slot));
    }
    return sum;
}

double SideChains::lccHydrogenAcceptorBonding(int res) const {
    checkResidue(res);
    double sum = 0.0;
    for (int s = 0; s < allAtomSlotCount; ++s) {
        if (isAcceptor[std::size_t(res)][std::size_t(s)]) {
            sum += hydrogenBondDistancePenalty(hydrogenAcceptorMinDonorDist(res, s));
        }
    }
    return sum;
}

// ---- Charge-charge ----

double SideChains::gccChargeChargeAll() const {
    double sum = 0.0;
    auto addPairs = [&](const std::vector<AtomRef>& first, const std::vector<AtomRef>& second,
                        double sign) {
        for (const AtomRef& p : first) {
            for (const AtomRef& q : second) {
                if (p.res == q.res) continue;
                sum += sign * inverseSquare(directDistance(p.res, p.slot, q.res, q.slot));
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
    const int t = residueTypes[std::size_t(res)];
    double sum = 0.0;
    auto addAgainst = [&](int slot, const std::vector<AtomRef>& others, double sign) {
        for (const AtomRef& q : others) {
            if (q.res == res) continue;
            sum += sign * inverseSquare(directDistance(res, slot, q.res, q.slot));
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

double SideChains::lccAllAtom(int res) const {
    double e = 0.0;
    e += lccLennardJones(res);
    e += kSolvationWeight * lccLazaridisKarplus(res);
    e += kHydrogenBondWeight * lccHydrogenAcceptorBonding(res);
    e += kChargeWeight * lccChargeChargeAll(res);
    return e;
}

double SideChains::gccAllAtom() const {
    double e = 0.0;
    e += gccLennardJones();
    e += kSolvationWeight * gccLazaridisKarplus();
    e += kHydrogenBondWeight * gccHydrogenAcceptorBonding();
    e += kChargeWeight * gccChargeChargeAll();
    return e;
}

double SideChains::gccAllAtomFast() const {
    double e = 0.0;
    e += kAttractWeight * gccLennardJonesAttract();
    e += kSolvationWeight * gccLazaridisKarplus();
    e += kChargeWeight * gccChargeChargeAll();
    e += kHydrogenBondWeight * gccHydrogenAcceptorBonding();
    return e;
}

double SideChains::scoreSideChains() {
    globalGenerateDM_All();
    std::cout << "total VDW energy: " << gccLennardJones() << std::endl;
    for (int i = 0; i < nRes; ++i) std::cout << i << " " << lccLennardJones(i) << std::endl;
    return 0.0;
}

}  // namespace kestrelon
