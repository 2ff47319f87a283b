// The masked minimal-standard random generator that the engine and the side-chain model share.
#pragma once

#include <cstdint>

namespace kestrelon {

// The seed is XOR-ed with this mask before and after each step; a seed equal to
// the mask is the generator's fixed point (every draw 0).
inline constexpr std::int32_t kRandomSeedMask = 123459876;

// One draw in (0, 1): 16807 · s mod (2^31 − 1) by Schrage's decomposition, scaled to a
// float; a result that rounds to 1.0 is returned as 0.9999. Advances `seed`.
inline float maskedMinimalStandard(std::int32_t& seed) {
    constexpr std::int64_t kMultiplier = 16807;
    constexpr std::int64_t kModulus = 2147483647;
    constexpr std::int64_t kSchrageQuotient = 127773;
    constexpr std::int64_t kSchrageRemainder = 2836;
    constexpr double kInverseModulus = 4.656612875245797e-10;  // 1 / 2147483647
    constexpr float kBelowOne = 0.9999f;

    std::int64_t s = static_cast<std::int64_t>(seed ^ kRandomSeedMask);
    const std::int64_t k = s / kSchrageQuotient;
    s = kMultiplier * (s - kSchrageQuotient * k) - kSchrageRemainder * k;
    if (s < 0) s += kModulus;
    const auto r = static_cast<float>(static_cast<double>(s) * kInverseModulus);
    seed = static_cast<std::int32_t>(s) ^ kRandomSeedMask;
    return r == 1.0f ? kBelowOne : r;
}

// Seeds are advanced by one before most draws; the counter wraps in 32 bits.
inline void incrementSeed(std::int32_t& seed) {
    seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(seed) + 1u);
}

}  // namespace kestrelon
