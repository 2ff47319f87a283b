// Exact column layout of the energies line and of the PDB REMARK and ATOM lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "error.h"
#include "model/output/output_lines.h"

using namespace kestrelon;

namespace {

// Wraps writeAtomLine in a fresh stream and returns exactly what it wrote, trailing newline
// included. The name is a reference to four characters with no terminator, so every name must fill
// all four, spaces included.
std::string atomLine(int residue, const char (&name)[4], const char* res, double x, double y, double z) {
    std::ostringstream os;
    const double xyz[3] = {x, y, z};
    writeAtomLine(os, residue, name, res, xyz);
    return os.str();
}

}  // namespace

// The residue argument fills both the serial field and the residue-number field. The substr
// offsets are zero-based, so PDB column 13 is index 12. The line is padded to 76 characters before
// the newline.
TEST(AtomLine, ColumnsOfAFirstResidueWorkedByHand) {
    const char name[4] = {' ', 'N', ' ', ' '};
    std::string line = atomLine(1, name, "ALA", 1.0, -2.5, 10.25);
    EXPECT_EQ(line, "ATOM      1  N   ALA     1       1.000  -2.500  10.250  1.00  0.00          \n");
    // Atom name in 13-16, residue name in 18-20, x ending in column 38.
    EXPECT_EQ(line.substr(12, 4), " N  ");
    EXPECT_EQ(line.substr(17, 3), "ALA");
    // Index 26 for 12 characters spans columns 27 to 38. That covers the blank columns after the
    // residue number and the whole 8.3 x field, so x must end exactly at column 38.
    EXPECT_EQ(line.substr(26, 12), "       1.000");
    EXPECT_EQ(line.size(), 76u + 1u);
}

