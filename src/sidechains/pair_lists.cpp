// Pair lists of the all-atom map: residue spheres, the listing through a grid of CA cells,
// and the record of what the cells were measured from.
#include "sidechains/pair_lists.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace kestrelon {

namespace {

// Stamps move for pairs this much beyond the terms' near tests too.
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

bool samePoint(const double* p, const double* q) { return p[0] == q[0] && p[1] == q[1] && p[2] == q[2]; }

}  // namespace

ResidueSphere ResidueSphere::measure(ResidueAtoms atoms, int count) {
    ResidueSphere s;
    const double* ca = atoms(kSlotCA);
    for (int a = 0; a < count; ++a) {
        const double d = calcDistanceVO(atoms(a), ca);
        if (d > s.reach) s.reach = d;
    }
    for (int a = 0; a < count; ++a)
        for (std::size_t k = 0; k < 3; ++k) s.centre[k] += atoms(a)[k];
    for (std::size_t k = 0; k < 3; ++k) s.centre[k] /= double(count);
    for (int a = 0; a < count; ++a) {
        const double d = calcDistanceVO(atoms(a), s.centre.data());
        if (d > s.radius) s.radius = d;
    }
    return s;
}

void PairLists::reset(int residues, int typeCount, bool cull) {
    residues_ = residues;
    cull_ = cull;
    spheres_.assign(std::size_t(residues), ResidueSphere{});
    typeReach_.assign(std::size_t(typeCount), 0.0);
    listedCA_.clear();
    generation_ = 0;
    // NaN never equals itself, so every atom counts as moved until first measured.
    measuredCoords_.assign(std::size_t(residues) * kAllAtomSlotCount * 3, std::numeric_limits<double>::quiet_NaN());
    blockComplete_.clear();
    blockStamps_.clear();
    residueStamps_.assign(std::size_t(residues), 1);
}

void PairLists::measure(int res, ResidueAtoms atoms, int count, std::span<const Partner> partners) {
    const ResidueSphere old = spheres_[std::size_t(res)];
    spheres_[std::size_t(res)] = ResidueSphere::measure(atoms, count);
    if (!(spheres_[std::size_t(res)] == old)) markSphereChange(res, old, partners);
}

// A pair's values read the sphere of res only while the pair is near for the term
// (Lennard-Jones 10 Å, solvation 7 Å). The test here is looser than the terms' own by far
// more than any rounding, taken with the old and the new sphere: a pair near under neither
// adds nothing before or after.
void PairLists::markSphereChange(int res, const ResidueSphere& old, std::span<const Partner> partners) {
    ++residueStamps_[std::size_t(res)];
    const ResidueSphere& now = spheres_[std::size_t(res)];
    for (const Partner& p : partners) {
        const ResidueSphere& other = spheres_[std::size_t(p.res)];
        // How far beyond contact the pair lies under each sphere: the larger of the two tests.
        const double oldGap =
            std::max(p.caDistance - old.reach - other.reach,
                     calcDistanceVO(old.centre.data(), other.centre.data()) - old.radius - other.radius);
        const double newGap =
            std::max(p.caDistance - now.reach - other.reach,
                     calcDistanceVO(now.centre.data(), other.centre.data()) - now.radius - other.radius);
        auto nearUnderEither = [&](double cutoff) {
            const double bound = cutoff + kNearPairMargin + kMarkSlack;
            return !(oldGap >= bound) || !(newGap >= bound);
        };
        if (nearUnderEither(kLennardJonesCutoff)) ++blockStamps_[std::size_t(p.block)];
        if (nearUnderEither(kSolvationCutoff)) ++residueStamps_[std::size_t(p.res)];
    }
}

bool PairLists::current(const AllAtomDistanceMap& map, const AllAtomCoordinates& atoms,
                        std::span<const int> types) const {
    if (!map.listed() || listedCA_.size() != std::size_t(residues_) * 3) return false;
    if (!cull_) return true;
    for (int i = 0; i < residues_; ++i) {
        if (spheres_[std::size_t(i)].reach > reachBound(types[std::size_t(i)])) return false;
        if (!samePoint(atoms(i, kSlotCA), &listedCA_[std::size_t(i) * 3])) return false;
    }
    return true;
}

bool PairLists::covers(const AllAtomDistanceMap& map, int res, const double* ca, int type) const {
    if (!map.listed() || listedCA_.size() != std::size_t(residues_) * 3) return false;
    if (!cull_) return true;
    return spheres_[std::size_t(res)].reach <= reachBound(type) && samePoint(ca, &listedCA_[std::size_t(res) * 3]);
}

