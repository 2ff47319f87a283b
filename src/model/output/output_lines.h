// Line formats of the two result files: the energies line and the PDB REMARK/ATOM lines.
//
// Kept apart from the engine so that the exact column layout can be checked on
// hand-made values; the engine's writers only gather the values (what each energy
// column holds is the model's list in model/energy_columns.h).
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "model/energy_columns.h"

namespace kestrelon {

// One line: the sixteen values in default floating-point format (six
// significant digits), tab-separated, then "\n".
void writeEnergiesLine(std::ostream& os, const EnergyColumns& columns);

// "REMARK   6 Energy=" and the energy in default format (six significant digits).
void writeEnergyRemark(std::ostream& os, double energy);

// The PDB's coordinate fields hold eight characters with three decimals, so a
// coordinate must lie in -999.999 ... 9999.999 once rounded to three decimals.
inline constexpr double pdbCoordinateMin = -999.999;
inline constexpr double pdbCoordinateMax = 9999.999;
// True when `value` is finite and its three-decimal form fits the eight columns.
bool fitsCoordinateField(double value);

// Hybrid-36 numbers: plain decimal while it fits `width` characters (right-justified),
// then `width` base-36 digits, first with the upper-case digits 0-9A-Z (from
// A000.. for width 4, A0000.. for width 5), then with the lower-case ones 0-9a-z.
// Writes exactly `width` characters to `out` (no terminator); false, with nothing
// written, when the value lies beyond the last number of the width (or is a
// negative number whose decimal form is too wide). Widths 1 to 8.
bool encodeHybrid36(long long value, int width, char* out);
// The last number each width can hold: 10^w + 2 * 26 * 36^(w-1) - 1.
long long hybrid36Max(int width);

// ATOM lines carry the residue number in both the 5-column serial field and the
// 4-column residue-number field; the smaller limit is the one that binds.
inline constexpr int serialFieldWidth = 5;
inline constexpr int residueNumberFieldWidth = 4;

// Empty when an ATOM line for these values keeps every column in place; otherwise
// the text of the fatal error, naming the residue and the atom (its name with the
// padding spaces dropped). Coordinates must be finite.
std::string atomLineProblem(int residueNumber, std::string_view atomName, const char* residueName, const double* xyz);

// One ATOM line of the all-atom layout (atomName: exactly 4 characters, no
// terminator needed; xyz: three coordinates): the residue number in hybrid-36 in
// columns 7-11 and 23-26, the 4-character atom name in 13-16, the residue name in
// 18-20, x, y and z with 3 decimals in columns 31-38, 39-46 and 47-54, then
// occupancy and B-factor. A line that would not keep its columns throws
// FatalError(atomLineProblem(...), standard error, status 1) before anything of it
// is written.
void writeAtomLine(std::ostream& os, int residueNumber, const char* atomName, const char* residueName,
                   const double* xyz);

// The same line for a reduced-model atom: a 2-character label in columns 14-15.
void writeReducedAtomLine(std::ostream& os, int residueNumber, const char* label, const char* residueName,
                          const double* xyz);

}  // namespace kestrelon
