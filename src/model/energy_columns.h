// The sixteen energy columns of a result: for each, in file order, its name, the terms it adds and their factors.
//
// This list is the one place that says what a column is. The energies line, the
// total in the PDB remark and the messages about a column all read it; the writers
// in output/ only lay out the values it gives.
#pragma once

#include <array>
#include <string>

#include "sidechains/all_atom_weights.h"

namespace kestrelon {

class Reconstructor;

inline constexpr int energyColumnCount = 16;
using EnergyColumns = std::array<double, energyColumnCount>;

// Which progress section computes a column: the reduced-model terms after the
// geometry refresh, or the all-atom terms of the side-chain model as placed.
enum class ColumnGroup { Reduced, AllAtom };

// One addend of a column: a term of the engine, multiplied by its factor.
struct ColumnPart {
    double (*term)(Reconstructor&) = nullptr;
    double factor = 1.0;
};

struct EnergyColumn {
    const char* name;  // plain name, as messages and the README give it
    ColumnGroup group;
    ColumnPart first;
    ColumnPart second{};  // no term: the column is the first part alone

    // factor * term of the first part, plus that of the second when there is one,
    // the first part's term called first.
    double value(Reconstructor& model) const;
};

// The columns in file order. Every column of the reduced group comes before the
// all-atom group.
//
// Call order: the geometry refresh with the weight-gated total (globalCalcCostBbone)
// runs first, since every reduced term reads the maps, neighbour counts and strand
// values it leaves; then the terms are called in list order, each column's first part
// before its second. The strand hydrogen-bond term and the radius of gyration also
// write engine state (the strand summary, the CA centre) that later operations read,
// so a run leaves the engine as this order leaves it. A new term goes where the state
// it reads is current.
extern const std::array<EnergyColumn, energyColumnCount> energyColumns;

// Factors of the all-atom columns, as the list applies them: the weights the side-chain
// totals use (other totals that weigh these terms the same way read them here).
inline constexpr double hydrogenBondColumnFactor = kHydrogenBondWeight;
inline constexpr double attractiveColumnFactor = kAttractWeight;
inline constexpr double solvationColumnFactor = kSolvationWeight;
inline constexpr double chargeColumnFactor = kChargeWeight;

// The values of every column of one group, written into their places of `columns`;
// the other places are left alone.
void computeColumnGroup(Reconstructor& model, ColumnGroup group, EnergyColumns& columns);

// The total of the sixteen columns, added left to right: the energy the PDB remark shows.
double energyTotal(const EnergyColumns& columns);

// Index of the first column that is infinite or not a number, or -1.
int firstNonFiniteColumn(const EnergyColumns& columns);

// The fatal-error text for a non-finite column (numbers it from 1 and names it).
std::string nonFiniteEnergyText(int column, double value);

}  // namespace kestrelon
