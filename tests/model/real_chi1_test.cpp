// Real structures: side chains rebuilt with a real rotamer library on crystal backbones,
// compared by chi1 with the crystal side chains.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/vec_operations.h"
#include "model/reconstructor.h"
#include "sidechains/side_chains.h"
#include "support/files.h"
#include "support/placed_example.h"
#include "support/rotamer_library.h"

namespace kestrelon {
namespace {

constexpr double kChi1Window = 40.0;
// Floors at the measured fractions of chi1 angles within the window, cut to two places
// (measured: 1ubq_A 0.735, 1hpv_A 0.614, 5eep_A 0.657, 4ZHL_U 0.642; the chains bundled here
// pooled 0.654). A fault in placement, chi setting, binning or the sweeps drops these far below.
constexpr double kChi1FloorPerChain = 0.61;
constexpr double kChi1FloorPooled = 0.65;
// Types whose own figure is floored, all chains pooled (measured: Ile 29 of 42 = 0.690, Gln
// 24 of 33 = 0.727). Isoleucine built as the wrong stereoisomer falls to about a quarter: its
// branch clashes where the real one fits.
const std::map<char, double> kChi1FloorByType = {{'I', 0.69}, {'Q', 0.72}};

// Crystal atoms by residue (file order) and atom name.
std::vector<std::map<std::string, std::array<double, 3>>> crystalAtoms(const std::string& path) {
    std::vector<std::map<std::string, std::array<double, 3>>> residues;
    std::istringstream in(testing_support::slurp(path));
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
        case 'A':
        case 'G':
            return "";
        case 'C':
            return "SG";
        case 'S':
            return "OG";
        case 'T':
            return "OG1";
        case 'I':
        case 'V':
            return "CG1";
        default:
            return "CG";
    }
}

struct Chi1Figure {
    int compared = 0;
    int within = 0;
    void add(const Chi1Figure& o) {
        compared += o.compared;
        within += o.within;
    }
    double fraction() const { return compared == 0 ? 0.0 : static_cast<double>(within) / compared; }
};

// Per chain: all residues with a chi1, and the same figure per one-letter code.
struct Chi1Figures {
    Chi1Figure all;
    std::map<char, Chi1Figure> byType;
};

Chi1Figures measure(const std::string& stem, const std::string& library) {
    const testing_support::PlacedExample placed = testing_support::placeExample(stem, library);
    const Reconstructor& e = *placed.engine;
    const std::string& out = placed.out;
    EXPECT_EQ(out.find("could not be opened"), std::string::npos) << stem;

    const auto crystal = crystalAtoms(std::string(KESTRELON_EXAMPLES) + "/" + stem + ".pdb");
    EXPECT_EQ(static_cast<int>(crystal.size()), e.size) << stem;
    const SideChains& sc = *e.sideChains;
    Chi1Figures f;
    for (int i = 0; i < e.size && i < static_cast<int>(crystal.size()); ++i) {
        const std::string g = gammaAtom(e.sequence[static_cast<std::size_t>(i)]);
        const auto& atoms = crystal[static_cast<std::size_t>(i)];
        if (g.empty() || !atoms.count("N") || !atoms.count("CA") || !atoms.count("CB") || !atoms.count(g)) continue;
        const double want =
            calcDihedral(atoms.at("N").data(), atoms.at("CA").data(), atoms.at("CB").data(), atoms.at(g).data());
        const double got = calcDihedral(sc.allAtom(i, 0), sc.allAtom(i, 1), sc.allAtom(i, 5), sc.allAtom(i, 6));
        double d = std::fmod(std::fabs(want - got), 360.0);
        if (d > 180.0) d = 360.0 - d;
        Chi1Figure& t = f.byType[e.sequence[static_cast<std::size_t>(i)]];
        ++f.all.compared;
        ++t.compared;
        if (d <= kChi1Window) {
            ++f.all.within;
            ++t.within;
        }
    }
    return f;
}

TEST(RealStructures, Chi1OfRebuiltSideChainsMatchesCrystal) {
    const std::string library = testing_support::realRotamerLibrary();
    if (library.empty()) GTEST_SKIP() << testing_support::kRealLibrarySkip;
    int chains = 0;
    Chi1Figure pooled;
    std::map<char, Chi1Figure> pooledByType;
    for (const char* stem : {"1ubq_A", "1hpv_A", "5eep_A", "4ZHL_U"}) {
        if (!std::filesystem::exists(std::string(KESTRELON_EXAMPLES) + "/" + stem + ".pxml")) continue;
        ++chains;
        const Chi1Figures f = measure(stem, library);
        ASSERT_GT(f.all.compared, 50) << stem;
        std::printf("chi1 within %.0f degrees of the crystal, %s: %d of %d = %.3f\n", kChi1Window, stem, f.all.within,
                    f.all.compared, f.all.fraction());
        EXPECT_GE(f.all.fraction(), kChi1FloorPerChain) << stem;
        pooled.add(f.all);
        for (const auto& [type, figure] : f.byType) pooledByType[type].add(figure);
    }
    EXPECT_GE(chains, 3);
    std::printf("chi1 within %.0f degrees of the crystal, all chains: %d of %d = %.3f\n", kChi1Window, pooled.within,
                pooled.compared, pooled.fraction());
    EXPECT_GE(pooled.fraction(), kChi1FloorPooled);
    for (const auto& [type, figure] : pooledByType) {
        std::printf("  %c: %d of %d = %.3f\n", type, figure.within, figure.compared, figure.fraction());
    }
    for (const auto& [type, floor] : kChi1FloorByType) {
        EXPECT_GE(pooledByType[type].fraction(), floor) << type;
    }
}

}  // namespace
}  // namespace kestrelon
