// The all-atom distance map: one block of cells per listed residue pair, and each
// residue's partners in ascending order.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "sidechains/atom_slots.h"

namespace kestrelon {

// All-atom distances of the residue pairs whose atoms can come within the largest cut-off
// of any term: one block per listed pair, rows the larger residue's atoms, columns the
// smaller's (the triangle the terms read), each block only as large as the two residues'
// atom counts. Every residue lists its partners in ascending order with their CA distance
// and block; pairs not listed have no cells. A block takes its cells from a pool of large
// chunks when it is first written: until then it reads as the fill, as every cell of a
// fresh listing does, and a pair that never comes near costs no cells. Memory grows with
// the number of residue pairs near and their atoms, not with L squared.
class AllAtomDistanceMap {
public:
    static constexpr int slotCount = kAllAtomSlotCount;

    struct Partner {
        int res;
        int block;
        double caDistance;  // as the builders measure it: larger residue's CA first
    };

    AllAtomDistanceMap() = default;
    AllAtomDistanceMap(const AllAtomDistanceMap&) = delete;
    AllAtomDistanceMap& operator=(const AllAtomDistanceMap&) = delete;

    // One residue per atom count (each at most slotCount) and no listed pair; cells read
    // before any pair is listed give `fill`.
    void assign(std::vector<int> atomCounts, double fill);
    // Lists exactly these pairs (each {larger, smaller, CA distance}, in any order), every
    // block reading as the fill value. Throws std::bad_alloc when they do not fit.
    struct PairEntry {
        int larger;
        int smaller;
        double caDistance;
    };
    void list(std::vector<PairEntry> pairs);
    int residues() const { return residues_; }
    bool listed() const { return listed_; }
    std::size_t pairCount() const { return blocks_.size(); }
    std::size_t cellCount() const { return cellCount_; }  // of the blocks written since the listing

    std::span<const Partner> partners(int res) const {
        return {partners_.data() + start_[std::size_t(res)], partners_.data() + start_[std::size_t(res) + 1]};
    }
    // The block of a pair: atom a of the larger residue against atom b of the smaller is
    // cell a * rowLength(i, j) + b. A block never written reads as the fill.
    const double* block(int b) const {
        const double* cells = blocks_[std::size_t(b)];
        return cells ? cells : fillBlock_.data();
    }
    // The block of pair (i, j), block b, to write its cells: taken from the pool, filled,
    // the first time. Not to be called by two threads at once.
    double* writableBlock(int b, int i, int j);
    // The same for a caller that writes every cell before any is read: not filled, so that
    // the cells are first touched by whichever thread measures them.
    double* blockToOverwrite(int b, int i, int j);
    // Cells per row in the block of pair (i, j), either order: the smaller residue's atom count.
    int rowLength(int i, int j) const { return atomCounts_[std::size_t(std::min(i, j))]; }

    // Cell (i, a, j, b) with i > j: the block's cell when the pair is listed and both atoms
    // exist, else the fill.
    double operator()(int i, int a, int j, int b) const;
    // The same in either order.
    double between(int r1, int s1, int r2, int s2) const {
        return r1 > r2 ? (*this)(r1, s1, r2, s2) : (*this)(r2, s2, r1, s1);
    }

private:
    int residues_ = 0;
    double fill_ = 0.0;
    bool listed_ = false;
    std::vector<int> atomCounts_;
    std::vector<std::size_t> start_;  // residues_ + 1 offsets into partners_
    std::vector<Partner> partners_;
    std::vector<double*> blocks_;  // per listed pair its cells in the pool, or null
    // The pool: chunks of fixed capacity, used from the front, so cells never move.
    double* takeCells(int b, int i, int j, bool fill);
    std::vector<std::unique_ptr<double[]>> chunks_;
    std::size_t lastChunkUsed_ = 0;
    std::size_t cellCount_ = 0;
    std::array<double, slotCount * slotCount> fillBlock_{};
};

}  // namespace kestrelon
