// The list of energy columns: names, groups and factors in file order, each column equal to its terms
// called by hand, the left-to-right total that the PDB remark shows, and the non-finite naming.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>

#include "model/energy_columns.h"
#include "model/output/output_lines.h"
#include "model/reconstructor.h"
#include "sidechains/side_chains.h"
#include "support/files.h"
#include "support/placed_example.h"

namespace kestrelon {
namespace {

namespace fs = std::filesystem;
using testing_support::slurp;

TEST(EnergyColumnList, SixteenColumnsInFileOrderWithTheirNamesGroupsAndFactors) {
    struct Expected {
        const char* name;
        ColumnGroup group;
        double firstFactor;
        bool twoParts;
        double secondFactor;
    };
    constexpr ColumnGroup R = ColumnGroup::Reduced;
    constexpr ColumnGroup A = ColumnGroup::AllAtom;
    const Expected expected[] = {
        {"helix match", R, 1.0, false, 0.0},
        {"strand match", R, 1.0, false, 0.0},
        {"solvent accessibility", R, 1.0, true, 1.0},
        {"missing predicted contacts", R, 1.0, false, 0.0},
        {"unpredicted contacts", R, 1.0, false, 0.0},
        {"strand hydrogen bonds", R, 1.0, false, 0.0},
        {"backbone van der Waals", R, 1.0, false, 0.0},
        {"close approach", R, 1.0, false, 0.0},
        {"CB environment", R, 1.0, false, 0.0},
        {"centroid pair energy", R, 1.0, false, 0.0},
        {"orientation-dependent pairwise contacts", R, 1.0, false, 0.0},
        {"radius of gyration", R, 1.0, false, 0.0},
        {"acceptor hydrogen bonding", A, 2.0, false, 0.0},
        {"Lennard-Jones", A, 1.0, true, 10.0},
        {"Lazaridis-Karplus solvation", A, 20.0, false, 0.0},
        {"charge-charge", A, 10.0, false, 0.0},
    };
    static_assert(std::size(expected) == energyColumnCount);
    for (int k = 0; k < energyColumnCount; ++k) {
        const EnergyColumn& c = energyColumns[k];
        const Expected& x = expected[k];
        EXPECT_STREQ(c.name, x.name) << "column " << k + 1;
        EXPECT_EQ(c.group, x.group) << x.name;
        EXPECT_NE(c.first.term, nullptr) << x.name;
        EXPECT_EQ(c.first.factor, x.firstFactor) << x.name;
        EXPECT_EQ(c.second.term != nullptr, x.twoParts) << x.name;
        if (x.twoParts) {
            EXPECT_EQ(c.second.factor, x.secondFactor) << x.name;
        }
    }
}

// Each column against its terms called by hand in the stated order, bit for bit, so a column
// that calls the wrong term or weighs it wrongly shows; then the remark of the written model
// shows the left-to-right sum of those values.
TEST(EnergyColumnList, ColumnsAreTheirTermsAndTheRemarkShowsTheirSum) {
    testing_support::PlacedExample p = testing_support::placeExample("1ubq_A", "none");
    Reconstructor& e = *p.engine;
    ASSERT_GE(e.strandCount, 2);  // the strand hydrogen-bond column is not trivially 0

    ::testing::internal::CaptureStdout();
    const EnergyColumns listed = e.computeEnergyColumns();
    ::testing::internal::GetCapturedStdout();

    const SideChains& sc = *e.sideChains;
    e.globalCalcCostBbone();
    EnergyColumns byHand{};
    byHand[0] = e.helixMatch();
    byHand[1] = e.strandMatch();
    const double saSquare = e.gccSAsquare();
    byHand[2] = saSquare + e.gccExposedAliphatic();
    byHand[3] = e.globalCalcCostMapFN_CA();
    byHand[4] = e.globalCalcCostMapFP_CA();
    byHand[5] = e.gccStrandHydrogenDVstrandwise();
    byHand[6] = e.globalCalcCostVDW_All();
    byHand[7] = e.gccCloseApproach();
    byHand[8] = e.globalCalcCostPenv_CB();
    byHand[9] = e.globalCalcCostPpair_CT();
    byHand[10] = e.gccKolinskiPairwise();
    byHand[11] = e.calcRGcost();
    byHand[12] = 2.0 * sc.gccHydrogenAcceptorBonding();
    byHand[13] = sc.gccLennardJones() + 10.0 * sc.gccLennardJonesAttract();
    byHand[14] = 20.0 * sc.gccLazaridisKarplus();
    byHand[15] = 10.0 * sc.gccChargeChargeAll();
    double sum = 0.0;
    for (int k = 0; k < energyColumnCount; ++k) {
        EXPECT_EQ(listed[k], byHand[k]) << energyColumns[k].name;
        // The native chain misses no predicted contact and unpredicted contacts weigh 0 by
        // default; every other column holds a value that a wrong term would not match.
        if (k != 3 && k != 4) {
            EXPECT_NE(listed[k], 0.0) << energyColumns[k].name;
        }
        sum += byHand[k];
    }
    EXPECT_EQ(energyTotal(listed), sum);

    const fs::path dir = fs::path(KESTRELON_WORK_DIR) / "energy_columns";
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::testing::internal::CaptureStdout();
    e.writeResultFiles((dir / "model.en").string(), (dir / "model.pdb").string());
    ::testing::internal::GetCapturedStdout();
    std::ostringstream remark;
    remark << "REMARK   6 Energy=" << sum << '\n';
    const std::string pdb = slurp(dir / "model.pdb");
    EXPECT_EQ(pdb.substr(0, pdb.find('\n') + 1), remark.str());
    std::ostringstream line;
    writeEnergiesLine(line, byHand);
    EXPECT_EQ(slurp(dir / "model.en"), line.str());
}

TEST(EnergyColumnList, TotalIsAddedLeftToRight) {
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

TEST(EnergyColumnList, NonFiniteColumnIsFoundAndNamed) {
    EnergyColumns columns{};
    EXPECT_EQ(firstNonFiniteColumn(columns), -1);
    columns[9] = std::numeric_limits<double>::infinity();
    columns[6] = std::nan("");
    ASSERT_EQ(firstNonFiniteColumn(columns), 6);
    std::string text = nonFiniteEnergyText(6, columns[6]);
    EXPECT_NE(text.find("Energy term 7 (backbone van der Waals)"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(nonFiniteEnergyText(15, columns[9]),
              "Energy term 16 (charge-charge) is inf, not a finite number; no output file written.\n");
}

}  // namespace
}  // namespace kestrelon
