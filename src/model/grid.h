// Contiguous multi-dimensional arrays for the engine: coordinate sets, angle sets and distance maps.
#pragma once

#include <cassert>
#include <cstddef>
#include <vector>

namespace kestrelon {

// [n0][n1] row-major. grid(i, j) is a reference; grid.row(i) points at the n1 values of row i.
template <class T>
class Grid2 {
public:
    Grid2() = default;
    Grid2(int n0, int n1, T fill = T{})
        : n0_(n0), n1_(n1), v_(static_cast<std::size_t>(n0) * static_cast<std::size_t>(n1), fill) {}

    T& operator()(int i, int j) { return v_[index(i, j)]; }
    const T& operator()(int i, int j) const { return v_[index(i, j)]; }
    T* row(int i) { return v_.data() + index(i, 0); }
    const T* row(int i) const { return v_.data() + index(i, 0); }

    int dim0() const { return n0_; }
    int dim1() const { return n1_; }
    std::vector<T>& values() { return v_; }
    const std::vector<T>& values() const { return v_; }

private:
    std::size_t index(int i, int j) const {
        assert(i >= 0 && i < n0_ && j >= 0 && j < n1_);
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(n1_) + static_cast<std::size_t>(j);
    }
    int n0_ = 0, n1_ = 0;
    std::vector<T> v_;
};

// [n0][n1][n2] row-major. grid(i, j, k) is a reference; grid(i, j) points at the n2 values of
// cell (i, j), so a coordinate set reads as coords(residue, slot)[xyz] or coords(residue, slot, xyz).
template <class T>
class Grid3 {
public:
    Grid3() = default;
    Grid3(int n0, int n1, int n2, T fill = T{})
        : n0_(n0),
          n1_(n1),
          n2_(n2),
          v_(static_cast<std::size_t>(n0) * static_cast<std::size_t>(n1) * static_cast<std::size_t>(n2), fill) {}

    T& operator()(int i, int j, int k) { return v_[index(i, j, k)]; }
    const T& operator()(int i, int j, int k) const { return v_[index(i, j, k)]; }
    T* operator()(int i, int j) { return v_.data() + index(i, j, 0); }
    const T* operator()(int i, int j) const { return v_.data() + index(i, j, 0); }

    int dim0() const { return n0_; }
    int dim1() const { return n1_; }
    int dim2() const { return n2_; }
    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }
    std::vector<T>& values() { return v_; }
    const std::vector<T>& values() const { return v_; }

private:
    std::size_t index(int i, int j, int k) const {
        assert(i >= 0 && i < n0_ && j >= 0 && j < n1_ && k >= 0 && k < n2_);
        return (static_cast<std::size_t>(i) * static_cast<std::size_t>(n1_) + static_cast<std::size_t>(j)) *
                   static_cast<std::size_t>(n2_) +
               static_cast<std::size_t>(k);
    }
    int n0_ = 0, n1_ = 0, n2_ = 0;
    std::vector<T> v_;
};

// An n × n map of which only the lower triangle with its diagonal exists: map(i, j) needs j <= i
// (the larger residue first). sym(p, q) orders the two indices itself.
template <class T>
class LowerTriangle {
public:
    LowerTriangle() = default;
    explicit LowerTriangle(int n, T fill = T{})
        : n_(n), v_(static_cast<std::size_t>(n) * static_cast<std::size_t>(n + 1) / 2, fill) {}

    T& operator()(int i, int j) { return v_[index(i, j)]; }
    const T& operator()(int i, int j) const { return v_[index(i, j)]; }
    T& sym(int p, int q) { return p >= q ? (*this)(p, q) : (*this)(q, p); }
    const T& sym(int p, int q) const { return p >= q ? (*this)(p, q) : (*this)(q, p); }

    int size() const { return n_; }
    std::vector<T>& values() { return v_; }
    const std::vector<T>& values() const { return v_; }

private:
    std::size_t index(int i, int j) const {
        assert(i >= 0 && i < n_ && j >= 0 && j <= i);
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(i + 1) / 2 + static_cast<std::size_t>(j);
    }
    int n_ = 0;
    std::vector<T> v_;
};

// The backbone map [L][4][L][4] of residue pairs with column residue strictly below the row residue:
// map(i, a, j, b) needs j < i and is the distance of atom a of residue i to atom b of residue j.
// Row i holds its 4 × i × 4 entries contiguously in the designed index order [a][j][b].
template <class T>
class PairBlockMap {
public:
    static constexpr int kAtoms = 4;

    PairBlockMap() = default;
    explicit PairBlockMap(int n, T fill = T{}) : n_(n), v_(rowStart(n), fill) {}

    T& operator()(int i, int a, int j, int b) { return v_[index(i, a, j, b)]; }
    const T& operator()(int i, int a, int j, int b) const { return v_[index(i, a, j, b)]; }

    int size() const { return n_; }
    std::vector<T>& values() { return v_; }
    const std::vector<T>& values() const { return v_; }

private:
    static std::size_t rowStart(int i) {
        return static_cast<std::size_t>(kAtoms * kAtoms) * static_cast<std::size_t>(i) *
               static_cast<std::size_t>(i > 0 ? i - 1 : 0) / 2;
    }
    std::size_t index(int i, int a, int j, int b) const {
        assert(i >= 0 && i < n_ && j >= 0 && j < i && a >= 0 && a < kAtoms && b >= 0 && b < kAtoms);
        return rowStart(i) +
               (static_cast<std::size_t>(a) * static_cast<std::size_t>(i) + static_cast<std::size_t>(j)) * kAtoms +
               static_cast<std::size_t>(b);
    }
    int n_ = 0;
    std::vector<T> v_;
};

}  // namespace kestrelon
