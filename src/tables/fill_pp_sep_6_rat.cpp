// Cells of the separation pair-ratio table: its data comes later.
#include "tables/stts.h"

namespace kestrelon {

void fill_pp_sep_6_rat(STTS&) {}

}  // namespace kestrelon
