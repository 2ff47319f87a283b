// Kept values of the global near terms: per listed pair the Lennard-Jones energies in the
// order the global sum adds them, per residue its solvation energy, each with the stamp
// the pair lists gave it when it was computed. Part of the speed layer: speed_layer.h
// states the rules that keep it exact.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sidechains/pair_lists.h"

namespace kestrelon {

class KeptSums {
public:
    // Whether any value has been kept since the model was made.
    bool holdsValues() const { return holds_; }

    // A block's kept values stand while the lists and its stamp are those they were kept under.
    bool lennardJonesCurrent(int block, const PairLists& lists) const {
        return generation_ == lists.generation() && std::size_t(block) < blockStamps_.size() &&
               blockStamps_[std::size_t(block)] == lists.blockStamp(block);
    }
    // Hands a current block's kept values, in their order, to sink(double).
    template <class Sink>
    void replayLennardJones(int block, Sink& sink) const {
        const double* v = values_.get() + start_[std::size_t(block)];
        for (std::size_t k = 0; k < count_[std::size_t(block)]; ++k) sink(v[k]);
    }

    // A keeping pass visits every listed pair once, in the order of the global sum: a
    // current block carries its values over, any other takes those computed again. It runs
    // in three steps, so that the blocks can be filled side by side: layOutBlock for every
    // block in that order (one thread), then fillBlock for each block (any thread, each
    // block on one), then finishKeeping.
    void startKeeping(const PairLists& lists, std::size_t pairCount, int residues);
    // Where the block's values go in the new order; `computed` counts those computed again
    // (not read when the block is current).
    void layOutBlock(int block, const PairLists& lists, std::size_t computed) {
        const std::size_t b = std::size_t(block);
        carried_[b] = lennardJonesCurrent(block, lists) ? 1 : 0;
        const std::size_t count = carried_[b] != 0 ? count_[b] : computed;
        // Every block carried to where it stood: the values stand as they are.
        if (carried_[b] == 0 || start_[b] != laidOut_) moved_ = true;
        nextStart_[b] = laidOut_;
        laidOut_ += count;
    }
    // Room for exactly the values laid out, so that the new values never stand beside a
    // grown copy of themselves; left unwritten, since every value is filled.
    void allocateLayout() {
        if (moved_) next_ = std::make_unique_for_overwrite<double[]>(laidOut_);
    }
    // Fills the block's place: a carried block copies its values, any other takes `computed`
    // values from `values`; returns past those taken.
    const double* fillBlock(int block, const PairLists& lists, const double* values, std::size_t computed) {
        const std::size_t b = std::size_t(block);
        if (carried_[b] == 0) {
            if (moved_) std::copy(values, values + computed, next_.get() + nextStart_[b]);
            blockStamps_[b] = lists.blockStamp(block);
            count_[b] = computed;
            values += computed;
        } else if (moved_) {
            std::copy(values_.get() + start_[b], values_.get() + start_[b] + count_[b], next_.get() + nextStart_[b]);
        }
        start_[b] = nextStart_[b];
        return values;
    }
    // The old values are let go: between passes only the kept ones are held.
    void finishKeeping() {
        if (moved_) values_ = std::move(next_);
    }

    bool solvationCurrent(int res, const PairLists& lists) const {
        return generation_ == lists.generation() && std::size_t(res) < residueStamps_.size() &&
               residueStamps_[std::size_t(res)] == lists.residueStamp(res);
    }
    double solvation(int res) const { return solvation_[std::size_t(res)]; }
    void keepSolvation(int res, double energy, const PairLists& lists) {
        solvation_[std::size_t(res)] = energy;
        residueStamps_[std::size_t(res)] = lists.residueStamp(res);
    }

private:
    bool holds_ = false;
    int generation_ = -1;  // of the lists the values were kept under
    std::vector<std::uint64_t> blockStamps_;
    std::vector<std::size_t> start_;
    std::vector<std::size_t> count_;
    std::unique_ptr<double[]> values_;
    std::unique_ptr<double[]> next_;
    // The pass under way: per block whether it is carried over and where it goes, how many
    // values are laid out so far, and whether any value goes elsewhere or changes.
    std::vector<char> carried_;
    std::vector<std::size_t> nextStart_;
    std::size_t laidOut_ = 0;
    bool moved_ = false;
    std::vector<std::uint64_t> residueStamps_;
    std::vector<double> solvation_;
};

}  // namespace kestrelon
