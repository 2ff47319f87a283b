// Line formats of the two result files: the energies line and the PDB REMARK/ATOM lines.
#include "model/output/output_lines.h"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace kestrelon {

namespace {

constexpr int defaultPrecision = 6;
constexpr int coordinatePrecision = 3;
constexpr int serialWidth = 7;
constexpr int residueNumberWidth = 6;
constexpr int xWidth = 12;
constexpr int yzWidth = 8;
constexpr const char* occupancyAndBFactor = "  1.00  0.00          ";

// Restores a stream's format state on scope exit, so a writer never leaks its
// flags into the next line.
class FormatGuard {
public:
    explicit FormatGuard(std::ostream& os) : os_(os), flags_(os.flags()), precision_(os.precision()) {}
    ~FormatGuard() {
        os_.flags(flags_);
        os_.precision(precision_);
    }
    FormatGuard(const FormatGuard&) = delete;
    FormatGuard& operator=(const FormatGuard&) = delete;

private:
    std::ostream& os_;
    std::ios_base::fmtflags flags_;
    std::streamsize precision_;
};

void setDefaultFloatFormat(std::ostream& os) {
    os.unsetf(std::ios_base::floatfield | std::ios_base::showpoint | std::ios_base::adjustfield);
    os.precision(defaultPrecision);
}

void writeCoordinatesAndTail(std::ostream& os, const double* xyz) {
    os.setf(std::ios_base::showpoint | std::ios_base::fixed | std::ios_base::right,
            std::ios_base::showpoint | std::ios_base::floatfield | std::ios_base::adjustfield);
    os.precision(coordinatePrecision);
    os << std::setw(xWidth) << xyz[0] << std::setw(yzWidth) << xyz[1] << std::setw(yzWidth) << xyz[2]
       << occupancyAndBFactor << '\n';
}

}  // namespace

const std::array<const char*, energyColumnCount> energyColumnNames = {
    "helix match",
    "strand match",
    "solvent accessibility",
    "missing predicted contacts",
    "unpredicted contacts",
    "strand hydrogen bonds",
    "backbone van der Waals",
    "close approach",
    "CB environment",
    "centroid pair energy",
    "orientation-dependent pairwise contacts",
    "radius of gyration",
    "acceptor hydrogen bonding",
    "Lennard-Jones",
    "Lazaridis-Karplus solvation",
    "charge-charge",
};

double energyTotal(const EnergyColumns& columns) {
    double total = 0.0;
    for (double value : columns) total += value;
    return total;
}

int firstNonFiniteColumn(const EnergyColumns& columns) {
    for (int k = 0; k < energyColumnCount; ++k) {
        if (!std::isfinite(columns[k])) return k;
    }
    return -1;
}

std::string nonFiniteEnergyText(int column, double value) {
    std::ostringstream text;
    text << "Energy term " << column + 1 << " (" << energyColumnNames[column] << ") is " << value
         << ", not a finite number; no output file written.\n";
    return text.str();
}

void writeEnergiesLine(std::ostream& os, const EnergyColumns& columns) {
    FormatGuard guard(os);
    setDefaultFloatFormat(os);
    for (int k = 0; k < energyColumnCount; ++k) {
        if (k > 0) os << '\t';
        os << columns[k];
    }
    os << '\n';
}

void writeEnergyRemark(std::ostream& os, double energy) {
    FormatGuard guard(os);
    setDefaultFloatFormat(os);
    os << "REMARK   6 Energy=" << energy << '\n';
}

void writeAtomLine(std::ostream& os, int residueNumber, const char* atomName,
                   const char* residueName, const double* xyz) {
    FormatGuard guard(os);
    os.setf(std::ios_base::right, std::ios_base::adjustfield);
    os << "ATOM" << std::setw(serialWidth) << residueNumber << ' ';
    os.write(atomName, 4);
    os << ' ' << residueName << std::setw(residueNumberWidth) << residueNumber;
    writeCoordinatesAndTail(os, xyz);
}

void writeReducedAtomLine(std::ostream& os, int residueNumber, const char* label,
                          const char* residueName, const double* xyz) {
    FormatGuard guard(os);
    os.setf(std::ios_base::right, std::ios_base::adjustfield);
    os << "ATOM" << std::setw(serialWidth) << residueNumber << "  " << std::setw(2) << std::left
       << label << "  " << std::right << residueName << std::setw(residueNumberWidth)
       << residueNumber;
    writeCoordinatesAndTail(os, xyz);
}

}  // namespace kestrelon
