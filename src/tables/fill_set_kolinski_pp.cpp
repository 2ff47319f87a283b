// Filler set_kolinski_pp: contact energy and contact distance by residue pair, orientation and local shape.
#include <cstring>

#include "tables/stts.h"

namespace kestrelon {

namespace {

// [type i][type j][orientation class][flag i][flag j][contact energy, contact distance (A)].
constexpr double kKolinskiPP[20][20][3][2][2][2] =
#include "tables/data/kolinski_pp.inc"
    ;

}  // namespace

void STTS::set_kolinski_pp() {
    static_assert(sizeof kolinski_pp == sizeof kKolinskiPP);
    std::memcpy(kolinski_pp, kKolinskiPP, sizeof kolinski_pp);
}

}  // namespace kestrelon
