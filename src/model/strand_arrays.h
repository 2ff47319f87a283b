// Contiguous per-step storage of the strand geometry: frames per strand step and values per pair of steps.
#pragma once

#include <cassert>
#include <cstddef>
#include <vector>

namespace kestrelon {

// Strand s has stepCounts[s] steps; steps of all strands are numbered one after the other.
class StrandSteps {
public:
    StrandSteps() = default;
    explicit StrandSteps(const std::vector<int>& stepCounts) : counts_(stepCounts), offsets_(stepCounts.size(), 0) {
        for (std::size_t s = 0; s < counts_.size(); ++s) {
            offsets_[s] = total_;
            total_ += counts_[s];
        }
    }
    int strands() const { return static_cast<int>(counts_.size()); }
    int steps(int s) const { return counts_[static_cast<std::size_t>(s)]; }
    int total() const { return total_; }
    // Running number of step k of strand s over all strands.
    int flat(int s, int k) const {
        assert(s >= 0 && s < strands() && k >= 0 && k < steps(s));
        return offsets_[static_cast<std::size_t>(s)] + k;
    }

private:
    std::vector<int> counts_;
    std::vector<int> offsets_;
    int total_ = 0;
};

// strandVectors: per strand, per step, four rows of x, y, z. frames(s, k, row) points at 3 doubles.
class StrandFrames {
public:
    static constexpr int kRows = 4;
    StrandFrames() = default;
    explicit StrandFrames(const StrandSteps& steps)
        : steps_(steps), v_(static_cast<std::size_t>(steps.total()) * kRows * 3, 0.0) {}

    double* operator()(int s, int k, int row) { return v_.data() + index(s, k, row); }
    const double* operator()(int s, int k, int row) const { return v_.data() + index(s, k, row); }
    const StrandSteps& steps() const { return steps_; }

private:
    std::size_t index(int s, int k, int row) const {
        assert(row >= 0 && row < kRows);
        return (static_cast<std::size_t>(steps_.flat(s, k)) * kRows + static_cast<std::size_t>(row)) * 3;
    }
    StrandSteps steps_;
    std::vector<double> v_;
};

// strandPairvals: for step k of strand s and step l of strand t, five values (r, hb, phi, sigma, theta).
// values(s, k, t, l) points at the 5 doubles.
class StrandPairValues {
public:
    static constexpr int kValues = 5;
    StrandPairValues() = default;
    explicit StrandPairValues(const StrandSteps& steps)
        : steps_(steps),
          v_(static_cast<std::size_t>(steps.total()) * static_cast<std::size_t>(steps.total()) * kValues, 0.0) {}

    double* operator()(int s, int k, int t, int l) { return v_.data() + index(s, k, t, l); }
    const double* operator()(int s, int k, int t, int l) const { return v_.data() + index(s, k, t, l); }
    const StrandSteps& steps() const { return steps_; }

private:
    std::size_t index(int s, int k, int t, int l) const {
        return (static_cast<std::size_t>(steps_.flat(s, k)) * static_cast<std::size_t>(steps_.total()) +
                static_cast<std::size_t>(steps_.flat(t, l))) *
               kValues;
    }
    StrandSteps steps_;
    std::vector<double> v_;
};

}  // namespace kestrelon
