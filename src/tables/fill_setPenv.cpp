// Filler setPenv: its data comes later.
#include "tables/stts.h"

namespace kestrelon {

void STTS::setPenv() {}

}  // namespace kestrelon
