// Contiguous per-step storage of the strand geometry: frames per strand step and values per pair of steps.
#pragma once

#include <array>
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
// values(s, k, t, l) points at the 5 doubles. The table has (total steps)² entries, and a scoring
// run refreshes it without reading it, so it is made only when first read or written: a whole
// refresh keeps a copy of the frames it was given, and the first access works out every pair of
// steps on two different strands from that copy (exactly the values storing them then would give).
// Entries of two steps on one strand are never refreshed: 0 until written. Reads fill the table,
// so one model must not be read from two threads at once.
class StrandPairValues {
public:
    static constexpr int kValues = 5;
    using Values = std::array<double, kValues>;
    using Compute = Values (*)(const StrandFrames& frames, int s, int k, int t, int l);

    StrandPairValues() = default;
    explicit StrandPairValues(const StrandSteps& steps) : steps_(steps) {}

    // Every pair (s, k, t != s, l) := compute(frames, s, k, t, l), worked out on the next access.
    void setAllFrom(const StrandFrames& frames, Compute compute) {
        frames_ = frames;
        compute_ = compute;
        pending_ = true;
    }

    double* operator()(int s, int k, int t, int l) { return table() + index(s, k, t, l); }
    const double* operator()(int s, int k, int t, int l) const { return table() + index(s, k, t, l); }
    const StrandSteps& steps() const { return steps_; }
    bool held() const { return !v_.empty(); }

private:
    std::size_t index(int s, int k, int t, int l) const {
        return (static_cast<std::size_t>(steps_.flat(s, k)) * static_cast<std::size_t>(steps_.total()) +
                static_cast<std::size_t>(steps_.flat(t, l))) *
               kValues;
    }
    double* table() const {
        const auto total = static_cast<std::size_t>(steps_.total());
        if (v_.empty()) v_.assign(total * total * kValues, 0.0);
        if (pending_) {
            pending_ = false;
            for (int s = 0; s < steps_.strands(); ++s)
                for (int k = 0; k < steps_.steps(s); ++k)
                    for (int t = 0; t < steps_.strands(); ++t) {
                        if (t == s) continue;
                        for (int l = 0; l < steps_.steps(t); ++l) {
                            const Values v = compute_(frames_, s, k, t, l);
                            double* out = v_.data() + index(s, k, t, l);
                            for (int q = 0; q < kValues; ++q) out[q] = v[static_cast<std::size_t>(q)];
                        }
                    }
            frames_ = StrandFrames();
        }
        return v_.data();
    }

    StrandSteps steps_;
    mutable std::vector<double> v_;
    mutable StrandFrames frames_;  // the frames of the last whole refresh, until it is worked out
    mutable bool pending_ = false;
    Compute compute_ = nullptr;
};

}  // namespace kestrelon
