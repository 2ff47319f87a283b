// Filler setPpair: copies the generated joint pair probabilities.
#include <cstring>

#include "tables/stts.h"

namespace kestrelon {

extern const double kPpairData[20][20][2][4];

void STTS::setPpair() {
    static_assert(sizeof Ppair == sizeof kPpairData);
    std::memcpy(Ppair, kPpairData, sizeof Ppair);
}

}  // namespace kestrelon
