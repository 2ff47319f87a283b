// Filler setPss_r: its data comes later.
#include "tables/stts.h"

namespace kestrelon {

void STTS::setPss_r() {}

}  // namespace kestrelon
