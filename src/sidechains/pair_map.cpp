// The all-atom distance map: residue pairs in reach listed through a grid of CA cells,
// one block of cells per pair, and the global and local refreshes that measure them.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <tuple>

#include "error.h"
#include "sidechains/side_chains.h"

namespace kestrelon {

namespace {

constexpr int kCASlot = 1;
// Residue pairs are culled beyond a term's cut-off plus half an Ångström; the map
// builders measure every atom pair of residues within the largest cut-off (the
// Lennard-Jones 10 Å, the solvation report's 10 Å), so every term finds its cells.
constexpr double kNearPairMargin = SideChains::nearPairMargin;
constexpr double kLargestCutoff = 10.0;
constexpr double kSolvationCutoff = 7.0;
// Kept term values are marked stale for pairs this much beyond the terms' near tests too.
constexpr double kMarkSlack = 0.1;
// The reach bound of a residue type sits this far above the largest reach of its residues
// when the lists are built, so that a longer rotamer seldom forces a new list.
constexpr double kReachSlack = 1.0;
// Extra width of the listing radius, far above any rounding of the distances compared.
constexpr double kListGuard = 1.0;
// Grid cell indices are clamped here, so that no coordinate overflows the conversion.
constexpr double kCellIndexLimit = 1.0e9;

double cellIndex(double coordinate, double cellSize) {
    const double c = std::floor(coordinate / cellSize);
    if (!(c > -kCellIndexLimit)) return -kCellIndexLimit;  // NaN too
    if (!(c < kCellIndexLimit)) return kCellIndexLimit;
    return c;
}

}  // namespace

void AllAtomDistanceMap::assign(int residues, double fill) {
    residues_ = residues > 0 ? residues : 0;
    fill_ = fill;
    listed_ = false;
    start_.assign(std::size_t(residues_) + 1, 0);
    partners_.clear();
    cells_.clear();
}

void AllAtomDistanceMap::list(const std::vector<PairEntry>& pairs) {
    std::vector<PairEntry> sorted(pairs);
    std::sort(sorted.begin(), sorted.end(), [](const PairEntry& x, const PairEntry& y) {
        return std::tie(x.larger, x.smaller) < std::tie(y.larger, y.smaller);
    });
    if (sorted.size() > std::numeric_limits<std::size_t>::max() / blockCells / sizeof(double) ||
        sorted.size() > std::size_t(std::numeric_limits<int>::max())) {
        throw std::bad_alloc();
    }
    cells_.assign(sorted.size() * blockCells, fill_);
    start_.assign(std::size_t(residues_) + 1, 0);
    for (const PairEntry& p : sorted) {
        ++start_[std::size_t(p.larger) + 1];
        ++start_[std::size_t(p.smaller) + 1];
    }
    for (std::size_t r = 0; r < std::size_t(residues_); ++r) start_[r + 1] += start_[r];
    partners_.assign(start_.back(), Partner{0, 0, 0.0});
    // Pairs come sorted by larger, then smaller residue, so appending keeps every
    // residue's partners ascending: those below it, then those above it.
    std::vector<std::size_t> next(start_.begin(), start_.end() - 1);
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        const PairEntry& p = sorted[k];
        partners_[next[std::size_t(p.larger)]++] = {p.smaller, int(k), p.caDistance};
        partners_[next[std::size_t(p.smaller)]++] = {p.larger, int(k), p.caDistance};
    }
    listed_ = true;
}

double AllAtomDistanceMap::operator()(int i, int a, int j, int b) const {
    if (!listed_) return fill_;
    const std::span<const Partner> row = partners(i);
    const auto it = std::lower_bound(row.begin(), row.end(), j,
                                     [](const Partner& p, int res) { return p.res < res; });
    if (it == row.end() || it->res != j) return fill_;
    return block(it->block)[a * slotCount + b];
}

void SideChains::markBlockChanged(int block, int i, int j) {
    if (std::size_t(block) < ljBlockChanged_.size()) ljBlockChanged_[std::size_t(block)] = 1;
    if (lkResidueChanged_.size() == std::size_t(nRes)) {
        lkResidueChanged_[std::size_t(i)] = 1;
        lkResidueChanged_[std::size_t(j)] = 1;
    }
}

