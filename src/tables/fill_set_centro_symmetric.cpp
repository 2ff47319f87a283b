// Filler set_centro_symmetric: energies by residue type and radial shell about the CA centre.
#include <cstring>

#include "tables/stts.h"

namespace kestrelon {

namespace {

// [type][shell: CA distance from the CA centre < 0.5, < 1, < 1.5, else times Rg0].
constexpr double kCentroSymmetric[20][4] =
#include "tables/data/centro_symmetric.inc"
    ;

}  // namespace

void STTS::set_centro_symmetric() {
    static_assert(sizeof centro_symmetric == sizeof kCentroSymmetric);
    std::memcpy(centro_symmetric, kCentroSymmetric, sizeof centro_symmetric);
}

}  // namespace kestrelon
