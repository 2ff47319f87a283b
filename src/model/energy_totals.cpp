// Geometry refreshes and the weight-gated total that the searches minimise.
#include "model/reconstructor.h"

namespace kestrelon {

// Neighbour counts for CB and centroid within kNeighbourRange, then strand vectors, then strand
// pair values. Both callers run this only after their distance maps are current.
void Reconstructor::refreshDerivedGeometry() {
    countNeighborsAll_CB(kNeighbourRange);
    countNeighborsAll_CT(kNeighbourRange);
    calculateStrandVectorsAll();
    globalCalcStrandPairvals();
}

void Reconstructor::refreshSingleAtomMapsRange(int first, int last) {
    // Each single-atom map saves the current rows of first..last to its backup just before
    // modifying them, so the backup holds the values from before this change.
    backupDmapCACur2Backup(first, last);
    modifyDM_CA(first, last);
    backupDmapCBCur2Backup(first, last);
    modifyDM_CB(first, last);
    backupDmapCTCur2Backup(first, last);
    modifyDM_CT(first, last);
}

void Reconstructor::refreshGeometryGlobal() {
    // Rebuilds all four maps over the whole chain rather than a range.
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
    // The derived geometry is refreshed over the whole chain even after a range update.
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

// The weights only gate terms here. weightSteric gates two terms, weightEnv two and weightSSandSA
// three; weightSteric = 0, for example, drops both van der Waals and close approach. The radius of
// gyration and gccSAsquare columns are not part of this total.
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

}  // namespace kestrelon
