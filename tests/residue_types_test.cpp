// Residue types: the two letter lookups over every character code, bytes above 127 included.
#include <gtest/gtest.h>

#include <string>

#include "residue_types.h"

namespace kestrelon {
namespace {

TEST(ResidueTypes, LookupsOverEveryCharacterCode) {
    const std::string standard = "ACDEFGHIKLMNPQRSTVWY";
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        const std::size_t at = standard.find(c);
        const int expected = at == std::string::npos ? -1 : static_cast<int>(at);
        EXPECT_EQ(standardResidueType(c), expected) << code;
        // Only B, Z and X read differently from the standard lookup.
        const int read = c == 'B' ? 2 : c == 'Z' ? 13 : c == 'X' ? 19 : expected;
        EXPECT_EQ(residueType(c), read) << code;
    }
}

}  // namespace
}  // namespace kestrelon
