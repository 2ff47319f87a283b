// PDB writer and coordinate dumps on a hand-made engine state: which atoms, names and coordinates go out.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "error.h"
#include "model/reconstructor.h"
#include "sidechains/side_chains.h"
#include "support/files.h"

namespace fs = std::filesystem;
using namespace kestrelon;

namespace {

// B, X and Z are written as ALA with the atoms of D, Y and Q; J is no amino
// acid at all and is written as alanine.
const std::string kSequence = "AGWBXZKPJ";
// These are the expected ATOM line counts per residue of kSequence, in order. The per-residue
// loops and the final line count rely on them.
const std::vector<int> kLinesPerResidue = {6, 5, 15, 9, 13, 10, 10, 8, 6};
// B, X, Z and J are all written under the name ALA.
const std::vector<std::string> kNames = {"ALA", "GLY", "TRP", "ALA", "ALA", "ALA", "LYS", "PRO", "ALA"};

// Every coordinate is filled so that it encodes where it came from. x is i + s/100 and y is -s. z
// is 1000+i for the all-atom set, 2000+i for templates and 3000+i for the backbone set. For
// example, all-atom slot 7 of residue 2 holds (2.07, -7, 1002). A line's y then shows the slot and
// its z shows the set and residue.
std::unique_ptr<Reconstructor> makeEngine(int outputFlag) {
    ModelInput input;
    input.sequence = kSequence;
    input.secondaryStructure = std::string(kSequence.size(), 'C');
    input.solventAcc = std::string(kSequence.size(), 'e');
    std::ostringstream quiet;
    auto* saved = std::cout.rdbuf(quiet.rdbuf());  // construction reports the library and the J
    auto engine = std::make_unique<Reconstructor>(outputFlag, input, static_cast<int>(kSequence.size()), 19,
                                                  RunParameters{}, "unused", "none");
    std::cout.rdbuf(saved);
    // Every coordinate tells where it came from: residue, slot and set.
    for (int i = 0; i < engine->size; ++i) {
        for (int s = 0; s < SideChains::allAtomSlotCount; ++s) {
            double* p = engine->sideChains->allAtom(i, s);
            p[0] = i + s / 100.0;
            p[1] = -s;
            p[2] = 1000.0 + i;
        }
        for (int s = 0; s < SideChains::templateSlotCount; ++s) {
            double* p = engine->sideChains->expSC(i, s);
            p[0] = i + s / 100.0;
            p[1] = -s;
            p[2] = 2000.0 + i;
        }
        for (int s = 0; s < Reconstructor::kCoordSlots; ++s) {
            double* p = engine->exp_coords(i, s);
            p[0] = i + s / 100.0;
            p[1] = -s;
            p[2] = 3000.0 + i;
        }
    }
    return engine;
}

// Returns the lines without their newlines; an empty file gives an empty vector.
std::vector<std::string> linesOf(const fs::path& p) {
    std::istringstream in(testing_support::slurp(p));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Each call wipes and recreates the directory, so files from an earlier run or an earlier case
// cannot pass a check.
fs::path scratch(const std::string& name) {
    fs::path dir = fs::path(KESTRELON_WORK_DIR) / ("pdb_output_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Strips the spaces around a four-character name, so " OG1" becomes "OG1". An all-space name comes
// out empty.
std::string trimmedName(const char* fourCharacters) {
    std::string name(fourCharacters, 4);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

// The offset is zero-based, and stod skips the leading spaces of a right-aligned field.
double field(const std::string& line, std::size_t from, std::size_t width) {
    return std::stod(line.substr(from, width));
}

// Runs a writer with standard output captured (the J is reported again).
template <class F>
std::string quietly(F&& write) {
    std::ostringstream out;
    auto* saved = std::cout.rdbuf(out.rdbuf());
    // Restoring standard output before rethrowing lets a FatalError reach the test's catch block
    // with output already back to normal.
    try {
        write();
    } catch (...) {
        std::cout.rdbuf(saved);
        throw;
    }
    std::cout.rdbuf(saved);
    return out.str();
}

}  // namespace

TEST(PdbOutput, OneLinePerUsedAllAtomSlotWithNamesAndCoordinates) {
    auto engine = makeEngine(0);
    fs::path file = scratch("create") / "model.pdb";
    // J is reported by its zero-based index 8.
    std::string said = quietly([&] { engine->createPDBfile(file.string(), -42.125); });
    EXPECT_EQ(said, "Error: Residue number 8 is not a legal amino acid. \n");

    std::vector<std::string> lines = linesOf(file);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "REMARK   6 Energy=-42.125");
    std::size_t k = 1;
    const SideChains& sc = *engine->sideChains;
    for (int i = 0; i < engine->size; ++i) {
        const int type = engine->aaIndex[static_cast<std::size_t>(i)];
        for (int s = 0; s < kLinesPerResidue[static_cast<std::size_t>(i)]; ++s, ++k) {
            ASSERT_LT(k, lines.size());
            const std::string& l = lines[k];
            EXPECT_EQ(l.substr(12, 4), std::string(sc.atomNames[type][s], 4)) << l;
            EXPECT_EQ(l.substr(17, 3), kNames[static_cast<std::size_t>(i)]) << l;
            // The serial field holds the residue number (i+1), not a running atom count.
            EXPECT_EQ(std::stoi(l.substr(4, 7)), i + 1);
            // The file keeps three decimals, so the expected x is rounded the same way before
            // comparing.
            EXPECT_DOUBLE_EQ(field(l, 26, 12), std::round((i + s / 100.0) * 1000) / 1000) << l;
            EXPECT_DOUBLE_EQ(field(l, 38, 8), -s) << l;
            EXPECT_DOUBLE_EQ(field(l, 46, 8), 1000.0 + i) << l;
        }
    }
    // No lines follow the last residue's atoms.
    EXPECT_EQ(k, lines.size());
    // The B residue carries aspartate's carboxylate, named as such.
    EXPECT_EQ(lines[1 + 6 + 5 + 15 + 7].substr(12, 4), " OD1");
}

TEST(PdbOutput, NonFiniteCoordinateStopsAndLeavesNoFile) {
    auto engine = makeEngine(0);
    // The NaN sits in all-atom slot 7 of residue index 2, and the message names it as residue 3.
    engine->sideChains->allAtom(2, 7)[1] = std::numeric_limits<double>::quiet_NaN();
    fs::path file = scratch("nan") / "model.pdb";
    try {
        quietly([&] { engine->createPDBfile(file.string(), 1.0); });
        FAIL() << "a NaN coordinate was written";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.status(), 1);
        EXPECT_EQ(e.stream(), Stream::Err);
        EXPECT_NE(e.text().find("residue 3"), std::string::npos) << e.text();
    }
    EXPECT_FALSE(fs::exists(file));
}

// A coordinate the 8.3 field cannot hold is refused before the file is opened:
// an earlier file under the name stays as it was.
TEST(PdbOutput, CoordinateOutsideTheFieldStopsBeforeTheFileIsOpened) {
    auto engine = makeEngine(0);
    // -1075.57 is below -999.999, the lowest value the 8.3 field holds.
    engine->sideChains->allAtom(2, 7)[2] = -1075.57;
    fs::path dir = scratch("wide");
    std::ofstream(dir / "model.pdb") << "earlier\n";
    try {
        quietly([&] { engine->createPDBfile((dir / "model.pdb").string(), 1.0); });
        FAIL() << "a coordinate that shifts the columns was written";
    } catch (const FatalError& e) {
        const std::string name = trimmedName(engine->sideChains->atomNames[engine->aaIndex[2]][7]);
        EXPECT_EQ(e.text(), "Atom " + name +
                                " of residue 3 (TRP) has z = -1075.570, outside the "
                                "-999.999 to 9999.999 a PDB coordinate field can hold; no output file written.\n");
        EXPECT_EQ(e.status(), 1);
    }
    EXPECT_EQ(linesOf(dir / "model.pdb"), std::vector<std::string>{"earlier"});
    // Only the earlier file remains in the directory, so nothing else was created beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(PdbOutput, NonFiniteEnergyStopsAndLeavesNoFile) {
    auto engine = makeEngine(0);
    fs::path dir = scratch("nan_energy");
    for (double energy : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
        // Both NaN and -inf energies are refused before any file is created, which the empty
        // directory afterwards confirms.
        EXPECT_THROW(quietly([&] { engine->createPDBfile((dir / "model.pdb").string(), energy); }), FatalError);
        EXPECT_THROW(quietly([&] { engine->outputDataBB((dir / "dump").string(), energy); }), FatalError);
    }
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST(PdbOutput, OpenFailureNamesThePathForTheModelButNotForDumps) {
    auto engine = makeEngine(0);
    fs::path missing = scratch("open") / "no_such_dir" / "model";
    try {
        engine->createPDBfile(missing.string() + ".pdb", 0.0);
        FAIL();
    } catch (const FatalError& e) {
        EXPECT_EQ(e.text(), "Could not open output file: " + missing.string() + ".pdb\n");
        EXPECT_EQ(e.status(), 1);
    }
    try {
        // The dump takes a base path and adds .pdb. Its error message leaves the path out.
        engine->outputDataBB(missing.string(), 0.0);
        FAIL();
    } catch (const FatalError& e) {
        EXPECT_EQ(e.text(), "Could not open output file\n");
        EXPECT_EQ(e.status(), 1);
    }
}

TEST(CoordinateDumps, ReducedModelHasSevenLabelledAtomsPerResidue) {
    auto engine = makeEngine(0);
    fs::path base = scratch("bb") / "dump";
    engine->outputDataBB(base.string(), 0.5);
    std::vector<std::string> lines = linesOf(base.string() + ".pdb");
    // There are seven lines per residue, all from the backbone set: z is 3000+i and y is -s for
    // slots 0 to 6 in order.
    ASSERT_EQ(lines.size(), 1u + 7u * kSequence.size());
    EXPECT_EQ(lines[0], "REMARK   6 Energy=0.5");
    const char* labels[] = {"N ", "CA", "C ", "O ", "H ", "CB", "S "};
    for (int i = 0; i < engine->size; ++i) {
        for (int s = 0; s < 7; ++s) {
            const std::string& l = lines[static_cast<std::size_t>(1 + 7 * i + s)];
            // The six characters from index 11 hold two spaces, the label padded to two, and two
            // spaces.
            EXPECT_EQ(l.substr(11, 6), std::string("  ") + labels[s] + "  ") << l;
            EXPECT_EQ(l.substr(17, 3), kNames[static_cast<std::size_t>(i)]);
            EXPECT_DOUBLE_EQ(field(l, 46, 8), 3000.0 + i);
            EXPECT_DOUBLE_EQ(field(l, 38, 8), -s);
        }
    }
}

TEST(CoordinateDumps, SideChainDumpJoinsReducedBackboneAndPlacedSideChains) {
    auto engine = makeEngine(0);
    fs::path base = scratch("sc") / "dump";
    quietly([&] { engine->outputDataSC(base.string(), 2.5e-7); });
    std::vector<std::string> lines = linesOf(base.string() + ".pdb");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "REMARK   6 Energy=2.5e-07");
    const SideChains& sc = *engine->sideChains;
    std::size_t k = 1;
    // Backbone slot 5 is skipped here.
    const int reducedSlots[] = {0, 1, 2, 3, 4, 6};
    for (int i = 0; i < engine->size; ++i) {
        const int type = engine->aaIndex[static_cast<std::size_t>(i)];
        for (int slot : reducedSlots) {
            ASSERT_LT(k, lines.size());
            EXPECT_DOUBLE_EQ(field(lines[k], 38, 8), -slot) << lines[k];
            EXPECT_DOUBLE_EQ(field(lines[k++], 46, 8), 3000.0 + i);
        }
        // Template slots from CB on, named by their all-atom slot.
        for (int s = 2; s < sc.refAtomCount[type]; ++s) {
            ASSERT_LT(k, lines.size());
            // Template slot s takes its name from all-atom slot s+3, so template slot 2 is named
            // by all-atom slot 5. Its coordinates come from the template set (z = 2000+i).
            EXPECT_EQ(lines[k].substr(12, 4), std::string(sc.atomNames[type][s + 3], 4));
            EXPECT_DOUBLE_EQ(field(lines[k], 38, 8), -s) << lines[k];
            EXPECT_DOUBLE_EQ(field(lines[k++], 46, 8), 2000.0 + i);
        }
    }
    EXPECT_EQ(k, lines.size());
}

TEST(CoordinateDumps, AllAtomDumpMatchesTheModelFile) {
    auto engine = makeEngine(0);
    fs::path dir = scratch("all");
    quietly([&] {
        engine->createPDBfile((dir / "model.pdb").string(), 7.0);
        engine->outputDataSC_All((dir / "dump").string(), 7.0);
    });
    // With output flag 0 and the same energy, the all-atom dump matches the model file line for
    // line.
    EXPECT_EQ(linesOf(dir / "model.pdb"), linesOf(dir / "dump.pdb"));
}

// The output flag makes a dump score the model itself: above 0 for every
// dump, and any value other than 0 for the two reduced-model dumps.
TEST(CoordinateDumps, OutputFlagDecidesWhetherTheEnergyIsRecomputed) {
    struct Case {
        int flag;
        bool allAtomRecomputes;
        bool reducedRecomputes;
    };
    // Flag 0 keeps the given energy for every dump, 1 rescores all three, and -1 rescores only the
    // two reduced-model dumps.
    for (const Case& c : {Case{0, false, false}, Case{1, true, true}, Case{-1, false, true}}) {
        auto engine = makeEngine(c.flag);
        // Each case reuses the same directory name, so scratch clears the previous case's files.
        fs::path dir = scratch("flag");
        const double given = 123.0;
        quietly([&] {
            engine->outputDataSC_All((dir / "all").string(), given);
            engine->outputDataSC((dir / "sc").string(), given);
            engine->outputDataBB((dir / "bb").string(), given);
        });
        std::ostringstream scored;
        scored << "REMARK   6 Energy=" << engine->globalCalcCostBbone();
        const std::string kept = "REMARK   6 Energy=123";
        // The scored and kept headers must differ, or the checks below could not tell which one a
        // dump wrote.
        ASSERT_NE(scored.str(), kept);
        EXPECT_EQ(linesOf(dir / "all.pdb")[0], c.allAtomRecomputes ? scored.str() : kept) << c.flag;
        EXPECT_EQ(linesOf(dir / "sc.pdb")[0], c.reducedRecomputes ? scored.str() : kept) << c.flag;
        EXPECT_EQ(linesOf(dir / "bb.pdb")[0], c.reducedRecomputes ? scored.str() : kept) << c.flag;
    }
}
