// Exact column layout of the energies line and of the PDB REMARK and ATOM lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "model/output/output_lines.h"

using namespace kestrelon;

namespace {

std::string atomLine(int residue, const char (&name)[4], const char* res, double x, double y, double z) {
    std::ostringstream os;
    const double xyz[3] = {x, y, z};
    writeAtomLine(os, residue, name, res, xyz);
    return os.str();
}

}  // namespace

TEST(AtomLine, ColumnsOfAFirstResidueWorkedByHand) {
    const char name[4] = {' ', 'N', ' ', ' '};
    std::string line = atomLine(1, name, "ALA", 1.0, -2.5, 10.25);
    EXPECT_EQ(line, "ATOM      1  N   ALA     1       1.000  -2.500  10.250  1.00  0.00          \n");
    // Atom name in 13-16, residue name in 18-20, x ending in column 38.
    EXPECT_EQ(line.substr(12, 4), " N  ");
    EXPECT_EQ(line.substr(17, 3), "ALA");
    EXPECT_EQ(line.substr(26, 12), "       1.000");
    EXPECT_EQ(line.size(), 76u + 1u);
}

TEST(AtomLine, WideNumbersTakeTheirFullWidthAndShiftTheRest) {
    const char name[4] = {' ', 'C', 'A', ' '};
    // Residue 10000 reaches into column 22 (the chain identifier column).
    std::string wide = atomLine(10000, name, "GLY", 0.0, 0.0, 0.0);
    EXPECT_EQ(wide.substr(4, 7), "  10000");
    EXPECT_EQ(wide.substr(20, 6), " 10000");
    // -1234.5 needs nine characters: fits x's 12, overflows y's 8 by one.
    std::string asX = atomLine(3, name, "GLY", -1234.5, 0.0, 0.0);
    EXPECT_EQ(asX.substr(26, 12), "   -1234.500");
    std::string asY = atomLine(3, name, "GLY", 0.0, -1234.5, 0.0);
    EXPECT_EQ(asY.substr(26), "       0.000-1234.500   0.000  1.00  0.00          \n");
}

TEST(AtomLine, ReducedModelLabelsSitInColumns14And15) {
    std::ostringstream os;
    const double xyz[3] = {-0.0004, 2.0, 3.0};
    writeReducedAtomLine(os, 12, "CA", "LYS", xyz);
    writeReducedAtomLine(os, 12, "S", "LYS", xyz);
    EXPECT_EQ(os.str(),
              "ATOM     12  CA  LYS    12      -0.000   2.000   3.000  1.00  0.00          \n"
              "ATOM     12  S   LYS    12      -0.000   2.000   3.000  1.00  0.00          \n");
}

TEST(AtomLine, FormatDoesNotLeakIntoLaterOutput) {
    std::ostringstream os;
    const char name[4] = {' ', 'O', ' ', ' '};
    const double xyz[3] = {1, 2, 3};
    writeAtomLine(os, 1, name, "SER", xyz);
    os.str("");
    os << 0.5 << ' ' << 7;
    EXPECT_EQ(os.str(), "0.5 7");
}

TEST(EnergyRemark, DefaultFormatWithSixSignificantDigits) {
    struct Case {
        double energy;
        const char* text;
    };
    for (const Case& c : {Case{0.5, "0.5"}, Case{2.5e-7, "2.5e-07"}, Case{1e7, "1e+07"},
                          Case{-1234.56789, "-1234.57"}, Case{0.0, "0"}}) {
        std::ostringstream os;
        os << std::fixed;  // a previous line's flags must not matter
        os.precision(3);
        writeEnergyRemark(os, c.energy);
        EXPECT_EQ(os.str(), std::string("REMARK   6 Energy=") + c.text + "\n");
    }
}

TEST(EnergiesLine, SixteenTabSeparatedValuesInDefaultFormat) {
    EnergyColumns columns{};
    columns[0] = 1.25e6;
    columns[1] = 0.5;
    columns[2] = 0.0;
    columns[3] = -3.14159265;
    columns[15] = 123456789.0;
    std::ostringstream os;
    writeEnergiesLine(os, columns);
    EXPECT_EQ(os.str(), "1.25e+06\t0.5\t0\t-3.14159\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t1.23457e+08\n");
}

TEST(EnergiesLine, TotalIsAddedLeftToRight) {
    EnergyColumns columns{};
    // (1e16 + 1) rounds back to 1e16, so left to right the 1 is lost; any
    // other order would keep it.
    columns[0] = 1e16;
    columns[1] = 1.0;
    columns[2] = -1e16;
    EXPECT_EQ(energyTotal(columns), 0.0);
    columns[3] = 0.25;
    EXPECT_EQ(energyTotal(columns), 0.25);
}

TEST(EnergiesLine, NonFiniteColumnIsFoundAndNamed) {
    EnergyColumns columns{};
    EXPECT_EQ(firstNonFiniteColumn(columns), -1);
    columns[9] = std::numeric_limits<double>::infinity();
    columns[6] = std::nan("");
    ASSERT_EQ(firstNonFiniteColumn(columns), 6);
    std::string text = nonFiniteEnergyText(6, columns[6]);
    EXPECT_NE(text.find("Energy term 7 (backbone van der Waals)"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
}
