// Filler setPsep: single-residue probabilities by type, burial flag and CB distance bin.
#include <cstring>

#include "tables/stts.h"

namespace kestrelon {

namespace {

// [type][burial flag: more than 16 CB neighbours][CB distance bin: < 7, < 10, < 12, else].
constexpr double kPsep[20][2][4] =
#include "tables/data/Psep.inc"
    ;

}  // namespace

// Held inside the store like every other table rather than as a tree of heap arrays,
// so there is nothing to allocate or release.
void STTS::setPsep() {
    static_assert(sizeof Psep == sizeof kPsep);
    std::memcpy(Psep, kPsep, sizeof Psep);
}

}  // namespace kestrelon
