// Real structures: side chains rebuilt with a real rotamer library on crystal backbones,
// compared by chi1 with the crystal side chains.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/vec_operations.h"
#include "input/pxml.h"
#include "model/reconstructor.h"
#include "sidechains/side_chains.h"
#include "support/files.h"
#include "support/rotamer_library.h"

namespace kestrelon {
namespace {

using testing_support::slurp;

constexpr double kChi1Window = 40.0;
// Floors under the measured fractions of chi1 angles within the window (measured: 1ubq_A 0.735,
// 1hpv_A 0.627, 5eep_A 0.620, 4ZHL_U 0.605; the chains bundled here pooled 0.653). A fault in
// placement, chi setting, binning or the sweeps drops these far below.
constexpr double kChi1FloorPerChain = 0.58;
constexpr double kChi1FloorPooled = 0.60;

// Crystal atoms by residue (file order) and atom name.
std::vector<std::map<std::string, std::array<double, 3>>> crystalAtoms(const std::string& path) {
    std::vector<std::map<std::string, std::array<double, 3>>> residues;
    std::ifstream in(path);
    std::string line, lastKey;
    while (std::getline(in, line)) {
        if (line.rfind("ATOM", 0) != 0 || line.size() < 54) continue;
        const std::string key = line.substr(17, 10);  // name, chain, number, insertion code
        if (key != lastKey) {
            residues.emplace_back();
            lastKey = key;
        }
        std::string name = line.substr(12, 4);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        residues.back()[name] = {std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)),
                                 std::stod(line.substr(46, 8))};
    }
    return residues;
}

// Name of the gamma atom that defines chi1, per one-letter code ("" for none).
std::string gammaAtom(char c) {
    switch (c) {
    case 'A': case 'G': return "";
    case 'C': return "SG";
    case 'S': return "OG";
    case 'T': return "OG1";
    case 'I': case 'V': return "CG1";
    default: return "CG";
    }
}

struct Chi1Figure {
    int compared = 0;
    int within = 0;
};

Chi1Figure measure(const std::string& stem, const std::string& library) {
    std::ostringstream quiet;
    const PXML pxml(slurp(std::string(KESTRELON_EXAMPLES) + "/" + stem + ".pxml"), quiet);
    testing::internal::CaptureStdout();
    Reconstructor e(0, pxml, pxml.getLength(), 19, RunParameters{}, stem, library);
    e.copycoordsRead2Exp(pxml.getReadCoords_bbone().data());
    e.copycoordsExp2Best();
    e.calcPhiPsiExpAll();
    e.copyExpPhiPsi2Best();
    e.globalGenerateDM_CB();
    e.countNeighborsAll_CB(10.0);
    e.predictSideChains();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("could not be opened"), std::string::npos) << stem;

    const auto crystal = crystalAtoms(std::string(KESTRELON_EXAMPLES) + "/" + stem + ".pdb");
    EXPECT_EQ(static_cast<int>(crystal.size()), e.size) << stem;
    const SideChains& sc = *e.sideChains;
    Chi1Figure f;
    for (int i = 0; i < e.size && i < static_cast<int>(crystal.size()); ++i) {
        const std::string g = gammaAtom(e.sequence[static_cast<std::size_t>(i)]);
        const auto& atoms = crystal[static_cast<std::size_t>(i)];
        if (g.empty() || !atoms.count("N") || !atoms.count("CA") || !atoms.count("CB") || !atoms.count(g)) continue;
        const double want = calcDihedral(atoms.at("N").data(), atoms.at("CA").data(), atoms.at("CB").data(),
                                         atoms.at(g).data());
        const double got = calcDihedral(sc.allAtom(i, 0), sc.allAtom(i, 1), sc.allAtom(i, 5), sc.allAtom(i, 6));
        double d = std::fmod(std::fabs(want - got), 360.0);
        if (d > 180.0) d = 360.0 - d;
        ++f.compared;
        if (d <= kChi1Window) ++f.within;
    }
    return f;
}

TEST(RealStructures, Chi1OfRebuiltSideChainsMatchesCrystal) {
    const std::string library = testing_support::realRotamerLibrary();
    if (library.empty()) GTEST_SKIP() << testing_support::kRealLibrarySkip;
    int chains = 0;
    Chi1Figure pooled;
    for (const char* stem : {"1ubq_A", "1hpv_A", "5eep_A", "4ZHL_U"}) {
        if (!std::filesystem::exists(std::string(KESTRELON_EXAMPLES) + "/" + stem + ".pxml")) continue;
        ++chains;
        const Chi1Figure f = measure(stem, library);
        ASSERT_GT(f.compared, 50) << stem;
        const double fraction = static_cast<double>(f.within) / f.compared;
        std::printf("chi1 within %.0f degrees of the crystal, %s: %d of %d = %.3f\n", kChi1Window, stem, f.within,
                    f.compared, fraction);
        EXPECT_GE(fraction, kChi1FloorPerChain) << stem;
        pooled.compared += f.compared;
        pooled.within += f.within;
    }
    EXPECT_GE(chains, 3);
    const double fraction = static_cast<double>(pooled.within) / pooled.compared;
    std::printf("chi1 within %.0f degrees of the crystal, all chains: %d of %d = %.3f\n", kChi1Window, pooled.within,
                pooled.compared, fraction);
    EXPECT_GE(fraction, kChi1FloorPooled);
}

}  // namespace
}  // namespace kestrelon
