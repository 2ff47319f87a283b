// Per-type atom tables and per-residue donor, acceptor and charge lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sidechains/side_chains.h"

namespace kestrelon {
namespace {

// Residue type indices in the one-letter order A C D E F G H I K L M N P Q R S T V W Y.
int typeOf(char letter) { return int(std::string("ACDEFGHIKLMNPQRSTVWY").find(letter)); }

std::vector<int> typesOf(const std::string& sequence) {
    std::vector<int> types;
    for (char c : sequence) types.push_back(typeOf(c));
    return types;
}

TEST(SideChainTables, AtomCountsAndNames) {
    testing::internal::CaptureStdout();
    SideChains sc(3, typesOf("GAW"), "/nonexistent/rotamer.lib");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(sc.refAtomCount[typeOf('G')] + 3, 5);
    EXPECT_EQ(sc.refAtomCount[typeOf('A')] + 3, 6);
    EXPECT_EQ(sc.refAtomCount[typeOf('W')] + 3, 15);
    EXPECT_EQ(sc.refAtomCount[typeOf('P')] + 3, 8);
    EXPECT_EQ(std::string(sc.atomNames[typeOf('W')][14], 4), " CH2");
    EXPECT_EQ(std::string(sc.atomNames[typeOf('G')][5], 4), "    ");
    EXPECT_EQ(std::string(sc.atomNames[typeOf('P')][4], 4), " H  ");
}

}  // namespace
}  // namespace kestrelon
