// The all-atom distance map's storage: listing the pairs, the pool of block cells, and reading a cell.
#include "sidechains/all_atom_distance_map.h"

#include <algorithm>
#include <limits>
#include <new>
#include <tuple>
#include <utility>

namespace kestrelon {

namespace {

// Cells per pool chunk (8 MB): large enough that the chunks' own cost is nothing, small
// enough that the unused end of the last one is too.
constexpr std::size_t kChunkCells = std::size_t(1) << 20;

}  // namespace

void AllAtomDistanceMap::assign(std::vector<int> atomCounts, double fill) {
    residues_ = int(atomCounts.size());
    atomCounts_ = std::move(atomCounts);
    for (int& n : atomCounts_) n = std::clamp(n, 0, slotCount);
    fill_ = fill;
    fillBlock_.fill(fill);
    listed_ = false;
    start_.assign(std::size_t(residues_) + 1, 0);
    partners_ = std::vector<Partner>();
    blocks_ = std::vector<double*>();
    chunks_ = std::vector<std::unique_ptr<double[]>>();
    lastChunkUsed_ = 0;
    cellCount_ = 0;
}

void AllAtomDistanceMap::list(std::vector<PairEntry> sorted) {
    std::sort(sorted.begin(), sorted.end(), [](const PairEntry& x, const PairEntry& y) {
        return std::tie(x.larger, x.smaller) < std::tie(y.larger, y.smaller);
    });
    if (sorted.size() > std::size_t(std::numeric_limits<int>::max())) throw std::bad_alloc();
    // The old lists go first: a new listing never holds two sets of blocks at once.
    partners_ = std::vector<Partner>();
    blocks_ = std::vector<double*>();
    chunks_ = std::vector<std::unique_ptr<double[]>>();
    lastChunkUsed_ = 0;
    cellCount_ = 0;
    listed_ = false;
    blocks_.assign(sorted.size(), nullptr);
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

double* AllAtomDistanceMap::writableBlock(int b, int i, int j) { return takeCells(b, i, j, true); }

double* AllAtomDistanceMap::blockToOverwrite(int b, int i, int j) { return takeCells(b, i, j, false); }

double* AllAtomDistanceMap::takeCells(int b, int i, int j, bool fill) {
    double*& cells = blocks_[std::size_t(b)];
    if (cells) return cells;
    const std::size_t n = std::size_t(atomCounts_[std::size_t(i)]) * std::size_t(atomCounts_[std::size_t(j)]);
    if (chunks_.empty() || lastChunkUsed_ + n > kChunkCells) {
        // Left unwritten: a chunk's pages are taken only as its cells are first written.
        chunks_.push_back(std::make_unique_for_overwrite<double[]>(kChunkCells));
        lastChunkUsed_ = 0;
    }
    cells = chunks_.back().get() + lastChunkUsed_;
    lastChunkUsed_ += n;
    cellCount_ += n;
    if (fill) std::fill(cells, cells + n, fill_);
    return cells;
}

double AllAtomDistanceMap::operator()(int i, int a, int j, int b) const {
    if (!listed_) return fill_;
    const int columns = atomCounts_[std::size_t(j)];
    if (a >= atomCounts_[std::size_t(i)] || b >= columns) return fill_;
    const std::span<const Partner> row = partners(i);
    const auto it = std::lower_bound(row.begin(), row.end(), j, [](const Partner& p, int res) { return p.res < res; });
    if (it == row.end() || it->res != j) return fill_;
    return block(it->block)[a * columns + b];
}

}  // namespace kestrelon
