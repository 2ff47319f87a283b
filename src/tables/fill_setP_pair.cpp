// Filler setP_pair: its data comes later.
#include "tables/stts.h"

namespace kestrelon {

void STTS::setP_pair() {}

}  // namespace kestrelon
