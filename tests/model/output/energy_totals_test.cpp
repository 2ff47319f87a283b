// Energy totals on a real chain: the range refresh agrees with the full refresh, the gates switch terms off.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "input/pxml.h"
#include "model/output/output_lines.h"
#include "model/reconstructor.h"
#include "support/files.h"

namespace fs = std::filesystem;
using namespace kestrelon;

namespace {

struct Model {
    std::unique_ptr<PXML> input;
    std::unique_ptr<Reconstructor> engine;
};

// The engine of a run on an example, up to the reduced model and its maps.
Model buildModel(const std::string& stem) {
    std::ostringstream quiet;
    auto* saved = std::cout.rdbuf(quiet.rdbuf());
    Model m;
    m.input = std::make_unique<PXML>(testing_support::exampleFile(stem + ".pxml"), quiet);
    m.engine = std::make_unique<Reconstructor>(0, *m.input, m.input->getLength(), 19, RunParameters{}, stem, "none");
    std::cout.rdbuf(saved);
    Reconstructor& e = *m.engine;
    e.copycoordsRead2Exp(m.input->getReadCoords_bbone().data());
    e.copycoordsExp2Best();
    e.calcPhiPsiExpAll();
    e.copyExpPhiPsi2Best();
    return m;
}

void shiftResidue(Reconstructor& e, int k, double dx, double dy, double dz) {
    for (int s = 0; s < Reconstructor::kCoordSlots; ++s) {
        double* p = e.exp_coords(k, s);
        p[0] += dx;
        p[1] += dy;
        p[2] += dz;
    }
}

}  // namespace

// Moving one residue and refreshing only the pairs that involve it must give
// exactly the maps, counts and total of refreshing everything.
TEST(EnergyTotals, RangeRefreshEqualsFullRefreshBitForBit) {
    for (const char* stem : {"1ubq_A", "1hpv_A"}) {
        Model m = buildModel(stem);
        Reconstructor& e = *m.engine;
        e.globalCalcCostBbone();
        const auto caBefore = e.dmapCA.values();
        for (int k : {0, 17, e.size - 1}) {
            shiftResidue(e, k, 0.9, -0.6, 0.45);
            const double partial = e.globalCalcCostBbone(k, k);
            const auto ca = e.dmapCA.values();
            const auto cb = e.dmapCB.values();
            const auto ct = e.dmapCT.values();
            const auto nCB = e.neighborsCB;
            const auto nCT = e.neighborsCT;
            const double full = e.globalCalcCostBbone();
            EXPECT_EQ(partial, full) << stem << " residue " << k;
            EXPECT_TRUE(ca == e.dmapCA.values() && cb == e.dmapCB.values() && ct == e.dmapCT.values())
                << stem << " residue " << k;
            EXPECT_TRUE(nCB == e.neighborsCB && nCT == e.neighborsCT) << stem << " residue " << k;
            shiftResidue(e, k, -0.9, 0.6, -0.45);
            e.globalCalcCostBbone();
        }
        // The range refresh saved what it overwrote: restoring the saved range
        // after moving a residue back gives the original CA map.
        const int k = 5;
        e.globalCalcCostBbone();
        shiftResidue(e, k, 1.5, 0.0, 0.0);
        e.globalCalcCostBbone(k, k);
        e.restoreDmapCABackup2Cur(k, k);
        EXPECT_TRUE(e.dmapCA.values() == caBefore) << stem;
        shiftResidue(e, k, -1.5, 0.0, 0.0);
    }
}

// A term whose weight is 0 is not part of the searched total; the total with
// every weight at 0 is exactly 0.
TEST(EnergyTotals, WeightsGateTheSearchedTotal) {
    Model m = buildModel("1ubq_A");
    Reconstructor& e = *m.engine;
    const double all = e.globalCalcCostBbone();
    EXPECT_NE(all, 0.0);
    RunParameters zero;
    zero.weightMapFN = zero.weightMapFP = zero.weightSteric = zero.weightPair = zero.weightEnv = 0.0;
    zero.weightStrandHydrogen = zero.weightStrandPairR = zero.weightStrandPairPhiTheta = 0.0;
    zero.weightStrandPairHb = zero.weightStrandPairSigma = zero.weightSSandSA = 0.0;
    e.setParameters(zero, "unused");
    EXPECT_EQ(e.globalCalcCostBbone(), 0.0);
    // Only the contact weight on: the total is the missing-contacts term alone.
    RunParameters contactsOnly = zero;
    contactsOnly.weightMapFN = 2.5;
    e.setParameters(contactsOnly, "unused");
    EXPECT_EQ(e.globalCalcCostBbone(), e.globalCalcCostMapFN_CA());
}

// The energies-line total is the left-to-right sum of its columns and matches
// what the run writes; with the default weight of 0 the unpredicted-contacts
// column is 0.
TEST(EnergyTotals, EnergiesFileHoldsTheColumnsAndReturnsTheirSum) {
    Model m = buildModel("1ubq_A");
    Reconstructor& e = *m.engine;
    std::ostringstream quiet;
    auto* saved = std::cout.rdbuf(quiet.rdbuf());
    e.globalGenerateDM_CB();
    e.countNeighborsAll_CB(kNeighbourRange);
    e.predictSideChains();
    fs::path dir = fs::path(KESTRELON_WORK_DIR) / "energy_totals";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const double total = e.createEnergiesFile((dir / "model.en").string());
    const EnergyColumns columns = e.computeEnergyColumns();
    std::cout.rdbuf(saved);
    EXPECT_EQ(total, energyTotal(columns));
    EXPECT_EQ(columns[4], 0.0);
    std::ostringstream line;
    writeEnergiesLine(line, columns);
    EXPECT_EQ(testing_support::slurp(dir / "model.en"), line.str());
    EXPECT_EQ(quiet.str().substr(quiet.str().find("Calculating reduced")),
              "Calculating reduced representation energy terms (E_REDUCED)...\n"
              "Finished calculating E_REDUCED.\n\n"
              "Calculating all heavy-atom energy terms (E_ALL-ATOM)...\n"
              "Finished calculating E_ALL-ATOM.\n\n"
              "Calculating reduced representation energy terms (E_REDUCED)...\n"
              "Finished calculating E_REDUCED.\n\n"
              "Calculating all heavy-atom energy terms (E_ALL-ATOM)...\n"
              "Finished calculating E_ALL-ATOM.\n\n");
}
