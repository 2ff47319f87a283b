// Bit-for-bit equality of doubles, for caches that keep a value only when it would read back
// differently: -0.0 is told from 0.0 and a NaN matches only its own pattern, which == cannot do.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace kestrelon {

inline bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

template <std::size_t N>
bool sameBits(const std::array<double, N>& a, const std::array<double, N>& b) {
    for (std::size_t k = 0; k < N; ++k) {
        if (!sameBits(a[k], b[k])) return false;
    }
    return true;
}

}  // namespace kestrelon
