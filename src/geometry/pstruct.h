// PStruct: a set of n points in space (in practice the CA atoms of a chain, in Å), owned,
// zero-initialised and non-copyable; comparison and superposition operations work on it.
#pragma once

#include <cassert>
#include <vector>

namespace kestrelon {

class PStruct {
public:
    // n points, every coordinate 0.0. Throws std::length_error when n is negative.
    explicit PStruct(int n);

    // A new set holding a copy of source's points from..to inclusive (to - from + 1
    // points; from = to + 1 gives an empty set). Throws std::out_of_range when the range
    // does not lie inside the source.
    PStruct(const PStruct& source, int from, int to);
    PStruct(const PStruct* source, int from, int to) : PStruct(*source, from, to) {}

    PStruct(const PStruct&) = delete;
    PStruct& operator=(const PStruct&) = delete;
    PStruct(PStruct&&) = delete;
    PStruct& operator=(PStruct&&) = delete;
    ~PStruct() = default;

    // Coordinate k (0 x, 1 y, 2 z) of point i; callers keep 0 <= i < n and 0 <= k <= 2.
    double getxyz(int i, int k) const {
        assert(i >= 0 && i < n && k >= 0 && k < 3);
        return xyz[3 * static_cast<std::size_t>(i) + k];
    }
    void setxyz(int i, int k, double v) {
        assert(i >= 0 && i < n && k >= 0 && k < 3);
        xyz[3 * static_cast<std::size_t>(i) + k] = v;
    }

    // Number of points; fixed for the life of the set.
    const int n;
    // 3·n coordinates, point-major: coordinate k of point i is xyz[3·i + k]. Its size never
    // changes; the values may be written directly.
    std::vector<double> xyz;
};

}  // namespace kestrelon
