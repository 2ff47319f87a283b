// Fillers setPss_r, setPss_hb, setPss_sigma and setPss_phi_theta: the strand-pair probability tables.
#include <cstring>

#include "tables/stts.h"

namespace kestrelon {

namespace {

// All four are indexed [distance bin][gap class][...]; gap class 0 holds zeros throughout.
constexpr double kPssR[4][3] =
#include "tables/data/Pss_r.inc"
    ;
constexpr double kPssHb[4][3][20] =
#include "tables/data/Pss_hb.inc"
    ;
constexpr double kPssSigma[4][3][5] =
#include "tables/data/Pss_sigma.inc"
    ;
constexpr double kPssPhiTheta[4][3][5][5] =
#include "tables/data/Pss_phi_theta.inc"
    ;

}  // namespace

void STTS::setPss_r() {
    static_assert(sizeof Pss_r == sizeof kPssR);
    std::memcpy(Pss_r, kPssR, sizeof Pss_r);
}

void STTS::setPss_hb() {
    static_assert(sizeof Pss_hb == sizeof kPssHb);
    std::memcpy(Pss_hb, kPssHb, sizeof Pss_hb);
}

void STTS::setPss_sigma() {
    static_assert(sizeof Pss_sigma == sizeof kPssSigma);
    std::memcpy(Pss_sigma, kPssSigma, sizeof Pss_sigma);
}

void STTS::setPss_phi_theta() {
    static_assert(sizeof Pss_phi_theta == sizeof kPssPhiTheta);
    std::memcpy(Pss_phi_theta, kPssPhiTheta, sizeof Pss_phi_theta);
}

}  // namespace kestrelon
