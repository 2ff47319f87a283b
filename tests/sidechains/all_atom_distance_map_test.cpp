// The all-atom map's storage: blocks sized by their residues' atom counts, taken from the pool
// only when written, each in cells of its own, read back in either residue order.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "sidechains/all_atom_distance_map.h"

namespace kestrelon {
namespace {

constexpr double kFill = -1.0;

// A value no other cell holds: pair, then atom of the larger residue, then of the smaller.
double tag(int larger, int smaller, int a, int b) { return 10000.0 * larger + 1000.0 * smaller + 20.0 * a + b; }

TEST(AllAtomDistanceMap, BlocksHoldOnlyTheirAtomsInCellsOfTheirOwn) {
    const std::vector<int> counts = {4, 15, 7, 1, 9};
    AllAtomDistanceMap map;
    map.assign(counts, kFill);
    EXPECT_EQ(map(1, 0, 0, 0), kFill);  // nothing listed yet
    // Every pair but (4, 2), given out of order.
    map.list({{3, 1, 9.0},
              {1, 0, 3.8},
              {2, 0, 6.1},
              {4, 3, 3.8},
              {2, 1, 3.8},
              {3, 0, 8.0},
              {4, 0, 12.0},
              {3, 2, 3.8},
              {4, 1, 7.5}});
    ASSERT_EQ(map.pairCount(), 9u);
    EXPECT_EQ(map.cellCount(), 0u);

    // Written: every pair with residue 1 (15 atoms) or 3 (one atom), not (2, 0) nor (4, 0).
    std::size_t written = 0;
    for (int res = 0; res < 5; ++res)
        for (const AllAtomDistanceMap::Partner& p : map.partners(res)) {
            const int i = std::max(res, p.res), j = std::min(res, p.res);
            if (res != i || !(i == 1 || j == 1 || i == 3 || j == 3)) continue;
            ASSERT_EQ(map.rowLength(i, j), counts[std::size_t(j)]);
            double* cells = map.writableBlock(p.block, i, j);
            for (int a = 0; a < counts[std::size_t(i)]; ++a)
                for (int b = 0; b < counts[std::size_t(j)]; ++b) {
                    EXPECT_EQ(cells[a * map.rowLength(i, j) + b], kFill);
                    cells[a * map.rowLength(i, j) + b] = tag(i, j, a, b);
                }
            EXPECT_EQ(map.writableBlock(p.block, i, j), cells);  // taken once
            written += std::size_t(counts[std::size_t(i)] * counts[std::size_t(j)]);
        }
    EXPECT_EQ(map.cellCount(), written);

    for (int i = 1; i < 5; ++i)
        for (int j = 0; j < i; ++j)
            for (int a = 0; a < AllAtomDistanceMap::slotCount; ++a)
                for (int b = 0; b < AllAtomDistanceMap::slotCount; ++b) {
                    const bool cells = a < counts[std::size_t(i)] && b < counts[std::size_t(j)];
                    const bool kept = i == 1 || j == 1 || i == 3 || j == 3;
                    const bool listed = !(i == 4 && j == 2);
                    const double want = cells && kept && listed ? tag(i, j, a, b) : kFill;
                    ASSERT_EQ(map(i, a, j, b), want) << i << " " << a << " " << j << " " << b;
                    ASSERT_EQ(map.between(j, b, i, a), want);
                }

    // A new listing starts from the fill again and holds no cells.
    map.list({{1, 0, 3.8}});
    EXPECT_EQ(map.cellCount(), 0u);
    EXPECT_EQ(map(1, 2, 0, 3), kFill);
}

}  // namespace
}  // namespace kestrelon