// A pair's kept values read the reach and sphere of res only while the pair is near for
// the term (Lennard-Jones 10 Å, solvation 7 Å). The test here is looser than the terms'
// own by far more than any rounding, taken with the old and the new measures: a pair
// near under neither adds nothing before or after.
void SideChains::markResidueGeometryChanged(int res, double oldReach, const double* oldCentre, double oldRadius) {
    const bool lkKept = lkResidueChanged_.size() == std::size_t(nRes);
    if (lkKept) lkResidueChanged_[std::size_t(res)] = 1;
    const double* newCentre = &centre_[std::size_t(res) * 3];
    for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(res)) {
        const std::size_t j = std::size_t(p.res);
        const double* centreJ = &centre_[j * 3];
        // How far beyond contact the pair lies under each measure: the larger of the two tests.
        const double oldGap = std::max(p.caDistance - oldReach - reach_[j],
                                       calcDistanceVO(oldCentre, centreJ) - oldRadius - radius_[j]);
        const double newGap = std::max(p.caDistance - reach_[std::size_t(res)] - reach_[j],
                                       calcDistanceVO(newCentre, centreJ) - radius_[std::size_t(res)] - radius_[j]);
        auto near = [&](double cutoff) {
            const double bound = cutoff + kNearPairMargin + kMarkSlack;
            return !(oldGap >= bound) || !(newGap >= bound);
        };
        if (near(kLargestCutoff) && std::size_t(p.block) < ljBlockChanged_.size()) ljBlockChanged_[std::size_t(p.block)] = 1;
        if (lkKept && near(kSolvationCutoff)) lkResidueChanged_[j] = 1;
    }
}

void SideChains::resetTermCaches() {
    const std::size_t blocks = dmapAllAtom.listed() ? dmapAllAtom.pairCount() : 0;
    ljBlockChanged_.assign(blocks, 1);
    ljStart_.assign(blocks, 0);
    ljCount_.assign(blocks, 0);
    ljValues_.clear();
    lkResidueChanged_.assign(std::size_t(nRes), 1);
    lkResidueEnergy_.assign(std::size_t(nRes), 0.0);
}

void SideChains::measureReach(int res, bool markChanges) {
    const double oldReach = reach_[std::size_t(res)];
    const double oldRadius = radius_[std::size_t(res)];
    const std::array<double, 3> oldCentre{centre_[std::size_t(res) * 3], centre_[std::size_t(res) * 3 + 1],
                                          centre_[std::size_t(res) * 3 + 2]};
    const double* ca = allAtom(res, kCASlot);
    const int n = allAtomCount(res);
    double reach = 0.0;
    for (int s = 0; s < n; ++s) {
        const double d = calcDistanceVO(allAtom(res, s), ca);
        if (d > reach) reach = d;
    }
    reach_[std::size_t(res)] = reach;
    // A tighter sphere about the mean of the atoms: most side chains reach far from CA
    // in one direction only.
    double* centre = &centre_[std::size_t(res) * 3];
    centre[0] = centre[1] = centre[2] = 0.0;
    for (int s = 0; s < n; ++s)
        for (int k = 0; k < 3; ++k) centre[k] += allAtom(res, s)[k];
    for (int k = 0; k < 3; ++k) centre[k] /= double(n);
    double radius = 0.0;
    for (int s = 0; s < n; ++s) {
        const double d = calcDistanceVO(allAtom(res, s), centre);
        if (d > radius) radius = d;
    }
    radius_[std::size_t(res)] = radius;
    // The near tests of the terms read these: kept term values of res's pairs go stale.
    if (markChanges && !(reach == oldReach && radius == oldRadius && centre[0] == oldCentre[0] && centre[1] == oldCentre[1] &&
          centre[2] == oldCentre[2])) {
        markResidueGeometryChanged(res, oldReach, oldCentre.data(), oldRadius);
    }
}

