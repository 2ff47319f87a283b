// Filler set_close_approach: the close-approach distances and the environment energies by neighbour count.
#include "tables/stts.h"

namespace kestrelon {

namespace {

// [larger type][smaller type]; only the lower triangle with its diagonal is given.
constexpr double kCloseApproach[20][20] =
#include "tables/data/close_approach.inc"
    ;

// [type][neighbour count - 1], counts 1..40; readers clamp the count, so column 0 stays unused.
constexpr double kPenvEnergy[20][40] =
#include "tables/data/Penv_energy.inc"
    ;

}  // namespace

void STTS::set_close_approach() {
    for (int larger = 0; larger < 20; ++larger)
        for (int smaller = 0; smaller <= larger; ++smaller)
            close_approach[larger][smaller] = kCloseApproach[larger][smaller];
    for (int type = 0; type < 20; ++type)
        for (int count = 1; count <= 40; ++count)
            Penv_energy[type][count] = kPenvEnergy[type][count - 1];
}

}  // namespace kestrelon
