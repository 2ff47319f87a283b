// Cells of the centroid-distance pair-energy table: its data comes later.
#include "tables/stts.h"

namespace kestrelon {

void fill_Ppair_CT(STTS&) {}

}  // namespace kestrelon
