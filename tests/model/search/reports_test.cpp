// Alternative totals and energy reports: a console line worked out by hand, the report files
// of a real chain checked column by column against the terms, gates and stages, the partial
// quick total against the global one, and every failed open.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "error.h"
#include "input/pxml.h"
#include "model/output/output_lines.h"
#include "model/terms/strand_pair_fixture.h"
#include "run_sequence.h"
#include "sidechains/side_chains.h"
#include "support/files.h"

namespace kestrelon {
namespace {

namespace fs = std::filesystem;
using testing_support::slurp;

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, '\t')) out.push_back(cell);
    return out;
}

// A value as the reports write it: default stream format, six significant digits.
template <class T>
std::string formatted(T value) {
    std::ostringstream os;
    os << value;
    return os.str();
}

fs::path freshDir(const std::string& name) {
    const fs::path dir = fs::path(KESTRELON_WORK_DIR) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A real chain as a run leaves it before scoring: reduced model, phi/psi, CB counts, side chains.
struct RealModel {
    std::unique_ptr<PXML> input;
    std::unique_ptr<Reconstructor> engine;
};

RealModel realModel(const std::string& name, const RunParameters& params = {}) {
    RealModel m;
    ::testing::internal::CaptureStdout();
    m.input = std::make_unique<PXML>(testing_support::exampleFile(name + ".pxml"));
    m.engine = std::make_unique<Reconstructor>(0, *m.input, m.input->getLength(), 19, params, name, "none");
    Reconstructor& e = *m.engine;
    prepareForPlacement(e, *m.input);
    e.predictSideChains();
    ::testing::internal::GetCapturedStdout();
    return m;
}

RunParameters allWeightsZero() {
    RunParameters p;
    p.weightMapFP = p.weightMapFN = p.weightSteric = p.weightPair = p.weightEnv = 0.0;
    p.weightStrandHydrogen = p.weightStrandPairR = p.weightStrandPairPhiTheta = 0.0;
    p.weightStrandPairHb = p.weightStrandPairSigma = p.weightSSandSA = 0.0;
    return p;
}

TEST(EnergyReports, ConsoleLineOnHandSetStrandsAndCounts) {
    // Closed gates write 0; the environment term from hand-set counts and the four strand-pair
    // terms from hand-set pair values (see the strand-pair fixture).
    RunParameters p = testing::strandWeights(1.0, 2.0, 3.0, 0.5);
    p.weightMapFN = 0.0;
    p.weightSteric = 0.0;
    p.weightPair = 0.0;
    auto e = testing::scoredStrands(p);
    // Environment columns read with the chain-end bonuses: 6, 8, 9 x 7, 8, 6 of row A:
    // 60 (0.89 + 0.5847 + 7 x 0.4103 + 0.5847 + 0.89) = 349.29.
    e->neighborsCB = {4, 7, 9, 9, 9, 9, 9, 9, 9, 7, 4};
    ::testing::internal::CaptureStdout();
    e->outputEnergiesToScreen();
    // dist ln(0.04); phi/theta -2 (ln 0.04 + ln 0.5 + 16 ln 0.25); hb -3 (ln 0.3 + ln 0.002 + 16 ln 0.1);
    // sigma -0.5 (ln 0.9 + ln 0.002 + 16 ln 0.2).
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "0\t0\t0\t0\t0\t349.29\t-3.21888\t52.1855\t132.78\t16.0355\n");

    ::testing::internal::CaptureStdout();
    e->printStatus();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Missing Contact = 0, False Positive = 0\n");
}

TEST(EnergyReports, BackboneReportWithEveryWeightZeroWritesFourteenZeros) {
    RealModel m = realModel("1ubq_A", allWeightsZero());
    const fs::path path = freshDir("reports-bb-zero") / "bb";
    m.engine->outputEnergiesBB(path.string());
    EXPECT_EQ(slurp(path), "0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\n");
}

