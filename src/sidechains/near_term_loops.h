// The loops of the near terms over one pair of residues, Lennard-Jones and solvation, on
// distances read from the map or measured afresh: templates that the plain terms
// (energy_terms.cpp) and the speed layer's kernels (term_kernels.cpp) both inline, so that
// each loop is written once and adds its values in the one plain order.
#pragma once

#include <array>
#include <optional>

#include "sidechains/pair_formulas.h"
#include "sidechains/side_chains.h"

namespace kestrelon {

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

// The atom pairs of res and a partner within the cut-off, rows of res from firstRow to endRow:
// visit(a, b, d) row by row, each row's pairs in the partner's atom order, the order every sum
// adds them in. A row whose atom lies farther from the partner's CA than its reach plus the
// cut-off holds none and is passed over. Backbone atoms are never paired with each other.
template <SideChains::Distances D, class Visit>
void SideChains::forEachPairWithin(int res, ResidueAtoms atoms, const AllAtomDistanceMap::Partner& partner,
                                   int firstRow, int endRow, double cutoff, Visit&& visit) const {
    const int j = partner.res;
    const int nj = refAtomCount[residueTypes[std::size_t(j)]] + 3;
    const double* cells = dmapAllAtom.block(partner.block);
    // Rows of the block are the larger residue's atoms.
    const int rowStep = res > j ? dmapAllAtom.rowLength(res, j) : 1;
    const int columnStep = res > j ? 1 : dmapAllAtom.rowLength(res, j);
    const double rowBound = pairLists_.rowBound(j, cutoff);
    for (int a = firstRow; a < endRow; ++a) {
        const double* row = cells + a * rowStep;
        const double* atomA = atoms(a);
        if (!(pairDistance<D>(res, atomA, j, kSlotCA, row, columnStep) < rowBound)) continue;
        for (int b = a < kBackboneAtomCount ? kBackboneAtomCount : 0; b < nj; ++b) {
            const double d = pairDistance<D>(res, atomA, j, b, row, columnStep);
            if (d < cutoff) visit(a, b, d);
        }
    }
}

// Every value of the pair (i, partner) from row firstRow of i on, handed to sink in the
// order the sums add them. The sink comes in and goes out by value, so that sums it holds
// stay in registers.
template <SideChains::Distances D, class Sink>
Sink SideChains::lennardJonesValues(int i, ResidueAtoms atomsI, const ResidueSphere& sphereI,
                                    const AllAtomDistanceMap::Partner& partner, int firstRow, Sink sink) const {
    const int j = partner.res;
    if (prolinePeptideBond(i, j)) return sink;
    if (!pairLists_.near(partner.caDistance, i, sphereI, j, kLennardJonesCutoff)) return sink;
    const int* elementsI = atomElement[residueTypes[std::size_t(i)]];
    const int* elementsJ = atomElement[residueTypes[std::size_t(j)]];
    forEachPairWithin<D>(i, atomsI, partner, firstRow, allAtomCount(i), kLennardJonesCutoff,
                         [&](int a, int b, double d) { sink(lennardJonesPair(elementsI[a], elementsJ[b], d)); });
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

// The atoms from CB on, each with its sum over the partners; `cbSum`, when given, is the
// sum of CB, known already. Partner by partner, each atom's sum takes its values in the
// order of the partners, then of their atoms.
template <SideChains::Distances D>
SideChains::SolvationSums SideChains::solvationOf(int res, ResidueAtoms atoms, const ResidueSphere& sphere,
                                                  double cutoff, std::optional<double> cbSum) const {
    const int t = residueTypes[std::size_t(res)];
    const int n = refAtomCount[t] + 3;
    // The walk's backbone rule leaves every solvation pair in.
    static_assert(kFirstDesolvatedSlot >= kBackboneAtomCount);
    const int first = cbSum ? kFirstDesolvatedSlot + 1 : kFirstDesolvatedSlot;
    // The factors of each atom's pair terms, taken once rather than per partner.
    std::array<SolvationAtom, allAtomSlotCount> factors{};
    for (int a = first; a < n; ++a) factors[std::size_t(a)] = solvationAtomOf(solvType[t][a]);
    std::array<double, allAtomSlotCount> sums{};
    for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(res)) {
        // The near test does not depend on the atom: taken once per partner.
        if (!pairLists_.near(p.caDistance, res, sphere, p.res, cutoff)) continue;
        const int* solvJ = solvType[residueTypes[std::size_t(p.res)]];
        forEachPairWithin<D>(res, atoms, p, first, n, cutoff, [&](int a, int b, double d) {
            const int typeJ = solvJ[b];
            sums[std::size_t(a)] +=
                solvationPair(factors[std::size_t(a)], solvRadius[typeJ], lkParams[typeJ][kVolume], d);
        });
    }
    return solvationTotals(t, sums, cbSum);
}

}  // namespace kestrelon
