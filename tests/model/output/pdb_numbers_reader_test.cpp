// ATOM lines with numbers past their fields, read back by an outside PDB reader (gemmi).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "model/output/output_lines.h"
#include "support/files.h"

namespace fs = std::filesystem;
using namespace kestrelon;

using testing_support::slurp;

// Serial and residue numbers across the decimal/hybrid-36 boundaries of both fields,
// with coordinates at the ends of the 8.3 field: gemmi must read back every number and
// coordinate as written. (gemmi 0.5 reads the lower-case half of hybrid-36 as if it
// were upper case, so the numbers stay within the upper-case half.)
TEST(PdbNumbers, GemmiReadsHybrid36NumbersAndEdgeCoordinatesBack) {
    if (std::system("/usr/bin/python3 -c 'import gemmi' 2>/dev/null") != 0) {
        GTEST_SKIP() << "python3-gemmi not installed";
    }
    const int numbers[] = {1, 9999, 10000, 10001, 10036, 99999, 100000, 100001, 1223055};
    const char name[4] = {' ', 'C', 'A', ' '};
    const fs::path dir = fs::path(KESTRELON_WORK_DIR) / "pdb_numbers_reader";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ostringstream file, expected;
    writeEnergyRemark(file, 1.0);
    for (std::size_t k = 0; k < std::size(numbers); ++k) {
        const double xyz[3] = {k % 2 ? -999.999 : 9999.999, -0.5 * static_cast<double>(k),
                               123.4565 + static_cast<double>(k)};
        writeAtomLine(file, numbers[k], name, "GLY", xyz);
        char line[128];
        std::snprintf(line, sizeof line, "%d %d GLY CA %.3f %.3f %.3f\n", numbers[k], numbers[k], xyz[0], xyz[1],
                      xyz[2]);
        expected << line;
    }
    std::ofstream(dir / "numbers.pdb") << file.str();
    const std::string cmd = "/usr/bin/python3 " KESTRELON_SOURCE_DIR "/tests/cli/pdb_numbers.py '" +
                            (dir / "numbers.pdb").string() + "' > '" + (dir / "read.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(dir / "read.txt");
    EXPECT_EQ(slurp(dir / "read.txt"), expected.str()) << file.str();
}
