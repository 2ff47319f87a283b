// Distance blocks of the trial kernel: every squared distance, vector or scalar, the same bits
// as the scalar measure, and the sets of pairs within each cut-off exactly the pairs the plain tests take,
// in their plain order, with the padding lane of an odd partner and the atoms before a row's first never taken.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "geometry/vec_operations.h"
#include "sidechains/distance_block.h"

namespace kestrelon {
namespace {

// Deterministic points scattered over a box of the given size around a corner.
std::vector<double> scatter(int count, double size, double corner, unsigned seed) {
    std::vector<double> points;
    for (int k = 0; k < 3 * count; ++k) {
        seed = seed * 1103515245u + 12345u;
        points.push_back(corner + size * double(seed >> 8 & 0xffff) / 65535.0);
    }
    return points;
}

struct Listed {
    std::vector<int> larger;
    std::vector<int> smaller;
};

// The pairs the sets should hold: every row taken, partner atoms from `first` in order, the
// square below its bound.
Listed plainLists(const std::vector<double>& moving, const std::vector<double>& partner,
                  const std::vector<bool>& rowTakes, int first) {
    Listed out;
    const int n = int(partner.size() / 3);
    for (int a = 0; a < int(moving.size() / 3); ++a) {
        if (!rowTakes[std::size_t(a)]) continue;
        for (int b = first; b < n; ++b) {
            double squared = 0.0;
            for (int k = 0; k < 3; ++k) {
                const double d = moving[std::size_t(3 * a + k)] - partner[std::size_t(3 * b + k)];
                squared += d * d;
            }
            if (squared < squaredBound(10.0)) out.larger.push_back(pairIndex(a, b));
            if (squared < squaredBound(7.0)) out.smaller.push_back(pairIndex(a, b));
        }
    }
    return out;
}

TEST(DistanceBlock, SquaresAndListsMatchThePlainMeasure) {
    // Partner sizes even and odd (the odd ones leave a padding lane), rows skipped or not, rows
    // from the first atom, an odd one (half a vector) or an even one; the first moving atom sits
    // at the origin, where a padding lane of zeros would count as near.
    for (const auto& [count, first] : std::vector<std::pair<int, int>>{
             {15, 0}, {14, 0}, {7, 0}, {4, 0}, {1, 0}, {15, 5}, {14, 5}, {14, 4}, {9, 3}}) {
        SCOPED_TRACE(testing::Message() << count << " atoms from " << first);
        const std::vector<double> partner = scatter(count, 18.0, -9.0, unsigned(count));
        std::vector<double> moving = scatter(kMovingSlotCount, 24.0, -12.0, 77u);
        moving[0] = moving[1] = moving[2] = 0.0;
        std::vector<bool> rowTakes(kMovingSlotCount, true);
        rowTakes[3] = false;
        PartnerLanes lanes;
        lanes.assign(partner.data(), count);
        DistanceBlock block;
        DistanceBlock scalar;
        block.clear();
        scalar.clear();
        for (int a = 0; a < kMovingSlotCount; ++a) {
            const bool takes = rowTakes[std::size_t(a)];
            const double larger = takes ? squaredBound(10.0) : DistanceBlock::kNever;
            const double smaller = takes ? squaredBound(7.0) : DistanceBlock::kNever;
            if (first == 0) {
                block.measureRow(a, &moving[std::size_t(3 * a)], lanes, larger, smaller);
            } else {
                block.measureRowFrom(a, &moving[std::size_t(3 * a)], lanes, first, larger, smaller);
            }
            scalar.measureRowScalar(a, &moving[std::size_t(3 * a)], lanes, first, larger, smaller);
            for (int b = first; b < count; ++b) {
                const double* p = &moving[std::size_t(3 * a)];
                const double* q = &partner[std::size_t(3 * b)];
                const double squared = block.at(a, b);
                // Either order of the atoms gives the same root, as the map's cells have it.
                ASSERT_EQ(std::sqrt(squared), calcDistanceVO(p, q)) << a << " " << b;
                ASSERT_EQ(std::sqrt(squared), calcDistanceVO(q, p)) << a << " " << b;
                ASSERT_EQ(squared, scalar.at(a, b));
            }
        }
        const Listed plain = plainLists(moving, partner, rowTakes, first);
        EXPECT_FALSE(plain.smaller.empty());
        auto listed = [](const PairSet& set) {
            std::vector<int> pairs;
            set.forEach([&](int pair) { pairs.push_back(pair); });
            return pairs;
        };
        for (const DistanceBlock* b : {&block, &scalar}) {
            EXPECT_EQ(listed(b->larger), plain.larger);
            EXPECT_EQ(listed(b->smaller), plain.smaller);
        }
    }
}

TEST(DistanceBlock, SquaredBoundLeavesOutOnlyRootsAtOrAboveTheCutoff) {
    for (double cutoff : {7.0, 10.0}) {
        const double bound = squaredBound(cutoff);
        // At the bound the root is above the cut-off, so nothing it leaves out would be taken...
        EXPECT_GT(std::sqrt(bound), cutoff);
        // ...and the square of the largest distance below the cut-off is within it.
        const double below = std::nextafter(cutoff, 0.0);
        EXPECT_LT(below * below, bound);
    }
}

}  // namespace
}  // namespace kestrelon
