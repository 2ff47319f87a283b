// The sixteen energy columns of a result, in file order, and the engine's computation of them.
#include "model/energy_columns.h"

#include <cmath>
#include <iostream>
#include <sstream>
#include <type_traits>

#include "model/reconstructor.h"
#include "sidechains/side_chains.h"

namespace kestrelon {

// The engine declares the columns as a plain array so that its header need not include this one.
static_assert(std::is_same_v<EnergyColumns, std::array<double, 16>>);

namespace {

// Dereferences the engine's sideChains pointer, so each all-atom column reads the side-chain model
// as it is placed at the moment of the call; the pointer must be set before the AllAtom group is
// computed.
const SideChains& placed(const Reconstructor& m) { return *m.sideChains; }

}  // namespace

// The index of an entry is its place on the energies line and the number firstNonFiniteColumn
// reports: entries 0 to 11 are reduced, 12 to 15 all-atom. Solvent accessibility and Lennard-Jones
// are the two-part columns; for example, solvent accessibility is gccSAsquare plus
// gccExposedAliphatic, both with factor 1.
constexpr std::array<EnergyColumn, energyColumnCount> energyColumns = {{
    {"helix match", ColumnGroup::Reduced, {[](Reconstructor& m) { return m.helixMatch(); }}},
    {"strand match", ColumnGroup::Reduced, {[](Reconstructor& m) { return m.strandMatch(); }}},
    {"solvent accessibility",
     ColumnGroup::Reduced,
     {[](Reconstructor& m) { return m.gccSAsquare(); }},
     {[](Reconstructor& m) { return m.gccExposedAliphatic(); }}},
    {"missing predicted contacts", ColumnGroup::Reduced, {[](Reconstructor& m) { return m.globalCalcCostMapFN_CA(); }}},
    {"unpredicted contacts", ColumnGroup::Reduced, {[](Reconstructor& m) { return m.globalCalcCostMapFP_CA(); }}},
    {"strand hydrogen bonds", ColumnGroup::Reduced, {[](Reconstructor& m) {
         return m.gccStrandHydrogenDVstrandwise();
     }}},
    {"backbone van der Waals", ColumnGroup::Reduced, {[](Reconstructor& m) { return m.globalCalcCostVDW_All(); }}},
    {"close approach", ColumnGroup::Reduced, {[](Reconstructor& m) { return m.gccCloseApproach(); }}},
    {"CB environment", ColumnGroup::Reduced, {[](Reconstructor& m) { return m.globalCalcCostPenv_CB(); }}},
    {"centroid pair energy", ColumnGroup::Reduced, {[](Reconstructor& m) { return m.globalCalcCostPpair_CT(); }}},
    {"orientation-dependent pairwise contacts", ColumnGroup::Reduced, {[](Reconstructor& m) {
         return m.gccKolinskiPairwise();
     }}},
    {"radius of gyration", ColumnGroup::Reduced, {[](Reconstructor& m) { return m.calcRGcost(); }}},
    {"acceptor hydrogen bonding",
     ColumnGroup::AllAtom,
     {[](Reconstructor& m) { return placed(m).gccHydrogenAcceptorBonding(); }, hydrogenBondColumnFactor}},
    {"Lennard-Jones",
     ColumnGroup::AllAtom,
     {[](Reconstructor& m) { return placed(m).gccLennardJones(); }},
     {[](Reconstructor& m) { return placed(m).gccLennardJonesAttract(); }, attractiveColumnFactor}},
    {"Lazaridis-Karplus solvation",
     ColumnGroup::AllAtom,
     {[](Reconstructor& m) { return placed(m).gccLazaridisKarplus(); }, solvationColumnFactor}},
    {"charge-charge",
     ColumnGroup::AllAtom,
     {[](Reconstructor& m) { return placed(m).gccChargeChargeAll(); }, chargeColumnFactor}},
}};

// The first part is evaluated and scaled before the second term is called, so a second term sees
// any engine state the first one wrote.
double EnergyColumn::value(Reconstructor& model) const {
    // A factor of 1 multiplies exactly, so a plain term keeps every bit.
    const double firstValue = first.factor * first.term(model);
    // Single-part columns leave second.term null, so their second factor is never read and no
    // second call is made.
    if (second.term == nullptr) return firstValue;
    return firstValue + second.factor * second.term(model);
}

// Walks all sixteen entries in list order and writes only the slots of the requested group. That
// lets the two groups be filled into one array at different times without overwriting each other.
void computeColumnGroup(Reconstructor& model, ColumnGroup group, EnergyColumns& columns) {
    for (int k = 0; k < energyColumnCount; ++k) {
        if (energyColumns[k].group == group) columns[k] = energyColumns[k].value(model);
    }
}

// Adds in index order from 0.0, which fixes the exact rounding of the total; one nan or infinite
// column makes the total non-finite.
double energyTotal(const EnergyColumns& columns) {
    double total = 0.0;
    for (double value : columns) total += value;
    return total;
}

// Reports the lowest failing index, 0-based.
int firstNonFiniteColumn(const EnergyColumns& columns) {
    for (int k = 0; k < energyColumnCount; ++k) {
        if (!std::isfinite(columns[k])) return k;
    }
    return -1;
}

// column must lie in 0..15; it indexes energyColumns and is printed one higher, so column 11 reads
// "Energy term 12 (radius of gyration)".
std::string nonFiniteEnergyText(int column, double value) {
    std::ostringstream text;
    text << "Energy term " << column + 1 << " (" << energyColumns[column].name << ") is " << value
         << ", not a finite number; no output file written.\n";
    return text.str();
}

void Reconstructor::computeReducedColumns(EnergyColumns& columns) {
    // Called for its global geometry refresh; its weight-gated total is discarded, so terms whose
    // weight is positive run once there and again in the column pass below.
    globalCalcCostBbone();
    computeColumnGroup(*this, ColumnGroup::Reduced, columns);
}

void Reconstructor::computeAllAtomColumns(EnergyColumns& columns) {
    // No refresh here: the all-atom terms read the side-chain model as it stands.
    computeColumnGroup(*this, ColumnGroup::AllAtom, columns);
}

EnergyColumns Reconstructor::computeEnergyColumns() {
    // Zero-filled, then each group writes its own slots, reduced first, so every slot ends up
    // holding a computed value.
    EnergyColumns columns{};
    std::cout << "Calculating reduced representation energy terms (E_REDUCED)..." << std::endl;
    computeReducedColumns(columns);
    std::cout << "Finished calculating E_REDUCED." << std::endl << std::endl;
    std::cout << "Calculating all heavy-atom energy terms (E_ALL-ATOM)..." << std::endl;
    computeAllAtomColumns(columns);
    std::cout << "Finished calculating E_ALL-ATOM." << std::endl << std::endl;
    return columns;
}

}  // namespace kestrelon