// Lists every pair whose CA atoms lie within the largest cut-off plus the reach bounds of
// both residues' types (plus a guard): no pair left out can be near for any term.
// Residues are sorted into cubic cells as wide as the largest such distance, so only
// neighbouring cells are compared.
void SideChains::listPairs() {
    for (int i = 0; i < nRes; ++i) {
        double& bound = typeReach_[std::size_t(residueTypes[std::size_t(i)])];
        bound = std::max(bound, reach_[std::size_t(i)] + kReachSlack);
    }
    double largest = 0.0;
    for (double r : typeReach_) largest = std::max(largest, r);
    const double radius = kLargestCutoff + kNearPairMargin + 2.0 * largest + kListGuard;

    struct CellEntry {
        double x, y, z;
        int res;
    };
    std::vector<CellEntry> cells(static_cast<std::size_t>(nRes));
    for (int i = 0; i < nRes; ++i) {
        const double* ca = allAtom(i, kCASlot);
        cells[std::size_t(i)] = {cellIndex(ca[0], radius), cellIndex(ca[1], radius), cellIndex(ca[2], radius), i};
    }
    auto key = [](const CellEntry& c) { return std::tie(c.x, c.y, c.z); };
    std::sort(cells.begin(), cells.end(),
              [&](const CellEntry& p, const CellEntry& q) { return std::tie(p.x, p.y, p.z, p.res) < std::tie(q.x, q.y, q.z, q.res); });

    std::vector<AllAtomDistanceMap::PairEntry> pairs;
    for (int i = 0; i < nRes; ++i) {
        const double* ca = allAtom(i, kCASlot);
        const double cx = cellIndex(ca[0], radius), cy = cellIndex(ca[1], radius), cz = cellIndex(ca[2], radius);
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dz = -1; dz <= 1; ++dz) {
                    const CellEntry probe{cx + dx, cy + dy, cz + dz, 0};
                    const auto range = std::equal_range(cells.begin(), cells.end(), probe,
                                                        [&](const CellEntry& p, const CellEntry& q) { return key(p) < key(q); });
                    for (auto it = range.first; it != range.second; ++it) {
                        const int j = it->res;
                        if (j >= i) continue;
                        const double d = calcDistanceVO(ca, allAtom(j, kCASlot));
                        if (d < kLargestCutoff + kNearPairMargin + reachBound(i) + reachBound(j) + kListGuard) {
                            pairs.push_back({i, j, d});
                        }
                    }
                }
            }
        }
    }
    dmapAllAtom.list(pairs);
    ++listGeneration_;
    // Scratch for the partners of any one residue, sized here so that sweeps allocate nothing.
    std::size_t most = 0;
    for (int i = 0; i < nRes; ++i) most = std::max(most, dmapAllAtom.partners(i).size());
    nearFlags_.assign(most, 0);
    blockComplete_.assign(dmapAllAtom.pairCount(), 0);
    resetTermCaches();
    listedCA_.resize(std::size_t(nRes) * 3);
    for (int i = 0; i < nRes; ++i)
        for (int k = 0; k < 3; ++k) listedCA_[std::size_t(i) * 3 + std::size_t(k)] = allAtom(i, kCASlot)[k];
}

// The lists stand while no CA has moved and every reach stays within the bound.
bool SideChains::listsCurrent() const {
    if (!dmapAllAtom.listed() || listedCA_.size() != std::size_t(nRes) * 3) return false;
    for (int i = 0; i < nRes; ++i) {
        if (reach_[std::size_t(i)] > reachBound(i)) return false;
        const double* ca = allAtom(i, kCASlot);
        for (int k = 0; k < 3; ++k)
            if (!(ca[k] == listedCA_[std::size_t(i) * 3 + std::size_t(k)])) return false;
    }
    return true;
}

// Only the slots a residue uses are measured: the terms never read the others. A pair
// not near is left as it is and marked incomplete, so that it is measured in full once
// it comes near again.
void SideChains::measurePair(int i, int j, double caDistance, int block) {
    // A pair not near adds nothing to any term now; a change of the near test itself is
    // marked by markResidueGeometryChanged.
    if (!nearPair(caDistance, i, j, kLargestCutoff)) {
        blockComplete_[std::size_t(block)] = 0;
        return;
    }
    markBlockChanged(block, i, j);
    double* cells = dmapAllAtom.block(block);
    const int ni = allAtomCount(i);
    const int nj = allAtomCount(j);
    for (int a = 0; a < ni; ++a) {
        const double* p = allAtom(i, a);
        double* row = cells + a * allAtomSlotCount;
        for (int b = 0; b < nj; ++b) row[b] = calcDistanceVO(p, allAtom(j, b));
    }
    blockComplete_[std::size_t(block)] = 1;
}

