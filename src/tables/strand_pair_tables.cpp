// Strand-pair probability tables, all indexed [strand distance bin][gap class][...];
// gap class 0 holds zeros throughout.
#include "tables/copy_table.h"
#include "tables/data/table_data.h"
#include "tables/stts.h"

namespace kestrelon {

void STTS::setPss_r() { copyTable(Pss_r, table_data::Pss_r); }

void STTS::setPss_hb() { copyTable(Pss_hb, table_data::Pss_hb); }

void STTS::setPss_sigma() { copyTable(Pss_sigma, table_data::Pss_sigma); }

void STTS::setPss_phi_theta() { copyTable(Pss_phi_theta, table_data::Pss_phi_theta); }

}  // namespace kestrelon
