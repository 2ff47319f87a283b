// Filler set_kolinski_pp: its data comes later.
#include "tables/stts.h"

namespace kestrelon {

void STTS::set_kolinski_pp() {}

}  // namespace kestrelon
