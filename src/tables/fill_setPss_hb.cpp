// Filler setPss_hb: its data comes later.
#include "tables/stts.h"

namespace kestrelon {

void STTS::setPss_hb() {}

}  // namespace kestrelon
