// Filler setPenv: cumulative neighbour-count fractions by residue type.
#include <cstring>

#include "tables/stts.h"

namespace kestrelon {

namespace {

// [type][count 0..50]: fraction of residues of the type with at most that many neighbours.
constexpr double kPenv[20][51] =
#include "tables/data/Penv.inc"
    ;

}  // namespace

void STTS::setPenv() {
    static_assert(sizeof Penv == sizeof kPenv);
    std::memcpy(Penv, kPenv, sizeof Penv);
}

}  // namespace kestrelon
