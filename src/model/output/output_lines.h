// Line formats of the two result files: the energies line and the PDB REMARK/ATOM lines.
//
// Kept apart from the engine so that the exact column layout can be checked on
// hand-made values; the engine's writers only gather the values.
#pragma once

#include <array>
#include <ostream>
#include <string>

namespace kestrelon {

inline constexpr int energyColumnCount = 16;
using EnergyColumns = std::array<double, energyColumnCount>;

// Factors of the four all-atom columns: twice the acceptor hydrogen-bond term,
// ten times the attractive Lennard-Jones part, twenty times the solvation term
// and ten times the charge term.
inline constexpr double hydrogenBondColumnFactor = 2.0;
inline constexpr double attractiveColumnFactor = 10.0;
inline constexpr double solvationColumnFactor = 20.0;
inline constexpr double chargeColumnFactor = 10.0;

// Plain names of the sixteen columns, in file order, for messages.
extern const std::array<const char*, energyColumnCount> energyColumnNames;

// The total of the sixteen columns, added left to right.
double energyTotal(const EnergyColumns& columns);

// Index of the first column that is infinite or not a number, or -1.
int firstNonFiniteColumn(const EnergyColumns& columns);

// The fatal-error text for a non-finite column (names the column).
std::string nonFiniteEnergyText(int column, double value);

// One line: the sixteen values in default floating-point format (six
// significant digits), tab-separated, then "\n".
void writeEnergiesLine(std::ostream& os, const EnergyColumns& columns);

// "REMARK   6 Energy=" and the energy in default format (six significant digits).
void writeEnergyRemark(std::ostream& os, double energy);

// One ATOM line of the all-atom layout (atomName: exactly 4 characters, no
// terminator needed; xyz: three coordinates): residue number in columns 5-11 and
// 21-26, the 4-character atom name in 13-16, the residue name in 18-20, x/y/z
// fixed with 3 decimals in 12/8/8 columns, then occupancy and B-factor.
// A number wider than its field is written in full and shifts the rest.
void writeAtomLine(std::ostream& os, int residueNumber, const char* atomName,
                   const char* residueName, const double* xyz);

// The same line for a reduced-model atom: a 2-character label in columns 14-15.
void writeReducedAtomLine(std::ostream& os, int residueNumber, const char* label,
                          const char* residueName, const double* xyz);

}  // namespace kestrelon
