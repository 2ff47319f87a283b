// Filler set_pp_sep_6_rat: its data comes later.
#include "tables/stts.h"

namespace kestrelon {

void STTS::set_pp_sep_6_rat() {}

}  // namespace kestrelon
