// The side-chain model's generator, visiting order and rank choice.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sidechains/side_chains.h"

namespace kestrelon {
namespace {

TEST(SideChainGenerator, FirstDrawsFromTheConstructorSeed) {
    // Derived by hand from the Schrage steps: seed 109, incremented before each draw.
    std::int32_t seed = 109;
    const float expected[] = {0.24287569522857666f, 0.011913350783288479f, 0.22768670320510864f};
    const std::int32_t seeds[] = {407721000, 115194185, 444534702};
    for (int i = 0; i < 3; ++i) {
        ++seed;
        EXPECT_EQ(SideChains::genRand(seed), expected[i]) << "draw " << i;
        EXPECT_EQ(seed, seeds[i]) << "draw " << i;
    }
}

TEST(SideChainGenerator, WrapsAtTheLargestSeedWithoutOverflow) {
    std::int32_t seed = INT32_MIN;  // what the largest seed becomes after its increment
    const float r = SideChains::genRand(seed);
    EXPECT_GE(r, 0.0f);
    EXPECT_LT(r, 1.0f);
}

}  // namespace
}  // namespace kestrelon
