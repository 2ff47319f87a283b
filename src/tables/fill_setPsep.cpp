// Filler setPsep: its data comes later.
#include "tables/stts.h"

namespace kestrelon {

void STTS::setPsep() {}

}  // namespace kestrelon
