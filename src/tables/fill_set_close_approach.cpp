// Filler set_close_approach: its data comes later.
#include "tables/stts.h"

namespace kestrelon {

void STTS::set_close_approach() {}

}  // namespace kestrelon
