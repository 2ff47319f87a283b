// PStruct: a set of n points in space (in practice the CA atoms of a chain, in Å), owned,
// zero-initialised and non-copyable; comparison and superposition operations work on it.
#pragma once

#include <array>
#include <cassert>
#include <span>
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

    // ---- comparison, superposition and random moves (point_sets.cpp) ----
    // Operations pairing two sets match point i with point i and need equal sizes.
    // Superpositions expect both sets centred first (massCenter).

    // Subtracts the centroid of all points (or of the listed points) from every point.
    void massCenter();
    void massCenter(std::span<const int> list);
    // x := -x for every point.
    void mirror();
    // Turns points k..n-1 (dir != 0) or 0..k (dir == 0) by the matrix of angles a1, a2, a3
    // (radians), then shifts them so that point k stays where it was.
    void rotation(int k, int dir, double a1, double a2, double a3);
    // Cosine of the angle between the bonds into and out of point i; 0.0 at both ends.
    double Angle(int i) const;
    // Chain-bend penalty: sum of (exp(c²) - 1) / (e - 1) over every Angle c below 0.
    double energy() const;
    // Rotates this set in place onto ref (or onto ref's mirror image).
    void rmsref(const PStruct& ref, bool mirrorRef);
    // The same, fitted on the listed points only and applied to all points.
    void rmsref2(const PStruct& ref, bool mirrorRef, std::span<const int> list);
    // RMSD to ref after the optimal rotation; this set is not changed. 0 for empty sets.
    double rmsdist(const PStruct& ref, bool mirrorRef) const;
    // Size of the core closer than cut after iterated fits on it; changes this set.
    int GDT(const PStruct& ref, double cut);
    // Points in the longest continuous segment whose centred RMSD is under cut (3 when
    // none is); range receives its first and last index, (0, 0) when none qualifies.
    int LCS(const PStruct& ref, double cut, std::array<int, 2>& range) const;
    int LCS(const PStruct& ref, double cut) const;
    // out[k] := length of the longest segment under cut that contains point k (0 if none);
    // out needs n entries.
    void LCSlocal(const PStruct& ref, double cut, std::span<int> out) const;
    // A random new position for point i (three doubles into out), drawn from the C
    // library's rand; this set is not changed. Always true.
    bool move(int i, double* out) const;
    // ---- end of comparison, superposition and random moves ----

    // Number of points; fixed for the life of the set.
    const int n;
    // 3·n coordinates, point-major: coordinate k of point i is xyz[3·i + k]. Its size never
    // changes; the values may be written directly.
    std::vector<double> xyz;
};

}  // namespace kestrelon
