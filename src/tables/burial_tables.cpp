// Burial-dependent tables: single-residue and joint pair probabilities by burial and CB
// distance, and the pair ratios by the two residues' classes (which no energy term reads).
#include "tables/copy_table.h"
#include "tables/data/table_data.h"
#include "tables/stts.h"

namespace kestrelon {

// Psep and Ppair are held inside the store like every other table rather than as trees
// of heap arrays, so there is nothing to allocate or release.
void STTS::setPsep() { copyTable(Psep, table_data::Psep); }

void STTS::setPpair() { copyTable(Ppair, table_data::Ppair); }

void STTS::setP_pair() { copyTable(P_pair, table_data::P_pair); }

}  // namespace kestrelon
