// Rebuilt side chains read back by the standard chi definitions: every type is built on real
// crystal backbones with chosen chi angles and measured by atom name, with the branch at
// CB (and Leu's at CG) standing as in the L amino acids.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "geometry/vec_operations.h"
#include "model/reconstructor.h"
#include "sidechains/side_chains.h"
#include "support/dihedral.h"
#include "support/files.h"
#include "support/placed_example.h"

namespace kestrelon {
namespace {

using testing_support::exactDihedral;

constexpr double kChiTolerance = 7.0;
constexpr double kBranchTolerance = 10.0;
constexpr const char* kOneLetterOrder = "ACDEFGHIKLMNPQRSTVWY";

using Quad = std::array<const char*, 4>;

struct TypeCase {
    char letter;
    std::array<double, 4> chi;   // requested; as many as the type has
    std::vector<Quad> chiAtoms;  // chi1.. by atom name
    int symmetricChi;            // index of a chi read modulo 180 (a symmetric end group), or -1
    Quad branch;                 // a branch atom's dihedral ...
    int branchChi;               // ... minus this chi (-1: no branch checked) ...
    double branchOffset;         // ... stands here
};

// Angles chosen away from 0, +-60 and 180 and unequal between chis, so that a template
// standing at another chi, a swapped pair of end atoms or a mirrored branch shows.
const TypeCase kCases[] = {
    {'C', {-62.0}, {{"N", "CA", "CB", "SG"}}, -1, {}, -1, 0.0},
    {'D', {-70.0, -25.0}, {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "OD1"}}, 1, {}, -1, 0.0},
    {'E',
     {-65.0, 160.0, 32.0},
     {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD"}, {"CB", "CG", "CD", "OE1"}},
     2,
     {},
     -1,
     0.0},
    {'F', {-68.0, 95.0}, {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD1"}}, 1, {}, -1, 0.0},
    {'H', {-63.0, -75.0}, {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "ND1"}}, -1, {}, -1, 0.0},
    {'I',
     {-57.0, 160.0},
     {{"N", "CA", "CB", "CG1"}, {"CA", "CB", "CG1", "CD1"}},
     -1,
     {"N", "CA", "CB", "CG2"},
     0,
     -122.0},
    {'K',
     {-67.0, 165.0, 70.0, -160.0},
     {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD"}, {"CB", "CG", "CD", "CE"}, {"CG", "CD", "CE", "NZ"}},
     -1,
     {},
     -1,
     0.0},
    {'L',
     {-64.0, 170.0},
     {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD1"}},
     -1,
     {"CA", "CB", "CG", "CD2"},
     1,
     122.0},
    {'M',
     {-65.0, -70.0, 75.0},
     {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "SD"}, {"CB", "CG", "SD", "CE"}},
     -1,
     {},
     -1,
     0.0},
    {'N', {-70.0, -35.0}, {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "OD1"}}, -1, {}, -1, 0.0},
    {'P', {27.0, -35.0}, {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD"}}, -1, {}, -1, 0.0},
    {'Q',
     {-66.0, 175.0, -40.0},
     {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD"}, {"CB", "CG", "CD", "OE1"}},
     -1,
     {},
     -1,
     0.0},
    {'R',
     {-67.0, 175.0, -80.0, 95.0},
     {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD"}, {"CB", "CG", "CD", "NE"}, {"CG", "CD", "NE", "CZ"}},
     -1,
     {},
     -1,
     0.0},
    {'S', {64.0}, {{"N", "CA", "CB", "OG"}}, -1, {}, -1, 0.0},
    {'T', {58.0}, {{"N", "CA", "CB", "OG1"}}, -1, {"N", "CA", "CB", "CG2"}, 0, -122.0},
    {'V', {168.0}, {{"N", "CA", "CB", "CG1"}}, -1, {"N", "CA", "CB", "CG2"}, 0, 122.0},
    {'W', {-70.0, 100.0}, {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD1"}}, -1, {}, -1, 0.0},
    {'Y', {-65.0, 100.0}, {{"N", "CA", "CB", "CG"}, {"CA", "CB", "CG", "CD1"}}, 1, {}, -1, 0.0},
};

int typeIndex(char letter) { return int(std::string(kOneLetterOrder).find(letter)); }

// The difference of two angles folded into (-period/2, period/2].
double angleDifference(double a, double b, double period) {
    double d = std::fmod(a - b, period);
    if (d > period / 2) d -= period;
    if (d <= -period / 2) d += period;
    return d;
}

// One rotamer per bin of every case's type: whatever the backbone, it must be built.
std::string writeLibrary() {
    const std::string path = std::string(KESTRELON_WORK_DIR) + "/chosen_chi.rotlib";
    std::ofstream out(path);
    for (const TypeCase& c : kCases) {
        for (int p = 0; p < RotamerTable::binCount; ++p) {
            for (int q = 0; q < RotamerTable::binCount; ++q) {
                out << typeIndex(c.letter) << ' ' << p << ' ' << q << " 0 1.0";
                for (double chi : c.chi) out << ' ' << chi;
                out << " 0 0 0 0\n";
            }
        }
    }
    return path;
}

// Worst deviations seen for one type.
struct Worst {
    int residues = 0;
    std::array<double, 4> chi{};
    double branch = 0.0;
};

TEST(RebuiltSideChains, ChosenChiAnglesReadBackByAtomNameWithLBranches) {
    const std::string library = writeLibrary();
    std::map<char, Worst> worst;
    double shortestProlineRing = 99.0, longestProlineRing = 0.0;
    for (const char* stem : {"1ubq_A", "1hpv_A", "5eep_A", "4ZHL_U"}) {
        const testing_support::PlacedExample placed = testing_support::placeExample(stem, library);
        const Reconstructor& e = *placed.engine;
        const SideChains& sc = *e.sideChains;
        for (int i = 0; i < e.size; ++i) {
            const char letter = e.sequence[std::size_t(i)];
            const int t = typeIndex(letter);
            const TypeCase* c = nullptr;
            for (const TypeCase& k : kCases) {
                if (k.letter == letter) c = &k;
            }
            if (c == nullptr) continue;
            // Written atoms by name, as the PDB file names them.
            std::map<std::string, const double*> at;
            for (int s = 0; s < sc.refAtomCount[t] + 3; ++s) {
                std::string name(sc.atomNames[t][s], 4);
                name.erase(0, name.find_first_not_of(' '));
                name.erase(name.find_last_not_of(' ') + 1);
                at[name] = sc.allAtom(i, s);
            }
            auto measure = [&](const Quad& q) {
                return exactDihedral(at.at(q[0]), at.at(q[1]), at.at(q[2]), at.at(q[3]));
            };
            Worst& w = worst[letter];
            ++w.residues;
            ASSERT_EQ(int(c->chiAtoms.size()), sc.chiCount[t]) << letter;
            std::array<double, 4> measured{};
            for (std::size_t k = 0; k < c->chiAtoms.size(); ++k) {
                measured[k] = measure(c->chiAtoms[k]);
                const double period = int(k) == c->symmetricChi ? 180.0 : 360.0;
                w.chi[k] = std::max(w.chi[k], std::fabs(angleDifference(measured[k], c->chi[k], period)));
            }
            if (c->branchChi >= 0) {
                const double offset = measure(c->branch) - measured[std::size_t(c->branchChi)];
                w.branch = std::max(w.branch, std::fabs(angleDifference(offset, c->branchOffset, 360.0)));
            }
            if (letter == 'P') {
                const double ring = calcDistanceVO(at.at("N"), at.at("CD"));
                shortestProlineRing = std::min(shortestProlineRing, ring);
                longestProlineRing = std::max(longestProlineRing, ring);
            }
        }
    }
    for (const TypeCase& c : kCases) {
        const Worst& w = worst[c.letter];
        std::printf("%c: %3d residues, worst chi deviation %5.2f %5.2f %5.2f %5.2f, branch %5.2f\n", c.letter,
                    w.residues, w.chi[0], w.chi[1], w.chi[2], w.chi[3], w.branch);
        EXPECT_GT(w.residues, 0) << c.letter;
        for (std::size_t k = 0; k < c.chiAtoms.size(); ++k) {
            EXPECT_LE(w.chi[k], kChiTolerance) << c.letter << " chi" << k + 1;
        }
        EXPECT_LE(w.branch, kBranchTolerance) << c.letter << " branch";
    }
    // The proline ring closes to within the spread that the model's own N-CA length gives
    // (the chi1 axis starts at the model CA); a template bent as an open chain leaves N-CD
    // above 1.57 Å.
    std::printf("proline N-CD: %.3f to %.3f\n", shortestProlineRing, longestProlineRing);
    EXPECT_LT(longestProlineRing, 1.56);
}

}  // namespace
}  // namespace kestrelon
