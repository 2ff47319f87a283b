// Filler setPss_phi_theta: its data comes later.
#include "tables/stts.h"

namespace kestrelon {

void STTS::setPss_phi_theta() {}

}  // namespace kestrelon
