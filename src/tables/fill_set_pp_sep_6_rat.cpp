// Filler set_pp_sep_6_rat: writes the separation pair-ratio table and the centroid pair-energy table.
#include "tables/stts.h"

namespace kestrelon {

// Each table's cells live in a source file of its own.
void fill_pp_sep_6_rat(STTS& t);
void fill_Ppair_CT(STTS& t);

void STTS::set_pp_sep_6_rat() {
    fill_pp_sep_6_rat(*this);
    fill_Ppair_CT(*this);
}

}  // namespace kestrelon
