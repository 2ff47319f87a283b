// The all-atom distance map's storage: listing the pairs, and reading a cell.
#include "sidechains/all_atom_distance_map.h"

#include <algorithm>
#include <limits>
#include <new>
#include <tuple>
#include <utility>

namespace kestrelon {

void AllAtomDistanceMap::assign(std::vector<int> atomCounts, double fill) {
    residues_ = int(atomCounts.size());
    atomCounts_ = std::move(atomCounts);
    for (int& n : atomCounts_) n = std::clamp(n, 0, slotCount);
    fill_ = fill;
    listed_ = false;
    start_.assign(std::size_t(residues_) + 1, 0);
    partners_ = std::vector<Partner>();
    blockStart_ = std::vector<std::size_t>();
    cells_ = std::vector<double>();
}

void AllAtomDistanceMap::list(std::vector<PairEntry> sorted) {
    std::sort(sorted.begin(), sorted.end(), [](const PairEntry& x, const PairEntry& y) {
        return std::tie(x.larger, x.smaller) < std::tie(y.larger, y.smaller);
    });
    if (sorted.size() > std::size_t(std::numeric_limits<int>::max())) throw std::bad_alloc();
    // The old lists go first: a new listing never holds two sets of blocks at once.
    partners_ = std::vector<Partner>();
    blockStart_ = std::vector<std::size_t>();
    cells_ = std::vector<double>();
    listed_ = false;
    blockStart_.reserve(sorted.size() + 1);
    std::size_t cells = 0;
    blockStart_.push_back(0);
    for (const PairEntry& p : sorted) {
        // At most slotCount² cells a block: no sum can wrap before it is too large to allocate.
        cells += std::size_t(atomCounts_[std::size_t(p.larger)]) * std::size_t(atomCounts_[std::size_t(p.smaller)]);
        blockStart_.push_back(cells);
    }
    if (cells > std::numeric_limits<std::size_t>::max() / sizeof(double)) throw std::bad_alloc();
    cells_.assign(cells, fill_);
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
    const int columns = atomCounts_[std::size_t(j)];
    if (a >= atomCounts_[std::size_t(i)] || b >= columns) return fill_;
    const std::span<const Partner> row = partners(i);
    const auto it = std::lower_bound(row.begin(), row.end(), j,
                                     [](const Partner& p, int res) { return p.res < res; });
    if (it == row.end() || it->res != j) return fill_;
    return block(it->block)[a * columns + b];
}

}  // namespace kestrelon
