// Orientation-dependent tables: pairwise contacts by residue pair, orientation class and
// local shape, and environments by counts of parallel, antiparallel and intermediate contacts.
#include "tables/copy_table.h"
#include "tables/data/table_data.h"
#include "tables/stts.h"

namespace kestrelon {

void STTS::set_kolinski_pp() { copyTable(kolinski_pp, table_data::kolinski_pp); }

void STTS::setSkolnickOrientPenv() { copyTable(SkolnickOrientPenv, table_data::SkolnickOrientPenv); }

}  // namespace kestrelon
