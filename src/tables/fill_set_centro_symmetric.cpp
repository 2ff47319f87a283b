// Filler set_centro_symmetric: its data comes later.
#include "tables/stts.h"

namespace kestrelon {

void STTS::set_centro_symmetric() {}

}  // namespace kestrelon
