// Environment tables: a residue's neighbour counts and what they cost, how close two
// residues may come, and the energy of each radial shell about the chain's centre.
#include "tables/copy_table.h"
#include "tables/data/table_data.h"
#include "tables/stts.h"

namespace kestrelon {

void STTS::setPenv() { copyTable(Penv, table_data::Penv); }

// Two tables. Of the close-approach distances only the lower triangle with its diagonal
// is given, so the cells above it stay 0.0. The environment energies are given for counts
// 1..40 and stored at [type][count]; readers clamp the count, so column 0 stays 0.0.
void STTS::set_close_approach() {
    // The loops below are written for these shapes.
    static_assert(sameShape<decltype(close_approach), decltype(table_data::close_approach)>);
    for (int larger = 0; larger < kResidueTypeCount; ++larger)
        for (int smaller = 0; smaller <= larger; ++smaller)
            close_approach[larger][smaller] = table_data::close_approach[larger][smaller];
    static_assert(sameShape<decltype(Penv_energy), double[kResidueTypeCount][41]> &&
                  sameShape<decltype(table_data::Penv_energy), double[kResidueTypeCount][40]>);
    for (int type = 0; type < kResidueTypeCount; ++type)
        for (int count = 1; count <= 40; ++count) Penv_energy[type][count] = table_data::Penv_energy[type][count - 1];
}

void STTS::set_centro_symmetric() { copyTable(centro_symmetric, table_data::centro_symmetric); }

}  // namespace kestrelon
