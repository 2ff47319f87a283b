// Construction of the table store: the fourteen fillers in their fixed order.
#include "tables/stts.h"

namespace kestrelon {

STTS::STTS() {
    setPenv();
    setPsep();
    setPpair();
    setP_pair();
    setP_pair_six();
    set_pp_sep_6_rat();
    setPss_r();
    setPss_hb();
    setPss_sigma();
    setPss_phi_theta();
    set_close_approach();
    set_centro_symmetric();
    set_kolinski_pp();
    setSkolnickOrientPenv();
}

}  // namespace kestrelon
