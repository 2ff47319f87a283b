// The store of statistical potential tables: sixteen tables of compiled-in constants,
// filled once by the constructor and read-only afterwards.
#pragma once

namespace kestrelon {

// Residue type index order: A C D E F G H I K L M N P Q R S T V W Y.
// Every table is a contiguous array inside the object, in its designed index order.
class STTS {
public:
    STTS();
    ~STTS() = default;
    STTS(const STTS&) = delete;
    STTS& operator=(const STTS&) = delete;

    double Psep[20][2][4]{};                   // [type][burial flag][CB distance bin]
    double Ppair[20][20][2][4]{};              // [type i][type j][both-buried flag][CB distance bin]
    double Penv[20][51]{};                     // [type][count 0..50]
    double Penv_energy[20][41]{};              // [type][neighbour count 1..40]
    double P_pair[20][20][2][2][4]{};          // [type i][type j][class i][class j][bin]
    double P_pair_six[20][20][4]{};            // [type i][type j][centroid distance bin]
    double pp_sep_6_rat[20][20][17][4]{};      // [type i][type j][separation class][centroid bin]
    double Ppair_CT[5][21][21]{};              // [centroid distance class][type i + 1][type j + 1]
    double Pss_r[4][3]{};                      // [strand distance bin][gap class]
    double Pss_sigma[4][3][5]{};               // [strand distance bin][gap class][sigma bin]
    double Pss_phi_theta[4][3][5][5]{};        // [strand distance bin][gap class][phi bin][theta bin]
    double Pss_hb[4][3][20]{};                 // [strand distance bin][gap class][hb bin]
    double close_approach[20][20]{};           // [larger type][smaller type]
    double centro_symmetric[20][4]{};          // [type][radial shell]
    double kolinski_pp[20][20][3][2][2][2]{};  // [type i][type j][orientation][flag i][flag j][energy, distance]
    double SkolnickOrientPenv[20][9][9][9]{};  // [type][parallel][antiparallel][intermediate]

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
