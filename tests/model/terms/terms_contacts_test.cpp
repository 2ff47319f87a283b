// Contact-map, steric and compactness terms (energies-line columns 4, 5, 7, 8 and 12) on
// hand-set distance maps and coordinates, with the alternative steric terms.
#include <gtest/gtest.h>

#include <cmath>

#include "model/terms/term_fixture.h"
#include "tables/stts.h"

namespace kestrelon {
namespace {

using testing::fillMaps;
using testing::makeEngine;
using testing::setAtom;

void clearContacts(Reconstructor& e, int value) { e.contactMap = ContactMap::filled(e.size, value); }

TEST(ContactTerms, MissingPredictedContactsColumnFour) {
    auto e = makeEngine(30);
    fillMaps(*e, 5.0);
    clearContacts(*e, 0);
    e->contactMap(10, 0) = 1, e->dmapCA.set(10, 0, 13.0);     // 2.5 * (169 / 144 + 1) = 5.434028
    e->contactMap(25, 0) = 1, e->dmapCA.set(25, 0, 12.5);     // separation 25 = max: 2.5 * (156.25/144 + 1) = 5.212674
    e->contactMap(26, 0) = 1, e->dmapCA.set(26, 0, 20.0);     // separation 26: out of range
    e->contactMap(5, 3) = 1, e->dmapCA.set(5, 3, 12.0);       // exactly at the cut-off: formed
    e->contactMap(12, 11) = 1, e->dmapCA.set(12, 11, 12.5);   // separation 1 = min: 5.212674
    e->contactMap(7, 1) = 0, e->dmapCA.set(7, 1, 20.0);       // not predicted
    e->contactMap(20, 15) = -1, e->dmapCA.set(20, 15, 30.0);  // no map entry: skipped
    const double p13 = 2.5 * (169.0 / 144.0 + 1.0);
    const double p125 = 2.5 * (156.25 / 144.0 + 1.0);
    // Column 4 = 5.434028 + 5.212674 + 5.212674 = 15.859375.
    EXPECT_NEAR(e->globalCalcCostMapFN_CA(), p13 + 2 * p125, 1e-12);
    EXPECT_NEAR(e->globalCalcCostMapFN_CA(), 15.859375, 1e-6);
    e->params.minContactSep = 2;
    EXPECT_NEAR(e->globalCalcCostMapFN_CA(), p13 + p125, 1e-12);
    // Without a map every entry is -1: nothing counts.
    clearContacts(*e, -1);
    EXPECT_EQ(e->globalCalcCostMapFN_CA(), 0.0);
}

TEST(ContactTerms, UnpredictedContactsColumnFive) {
    RunParameters params;
    params.weightMapFP = 2.0;
    auto e = makeEngine("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", std::string(30, 'C'), std::string(30, 'e'), params);
    fillMaps(*e, 5.0);
    clearContacts(*e, 1);                                  // predicted contacts add (1 - 1) = 0
    e->contactMap(2, 0) = 0, e->dmapCA.set(2, 0, 10.0);    // 2.0 * 1 * (12 - 10) = 4
    e->contactMap(1, 0) = 0, e->dmapCA.set(1, 0, 3.8);     // chain neighbours: never
    e->contactMap(27, 0) = 0;                              // separation 27 > 25
    e->contactMap(9, 4) = 0, e->dmapCA.set(9, 4, 12.0);    // at the cut-off: not a contact
    e->contactMap(20, 5) = -1, e->dmapCA.set(20, 5, 1.0);  // no map entry: skipped
    e->contactMap(25, 0) = 0, e->dmapCA.set(25, 0, 11.5);  // separation 25: 2.0 * 0.5 = 1
    // Column 5 = 4 + 1 = 5.
    EXPECT_DOUBLE_EQ(e->globalCalcCostMapFP_CA(), 5.0);
    e->params.weightMapFP = 0.0;  // the default: column 5 is 0
    EXPECT_EQ(e->globalCalcCostMapFP_CA(), 0.0);
}

TEST(ContactTerms, BackboneVanDerWaalsColumnSeven) {
    auto e = makeEngine(9);
    fillMaps(*e, 20.0);
    // Pair (5, 2), CA 6.0 apart: N-N 2.5 against 3.0 -> 30 * 0.5^2 = 7.5; CA(5)-CB(2) 3.0 against
    // 3.4 -> 30 * 0.4^2 = 4.8; N(5)-CA(2) 3.1 against 3.2 -> 30 * 0.1^2 = 0.3. Sum 12.6.
    e->dmapCA.set(5, 2, 6.0);
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) e->dmapAll(5, a, 2, b) = 10.0;
    e->dmapAll(5, 0, 2, 0) = 2.5;
    e->dmapAll(5, 1, 2, 3) = 3.0;
    e->dmapAll(5, 0, 2, 1) = 3.1;
    // Chain neighbours (4, 3) and a pair at exactly 6.5 A are never read, however close their atoms.
    e->dmapCA.set(4, 3, 3.8);
    e->dmapCA.set(8, 1, 6.5);
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) e->dmapAll(4, a, 3, b) = e->dmapAll(8, a, 1, b) = 1.0;
    EXPECT_NEAR(e->globalCalcCostVDW_All(), 12.6, 1e-12);
}

