// Alternative totals and energy reports: the model-building and quick totals that searches
// use, and the writers that lay the model's terms out in fixed report files or on the console.
#include <array>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>

#include "error.h"
#include "model/energy_columns.h"
#include "model/output/output_lines.h"
#include "model/reconstructor.h"
#include "output_file.h"
#include "sidechains/side_chains.h"

namespace kestrelon {

namespace {

// Secondary-structure factors of the model-building total: light while the fold forms
// (stage 0), strong in the next stage, none afterwards.
constexpr double kHelixFactorStage0 = 0.3;
// At stage 1 these two factors give ten times the stage-0 helix weight and ten times the stage-0
// strand weight; for example, a helixMatch of 2 adds 0.6 at stage 0 and 6.0 at stage 1.
constexpr double kStrandFactorStage0 = 0.2;
constexpr double kHelixFactorStage1 = 3.0;
constexpr double kStrandFactorStage1 = 2.0;

// Handed to every OutputFile this file opens, as the message for a failed open.
constexpr const char* kOpenFailure = "Could not open output file\n";

// Width of the outputEnergiesBB line; it must equal the number of initialisers in that writer's
// columns array, or the array's last columns are silently zero.
constexpr int kBBColumns = 14;
// Columns of outputEnergiesBBandAll, numbered 1 to 50 through its at() helper.
constexpr int kBBandAllColumns = 50;

// The gate for gccStrandPairsAll opens on the sum, so one positive strand-pair weight with the
// rest at 0 is enough.
double strandPairWeightSum(const Reconstructor& m) {
    return m.params.weightStrandPairR + m.params.weightStrandPairPhiTheta + m.params.weightStrandPairHb +
           m.params.weightStrandPairSigma;
}

// Terms are added as their functions return them, with no factor applied here, and each is
// included only when its weight is positive. The caller must refresh the geometry first, as both
// globalCalcCostQuick overloads do. The steric weight gates two terms: the CA VDW term and close
// approach.
double quickTotal(Reconstructor& m) {
    double total = 0.0;
    if (m.params.weightMapFN > 0) total += m.globalCalcCostMapFN_CA();
    if (m.params.weightMapFP > 0) total += m.globalCalcCostMapFP_CA();
    if (m.params.weightSteric > 0) total += m.gccVDW_CA();
    if (m.params.weightSteric > 0) total += m.gccCloseApproach();
    if (m.params.weightPair > 0) total += m.globalCalcCost_pp_sep_6_rat();
    if (m.params.weightEnv > 0) total += m.globalCalcCostPenv_CB();
    if (strandPairWeightSum(m) > 0) total += m.gccStrandPairsAll();
    if (m.params.weightStrandHydrogen > 0) total += m.gccStrandHydrogenDV();
    return total;
}

// Report files must never hold nan or inf: stop before anything is kept.
template <std::size_t N>
void requireFinite(const std::array<double, N>& values, const std::string& path) {
    // Column numbers in the message are 1-based. For the one-element array holding a total,
    // "column 1" means that total.
    for (std::size_t k = 0; k < N; ++k) {
        if (!std::isfinite(values[k])) {
            std::ostringstream text;
            text << "Energy report column " << k + 1 << " is " << values[k] << ", not a finite number; " << path
                 << " not written.\n";
            fail(text.str(), Stream::Err, 1);
        }
    }
}

template <std::size_t N>
void writeTabbed(std::ostream& os, const std::array<double, N>& values) {
    // Tabs go only between values, so the line has no trailing tab; with N of 0 only the newline
    // is written.
    for (std::size_t k = 0; k < N; ++k) {
        if (k > 0) os << '\t';
        os << values[k];
    }
    os << '\n';
}

}  // namespace

// Regenerates the CA, CB and CT maps over every residue, but not the all-atom map, then the
// geometry derived from them.
void Reconstructor::refreshGeometryQuick() {
    globalGenerateDM_CA();
    globalGenerateDM_CB();
    globalGenerateDM_CT();
    refreshDerivedGeometry();
}

// Refreshes only residues first to last, the span a search move reported as changed, then the
// derived geometry.
void Reconstructor::refreshGeometryQuick(int first, int last) {
    refreshSingleAtomMapsRange(first, last);
    refreshDerivedGeometry();
}

double Reconstructor::globalCalcCostScoreModel() {
    refreshGeometryGlobal();
    return scoreExpCoordsModel();
}

double Reconstructor::globalCalcCostQuick() {
    refreshGeometryQuick();
    return quickTotal(*this);
}

double Reconstructor::globalCalcCostQuick(int first, int last) {
    refreshGeometryQuick(first, last);
    return quickTotal(*this);
}

// Compared with quickTotal, this uses the all-atom VDW term, adds CA close approach, uses Ppair_CT
// instead of the separation ratio, and drops the strand-pair terms. It also adds the
// stage-weighted secondary-structure matches and an ungated Kolinski pairwise term. It does not
// refresh geometry itself.
double Reconstructor::scoreExpCoordsModel() {
    double total = 0.0;
    if (params.weightMapFN > 0) total += globalCalcCostMapFN_CA();
    if (params.weightMapFP > 0) total += globalCalcCostMapFP_CA();
    if (params.weightSteric > 0) total += globalCalcCostVDW_All();
    if (params.weightSteric > 0) total += gccCloseApproach();
    if (params.weightSteric > 0) total += gccCloseApproachCA();
    if (params.weightPair > 0) total += globalCalcCostPpair_CT();
    if (params.weightEnv > 0) total += globalCalcCostPenv_CB();
    if (params.weightStrandHydrogen > 0) total += gccStrandHydrogenDV();
    // Only stages 0 and 1 add the match terms; stage 2, a negative stage or any larger value adds
    // neither.
    if (stage == 0) {
        total += kHelixFactorStage0 * helixMatch();
        total += kStrandFactorStage0 * strandMatch();
    } else if (stage == 1) {
        total += kHelixFactorStage1 * helixMatch();
        total += kStrandFactorStage1 * strandMatch();
    }
    total += gccKolinskiPairwise();
    return total;
}

void Reconstructor::outputEnergiesTotalAndIndividual(const std::string& path) {
    EnergyColumns e{};
    // Reduced columns are filled before the all-atom columns; energyTotal then combines the filled
    // struct.
    computeReducedColumns(e);
    computeAllAtomColumns(e);
    const double total = energyTotal(e);
    // The total and every column are checked before the file is opened, so a non-finite value
    // stops the writer before path is touched.
    requireFinite(std::array<double, 1>{total}, path);
    requireFinite(e, path);

    OutputFile out(path, kOpenFailure);
    out.stream() << total << "\n";
    // The file holds two lines: the total, then the individual columns as writeEnergiesLine lays
    // them out.
    writeEnergiesLine(out.stream(), e);
    out.commit();
}

void Reconstructor::outputEnergiesProduction(const std::string& path) {
    const double reduced = globalCalcCostBbone();
    // sideChains must be set before this writer runs.
    const SideChains& sc = *sideChains;
    // The all-atom terms weighed as their columns weigh them, added in this total's own order.
    const double saSquare = gccSAsquare();
    const double attractive = attractiveColumnFactor * sc.gccLennardJonesAttract();
    const double solvation = solvationColumnFactor * sc.gccLazaridisKarplus();
    const double charge = chargeColumnFactor * sc.gccChargeChargeAll();
    const double hydrogenBonding = hydrogenBondColumnFactor * sc.gccHydrogenAcceptorBonding();
    const double rest = saSquare + attractive + solvation + charge + hydrogenBonding;
    // Lennard-Jones enters the total with no column factor, unlike the four side-chain terms
    // above.
    const double lennardJones = sc.gccLennardJones();
    const double total = reduced + rest + lennardJones;
    // Only the total is checked and written; the components never reach the file.
    requireFinite(std::array<double, 1>{total}, path);

    OutputFile out(path, kOpenFailure);
    out.stream() << total << "\n";
    out.commit();
}

void Reconstructor::outputEnergiesBB(const std::string& path) {
    // Every gated term below reads the geometry refreshed here.
    refreshGeometryGlobal();
    // Computed in this order (gccStrandHydrogenDV refreshes the strand summary), written in
    // column order; a closed gate writes 0.
    const double mapFN = params.weightMapFN > 0 ? globalCalcCostMapFN_CA() : 0.0;
    const double mapFP = params.weightMapFP > 0 ? globalCalcCostMapFP_CA() : 0.0;
    const double vdw = params.weightSteric > 0 ? globalCalcCostVDW_All() : 0.0;
    const double closeApproach = params.weightSteric > 0 ? gccCloseApproach() : 0.0;
    const double strandHydrogen = params.weightStrandHydrogen > 0 ? gccStrandHydrogenDV() : 0.0;
    const double pairCT = params.weightPair > 0 ? globalCalcCostPpair_CT() : 0.0;
    const double pairSixCT = params.weightPair > 0 ? globalCalcCostPpair_six_CT() : 0.0;
    const double separationRatio = params.weightPair > 0 ? globalCalcCost_pp_sep_6_rat() : 0.0;
    const double environment = params.weightEnv > 0 ? globalCalcCostPenv_CB() : 0.0;
    const double strandDist = params.weightStrandPairR > 0 ? gccStrandPairs_dist() : 0.0;
    const double strandPhiTheta = params.weightStrandPairPhiTheta > 0 ? gccStrandPairs_phitheta() : 0.0;
    const double strandHb = params.weightStrandPairHb > 0 ? gccStrandPairs_hb() : 0.0;
    const double strandSigma = params.weightStrandPairSigma > 0 ? gccStrandPairs_sigma() : 0.0;
    const double strandAll = strandPairWeightSum(*this) > 0 ? gccStrandPairsAll() : 0.0;

    // Column order differs from computation order; for example, separationRatio is column 6 and
    // pairCT is the last column, 14.
    const std::array<double, kBBColumns> columns{mapFN,           mapFP,       vdw,       closeApproach, strandHydrogen,
                                                 separationRatio, environment, strandAll, strandDist,    strandPhiTheta,
                                                 strandHb,        strandSigma, pairSixCT, pairCT};
    requireFinite(columns, path);
    OutputFile out(path, kOpenFailure);
    writeTabbed(out.stream(), columns);
    out.commit();
}

void Reconstructor::outputEnergiesBBandAll(const std::string& path) {
    refreshGeometryGlobal();
    std::array<double, kBBandAllColumns> c{};
    // at(1) is c[0] and at(50) is c[49]; the helper is valid only for columns 1 to 50.
    auto at = [&c](int column) -> double& { return c[static_cast<std::size_t>(column - 1)]; };
    // Gated columns first, in this order; a closed gate writes 0.
    if (params.weightMapFN > 0) at(1) = globalCalcCostMapFN_CA();
    if (params.weightMapFP > 0) at(2) = globalCalcCostMapFP_CA();
    if (params.weightSteric > 0) at(3) = globalCalcCostVDW_All();
    if (params.weightSteric > 0) at(4) = gccCloseApproach();
    if (params.weightStrandHydrogen > 0) at(6) = gccStrandHydrogenDV();
    // Column 37 is filled here, out of numeric order, because this computation order is kept.
    if (params.weightPair > 0) at(37) = globalCalcCost_pp_sep_6_rat();
    if (params.weightEnv > 0) at(10) = globalCalcCostPenv_CB();
    if (params.weightStrandPairR > 0) at(12) = gccStrandPairs_dist();
    if (params.weightStrandPairPhiTheta > 0) at(13) = gccStrandPairs_phitheta();
    if (params.weightStrandPairHb > 0) at(14) = gccStrandPairs_hb();
    if (params.weightStrandPairSigma > 0) at(15) = gccStrandPairs_sigma();
    if (strandPairWeightSum(*this) > 0) at(11) = gccStrandPairsAll();
    // Then the all-atom columns and two more, ungated.
    const SideChains& sc = *sideChains;
    // These side-chain columns need sideChains set; neighborsCB is passed as the packing term's
    // neighbour data.
    at(16) = sc.gccLennardJones();
    at(17) = sc.gccLennardJonesAttract();
    at(18) = sc.gccLennardJonesPacked(neighborsCB);
    at(19) = gccHydro();
    at(28) = sc.gccLazaridisKarplus();
    at(50) = sc.gccAllAtom();
    at(20) = gccSA();

    // This writer opens its file before the remaining columns are computed and before the finite
    // check.
    OutputFile out(path, kOpenFailure);
    // The rest in column order; calcRGcost (31) stores the CA centre that column 34 reads.
    at(5) = gccCloseApproachCA();
    at(7) = gccSheetFormation();
    at(8) = gccStrandHydrogenDVstrandwise();
    at(9) = globalCalcCostPpair_CT();
    // The three integer counts live outside c, so c's columns 21, 23 and 25 stay 0 and are never
    // written.
    const int helixBinary = helixMatchBinary();
    at(22) = helixMatch();
    const int strandBinary = strandMatchBinary();
    at(24) = strandMatch();
    const int polarBinary = polarMatch();
    at(26) = polarScore();
    at(27) = gccPredictedStrandPairs();
    at(29) = gccApproxLK();
    at(30) = gccApproxLJ();
    at(31) = calcRGcost();
    at(32) = gccApproxLJ_Attract();
    at(33) = gccApproxLJ_PackedAttract();
    at(34) = gccCentroSymmetric();
    at(35) = gccKolinskiPairwise();
    at(36) = gccOrientPenv_CB();
    at(38) = gccSAsquare();
    at(39) = gccSAdif();
    at(40) = gccSAcounts();
    at(41) = gccChargeCharge();
    at(42) = gccChargeChargeAll();
    at(43) = gccExposedAliphatic();
    at(44) = gccBuriedPolar();
    at(45) = gccUnpairedHydrogenAcceptors();
    at(46) = gccUnpairedHydrogenAcceptorsBB();
    at(47) = gccUnpairedHydrogenDonors();
    at(48) = gccUnallowedPhiPsi();
    at(49) = gccUnpairedHydrogenDonorsBB();
    // The check covers all 50 doubles, including the zero placeholders for columns 21, 23 and 25;
    // the integer counts need no check.
    requireFinite(c, path);

    std::ostream& os = out.stream();
    // Writes columns 1 to 50 tab-separated, substituting the integer counts at their three column
    // numbers.
    for (int column = 1; column <= kBBandAllColumns; ++column) {
        if (column > 1) os << '\t';
        // Three columns are counts and are written as integers.
        if (column == 21)
            os << helixBinary;
        else if (column == 23)
            os << strandBinary;
        else if (column == 25)
            os << polarBinary;
        else
            os << at(column);
    }
    os << '\n';
    out.commit();
}

// Writes ten gated terms to stdout, with a closed gate giving 0. It does not refresh geometry, so
// it reports whatever state is current. No finite check is made, so nan or inf can appear on the
// console.
void Reconstructor::outputEnergiesToScreen() const {
    const std::array<double, 10> values{
        params.weightMapFN > 0 ? globalCalcCostMapFN_CA() : 0.0,
        params.weightMapFP > 0 ? globalCalcCostMapFP_CA() : 0.0,
        params.weightSteric > 0 ? globalCalcCostVDW_All() : 0.0,
        params.weightPair > 0 ? globalCalcCostPpair_CT() : 0.0,
        params.weightPair > 0 ? globalCalcCost_pp_sep_6_rat() : 0.0,
        params.weightEnv > 0 ? globalCalcCostPenv_CB() : 0.0,
        params.weightStrandPairR > 0 ? gccStrandPairs_dist() : 0.0,
        params.weightStrandPairPhiTheta > 0 ? gccStrandPairs_phitheta() : 0.0,
        params.weightStrandPairHb > 0 ? gccStrandPairs_hb() : 0.0,
        params.weightStrandPairSigma > 0 ? gccStrandPairs_sigma() : 0.0,
    };
    writeTabbed(std::cout, values);
}

void Reconstructor::printStatus() const {
    // std::endl flushes, so the counts appear at once even when stdout is buffered.
    std::cout << "Missing Contact = " << missingContactCount << ", False Positive = " << falsePositiveCount
              << std::endl;
}

}  // namespace kestrelon
