// Filler setPss_sigma: its data comes later.
#include "tables/stts.h"

namespace kestrelon {

void STTS::setPss_sigma() {}

}  // namespace kestrelon
