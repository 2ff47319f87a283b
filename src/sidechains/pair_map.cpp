// The all-atom map's refreshes, global and for one residue: every pair near enough for a
// cut-off term measured again where its atoms have moved; and a distance as the terms read it.
#include <algorithm>
#include <array>

#include "error.h"
#include "sidechains/side_chains.h"

namespace kestrelon {

// Only the slots a residue uses are measured: the terms never read the others. A pair
// not near adds nothing to any term now; its cells are left as they are and it is measured
// in full once it comes near again.
void SideChains::measurePair(int i, int j, double caDistance, int block) {
    if (double* cells = takePairToMeasure(i, j, caDistance, block)) measureCells(i, j, cells);
}

// The block's cells to measure in full, its record already saying so; null for a pair not near.
double* SideChains::takePairToMeasure(int i, int j, double caDistance, int block) {
    if (!pairLists_.near(caDistance, i, j, kLargestCutoff)) {
        pairLists_.blockLeftStale(block);
        return nullptr;
    }
    // Every cell is measured before any is read.
    double* cells = dmapAllAtom.blockToOverwrite(block, i, j);
    pairLists_.blockMeasured(block, i, j);
    return cells;
}

void SideChains::measureCells(int i, int j, double* cells) const {
    const int ni = allAtomCount(i);
    const int nj = allAtomCount(j);
    for (int a = 0; a < ni; ++a) {
        const double* p = allAtom(i, a);
        double* row = cells + a * nj;
        for (int b = 0; b < nj; ++b) row[b] = calcDistanceVO(p, allAtom(j, b));
    }
}

void SideChains::globalGenerateDM_All() {
    refreshAllPairs();
    // Once global values are kept they follow the map, for the global sums that follow.
    if (keptSums_.holdsValues()) keepGlobalTermValues();
}

// A pair measured in full whose atoms have not moved since keeps its cells: measuring
// them again would give the same bits. Every other pair is measured: which ones, their
// records and their cells' place in the pool are settled by one thread in pair order, then
// the cells, each block written by one part alone, are measured side by side.
void SideChains::refreshAllPairs() {
    for (int i = 0; i < nRes; ++i) pairLists_.measure(i, atomsOf(i), allAtomCount(i), dmapAllAtom.partners(i));
    if (!pairLists_.current(dmapAllAtom, allAtom, residueTypes)) pairLists_.list(dmapAllAtom, allAtom, residueTypes);
    std::array<int, allAtomSlotCount> moved{};
    for (int i = 0; i < nRes; ++i) {
        residueMoved_[std::size_t(i)] = pairLists_.takeMovedSlots(i, atomsOf(i), allAtomCount(i), moved) > 0 ? 1 : 0;
    }
    pairsToMeasure_.clear();
    for (int i = 1; i < nRes; ++i) {
        for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(i)) {
            if (p.res >= i) break;
            if (pairLists_.blockComplete(p.block) && residueMoved_[std::size_t(i)] == 0 &&
                residueMoved_[std::size_t(p.res)] == 0 && pairLists_.near(p.caDistance, i, p.res, kLargestCutoff)) {
                continue;
            }
            double* cells = takePairToMeasure(i, p.res, p.caDistance, p.block);
            if (cells == nullptr) continue;
            // One thread measures as it goes, holding no list.
            if (threads_ > 1) {
                pairsToMeasure_.push_back({i, p.res, cells});
            } else {
                measureCells(i, p.res, cells);
            }
        }
    }
    const int count = int(pairsToMeasure_.size());
    runParts((count + kPairsPerPart - 1) / kPairsPerPart, threads_, [&](int part) {
        for (int k = part * kPairsPerPart; k < std::min(count, (part + 1) * kPairsPerPart); ++k) {
            const PairToMeasure& pair = pairsToMeasure_[std::size_t(k)];
            measureCells(pair.i, pair.j, pair.cells);
        }
    });
}

// Leaves the map as the global refresh would for the pairs of res: only the pairs in
// reach are visited, and of a pair measured in full before only the cells of the atoms
// of res that moved are measured again (the others would get the same bits). A moved CA
// or a reach beyond the bound of the lists lists them again first; no global values are
// kept then, for trials follow, not global sums.
void SideChains::localGenerateDM_All(int res) {
    checkResidue(res);
    pairLists_.measure(res, atomsOf(res), allAtomCount(res), dmapAllAtom.partners(res));
    if (!pairLists_.covers(dmapAllAtom, res, allAtom(res, kSlotCA), residueTypes[std::size_t(res)])) {
        refreshAllPairs();
        return;
    }
    std::array<int, allAtomSlotCount> moved{};
    const int movedCount = pairLists_.takeMovedSlots(res, atomsOf(res), allAtomCount(res), moved);
    for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(res)) {
        const int i = std::max(res, p.res), j = std::min(res, p.res);
        if (!pairLists_.blockComplete(p.block) || !pairLists_.near(p.caDistance, i, j, kLargestCutoff)) {
            measurePair(i, j, p.caDistance, p.block);
            continue;
        }
        if (movedCount > 0) pairLists_.rowsMeasured(p.block, res, p.res);
        double* cells = dmapAllAtom.writableBlock(p.block, res, p.res);
        const int nOther = allAtomCount(p.res);
        const int rowLength = dmapAllAtom.rowLength(res, p.res);
        if (res > p.res) {
            for (int m = 0; m < movedCount; ++m) {
                const int a = moved[std::size_t(m)];
                const double* q = allAtom(res, a);
                double* row = cells + a * rowLength;
                for (int b = 0; b < nOther; ++b) row[b] = calcDistanceVO(q, allAtom(p.res, b));
            }
        } else {
            for (int a = 0; a < nOther; ++a) {
                const double* q = allAtom(p.res, a);
                double* row = cells + a * rowLength;
                for (int m = 0; m < movedCount; ++m) {
                    const int b = moved[std::size_t(m)];
                    row[b] = calcDistanceVO(q, allAtom(res, b));
                }
            }
        }
    }
}

double SideChains::atomDistance(int r1, int s1, int r2, int s2) const {
    checkResidue(r1);
    checkResidue(r2);
    if (r1 == r2 || s1 < 0 || s1 >= allAtomSlotCount || s2 < 0 || s2 >= allAtomSlotCount) {
        fail("SideChains: atom pair out of range\n");
    }
    if (dmapAllAtom.listed()) {
        const std::span<const AllAtomDistanceMap::Partner> row = dmapAllAtom.partners(r1);
        const auto it = std::lower_bound(row.begin(), row.end(), r2,
                                         [](const AllAtomDistanceMap::Partner& p, int res) { return p.res < res; });
        if (it != row.end() && it->res == r2 && pairLists_.near(it->caDistance, r1, r2, kLargestCutoff)) {
            return dmapAllAtom.between(r1, s1, r2, s2);
        }
    }
    return directDistance(r1, s1, r2, s2);
}

}  // namespace kestrelon
