// Which residue pairs the all-atom map lists and which of them are near: each residue's
// sphere, the reach bound of each type, the listing through a grid of CA cells, what each
// block's cells were measured from, and stamps that move whenever something a near term
// reads changes. Part of the speed layer: speed_layer.h states the rules that keep it exact.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "geometry/vec_operations.h"
#include "sidechains/all_atom_distance_map.h"
#include "sidechains/slot_coordinates.h"

namespace kestrelon {

// Where a residue's atoms lie: the largest distance of an atom from CA, and a tighter
// sphere about their mean (most side chains reach far from CA in one direction only).
struct ResidueSphere {
    double reach = 0.0;
    std::array<double, 3> centre{};
    double radius = 0.0;

    // From the first `count` atoms.
    static ResidueSphere measure(ResidueAtoms atoms, int count);
    // Equal bits in every member (a NaN is never equal).
    bool operator==(const ResidueSphere&) const = default;
};

class PairLists {
public:
    using Partner = AllAtomDistanceMap::Partner;

    // `residues` residues of `typeCount` types, nothing listed. Without culling every
    // residue pair is listed and near, no row is skipped and no block is trusted to be
    // current: the map is measured and read as the plain algorithm does.
    void reset(int residues, int typeCount, bool cull);
    bool culls() const { return cull_; }

    const ResidueSphere& sphere(int res) const { return spheres_[std::size_t(res)]; }
    double reachBound(int type) const { return typeReach_[std::size_t(type)]; }
    // Whether the lists hold every pair a residue of this type with this reach can be near.
    bool coversReach(int type, double reach) const { return !cull_ || reach <= reachBound(type); }

    // No atom of i comes within `cutoff` of an atom of j when their CA atoms are farther
    // apart than both reaches plus the cut-off (plus the margin), or their spheres are
    // farther apart than both radii plus the cut-off, so such pairs add nothing to a term
    // with that cut-off and are skipped whole. Both tests take the larger residue first,
    // so every caller takes the same decision for a pair; a test that cannot decide (NaN)
    // keeps the pair. `sphereI` stands for i's own (a trial's, for instance).
    bool near(double caDistance, int i, const ResidueSphere& sphereI, int j, double cutoff) const {
        if (!cull_) return true;
        const ResidueSphere& sphereJ = spheres_[std::size_t(j)];
        const ResidueSphere& hi = i > j ? sphereI : sphereJ;
        const ResidueSphere& lo = i > j ? sphereJ : sphereI;
        if (!(caDistance - hi.reach - lo.reach < cutoff + kNearPairMargin)) return false;
        const double centres = calcDistanceVO(hi.centre.data(), lo.centre.data());
        return !(centres - hi.radius - lo.radius >= cutoff + kNearPairMargin);
    }
    bool near(double caDistance, int i, int j, double cutoff) const {
        return near(caDistance, i, spheres_[std::size_t(i)], j, cutoff);
    }
    // The first test of near() for i at a reach of at most `reach`: when it fails, near() fails
    // for every sphere of i within that reach (each step of the arithmetic is monotone).
    bool withinReach(double caDistance, int i, double reach, int j, double cutoff) const {
        if (!cull_) return true;
        const double reachJ = spheres_[std::size_t(j)].reach;
        const double apart = i > j ? caDistance - reach - reachJ : caDistance - reachJ - reach;
        return apart < cutoff + kNearPairMargin;
    }
    // near() at two cut-offs, smaller and larger, the centres measured once: the same two
    // decisions.
    struct NearAt {
        bool smaller;
        bool larger;
    };
    NearAt nearAt(double caDistance, int i, const ResidueSphere& sphereI, int j, double smaller, double larger) const {
        if (!cull_) return {true, true};
        const ResidueSphere& sphereJ = spheres_[std::size_t(j)];
        const ResidueSphere& hi = i > j ? sphereI : sphereJ;
        const ResidueSphere& lo = i > j ? sphereJ : sphereI;
        const double reaches = caDistance - hi.reach - lo.reach;
        // Past the larger cut-off's reach test is past the smaller's too (NaN fails both).
        if (!(reaches < larger + kNearPairMargin)) return {false, false};
        const double spheres = calcDistanceVO(hi.centre.data(), lo.centre.data()) - hi.radius - lo.radius;
        return {reaches < smaller + kNearPairMargin && !(spheres >= smaller + kNearPairMargin),
                !(spheres >= larger + kNearPairMargin)};
    }
    // An atom farther than this from the CA of j has no atom of j within `cutoff`: its
    // row of the pair's block adds nothing.
    double rowBound(int j, double cutoff) const {
        if (!cull_) return std::numeric_limits<double>::infinity();
        return spheres_[std::size_t(j)].reach + cutoff + kNearPairMargin;
    }

    // Measures the sphere of res (`partners` its partners in the map as listed); a change
    // moves the stamps of every value whose near tests read it.
    void measure(int res, ResidueAtoms atoms, int count, std::span<const Partner> partners);

    // The lists stand while no CA has moved and every reach stays within its bound.
    bool current(const AllAtomDistanceMap& map, const AllAtomCoordinates& atoms, std::span<const int> types) const;
    // The same for the pairs of one residue (its sphere measured).
    bool covers(const AllAtomDistanceMap& map, int res, const double* ca, int type) const;
    // Raises every type's bound to its residues' reach plus a slack, then lists in the
    // map every pair whose CA atoms lie within the largest cut-off plus both bounds (plus
    // a guard), each block to be measured in full.
    void list(AllAtomDistanceMap& map, const AllAtomCoordinates& atoms, std::span<const int> types);
    // Counts listings, so that what was built for one list knows when it is stale.
    int generation() const { return generation_; }

    // Remembers the atoms of res as measured; returns in `moved` the slots that differ
    // from the last measurement.
    int takeMovedSlots(int res, ResidueAtoms atoms, int count, std::array<int, kAllAtomSlotCount>& moved);
    // A block is complete when all its cells were measured from the atoms last taken.
    bool blockComplete(int block) const { return cull_ && blockComplete_[std::size_t(block)] != 0; }
    void blockMeasured(int block, int i, int j);
    void rowsMeasured(int block, int i, int j);  // the cells of some atoms of a complete block
    void blockLeftStale(int block) { blockComplete_[std::size_t(block)] = 0; }

    // Stamps: a block's moves when its cells are written or its near test may change; a
    // residue's when one of its blocks, its sphere or a near partner's sphere changes.
    std::uint64_t blockStamp(int block) const { return blockStamps_[std::size_t(block)]; }
    std::uint64_t residueStamp(int res) const { return residueStamps_[std::size_t(res)]; }

private:
    void markSphereChange(int res, const ResidueSphere& old, std::span<const Partner> partners);
    std::vector<AllAtomDistanceMap::PairEntry> pairsInReach(const AllAtomCoordinates& atoms,
                                                            std::span<const int> types) const;
    std::vector<AllAtomDistanceMap::PairEntry> everyPair(const AllAtomCoordinates& atoms) const;

    int residues_ = 0;
    bool cull_ = true;
    std::vector<ResidueSphere> spheres_;  // as last measured by a map refresh
    std::vector<double> typeReach_;       // reach bound per type; only grows
    std::vector<double> listedCA_;        // CA coordinates the lists were built from
    int generation_ = 0;
    std::vector<double> measuredCoords_;  // [L][15][3] atoms as the map last measured them
    std::vector<char> blockComplete_;
    std::vector<std::uint64_t> blockStamps_;
    std::vector<std::uint64_t> residueStamps_;
};

}  // namespace kestrelon
