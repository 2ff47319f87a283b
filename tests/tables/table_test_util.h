// Helpers shared by the table tests: residue type indices, one shared store and 15-digit rounding.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "tables/stts.h"

namespace kestrelon::test {

// Residue type indices in the store's order, for cells named by their types.
enum Type : int { A, C, D, E, F, G, H, I, K, L, M, N, P, Q, R, S, T, V, W, Y };

// Residue type index of a one-letter code held in a variable.
constexpr int typeOf(char letter) {
    constexpr std::string_view order = "ACDEFGHIKLMNPQRSTVWY";
    return static_cast<int>(order.find(letter));
}

// The store is ~540 KB and read-only after construction: build it once for all table tests.
inline const STTS& store() {
    static const std::unique_ptr<STTS> instance = std::make_unique<STTS>();
    return *instance;
}

// The double nearest to x rounded to 15 significant decimal digits, as the generated values are.
inline double round15(double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%.14e", x);
    return std::strtod(text, nullptr);
}

}  // namespace kestrelon::test
