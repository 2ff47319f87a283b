// Filler setSkolnickOrientPenv: copies the generated orientation-dependent environment energies.
#include <cstring>

#include "tables/stts.h"

namespace kestrelon {

extern const double kSkolnickOrientPenvData[20][9][9][9];

void STTS::setSkolnickOrientPenv() {
    static_assert(sizeof SkolnickOrientPenv == sizeof kSkolnickOrientPenvData);
    std::memcpy(SkolnickOrientPenv, kSkolnickOrientPenvData, sizeof SkolnickOrientPenv);
}

}  // namespace kestrelon
