// Energy totals: the geometry refreshes, the weight-gated total and the energies file of a run.
#include <iostream>

#include "error.h"
#include "model/output/output_lines.h"
#include "model/reconstructor.h"
#include "output_file.h"
#include "sidechains/side_chains.h"

namespace kestrelon {

void Reconstructor::refreshDerivedGeometry() {
    countNeighborsAll_CB(kNeighbourRange);
    countNeighborsAll_CT(kNeighbourRange);
    calculateStrandVectorsAll();
    globalCalcStrandPairvals();
}

void Reconstructor::refreshSingleAtomMapsRange(int first, int last) {
    backupDmapCACur2Backup(first, last);
    modifyDM_CA(first, last);
    backupDmapCBCur2Backup(first, last);
    modifyDM_CB(first, last);
    backupDmapCTCur2Backup(first, last);
    modifyDM_CT(first, last);
}

void Reconstructor::refreshGeometryGlobal() {
    globalGenerateDM_CA();
    globalGenerateDM_CB();
    globalGenerateDM_CT();
    globalGenerateDM_All();
    refreshDerivedGeometry();
}

void Reconstructor::refreshGeometryRange(int first, int last) {
    // The CA map must be current before the backbone map reads it.
    refreshSingleAtomMapsRange(first, last);
    backupDmapAllCur2Backup(first, last);
    modifyDM_All(first, last);
    refreshDerivedGeometry();
}

double Reconstructor::globalCalcCostBbone() {
    refreshGeometryGlobal();
    return scoreExpCoords();
}

double Reconstructor::globalCalcCostBbone(int first, int last) {
    refreshGeometryRange(first, last);
    return scoreExpCoords();
}

double Reconstructor::scoreExpCoords() {
    // Each term applies its own weight; a weight of 0 skips the term entirely.
    double total = 0.0;
    if (params.weightMapFN > 0) total += globalCalcCostMapFN_CA();
    if (params.weightMapFP > 0) total += globalCalcCostMapFP_CA();
    if (params.weightSteric > 0) total += globalCalcCostVDW_All();
    if (params.weightSteric > 0) total += gccCloseApproach();
    if (params.weightPair > 0) total += globalCalcCostPpair_CT();
    if (params.weightEnv > 0) total += globalCalcCostPenv_CB();
    if (params.weightStrandHydrogen > 0) total += gccStrandHydrogenDVstrandwise();
    if (params.weightSSandSA > 0) total += helixMatch();
    if (params.weightSSandSA > 0) total += strandMatch();
    if (params.weightEnv > 0) total += gccKolinskiPairwise();
    if (params.weightSSandSA > 0) total += gccExposedAliphatic();
    return total;
}

void Reconstructor::computeReducedColumns(EnergyColumns& e) {
    globalCalcCostBbone();
    // Several terms write state that later ones read, so the call order is fixed.
    e[0] = helixMatch();
    e[1] = strandMatch();
    const double saSquare = gccSAsquare();
    e[2] = saSquare + gccExposedAliphatic();
    e[3] = globalCalcCostMapFN_CA();
    e[4] = globalCalcCostMapFP_CA();
    e[5] = gccStrandHydrogenDVstrandwise();
    e[6] = globalCalcCostVDW_All();
    e[7] = gccCloseApproach();
    e[8] = globalCalcCostPenv_CB();
    e[9] = globalCalcCostPpair_CT();
    e[10] = gccKolinskiPairwise();
    e[11] = calcRGcost();
}

void Reconstructor::computeAllAtomColumns(EnergyColumns& e) const {
    const SideChains& sc = *sideChains;
    const double hydrogenBonding = sc.gccHydrogenAcceptorBonding();
    const double attractive = sc.gccLennardJonesAttract();
    const double lennardJones = sc.gccLennardJones();
    const double solvation = sc.gccLazaridisKarplus();
    const double charge = sc.gccChargeChargeAll();
    e[12] = hydrogenBondColumnFactor * hydrogenBonding;
    e[13] = lennardJones + attractiveColumnFactor * attractive;
    e[14] = solvationColumnFactor * solvation;
    e[15] = chargeColumnFactor * charge;
}

EnergyColumns Reconstructor::computeEnergyColumns() {
    EnergyColumns e{};
    std::cout << "Calculating reduced representation energy terms (E_REDUCED)..." << std::endl;
    computeReducedColumns(e);
    std::cout << "Finished calculating E_REDUCED." << std::endl << std::endl;
    std::cout << "Calculating all heavy-atom energy terms (E_ALL-ATOM)..." << std::endl;
    computeAllAtomColumns(e);
    std::cout << "Finished calculating E_ALL-ATOM." << std::endl << std::endl;
    return e;
}

double Reconstructor::createEnergiesFile(const std::string& path) {
    const EnergyColumns e = computeEnergyColumns();
    const double total = energyTotal(e);

    // A degenerate model the reader let through must not yield a result file
    // holding nan or inf: stop before anything is written.
    const int bad = firstNonFiniteColumn(e);
    if (bad >= 0) fail(nonFiniteEnergyText(bad, e[bad]), Stream::Err, 1);

    OutputFile out(path, "Could not open output file\n");
    writeEnergiesLine(out.stream(), e);
    out.commit();
    return total;
}

void Reconstructor::writeResultFiles(const std::string& energiesPath, const std::string& pdbPath) {
    const EnergyColumns e = computeEnergyColumns();
    const int bad = firstNonFiniteColumn(e);
    if (bad >= 0) fail(nonFiniteEnergyText(bad, e[bad]), Stream::Err, 1);
    const double total = energyTotal(e);
    // Everything that could stop the PDB half-way is found before either file exists.
    requirePdbWritable(total);

    OutputFile energies(energiesPath, "Could not open output file\n");
    writeEnergiesLine(energies.stream(), e);
    energies.finish();
    OutputFile pdb(pdbPath, "Could not open output file: " + pdbPath + "\n");
    writePdbLines(pdb.stream(), total);
    pdb.finish();
    // Energies file first: the model file never stands beside an energies file of
    // another run for longer than the moment between the two renames.
    commitTogether(energies, pdb);
}

}  // namespace kestrelon