TEST(EnergyReports, ReportFilesMatchTheTermsOnARealChain) {
    RealModel m = realModel("1ubq_A");
    Reconstructor& e = *m.engine;
    ASSERT_GE(e.strandCount, 2);
    const fs::path dir = freshDir("reports-real");

    // Total and sixteen values: the second line is the energies file itself.
    e.outputEnergiesTotalAndIndividual((dir / "total").string());
    ::testing::internal::CaptureStdout();
    const double total = e.createEnergiesFile((dir / "en").string());
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(slurp(dir / "total"), formatted(total) + "\n" + slurp(dir / "en"));

    // One total: the gated total of the refresh plus the all-atom and accessibility parts.
    e.outputEnergiesProduction((dir / "production").string());
    const SideChains& sc = *e.sideChains;
    const double reduced = e.globalCalcCostBbone();
    const double rest = e.gccSAsquare() + 10.0 * sc.gccLennardJonesAttract() + 20.0 * sc.gccLazaridisKarplus() +
                        10.0 * sc.gccChargeChargeAll() + 2 * sc.gccHydrogenAcceptorBonding();
    EXPECT_EQ(slurp(dir / "production"), formatted(reduced + rest + sc.gccLennardJones()) + "\n");

    // Fourteen backbone columns with the default weights (all gates open but weightMapFP).
    e.outputEnergiesBB((dir / "bb").string());
    const std::string bb = slurp(dir / "bb");
    ASSERT_EQ(bb.back(), '\n');
    const std::vector<std::string> b = fields(bb.substr(0, bb.size() - 1));
    ASSERT_EQ(b.size(), 14u);
    e.refreshGeometryGlobal();
    const std::vector<double> bbExpected = {e.globalCalcCostMapFN_CA(),     0.0,
                                            e.globalCalcCostVDW_All(),      e.gccCloseApproach(),
                                            e.gccStrandHydrogenDV(),        e.globalCalcCost_pp_sep_6_rat(),
                                            e.globalCalcCostPenv_CB(),      e.gccStrandPairsAll(),
                                            e.gccStrandPairs_dist(),        e.gccStrandPairs_phitheta(),
                                            e.gccStrandPairs_hb(),          e.gccStrandPairs_sigma(),
                                            e.globalCalcCostPpair_six_CT(), e.globalCalcCostPpair_CT()};
    for (std::size_t k = 0; k < b.size(); ++k) EXPECT_EQ(b[k], formatted(bbExpected[k])) << "column " << k + 1;

    // Fifty columns; the diagnostic terms print in column order (45, 46, 47, 49).
    ::testing::internal::CaptureStdout();
    e.outputEnergiesBBandAll((dir / "all").string());
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::size_t a45 = printed.find("HYDRO ACCEPTORS DEBUG SC-SC \n");
    const std::size_t a46 = printed.find("HYDRO ACCEPTORS DEBUG BB\n");
    const std::size_t d47 = printed.find("HYDRO DONORS SC DEBUG \n");
    const std::size_t d49 = printed.find("HYDRO DONORS BB DEBUG \n");
    ASSERT_NE(d49, std::string::npos);
    EXPECT_LT(a45, a46);
    EXPECT_LT(a46, d47);
    EXPECT_LT(d47, d49);
    const std::string all = slurp(dir / "all");
    ASSERT_EQ(all.back(), '\n');
    const std::vector<std::string> a = fields(all.substr(0, all.size() - 1));
    ASSERT_EQ(a.size(), 50u);
    e.refreshGeometryGlobal();
    e.gccStrandHydrogenDV();  // leaves the strand summary as column 6 did before column 7 reads it
    EXPECT_EQ(a[0], formatted(e.globalCalcCostMapFN_CA()));
    EXPECT_EQ(a[1], "0");  // weightMapFP is 0 by default
    EXPECT_EQ(a[4], formatted(e.gccCloseApproachCA()));
    EXPECT_EQ(a[6], formatted(e.gccSheetFormation()));
    EXPECT_EQ(a[8], formatted(e.globalCalcCostPpair_CT()));
    EXPECT_EQ(a[10], formatted(e.gccStrandPairsAll()));
    EXPECT_EQ(a[15], formatted(sc.gccLennardJones()));
    EXPECT_EQ(a[17], formatted(sc.gccLennardJonesPacked(e.neighborsCB)));
    EXPECT_EQ(a[20], std::to_string(e.helixMatchBinary()));
    EXPECT_EQ(a[22], std::to_string(e.strandMatchBinary()));
    EXPECT_EQ(a[24], std::to_string(e.polarMatch()));
    EXPECT_EQ(a[26], formatted(e.gccPredictedStrandPairs()));
    EXPECT_EQ(a[27], formatted(sc.gccLazaridisKarplus()));
    EXPECT_EQ(a[28], formatted(e.gccApproxLK()));
    EXPECT_EQ(a[30], formatted(e.calcRGcost()));
    EXPECT_EQ(a[33], formatted(e.gccCentroSymmetric()));
    EXPECT_EQ(a[34], formatted(e.gccKolinskiPairwise()));
    EXPECT_EQ(a[36], formatted(e.globalCalcCost_pp_sep_6_rat()));
    EXPECT_EQ(a[40], formatted(e.gccChargeCharge()));
    EXPECT_EQ(a[41], formatted(e.gccChargeChargeAll()));
    EXPECT_EQ(a[43], formatted(e.gccBuriedPolar()));
    EXPECT_EQ(a[47], formatted(e.gccUnallowedPhiPsi()));
    EXPECT_EQ(a[49], formatted(sc.gccAllAtom()));
}

