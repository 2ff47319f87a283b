// Filler setP_pair_six: copies the generated six-bin centroid pair ratios.
#include <cstring>

#include "tables/stts.h"

namespace kestrelon {

extern const double kPPairSixData[20][20][4];

void STTS::setP_pair_six() {
    static_assert(sizeof P_pair_six == sizeof kPPairSixData);
    std::memcpy(P_pair_six, kPPairSixData, sizeof P_pair_six);
}

}  // namespace kestrelon
