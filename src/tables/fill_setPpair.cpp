// Filler setPpair: its data comes later.
#include "tables/stts.h"

namespace kestrelon {

void STTS::setPpair() {}

}  // namespace kestrelon