TEST(ContactTerms, CloseApproachColumnEight) {
    auto e = makeEngine("SCAAGGAAA", std::string(9, 'C'), std::string(9, 'e'));
    fillMaps(*e, 20.0);
    // S with C: close_approach[S][C] = 5.0 (read as [larger][smaller]); 0.9 * 5.0 = 4.5 against 4.0
    // -> 30 * 0.5^2 = 7.5. Chain neighbours count here.
    e->dmapCT.set(1, 0, 4.0);
    // G with G: 1.81; 0.9 * 1.81 = 1.629 against 1.0 -> 30 * 0.629^2 = 11.86923.
    e->dmapCT.set(5, 4, 1.0);
    ASSERT_EQ(e->stts->close_approach[15][1], 5.0);
    ASSERT_EQ(e->stts->close_approach[5][5], 1.81);
    // Column 8 = (7.5 + 11.86923) / 2 = 9.684615.
    EXPECT_NEAR(e->gccCloseApproach(), (7.5 + 30 * 0.629 * 0.629) / 2.0, 1e-9);
    EXPECT_NEAR(e->gccCloseApproach(), 9.684615, 1e-6);
}

TEST(ContactTerms, RadiusOfGyrationColumnTwelve) {
    // Eight CA atoms on the corners of a cube of half-edge c around (1, 2, 3) and one at its centre:
    // Rg = sqrt(8 * 3c^2 / 9) = c * sqrt(24 / 9); Rg0 = 2.2 * 9^0.38 = 5.070314.
    auto e = makeEngine(9);
    auto place = [&](double c) {
        setAtom(*e, 0, Reconstructor::CA, 1.0, 2.0, 3.0);
        int r = 1;
        for (double x : {-c, c})
            for (double y : {-c, c})
                for (double z : {-c, c}) setAtom(*e, r++, Reconstructor::CA, 1.0 + x, 2.0 + y, 3.0 + z);
    };
    place(6.0);
    const double rg = 6.0 * std::sqrt(24.0 / 9.0);  // 9.797959
    // Column 12 = 30 * 3 * (5.070314 - 9.797959)^2 = 2011.55664...
    EXPECT_NEAR(e->calcRGcost(), 30.0 * 3.0 * (e->expectedRg - rg) * (e->expectedRg - rg), 1e-9);
    EXPECT_NEAR(e->calcRGcost(), 2011.55664, 1e-4);
    EXPECT_DOUBLE_EQ(e->caCentre[0], 1.0);
    EXPECT_DOUBLE_EQ(e->caCentre[1], 2.0);
    EXPECT_DOUBLE_EQ(e->caCentre[2], 3.0);
    place(1.0);  // Rg 1.63 < Rg0: compact enough
    EXPECT_EQ(e->calcRGcost(), 0.0);
}

TEST(ContactTerms, AlternativeStericTerms) {
    auto e = makeEngine(9);
    fillMaps(*e, 10.0);
    e->dmapAll(5, 1, 2, 1) = 3.5;  // Hcore_CA: 30 * (4.0 - 3.5) = 15
    e->dmapAll(3, 1, 2, 1) = 1.0;  // chain neighbours: never
    e->dmapAll(6, 0, 3, 3) = 1.5;  // Hcore_All: 30 * (2.0 - 1.5) = 15
    e->dmapAll(6, 2, 5, 0) = 0.5;  // chain neighbours: never
    EXPECT_DOUBLE_EQ(e->globalCalcCostHcore_CA(), 15.0);
    EXPECT_DOUBLE_EQ(e->globalCalcCostHcore_All(), 15.0);
    e->dmapCA.set(4, 0, 5.0);  // gccVDW_CA: 30 * 4 * (5.1 - 5.0)^2 = 1.2
    e->dmapCA.set(2, 1, 1.0);  // chain neighbours: never
    EXPECT_NEAR(e->gccVDW_CA(), 1.2, 1e-9);
}

TEST(ContactTerms, CentroidToCaCloseApproach) {
    auto e = makeEngine(9);
    e->stts->kolinski_pp[0][0][1][1][1][1] = 4.7;  // contact distance of A-A, class 1, both flags 1
    for (int i = 0; i < 9; ++i) {
        setAtom(*e, i, Reconstructor::CA, 50.0 * i, 0, 0);
        setAtom(*e, i, Reconstructor::CT, 50.0 * i, 30.0, 0);
    }
    // Centroid of residue 0 2.0 A from CA of residue 5: 0.7 * 4.7 = 3.29 -> 30 * 1.29^2 = 49.923.
    setAtom(*e, 0, Reconstructor::CT, 250.0, 2.0, 0);
    // Centroid of residue 3 next to CA of residue 4: chain neighbours, never.
    setAtom(*e, 3, Reconstructor::CT, 200.0, 1.0, 0);
    EXPECT_NEAR(e->gccCloseApproachCA(), 30.0 * 1.29 * 1.29 / 4.0, 1e-9);  // 12.48075
}

}  // namespace
}  // namespace kestrelon
