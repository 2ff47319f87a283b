// The all-atom distance map's storage: listing the pairs, and reading a cell.
#include "sidechains/all_atom_distance_map.h"

#include <algorithm>
#include <limits>
#include <new>
#include <tuple>

namespace kestrelon {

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

}  // namespace kestrelon
