// The single-atom distance map against a dense lower triangle kept by the same writes, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "geometry/vec_operations.h"
#include "model/single_atom_map.h"

namespace kestrelon {
namespace {

constexpr int kN = 12;

// Points on a helix-like curve, so that no two distances coincide by accident.
std::vector<double> points() {
    std::vector<double> p;
    for (int i = 0; i < kN; ++i) {
        p.push_back(2.3 * std::cos(1.7 * i));
        p.push_back(2.3 * std::sin(1.7 * i));
        p.push_back(1.51 * i);
    }
    return p;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(SingleAtomMap, ReadsAsADenseMapKeptByTheSameWrites) {
    const std::vector<double> atoms = points();
    SingleAtomMap map(kN);
    LowerTriangle<double> dense(kN);
    EXPECT_TRUE(sameBits(map.values(), dense.values()));  // zeros before any refresh

    map.setAll(atoms);
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j <= i; ++j) dense(i, j) = calcDistanceVO(&atoms[3 * i], &atoms[3 * j]);
    ASSERT_TRUE(sameBits(map.values(), dense.values()));
    EXPECT_EQ(map.storedEntries(), 0u);

    struct Write {
        int i, j;
        double v;
        std::size_t storedAfter;  // entries kept once the write is made
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Write writes[] = {
        {9, 4, dense(9, 4), 0},                           // the value it reads already: nothing kept
        {9, 4, 7.25, 5},                                  // columns 0..4 of row 9 kept
        {9, 2, 1.5, 5},                                   // inside the kept prefix
        {9, 8, dense(9, 8), 5},                           // beyond it, the same bits: nothing more kept
        {3, 3, -0.0, 9},                                  // equal to the diagonal's 0.0 but not the same bits
        {11, 0, nan, 10},                                 // a NaN is kept and read back
        {11, 0, nan, 10},       {9, 4, dense(9, 4), 10},  // put back, inside the prefix
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(testing::Message() << w.i << " " << w.j);
        map.set(w.i, w.j, w.v);
        dense(w.i, w.j) = w.v;
        ASSERT_TRUE(sameBits(map.values(), dense.values()));
        EXPECT_EQ(map.storedEntries(), w.storedAfter);
        EXPECT_TRUE(std::isnan(w.v) ? std::isnan(map.sym(w.j, w.i)) : map.sym(w.j, w.i) == w.v);
    }

    // A whole refresh drops what was written; a fill leaves no snapshot.
    map.setAll(atoms);
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j <= i; ++j) dense(i, j) = calcDistanceVO(&atoms[3 * i], &atoms[3 * j]);
    EXPECT_TRUE(sameBits(map.values(), dense.values()));
    EXPECT_EQ(map.storedEntries(), 0u);
    map.fill(3.0);
    map.set(5, 1, 3.0);
    EXPECT_EQ(map.storedEntries(), 0u);
    EXPECT_TRUE(sameBits(map.values(), LowerTriangle<double>(kN, 3.0).values()));
}

}  // namespace
}  // namespace kestrelon
