// Line formats of the two result files: the energies line and the PDB REMARK/ATOM lines.
#include "model/output/output_lines.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "error.h"

namespace kestrelon {

namespace {

constexpr int defaultPrecision = 6;
constexpr int coordinatePrecision = 3;
constexpr int coordinateWidth = 8;
// Digit sets for hybrid-36: the uppercase block comes before the lowercase block.
constexpr const char* upperDigits36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr const char* lowerDigits36 = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int maxHybrid36Width = 8;
// Occupancy 1.00 and B-factor 0.00, each right-aligned in six columns, then blank padding.
constexpr const char* occupancyAndBFactor = "  1.00  0.00          ";

// Restores a stream's format state on scope exit, so a writer never leaks its
// flags into the next line.
class FormatGuard {
public:
    // Only flags and precision are saved; width needs no saving because each formatted insertion
    // resets it.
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
    // Clearing floatfield gives the general format at precision 6: 12.5 prints as "12.5" and
    // 1234567.0 as "1.23457e+06".
    os.unsetf(std::ios_base::floatfield | std::ios_base::showpoint | std::ios_base::adjustfield);
    os.precision(defaultPrecision);
}

long long power(long long base, int exponent) {
    // Plain repeated multiplication; exponent 0 yields 1. Callers keep exponents at most 8, and
    // 36^7 is about 7.8e10, so this stays well inside long long.
    long long p = 1;
    for (int k = 0; k < exponent; ++k) p *= base;
    return p;
}

void writeCoordinatesAndTail(std::ostream& os, const double* xyz) {
    // The masks replace any prior float and alignment modes with fixed, right-aligned and
    // showpoint. With precision 3 and width 8, -12.5 prints as " -12.500".
    os.setf(std::ios_base::showpoint | std::ios_base::fixed | std::ios_base::right,
            std::ios_base::showpoint | std::ios_base::floatfield | std::ios_base::adjustfield);
    os.precision(coordinatePrecision);
    // Columns 27-30 (insertion code and three blanks) stand before x's field.
    os << "    " << std::setw(coordinateWidth) << xyz[0] << std::setw(coordinateWidth) << xyz[1]
       << std::setw(coordinateWidth) << xyz[2] << occupancyAndBFactor << '\n';
}

// The serial and residue-number fields of one line, already encoded.
struct Numbers {
    char serial[serialFieldWidth];
    char residue[residueNumberFieldWidth];
};

// Throws before the line is begun when it would not keep its columns.
Numbers encodeNumbers(int residueNumber, std::string_view atomName, const char* residueName, const double* xyz) {
    const std::string problem = atomLineProblem(residueNumber, atomName, residueName, xyz);
    // Everything is checked before any character is written, so a failing atom never leaves half a
    // line in the stream.
    if (!problem.empty()) fail(problem, Stream::Err, 1);
    Numbers n{};
    // Both fields encode residueNumber, so the serial field carries the residue number rather than
    // a running atom count.
    encodeHybrid36(residueNumber, serialFieldWidth, n.serial);
    encodeHybrid36(residueNumber, residueNumberFieldWidth, n.residue);
    return n;
}

std::string trimmed(std::string_view name) {
    // Drops leading and trailing blanks; an all-blank name gives an empty string.
    std::size_t first = 0, last = name.size();
    while (first < last && name[first] == ' ') ++first;
    while (last > first && name[last - 1] == ' ') --last;
    return std::string(name.substr(first, last - first));
}

std::string coordinateText(double value) {
    char text[64];
    // Magnitudes below 1e9 print with three decimals. Larger values, infinities and nan (whose
    // fabs fails the test) go through %g, so the text stays far inside the 64-byte buffer.
    if (std::fabs(value) < 1e9) {
        std::snprintf(text, sizeof text, "%.*f", coordinatePrecision, value);
    } else {
        std::snprintf(text, sizeof text, "%g", value);
    }
    return text;
}

}  // namespace

void writeEnergiesLine(std::ostream& os, const EnergyColumns& columns) {
    FormatGuard guard(os);
    setDefaultFloatFormat(os);
    for (int k = 0; k < energyColumnCount; ++k) {
        // Tab-separated, with no tab before the first value or after the last.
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

bool fitsCoordinateField(double value) {
    if (!std::isfinite(value)) return false;
    // The formatted width decides, so rounding at the ends is judged exactly as
    // the writer rounds (9999.9995 becomes 10000.000 and no longer fits).
    char text[8];
    // snprintf returns the full length even when it truncates into the 8-byte buffer. So -1000.0,
    // which formats as "-1000.000" (9 characters), is rejected, while 9999.999 (8 characters)
    // fits.
    const int width = std::snprintf(text, sizeof text, "%.*f", coordinatePrecision, value);
    return width > 0 && width <= coordinateWidth;
}

// For width 4 this is 10000 + 52 × 36^3 − 1 = 2436111: the decimal range plus one uppercase block
// and one lowercase block.
long long hybrid36Max(int width) { return power(10, width) + 2 * 26 * power(36, width - 1) - 1; }

bool encodeHybrid36(long long value, int width, char* out) {
    if (width < 1 || width > maxHybrid36Width) return false;
    const long long decimalEnd = power(10, width);
    if (value < decimalEnd) {
        char text[32];
        // Right-aligned decimal; a negative value wider than the field, such as -1000 at width 4,
        // gives n = 5 and is refused.
        const int n = std::snprintf(text, sizeof text, "%*lld", width, value);
        if (n != width) return false;
        std::memcpy(out, text, static_cast<std::size_t>(width));
        return true;
    }
    const long long block = 26 * power(36, width - 1);  // numbers per digit case
    // Starting at 10 * 36^(w-1) makes the first digit a letter.
    const long long letterStart = 10 * power(36, width - 1);
    // Example with width 4 and value 10000: m = 0, then adding letterStart (466560 = 10 × 36^3)
    // produces "A000". The value 10000 + 1213056 falls past the first block and becomes lowercase
    // "a000".
    long long m = value - decimalEnd;
    const char* digits = upperDigits36;
    if (m >= block) {
        m -= block;
        digits = lowerDigits36;
        if (m >= block) return false;
    }
    m += letterStart;
    // Writes base-36 digits from the rightmost position leftward, taking m mod 36 each step.
    for (int k = width - 1; k >= 0; --k) {
        out[k] = digits[m % 36];
        m /= 36;
    }
    return true;
}

// Returns an empty string when the line fits; otherwise it describes the number problem, or else
// the first axis, in x, y, z order, that does not fit.
std::string atomLineProblem(int residueNumber, std::string_view atomName, const char* residueName, const double* xyz) {
    char unused[serialFieldWidth];
    if (!encodeHybrid36(residueNumber, serialFieldWidth, unused) ||
        !encodeHybrid36(residueNumber, residueNumberFieldWidth, unused)) {
        return "Residue number " + std::to_string(residueNumber) + " (" + residueName + ") is beyond the " +
               std::to_string(hybrid36Max(residueNumberFieldWidth)) +
               " a PDB residue-number field can hold; no output file written.\n";
    }
    static constexpr const char* axes[3] = {"x", "y", "z"};
    for (int c = 0; c < 3; ++c) {
        if (fitsCoordinateField(xyz[c])) continue;
        std::ostringstream limits;
        limits << std::fixed << std::setprecision(coordinatePrecision) << pdbCoordinateMin << " to "
               << pdbCoordinateMax;
        return "Atom " + trimmed(atomName) + " of residue " + std::to_string(residueNumber) + " (" + residueName +
               ") has " + axes[c] + " = " + coordinateText(xyz[c]) + ", outside the " + limits.str() +
               " a PDB coordinate field can hold; no output file written.\n";
    }
    return {};
}

void writeAtomLine(std::ostream& os, int residueNumber, const char* atomName, const char* residueName,
                   const double* xyz) {
    // atomName is read as exactly four characters, regardless of any terminator, and is written
    // unpadded into its four columns.
    const Numbers n = encodeNumbers(residueNumber, std::string_view(atomName, 4), residueName, xyz);
    FormatGuard guard(os);
    os << "ATOM  ";
    os.write(n.serial, serialFieldWidth);
    os << ' ';
    os.write(atomName, 4);
    // The residue name is written without a width, so its length places every column after it.
    os << ' ' << residueName << "  ";
    os.write(n.residue, residueNumberFieldWidth);
    writeCoordinatesAndTail(os, xyz);
}

void writeReducedAtomLine(std::ostream& os, int residueNumber, const char* label, const char* residueName,
                          const double* xyz) {
    // The label is taken up to its terminator and left-aligned in two columns, so "C" becomes "C
    // ".
    const Numbers n = encodeNumbers(residueNumber, label, residueName, xyz);
    FormatGuard guard(os);
    os << "ATOM  ";
    os.write(n.serial, serialFieldWidth);
    // std::right is restored right after the label so that the later fields are not left-aligned.
    os << "  " << std::setw(2) << std::left << label << "  " << std::right << residueName << "  ";
    os.write(n.residue, residueNumberFieldWidth);
    writeCoordinatesAndTail(os, xyz);
}

}  // namespace kestrelon
