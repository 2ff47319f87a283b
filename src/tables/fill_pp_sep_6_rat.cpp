// Cells of the separation pair-ratio table, copied from its generated data.
#include <cstring>

#include "tables/stts.h"

namespace kestrelon {

extern const double kPpSep6RatData[20][20][17][4];

void fill_pp_sep_6_rat(STTS& t) {
    static_assert(sizeof t.pp_sep_6_rat == sizeof kPpSep6RatData);
    std::memcpy(t.pp_sep_6_rat, kPpSep6RatData, sizeof t.pp_sep_6_rat);
}

}  // namespace kestrelon
