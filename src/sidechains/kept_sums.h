// Kept values of the global near terms: per listed pair the Lennard-Jones energies in the
// order the global sum adds them, per residue its solvation energy, each with the stamp
// the pair lists gave it when it was computed. Part of the speed layer: speed_layer.h
// states the rules that keep it exact.
#pragma once

#include <cstddef>
#include <cstdint>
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
        const double* v = values_.data() + start_[std::size_t(block)];
        for (std::size_t k = 0; k < count_[std::size_t(block)]; ++k) sink(v[k]);
    }

    // A keeping pass visits every listed pair once, in the order of the global sum: a
    // current block carries its values over, any other is computed again.
    void startKeeping(const PairLists& lists, std::size_t pairCount, int residues);
    // The number of values a current block carries over.
    std::size_t keptCount(int block) const { return count_[std::size_t(block)]; }
    // Room for exactly the values the pass will keep, so that the new values never stand
    // beside a grown copy of themselves.
    void reserveValues(std::size_t values) { next_.reserve(values); }
    // compute(sink) hands every value of the block, in order, to sink(double).
    template <class Compute>
    void keepLennardJones(int block, const PairLists& lists, Compute&& compute) {
        const std::size_t b = std::size_t(block);
        const std::size_t start = next_.size();
        if (lennardJonesCurrent(block, lists)) {
            next_.insert(next_.end(), values_.begin() + std::ptrdiff_t(start_[b]),
                         values_.begin() + std::ptrdiff_t(start_[b] + count_[b]));
        } else {
            compute([this](double e) { next_.push_back(e); });
            blockStamps_[b] = lists.blockStamp(block);
        }
        start_[b] = start;
        count_[b] = next_.size() - start;
    }
    // The old values are let go: between passes only the kept ones are held.
    void finishKeeping() {
        values_.swap(next_);
        next_ = std::vector<double>();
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
    std::vector<double> values_;
    std::vector<double> next_;
    std::vector<std::uint64_t> residueStamps_;
    std::vector<double> solvation_;
};

}  // namespace kestrelon
