// Solvated fraction of a residue's side chain: glycine, which has no atom to desolvate,
// reads as fully solvated instead of dividing by zero.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "sidechains/real_chain.h"
#include "sidechains/side_chains.h"

namespace kestrelon {
namespace {

TEST(LazaridisKarplusPercent, GlycineIsFullySolvatedAndNeighboursOccludeOthers) {
    ::testing::internal::CaptureStdout();
    SideChains m(3, testing_support::typesOf("GAA"), "none");
    ::testing::internal::GetCapturedStdout();
    // Every atom of residue i near x = 100 i; residue 1's CB 4 A from glycine's CA.
    for (int i = 0; i < 3; ++i)
        for (int s = 0; s < 15; ++s) {
            double* p = m.allAtom(i, s);
            p[0] = 100.0 * i;
            p[1] = 20.0 * s;
            p[2] = 500.0;
        }
    double* cb = m.allAtom(1, 5);
    cb[0] = 4.0;
    cb[1] = 20.0;
    m.globalGenerateDM_All();
    const double glycine = m.lccLazaridisKarplusPercent(0);
    EXPECT_EQ(glycine, 1.0);
    EXPECT_FALSE(std::isnan(glycine));
    EXPECT_EQ(m.lccLazaridisKarplusPercent(2), 1.0);  // an isolated alanine: nothing occludes it
    EXPECT_LT(m.lccLazaridisKarplusPercent(1), 1.0);  // its CB sits among glycine's atoms
}

}  // namespace
}  // namespace kestrelon