void PairLists::list(AllAtomDistanceMap& map, const AllAtomCoordinates& atoms, std::span<const int> types) {
    for (int i = 0; i < residues_; ++i) {
        double& bound = typeReach_[std::size_t(types[std::size_t(i)])];
        bound = std::max(bound, spheres_[std::size_t(i)].reach + kReachSlack);
    }
    map.list(cull_ ? pairsInReach(atoms, types) : everyPair(atoms));
    ++generation_;
    blockComplete_.assign(map.pairCount(), 0);
    blockStamps_.assign(map.pairCount(), 1);
    listedCA_.resize(std::size_t(residues_) * 3);
    for (int i = 0; i < residues_; ++i)
        for (std::size_t k = 0; k < 3; ++k) listedCA_[std::size_t(i) * 3 + k] = atoms(i, kSlotCA)[k];
}

// No pair left out can be near for any term. Residues are sorted into cubic cells as wide
// as the largest listing distance, so only neighbouring cells are compared.
std::vector<AllAtomDistanceMap::PairEntry> PairLists::pairsInReach(const AllAtomCoordinates& atoms,
                                                                   std::span<const int> types) const {
    double largest = 0.0;
    for (double r : typeReach_) largest = std::max(largest, r);
    const double radius = kLargestCutoff + kNearPairMargin + 2.0 * largest + kListGuard;

    struct CellEntry {
        double x, y, z;
        int res;
    };
    std::vector<CellEntry> cells(static_cast<std::size_t>(residues_));
    for (int i = 0; i < residues_; ++i) {
        const double* ca = atoms(i, kSlotCA);
        cells[std::size_t(i)] = {cellIndex(ca[0], radius), cellIndex(ca[1], radius), cellIndex(ca[2], radius), i};
    }
    auto key = [](const CellEntry& c) { return std::tie(c.x, c.y, c.z); };
    std::sort(cells.begin(), cells.end(), [&](const CellEntry& p, const CellEntry& q) {
        return std::tie(p.x, p.y, p.z, p.res) < std::tie(q.x, q.y, q.z, q.res);
    });

    auto bound = [&](int res) { return reachBound(types[std::size_t(res)]); };
    std::vector<AllAtomDistanceMap::PairEntry> pairs;
    for (int i = 0; i < residues_; ++i) {
        const double* ca = atoms(i, kSlotCA);
        const double cx = cellIndex(ca[0], radius), cy = cellIndex(ca[1], radius), cz = cellIndex(ca[2], radius);
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dz = -1; dz <= 1; ++dz) {
                    const CellEntry probe{cx + dx, cy + dy, cz + dz, 0};
                    const auto range =
                        std::equal_range(cells.begin(), cells.end(), probe,
                                         [&](const CellEntry& p, const CellEntry& q) { return key(p) < key(q); });
                    for (auto it = range.first; it != range.second; ++it) {
                        const int j = it->res;
                        if (j >= i) continue;
                        const double d = calcDistanceVO(ca, atoms(j, kSlotCA));
                        if (d < kLargestCutoff + kNearPairMargin + bound(i) + bound(j) + kListGuard)
                            pairs.push_back({i, j, d});
                    }
                }
            }
        }
    }
    return pairs;
}

std::vector<AllAtomDistanceMap::PairEntry> PairLists::everyPair(const AllAtomCoordinates& atoms) const {
    std::vector<AllAtomDistanceMap::PairEntry> pairs;
    pairs.reserve(std::size_t(residues_) * std::size_t(residues_ > 0 ? residues_ - 1 : 0) / 2);
    for (int i = 1; i < residues_; ++i)
        for (int j = 0; j < i; ++j) pairs.push_back({i, j, calcDistanceVO(atoms(i, kSlotCA), atoms(j, kSlotCA))});
    return pairs;
}

int PairLists::takeMovedSlots(int res, ResidueAtoms atoms, int count, std::array<int, kAllAtomSlotCount>& moved) {
    int movedCount = 0;
    for (int s = 0; s < count; ++s) {
        const double* p = atoms(s);
        double* q = &measuredCoords_[(std::size_t(res) * kAllAtomSlotCount + std::size_t(s)) * 3];
        if (!samePoint(p, q)) {
            moved[std::size_t(movedCount++)] = s;
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
        }
    }
    return movedCount;
}

void PairLists::blockMeasured(int block, int i, int j) {
    blockComplete_[std::size_t(block)] = 1;
    rowsMeasured(block, i, j);
}

void PairLists::rowsMeasured(int block, int i, int j) {
    ++blockStamps_[std::size_t(block)];
    ++residueStamps_[std::size_t(i)];
    ++residueStamps_[std::size_t(j)];
}

}  // namespace kestrelon
