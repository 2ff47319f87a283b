// The store of statistical potential tables: sixteen tables of compiled-in constants,
// filled once by the constructor and read-only afterwards.
#pragma once

#include "residue_types.h"

namespace kestrelon {

// Every table is a contiguous array inside the object, in its designed index order; residue
// types are indexed as residue_types.h orders them.
class STTS {
public:
    STTS();
    ~STTS() = default;
    STTS(const STTS&) = delete;
    STTS& operator=(const STTS&) = delete;

    // Index order of each table in brackets.
    double Psep[kResidueTypeCount][2][4]{};                          // [type][burial flag][CB distance bin]
    double Ppair[kResidueTypeCount][kResidueTypeCount][2][4]{};      // [type i][type j][both-buried flag][CB bin]
    double Penv[kResidueTypeCount][51]{};                            // [type][count 0..50]
    double Penv_energy[kResidueTypeCount][41]{};                     // [type][neighbour count 1..40]
    double P_pair[kResidueTypeCount][kResidueTypeCount][2][2][4]{};  // [type i][type j][class i][class j][bin]
    double P_pair_six[kResidueTypeCount][kResidueTypeCount][4]{};    // [type i][type j][centroid distance bin]
    // [type i][type j][separation class][centroid bin]
    double pp_sep_6_rat[kResidueTypeCount][kResidueTypeCount][17][4]{};
    // [centroid distance class][type i + 1][type j + 1]
    double Ppair_CT[5][kResidueTypeCount + 1][kResidueTypeCount + 1]{};
    double Pss_r[4][3]{};                // [strand distance bin][gap class]
    double Pss_sigma[4][3][5]{};         // [strand distance bin][gap class][sigma bin]
    double Pss_phi_theta[4][3][5][5]{};  // [strand distance bin][gap class][phi bin][theta bin]
    double Pss_hb[4][3][20]{};           // [strand distance bin][gap class][hb bin]
    double close_approach[kResidueTypeCount][kResidueTypeCount]{};  // [larger type][smaller type]
    double centro_symmetric[kResidueTypeCount][4]{};                // [type][radial shell]
    // [type i][type j][orientation][flag i][flag j][energy, distance]
    double kolinski_pp[kResidueTypeCount][kResidueTypeCount][3][2][2][2]{};
    double SkolnickOrientPenv[kResidueTypeCount][9][9][9]{};  // [type][parallel][antiparallel][intermediate]

    // Fillers, run once each by the constructor in its fixed order. No filler
    // reads a table and no cell is written by two fillers.
    void setPenv();
    void setPsep();
    void setPpair();
    void setP_pair();
    void setP_pair_six();
    void set_pp_sep_6_rat();
    void setPss_r();
    void setPss_hb();
    void setPss_sigma();
    void setPss_phi_theta();
    void set_close_approach();
    void set_centro_symmetric();
    void set_kolinski_pp();
    void setSkolnickOrientPenv();
};

}  // namespace kestrelon
