// Filler setP_pair_six: its data comes later.
#include "tables/stts.h"

namespace kestrelon {

void STTS::setP_pair_six() {}

}  // namespace kestrelon