TEST(EnergyReports, ModelTotalAddsSecondaryStructureOnlyInTheFirstTwoStages) {
    RunParameters p = allWeightsZero();
    p.weightSSandSA = 2.0;  // the weight inside the helix and strand terms; it gates nothing here
    RealModel m = realModel("1ubq_A", p);
    Reconstructor& e = *m.engine;
    e.refreshGeometryGlobal();
    const double helix = e.helixMatch();
    const double strand = e.strandMatch();
    ASSERT_NE(helix, 0.0);
    ASSERT_NE(strand, 0.0);
    // Every gate closed: only the stage factors and the ungated orientation-dependent term remain.
    e.stage = 0;
    EXPECT_EQ(e.scoreExpCoordsModel(), 0.3 * helix + 0.2 * strand + e.gccKolinskiPairwise());
    e.stage = 1;
    EXPECT_EQ(e.scoreExpCoordsModel(), 3.0 * helix + 2 * strand + e.gccKolinskiPairwise());
    for (const int stage : {2, 3, 7}) {
        e.stage = stage;
        EXPECT_EQ(e.scoreExpCoordsModel(), e.gccKolinskiPairwise()) << stage;
    }
    e.stage = 2;
    EXPECT_EQ(e.globalCalcCostScoreModel(), e.gccKolinskiPairwise());
}

TEST(EnergyReports, PartialQuickTotalEqualsTheGlobalOneAndSkipsTheBackboneMap) {
    RealModel m = realModel("1ubq_A");
    Reconstructor& e = *m.engine;
    const double before = e.globalCalcCostQuick();
    const std::vector<double> oldCA = e.dmapCA.values();
    // Shift every atom from residue 40 on; only pairs with the larger residue from 40 change.
    const int first = 40;
    for (int i = first; i < e.size; ++i)
        for (int s = 0; s < Reconstructor::kCoordSlots; ++s) e.exp_coords(i, s)[0] += 1.5;
    e.dmapAll.fill(-7.0);
    const double partial = e.globalCalcCostQuick(first, e.size - 1);
    const std::vector<double> partialCA = e.dmapCA.values();
    const std::vector<double> partialCT = e.dmapCT.values();
    const std::vector<int> partialCounts = e.neighborsCT;
    EXPECT_EQ(e.globalCalcCostQuick(), partial);
    EXPECT_EQ(e.dmapCA.values(), partialCA);
    EXPECT_EQ(e.dmapCT.values(), partialCT);
    EXPECT_EQ(e.neighborsCT, partialCounts);
    EXPECT_NE(partial, before);
    // The backup of the range holds the distances from before the move.
    EXPECT_EQ(e.dmapCABackup(e.size - 1, 0), oldCA[e.dmapCA.values().size() - e.size]);
    for (const double v : e.dmapAll.values()) ASSERT_EQ(v, -7.0);
}

TEST(EnergyReports, FailedOpenIsFatalAndWritesNothing) {
    RealModel m = realModel("1ubq_A");
    Reconstructor& e = *m.engine;
    const fs::path missing = fs::path(KESTRELON_WORK_DIR) / "reports-no-such-dir" / "report";
    fs::remove_all(missing.parent_path());
    using Writer = void (Reconstructor::*)(const std::string&);
    const Writer writers[] = {&Reconstructor::outputEnergiesTotalAndIndividual,
                              &Reconstructor::outputEnergiesProduction, &Reconstructor::outputEnergiesBB,
                              &Reconstructor::outputEnergiesBBandAll};
    for (const Writer w : writers) {
        ::testing::internal::CaptureStdout();
        try {
            (e.*w)(missing.string());
            ADD_FAILURE() << "no error";
        } catch (const FatalError& err) {
            EXPECT_EQ(err.text(), "Could not open output file\n");
            EXPECT_EQ(err.stream(), Stream::Err);
            EXPECT_EQ(err.status(), 1);
        }
        // The 50-column report opens before its diagnostic terms run: they never print.
        EXPECT_EQ(::testing::internal::GetCapturedStdout().find("HYDRO"), std::string::npos);
        EXPECT_FALSE(fs::exists(missing));
    }
}

TEST(EnergyReports, NonFiniteValueIsFatalAndLeavesNoFile) {
    // Every atom at the origin: two charged centroids coincide, so the screened charge term is
    // infinite. The report is already open then; the partial file must go.
    auto e = testing::makeEngine("KAAADAAAE", "EEEECEEEE", std::string(9, 'e'));
    const fs::path path = freshDir("reports-non-finite") / "all";
    ::testing::internal::CaptureStdout();
    try {
        e->outputEnergiesBBandAll(path.string());
        ADD_FAILURE() << "no error";
    } catch (const FatalError& err) {
        EXPECT_EQ(err.text(),
                  "Energy report column 41 is -inf, not a finite number; " + path.string() + " not written.\n");
        EXPECT_EQ(err.stream(), Stream::Err);
        EXPECT_EQ(err.status(), 1);
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace kestrelon
