// The pair formulas on their own: exact values at the points where their pieces meet, and
// the reflection and clamping that keep overlapping atoms finite.
#include <gtest/gtest.h>

#include <cmath>

#include "sidechains/pair_formulas.h"

namespace kestrelon {
namespace {

TEST(PairFormulas, LennardJonesCurveAndWall) {
    // At contact x = 1: epsilon * (1 - 2), exactly.
    EXPECT_EQ(lennardJonesValue(3.5, 0.2, 3.5), -0.2);
    // At twice contact x = 1/2, every power exact: 0.5 * (1/4096 - 2/64).
    EXPECT_EQ(lennardJonesValue(2.0, 0.5, 4.0), 0.5 * (1.0 / 4096.0 - 2.0 / 64.0));
    // Closer than contact / 1.1243 the wall takes over: x = 2 gives 10 - 10 * 1.1243 / 2.
    EXPECT_DOUBLE_EQ(lennardJonesValue(4.0, 0.2, 2.0), 4.3785);
    // The wall rises to its height as r goes to zero and never becomes the 12-6 blow-up.
    EXPECT_NEAR(lennardJonesValue(4.0, 0.2, 1e-9), 10.0, 1e-8);
}

TEST(PairFormulas, LennardJonesSumSplitsAttractionFromTheRest) {
    LennardJonesSum sum;
    for (double e : {-1.0, 2.0, -0.5, 0.0, -0.0, 0.25}) sum(e);
    EXPECT_EQ(sum.attract, -1.5);
    EXPECT_EQ(sum.other, 2.25);
    EXPECT_FALSE(std::signbit(sum.other));  // a negative zero is not attraction
    EXPECT_EQ(sum.total(), 0.75);
}

TEST(PairFormulas, SolvationFactorsAndReflectionInsideContact) {
    // Buried-preferring atom (free energy > 0): prefactor raised by a quarter.
    const SolvationAtom buried = solvationAtom(2.0, 4.0, 2.0);
    EXPECT_DOUBLE_EQ(buried.scale, -0.08979356 * 1.25 * 4.0 / 2.0);
    const SolvationAtom polar = solvationAtom(1.5, -6.0, 3.5);
    EXPECT_DOUBLE_EQ(polar.scale, -0.08979356 * -6.0 / 3.5);
    // With a partner of radius 0 contact is the atom's radius, where exp(0) = 1.
    EXPECT_DOUBLE_EQ(solvationPair(buried, 0.0, 8.0, 2.0), buried.scale * 8.0 / 4.0);
    // Inside contact (2 + 1.5) the distance is reflected about it: the same bits as outside.
    for (double r : {0.5, 2.0, 3.4}) {
        EXPECT_EQ(solvationPair(buried, 1.5, 10.0, r), solvationPair(buried, 1.5, 10.0, 2.0 * 3.5 - r)) << r;
    }
    // Even at zero distance the term stays finite.
    EXPECT_TRUE(std::isfinite(solvationPair(polar, 1.9, 20.0, 0.0)));
}

TEST(PairFormulas, ChargesClampedAndHydrogenBondPenalty) {
    struct Case {
        double sign, d, expected;
    };
    for (const Case& c : {Case{1.0, 4.0, 1.0 / 16.0}, Case{-1.0, 4.0, -1.0 / 16.0}, Case{1.0, 2.0, 0.25},
                          Case{-1.0, 0.5, -0.25}, Case{1.0, 0.0, 0.25}}) {
        EXPECT_EQ(chargePair(c.sign, c.d), c.expected) << c.sign << " " << c.d;
    }
    EXPECT_EQ(hydrogenBondPenalty(2.9), 0.0);
    EXPECT_DOUBLE_EQ(hydrogenBondPenalty(3.9), 1.0);
    EXPECT_DOUBLE_EQ(hydrogenBondPenalty(0.9), 4.0);
}

}  // namespace
}  // namespace kestrelon
