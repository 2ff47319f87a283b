// Helpers shared by the table tests: residue type indices by letter and one shared store.
#pragma once

#include <memory>
#include <string_view>

#include "tables/stts.h"

namespace kestrelon::test {

// Residue type index of a one-letter code in the store's order.
constexpr int T(char letter) {
    constexpr std::string_view order = "ACDEFGHIKLMNPQRSTVWY";
    return static_cast<int>(order.find(letter));
}

// The store is ~540 KB and read-only after construction: build it once for all table tests.
inline const STTS& store() {
    static const std::unique_ptr<STTS> instance = std::make_unique<STTS>();
    return *instance;
}

}  // namespace kestrelon::test
