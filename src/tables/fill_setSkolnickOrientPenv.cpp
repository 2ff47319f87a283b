// Filler setSkolnickOrientPenv: its data comes later.
#include "tables/stts.h"

namespace kestrelon {

void STTS::setSkolnickOrientPenv() {}

}  // namespace kestrelon
