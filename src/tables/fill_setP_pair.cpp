// Filler setP_pair: copies the generated class-dependent pair ratios.
#include <cstring>

#include "tables/stts.h"

namespace kestrelon {

extern const double kPPairData[20][20][2][2][4];

void STTS::setP_pair() {
    static_assert(sizeof P_pair == sizeof kPPairData);
    std::memcpy(P_pair, kPPairData, sizeof P_pair);
}

}  // namespace kestrelon
