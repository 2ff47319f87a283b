// PStruct: zero-initialised sets, range copies, accessors and rejected ranges.
#include <gtest/gtest.h>

#include <stdexcept>

#include "geometry/pstruct.h"

namespace kestrelon {
namespace {

// Checks PStruct, a set of n points stored as 3·n doubles: a new set is all zeros, point i
// coordinate k sits at xyz[3·i + k], and the range constructor copies the points from first to
// last inclusive out of a source given by reference or by pointer.
TEST(PStruct, NewSetIsZeroAndAccessorsRoundTrip) {
    PStruct p(4);
    EXPECT_EQ(p.n, 4);
    ASSERT_EQ(p.xyz.size(), 12u);
    for (double v : p.xyz) EXPECT_EQ(v, 0.0);
    p.setxyz(2, 1, -7.25);
    EXPECT_EQ(p.getxyz(2, 1), -7.25);
    EXPECT_EQ(p.xyz[3 * 2 + 1], -7.25);  // point-major layout
}

TEST(PStruct, RangeCopyHoldsThosePoints) {
    PStruct source(6);
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 3; ++k) source.setxyz(i, k, 10.0 * i + k);
    // Both bounds are inclusive, so 2..4 gives three points, and part's point 0 is source point 2.
    PStruct part(source, 2, 4);
    ASSERT_EQ(part.n, 3);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(part.getxyz(i, k), source.getxyz(i + 2, k));
    PStruct viaPointer(&source, 5, 5);
    EXPECT_EQ(viaPointer.n, 1);
    // Point 5 coordinate 2 was set to 10·5 + 2 = 52.
    EXPECT_EQ(viaPointer.getxyz(0, 2), 52.0);
    // A first index one past the last gives an empty set, not an error.
    PStruct empty(source, 3, 2);
    EXPECT_EQ(empty.n, 0);
}

TEST(PStruct, RejectsRangesOutsideTheSource) {
    PStruct source(6);
    EXPECT_THROW(PStruct(source, -1, 2), std::out_of_range);
    // Last index 6 equals the source size, one past its final point.
    EXPECT_THROW(PStruct(source, 2, 6), std::out_of_range);
    // Two past the last is rejected, unlike the empty range one past it.
    EXPECT_THROW(PStruct(source, 4, 1), std::out_of_range);
    EXPECT_THROW(PStruct(-1), std::length_error);
}

}  // namespace
}  // namespace kestrelon
