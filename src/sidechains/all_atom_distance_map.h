// The all-atom distance map: one block of cells per listed residue pair, and each
// residue's partners in ascending order.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "sidechains/atom_slots.h"

namespace kestrelon {

// All-atom distances of the residue pairs whose atoms can come within the largest cut-off
// of any term: one block of 15 x 15 cells per listed pair, rows the larger residue's
// slots, columns the smaller's (the triangle the terms read). Every residue lists its
// partners in ascending order with their CA distance and block; pairs not listed have no
// cells. Memory grows with the number of residue pairs in reach, not with L squared.
class AllAtomDistanceMap {
public:
    static constexpr int slotCount = kAllAtomSlotCount;
    static constexpr int blockCells = slotCount * slotCount;

    struct Partner {
        int res;
        int block;
        double caDistance;  // as the builders measure it: larger residue's CA first
    };

    AllAtomDistanceMap() = default;
    AllAtomDistanceMap(const AllAtomDistanceMap&) = delete;
    AllAtomDistanceMap& operator=(const AllAtomDistanceMap&) = delete;

    // `residues` residues and no listed pair; cells read before any pair is listed give `fill`.
    void assign(int residues, double fill);
    // Lists exactly these pairs (each {larger, smaller, CA distance}, in any order) with
    // their blocks set to the fill value. Throws std::bad_alloc when they do not fit.
    struct PairEntry {
        int larger;
        int smaller;
        double caDistance;
    };
    void list(const std::vector<PairEntry>& pairs);
    int residues() const { return residues_; }
    bool listed() const { return listed_; }
    std::size_t pairCount() const { return cells_.size() / blockCells; }

    std::span<const Partner> partners(int res) const {
        return {partners_.data() + start_[std::size_t(res)], partners_.data() + start_[std::size_t(res) + 1]};
    }
    double* block(int b) { return cells_.data() + std::size_t(b) * blockCells; }
    const double* block(int b) const { return cells_.data() + std::size_t(b) * blockCells; }

    // Cell (i, a, j, b) with i > j: the block's cell when the pair is listed, else the fill.
    double operator()(int i, int a, int j, int b) const;
    // The same in either order.
    double between(int r1, int s1, int r2, int s2) const {
        return r1 > r2 ? (*this)(r1, s1, r2, s2) : (*this)(r2, s2, r1, s1);
    }

private:
    int residues_ = 0;
    double fill_ = 0.0;
    bool listed_ = false;
    std::vector<std::size_t> start_;  // residues_ + 1 offsets into partners_
    std::vector<Partner> partners_;
    std::vector<double> cells_;
};

}  // namespace kestrelon
