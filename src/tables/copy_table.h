// What the fillers share: copying generated data into a table of the store, and the
// shape test for the fillers that place the data with shifted or partial indices.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace kestrelon {

// True when two array types have the same element type and dimensions, const aside.
template <class A, class B>
inline constexpr bool sameShape = std::is_same_v<std::remove_cv_t<A>, std::remove_cv_t<B>>;

// Both arguments must be arrays of the very same shape, so data generated with other
// dimensions (not merely another size) fails to compile instead of filling the wrong cells.
template <class Row, std::size_t N>
void copyTable(Row (&table)[N], const Row (&data)[N]) {
    std::memcpy(table, data, sizeof table);
}

}  // namespace kestrelon
