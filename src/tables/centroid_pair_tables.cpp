// Pair tables by side-chain centroid distance: the ratios by sequence separation, the
// ratios pooled over far separations, and the pair energies by distance class.
#include "tables/copy_table.h"
#include "tables/data/table_data.h"
#include "tables/stts.h"

namespace kestrelon {

void STTS::setP_pair_six() { copyTable(P_pair_six, table_data::P_pair_six); }

// Two tables. The pair energies are stored with both type indices shifted by one; row 0
// and column 0 of every class stay 0.0, as no legal type reads them.
void STTS::set_pp_sep_6_rat() {
    copyTable(pp_sep_6_rat, table_data::pp_sep_6_rat);
    // The loops below are written for these shapes.
    static_assert(sameShape<decltype(Ppair_CT), double[5][kResidueTypeCount + 1][kResidueTypeCount + 1]> &&
                  sameShape<decltype(table_data::Ppair_CT), double[5][kResidueTypeCount][kResidueTypeCount]>);
    for (int k = 0; k < 5; ++k)
        for (int a = 0; a < kResidueTypeCount; ++a)
            for (int b = 0; b < kResidueTypeCount; ++b) Ppair_CT[k][a + 1][b + 1] = table_data::Ppair_CT[k][a][b];
}

}  // namespace kestrelon