// Remembers the atoms of res as measured; returns in `moved` the slots that differ from
// the last measurement.
int SideChains::takeMeasuredCoordinates(int res, std::array<int, allAtomSlotCount>& moved) {
    int count = 0;
    const int n = allAtomCount(res);
    for (int s = 0; s < n; ++s) {
        const double* p = allAtom(res, s);
        double* q = &measuredCoords_[(std::size_t(res) * allAtomSlotCount + std::size_t(s)) * 3];
        if (!(p[0] == q[0] && p[1] == q[1] && p[2] == q[2])) {
            moved[std::size_t(count++)] = s;
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
        }
    }
    return count;
}

// A pair measured in full whose atoms have not moved since keeps its cells: measuring
// them again would give the same bits. Every other pair is measured.
void SideChains::globalGenerateDM_All() {
    for (int i = 0; i < nRes; ++i) measureReach(i);
    if (!listsCurrent()) listPairs();
    std::array<int, allAtomSlotCount> moved{};
    for (int i = 0; i < nRes; ++i) residueMoved_[std::size_t(i)] = takeMeasuredCoordinates(i, moved) > 0 ? 1 : 0;
    for (int i = 1; i < nRes; ++i) {
        for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(i)) {
            if (p.res >= i) break;
            if (blockComplete_[std::size_t(p.block)] != 0 && residueMoved_[std::size_t(i)] == 0 &&
                residueMoved_[std::size_t(p.res)] == 0 && nearPair(p.caDistance, i, p.res, kLargestCutoff)) {
                continue;
            }
            measurePair(i, p.res, p.caDistance, p.block);
        }
    }
}

// Leaves the map as the global builder would for the pairs of res: only the pairs in
// reach are visited, and of a pair measured in full before only the cells of the atoms
// of res that moved are measured again (the others would get the same bits). A moved CA
// or a reach beyond the bound of the lists rebuilds them first.
void SideChains::localGenerateDM_All(int res) {
    checkResidue(res);
    measureReach(res);
    const double* ca = allAtom(res, kCASlot);
    bool current = dmapAllAtom.listed() && reach_[std::size_t(res)] <= reachBound(res) &&
                   listedCA_.size() == std::size_t(nRes) * 3;
    for (int k = 0; current && k < 3; ++k) current = ca[k] == listedCA_[std::size_t(res) * 3 + std::size_t(k)];
    if (!current) {
        globalGenerateDM_All();
        return;
    }
    std::array<int, allAtomSlotCount> moved{};
    const int movedCount = takeMeasuredCoordinates(res, moved);
    for (const AllAtomDistanceMap::Partner& p : dmapAllAtom.partners(res)) {
        const int i = std::max(res, p.res), j = std::min(res, p.res);
        if (!blockComplete_[std::size_t(p.block)] || !nearPair(p.caDistance, i, j, kLargestCutoff)) {
            measurePair(i, j, p.caDistance, p.block);
            continue;
        }
        if (movedCount > 0) markBlockChanged(p.block, res, p.res);
        double* cells = dmapAllAtom.block(p.block);
        const int nOther = allAtomCount(p.res);
        if (res > p.res) {
            for (int m = 0; m < movedCount; ++m) {
                const int a = moved[std::size_t(m)];
                const double* q = allAtom(res, a);
                double* row = cells + a * allAtomSlotCount;
                for (int b = 0; b < nOther; ++b) row[b] = calcDistanceVO(q, allAtom(p.res, b));
            }
        } else {
            for (int a = 0; a < nOther; ++a) {
                const double* q = allAtom(p.res, a);
                double* row = cells + a * allAtomSlotCount;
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
        if (it != row.end() && it->res == r2 && nearPair(it->caDistance, r1, r2, kLargestCutoff)) {
            const double* cells = dmapAllAtom.block(it->block);
            return r1 > r2 ? cells[s1 * allAtomSlotCount + s2] : cells[s2 * allAtomSlotCount + s1];
        }
    }
    return directDistance(r1, s1, r2, s2);
}

}  // namespace kestrelon
