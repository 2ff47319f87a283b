// The backbone pair map of the reduced model, kept without L² storage: blocks are worked out from a
// coordinate snapshot where they are read, and only blocks written since the last whole refresh are stored.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "model/grid.h"

namespace kestrelon {

// Read as map(i, a, j, b) with j < i: the distance of atom a of residue i to atom b of residue j
// (atoms 0 N, 1 CA, 2 C, 3 CB). It holds exactly the values a dense [L][4][L][4] map refreshed the
// same way would hold, including entries a range refresh leaves from an earlier state:
//  - a whole refresh takes a snapshot of the four atoms of every residue; every block is then the
//    distances between snapshot atoms, computed when read (bit for bit what storing them gives);
//  - a block written afterwards (a range refresh, a restore, a write through a reference) is kept
//    for its pair, unless it equals the snapshot's block, so a restore of unmoved pairs stores nothing.
// A run refreshes the whole map and reads only pairs whose CA atoms are close, so it stores no block.
class BackbonePairMap {
public:
    static constexpr int kAtoms = 4;
    static constexpr int kBlockCells = kAtoms * kAtoms;
    using Block = std::array<double, kBlockCells>;  // [a][b]

    BackbonePairMap() = default;
    explicit BackbonePairMap(int n) : n_(n) {}  // every entry 0

    int size() const { return n_; }

    // Whole refresh from atoms[(i·4 + a)·3 + xyz], i < size(); drops every stored block.
    void setAll(std::vector<double> atoms);
    // Every entry v; drops the snapshot and every stored block.
    void fill(double v);

    // The block of pair (i, j), j < i.
    Block block(int i, int j) const;
    void setBlock(int i, int j, const Block& values);

    double operator()(int i, int a, int j, int b) const;
    // A reference to one entry: stores the pair's block first (hand edits in tests and tools).
    double& operator()(int i, int a, int j, int b);

    std::size_t storedBlocks() const { return stored_.size(); }

    // The whole map in the dense layout and index order of PairBlockMap (tests and tools: L² values).
    const std::vector<double> values() const;
    operator PairBlockMap<double>() const;

private:
    std::uint64_t key(int i, int j) const {
        assert(i >= 0 && i < n_ && j >= 0 && j < i);
        return static_cast<std::uint64_t>(i) * static_cast<std::uint64_t>(n_) + static_cast<std::uint64_t>(j);
    }
    double baseValue(int i, int a, int j, int b) const;
    Block baseBlock(int i, int j) const;

    int n_ = 0;
    bool fromSnapshot_ = false;
    double fill_ = 0.0;          // every base entry when there is no snapshot
    std::vector<double> atoms_;  // snapshot [n][4][3]
    std::unordered_map<std::uint64_t, Block> stored_;
};

}  // namespace kestrelon
