// A distance map of one atom per residue (CA, CB or centroid) kept without L² storage: entries are
// worked out from a coordinate snapshot where they are read, and only entries written since are stored.
#pragma once

#include <cassert>
#include <cstddef>
#include <vector>

#include "geometry/vec_operations.h"
#include "model/grid.h"

namespace kestrelon {

// Read as map(i, j) with j <= i (map.sym(p, q) orders the pair): the distance between the atoms of
// residues i and j. It holds exactly the values a dense lower triangle refreshed the same way would
// hold, including entries a range refresh leaves from an earlier state:
//  - a whole refresh takes a snapshot of every residue's atom; an entry is then the distance
//    between snapshot atoms, computed when read with the formula a stored entry was made with;
//  - entries written afterwards (a range refresh, a restore, a hand edit) are kept in a stored
//    prefix of their row, since every range the moves refresh or restore is a prefix of its rows;
//    a write that reads back the same bits beyond the prefix stores nothing.
// A run refreshes whole maps only, so it stores no entry.
class SingleAtomMap {
public:
    SingleAtomMap() = default;
    explicit SingleAtomMap(int n) : n_(n) {}  // every entry 0

    int size() const { return n_; }

    // Whole refresh from atoms[i·3 + xyz], i < size(); drops every stored entry.
    void setAll(std::vector<double> atoms);
    // Every entry v; drops the snapshot and every stored entry.
    void fill(double v);

    double operator()(int i, int j) const {
        assert(i >= 0 && i < n_ && j >= 0 && j <= i);
        if (!stored_.empty()) {
            const std::vector<double>& row = stored_[static_cast<std::size_t>(i)];
            if (static_cast<std::size_t>(j) < row.size()) return row[static_cast<std::size_t>(j)];
        }
        return baseValue(i, j);
    }
    double sym(int p, int q) const { return p >= q ? (*this)(p, q) : (*this)(q, p); }
    void set(int i, int j, double value);

    std::size_t storedEntries() const;

    // The whole map in the dense layout and index order of LowerTriangle (tests and tools: L² values).
    std::vector<double> values() const;
    operator LowerTriangle<double>() const;

private:
    double baseValue(int i, int j) const {
        if (!fromSnapshot_) return fill_;
        return calcDistanceVO(atoms_.data() + 3 * static_cast<std::size_t>(i),
                              atoms_.data() + 3 * static_cast<std::size_t>(j));
    }

    int n_ = 0;
    bool fromSnapshot_ = false;
    double fill_ = 0.0;                        // every base entry when there is no snapshot
    std::vector<double> atoms_;                // snapshot [n][3]
    std::vector<std::vector<double>> stored_;  // per row, columns 0.. written since; empty when none
};

}  // namespace kestrelon