// Worked boundaries for width 4: decimal runs to 9999, then upper case starts at A000. The last
// digit is base 36, so 10035 is A00Z and 10036 carries to A010. Upper case holds 26·36³ = 1213056
// values, ending at 1223055 (ZZZZ). Lower case holds as many again, ending at 2436111. Width 5
// follows the same scheme with 26·36⁴ values per case. On the negative side, -999 still fits in
// four characters but -1000 does not.
TEST(Hybrid36, DecimalThenUpperThenLowerCaseDigitsAtEveryBoundary) {
    struct Case {
        long long value;
        int width;
        const char* text;  // nullptr: cannot be written
    };
    const Case cases[] = {
        {1, 4, "   1"},         {9999, 4, "9999"},      {10000, 4, "A000"},     {10001, 4, "A001"},
        {10035, 4, "A00Z"},     {10036, 4, "A010"},     {1223055, 4, "ZZZZ"},   {1223056, 4, "a000"},
        {2436111, 4, "zzzz"},   {2436112, 4, nullptr},  {-999, 4, "-999"},      {-1000, 4, nullptr},
        {99999, 5, "99999"},    {100000, 5, "A0000"},   {100001, 5, "A0001"},   {43770015, 5, "ZZZZZ"},
        {43770016, 5, "a0000"}, {87440031, 5, "zzzzz"}, {87440032, 5, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The buffer is pre-filled with '#' so a refused value can be shown to leave it untouched.
        // Written text is compared over width characters only, so no terminator is expected from
        // the encoder.
        char out[8] = "#######";
        const bool written = encodeHybrid36(c.value, c.width, out);
        // ASSERT stops the iteration before reading out when the written/refused verdict is
        // already wrong.
        ASSERT_EQ(written, c.text != nullptr);
        if (c.text)
            EXPECT_EQ(std::string(out, static_cast<std::size_t>(c.width)), c.text);
        else
            EXPECT_EQ(std::string(out), "#######");
    }
    // The maximum for each width is the end of the lower-case range traced above.
    EXPECT_EQ(hybrid36Max(4), 2436111);
    EXPECT_EQ(hybrid36Max(5), 87440031);
}

// Columns stay where they are for any number the fields can hold: the serial in
// 7-11, the residue number in 23-26, x/y/z in 31-38, 39-46, 47-54.
TEST(AtomLine, NumbersPastTheirFieldsUseHybrid36AndKeepEveryColumn) {
    const char name[4] = {' ', 'C', 'A', ' '};
    struct Case {
        int residue;
        const char* serial;
        const char* number;
    };
    // The serial field is 5 wide and the residue field 4 wide, so they switch to hybrid-36 at
    // different values. For 99999 the serial is still decimal while the residue number is already
    // BXFZ.
    for (const Case& c : {Case{9999, " 9999", "9999"}, Case{10000, "10000", "A000"}, Case{99999, "99999", "BXFZ"},
                          Case{100000, "A0000", "BXG0"}, Case{2436111, "BE2JZ", "zzzz"}}) {
        SCOPED_TRACE(c.residue);
        // -999.999 and 9999.999 each fill all eight characters, so neighbouring coordinate fields
        // touch with no space between them. -0.0004 rounds to -0.000 and keeps its sign.
        std::string line = atomLine(c.residue, name, "GLY", -999.999, 9999.999, -0.0004);
        EXPECT_EQ(line, std::string("ATOM  ") + c.serial + "  CA  GLY  " + c.number +
                            "    -999.9999999.999  -0.000  1.00  0.00          \n");
    }
}

// The fit is judged after rounding to three decimals. 9999.9994 becomes 9999.999 and fits;
// 9999.9996 becomes 10000.000, which needs nine characters. NaN never fits.
TEST(AtomLine, ValuesTheFieldsCannotHoldAreRefusedBeforeAnythingIsWritten) {
    EXPECT_TRUE(fitsCoordinateField(9999.9994));
    EXPECT_FALSE(fitsCoordinateField(9999.9996));
    EXPECT_TRUE(fitsCoordinateField(-999.9994));
    EXPECT_FALSE(fitsCoordinateField(-999.9996));
    EXPECT_FALSE(fitsCoordinateField(std::nan("")));
    const char name[4] = {' ', 'O', 'G', '1'};
    struct Case {
        int residue;
        double x, y, z;
        std::string message;
    };
    // Each message names the trimmed atom name, the one-based residue number and the axis.
    // In-range-looking values print with three decimals, while 1e200 prints as 1e+200. 2436112 is
    // one past hybrid36Max(4).
    const Case cases[] = {
        {3, 0.0, 0.0, -1075.57,
         "Atom OG1 of residue 3 (THR) has z = -1075.570, outside the -999.999 to 9999.999 a PDB "
         "coordinate field can hold; no output file written.\n"},
        {3, 10000.0, 0.0, 0.0,
         "Atom OG1 of residue 3 (THR) has x = 10000.000, outside the -999.999 to 9999.999 a PDB "
         "coordinate field can hold; no output file written.\n"},
        {3, 0.0, 1e200, 0.0,
         "Atom OG1 of residue 3 (THR) has y = 1e+200, outside the -999.999 to 9999.999 a PDB "
         "coordinate field can hold; no output file written.\n"},
        {2436112, 0.0, 0.0, 0.0,
         "Residue number 2436112 (THR) is beyond the 2436111 a PDB residue-number field can "
         "hold; no output file written.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::ostringstream os;
        // The text already in the stream shows the refusal adds nothing to it, not even a partial
        // line.
        os << "before\n";
        const double xyz[3] = {c.x, c.y, c.z};
        try {
            writeAtomLine(os, c.residue, name, "THR", xyz);
            FAIL() << "written: " << os.str();
        } catch (const FatalError& e) {
            // The thrown error carries the message, exit status 1 and standard error as its
            // stream.
            EXPECT_EQ(e.text(), c.message);
            EXPECT_EQ(e.status(), 1);
            EXPECT_EQ(e.stream(), Stream::Err);
        }
        EXPECT_EQ(os.str(), "before\n");
        // atomLineProblem gives the same message as a return value instead of throwing.
        EXPECT_EQ(atomLineProblem(c.residue, std::string_view(name, 4), "THR", xyz), c.message);
    }
}

// Labels are two characters starting at column 14, so "CA" fills columns 14-15 and "S" leaves
// column 15 blank. The serial repeats the residue number 12.
TEST(AtomLine, ReducedModelLabelsSitInColumns14And15) {
    std::ostringstream os;
    const double xyz[3] = {-0.0004, 2.0, 3.0};
    writeReducedAtomLine(os, 12, "CA", "LYS", xyz);
    writeReducedAtomLine(os, 12, "S", "LYS", xyz);
    EXPECT_EQ(os.str(),
              "ATOM     12  CA  LYS    12      -0.000   2.000   3.000  1.00  0.00          \n"
              "ATOM     12  S   LYS    12      -0.000   2.000   3.000  1.00  0.00          \n");
}

// Formatting set by writeAtomLine must not stay on the stream. After the call, 0.5 still prints as
// "0.5", not in fixed three-decimal form.
TEST(AtomLine, FormatDoesNotLeakIntoLaterOutput) {
    std::ostringstream os;
    const char name[4] = {' ', 'O', ' ', ' '};
    const double xyz[3] = {1, 2, 3};
    writeAtomLine(os, 1, name, "SER", xyz);
    os.str("");
    os << 0.5 << ' ' << 7;
    EXPECT_EQ(os.str(), "0.5 7");
}

// The stream is set to fixed with precision 3 beforehand to show the remark uses default
// six-significant-digit formatting regardless. For example, -1234.56789 prints as -1234.57 and
// 2.5e-7 as 2.5e-07.
TEST(EnergyRemark, DefaultFormatWithSixSignificantDigits) {
    struct Case {
        double energy;
        const char* text;
    };
    for (const Case& c : {Case{0.5, "0.5"}, Case{2.5e-7, "2.5e-07"}, Case{1e7, "1e+07"}, Case{-1234.56789, "-1234.57"},
                          Case{0.0, "0"}}) {
        std::ostringstream os;
        os << std::fixed;  // a previous line's flags must not matter
        os.precision(3);
        writeEnergyRemark(os, c.energy);
        EXPECT_EQ(os.str(), std::string("REMARK   6 Energy=") + c.text + "\n");
    }
}

// Values are separated by tabs with no trailing tab, and the line ends in a newline. With six
// significant digits, 123456789 prints as 1.23457e+08, and untouched columns print as 0.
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
