// PStruct: construction of point sets, fresh or copied from a range of another set.
#include "geometry/pstruct.h"

#include <stdexcept>
#include <string>

namespace kestrelon {

namespace {
// A negative count is rejected here, before the 3·count doubles are allocated from it.
int checkedCount(int n) {
    if (n < 0) throw std::length_error("PStruct: negative point count " + std::to_string(n));
    return n;
}

// to may be one below from, which copies an empty range of zero points (from 4, to 3 gives 0);
// otherwise both ends must lie in 0..n-1.
int checkedRangeCount(const PStruct& source, int from, int to) {
    if (from < 0 || to >= source.n || to < from - 1) {
        throw std::out_of_range("PStruct: range " + std::to_string(from) + ".." + std::to_string(to) +
                                " outside a set of " + std::to_string(source.n) + " points");
    }
    return to - from + 1;
}
}  // namespace

PStruct::PStruct(int count) : n(checkedCount(count)), xyz(3 * static_cast<std::size_t>(count), 0.0) {}

// Copies the 3·(to - from + 1) coordinates starting at point from.
PStruct::PStruct(const PStruct& source, int from, int to)
    : n(checkedRangeCount(source, from, to)),
      xyz(source.xyz.begin() + 3 * static_cast<std::ptrdiff_t>(from),
          source.xyz.begin() + 3 * (static_cast<std::ptrdiff_t>(to) + 1)) {}

}  // namespace kestrelon
