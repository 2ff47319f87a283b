// Cells of the centroid-distance pair-energy table, written by set_pp_sep_6_rat.
#include "tables/stts.h"

namespace kestrelon {

namespace {

// [centroid distance class][type i][type j]; the store shifts both type indices by one.
constexpr double kPpairCT[5][20][20] =
#include "tables/data/Ppair_CT.inc"
    ;

}  // namespace

// Row 0 and column 0 of every class are left as they are (0.0): no legal type reads them.
void fill_Ppair_CT(STTS& t) {
    for (int k = 0; k < 5; ++k)
        for (int a = 0; a < 20; ++a)
            for (int b = 0; b < 20; ++b) t.Ppair_CT[k][a + 1][b + 1] = kPpairCT[k][a][b];
}

}  // namespace kestrelon
