// Cross-checks superposition RMSD and GDT counts on real structure pairs against
// Debian's TMscore (package tm-align); skipped when the tool or the data is absent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "geometry/ca_chains.h"
#include "geometry/pstruct.h"

namespace kestrelon {
namespace {

constexpr const char* kTmscore = "/usr/bin/TMscore";
constexpr const char* kUbiquitinNmr = "/usr/share/freesasa/test-data/1d3z.pdb";

// Writes the set as CA-only ATOM records with coordinates rounded to the file's three
// decimals, and rounds the set in place the same way, so both sides see equal input.
void writeCaPdb(PStruct& set, const std::string& path) {
    std::ofstream out(path);
    for (int i = 0; i < set.n; ++i) {
        char line[96];
        for (int k = 0; k < 3; ++k) {
            char field[32];
            std::snprintf(field, sizeof field, "%.3f", set.xyz[3 * i + k]);
            set.xyz[3 * i + k] = std::stod(field);
        }
        std::snprintf(line, sizeof line, "ATOM  %5d  CA  ALA A%4d    %8.3f%8.3f%8.3f  1.00  0.00           C", i + 1,
                      i + 1, set.xyz[3 * i], set.xyz[3 * i + 1], set.xyz[3 * i + 2]);
        out << line << '\n';
    }
    out << "END\n";
}

struct TmscoreResult {
    double rmsd = -1.0;
    double gdtFraction[4] = {-1, -1, -1, -1};  // d < 1, 2, 4, 8
};

TmscoreResult runTmscore(const std::string& model, const std::string& native) {
    TmscoreResult result;
    const std::string command = std::string(kTmscore) + " '" + model + "' '" + native + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        const std::string line(buffer);
        if (line.rfind("RMSD of  the common residues=", 0) == 0) {
            result.rmsd = std::stod(line.substr(line.find('=') + 1));
        } else if (line.rfind("GDT-TS-score=", 0) == 0) {
            std::size_t at = 0;
            for (double& fraction : result.gdtFraction) {
                at = line.find(")=", at);
                if (at == std::string::npos) break;
                at += 2;
                fraction = std::stod(line.substr(at));
            }
        }
    }
    pclose(pipe);
    return result;
}

void crossCheck(PStruct& model, PStruct& native, const std::string& stem, int perCutSlack) {
    const std::string dir = KESTRELON_WORK_DIR;
    const std::string modelPath = dir + "/" + stem + "_model.pdb";
    const std::string nativePath = dir + "/" + stem + "_native.pdb";
    writeCaPdb(model, modelPath);
    writeCaPdb(native, nativePath);
    const TmscoreResult tm = runTmscore(modelPath, nativePath);
    ASSERT_GE(tm.rmsd, 0.0) << "no RMSD line from TMscore";

    auto m = testing::copyOf(model);
    auto r = testing::copyOf(native);
    m->massCenter();
    r->massCenter();
    EXPECT_NEAR(m->rmsdist(*r, false), tm.rmsd, 0.0006) << stem;

    // TMscore keeps the best of many seeded superpositions while ours iterates from
    // the whole-chain fit, so single cuts may differ by a few residues where a hinge
    // splits the chain; GDT-TS stays close. perCutSlack bounds the single cuts.
    const double cuts[4] = {1.0, 2.0, 4.0, 8.0};
    double oursTs = 0.0;
    double theirsTs = 0.0;
    for (int c = 0; c < 4; ++c) {
        auto g = testing::copyOf(model);
        const int ours = g->GDT(native, cuts[c]);
        const int theirs = static_cast<int>(std::lround(tm.gdtFraction[c] * model.n));
        EXPECT_LE(std::abs(ours - theirs), perCutSlack) << stem << " cut " << cuts[c];
        oursTs += static_cast<double>(ours) / model.n / 4.0;
        theirsTs += tm.gdtFraction[c] / 4.0;
    }
    EXPECT_NEAR(oursTs, theirsTs, 0.03) << stem;
    std::remove(modelPath.c_str());
    std::remove(nativePath.c_str());
}

bool haveTool() { return std::filesystem::exists(kTmscore); }

TEST(TmscoreCrossCheck, UbiquitinCrystalAgainstNmrModel) {
    if (!haveTool() || !std::filesystem::exists(kUbiquitinNmr))
        GTEST_SKIP() << "needs Debian packages tm-align (TMscore) and freesasa (its 1d3z.pdb)";
    auto crystal = testing::pointSetFrom(testing::readCaCoordinates(std::string(KESTRELON_EXAMPLES) + "/1ubq_A.pdb"));
    auto nmr = testing::pointSetFrom(testing::readCaCoordinates(kUbiquitinNmr, 1));
    ASSERT_EQ(crystal->n, 76);
    ASSERT_EQ(nmr->n, 76);
    crossCheck(*nmr, *crystal, "ubiquitin", 1);
}

TEST(TmscoreCrossCheck, ExampleChainAgainstHingedNoisyCopy) {
    if (!haveTool()) GTEST_SKIP() << "needs Debian package tm-align (TMscore)";
    auto native = testing::pointSetFrom(testing::readCaCoordinates(std::string(KESTRELON_EXAMPLES) + "/5eep_A.pdb"));
    ASSERT_EQ(native->n, 140);
    auto model = testing::copyOf(*native);
    model->rotation(95, 1, 0.12, -0.08, 0.15);  // a hinge: the C-terminal part swings
    for (int i = 0; i < model->n; ++i) {
        // deterministic noise of up to ~1.2 Å
        model->xyz[3 * i] += 1.2 * std::sin(1.7 * i);
        model->xyz[3 * i + 1] += 0.9 * std::cos(2.3 * i);
        model->xyz[3 * i + 2] += 0.7 * std::sin(0.9 * i + 1.0);
    }
    crossCheck(*model, *native, "5eep_hinged", 10);
}

}  // namespace
}  // namespace kestrelon
