// Per-type atom tables, templates and per-residue donor, acceptor and charge lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "error.h"
#include "sidechains/real_chain.h"
#include "sidechains/side_chains.h"

namespace kestrelon {
namespace {

using testing_support::typeIndex;
using testing_support::typesOf;

// Stdout is captured and the captured text dropped, so whatever the constructor prints stays out
// of the test log; the rotamer path names no file, and these tests read only tables and
// per-residue lists.
std::unique_ptr<SideChains> makeModel(int n, const std::vector<int>& types) {
    testing::internal::CaptureStdout();
    auto model = std::make_unique<SideChains>(n, types, "/nonexistent/rotamers");
    testing::internal::GetCapturedStdout();
    return model;
}

// The residue count is the sequence length, so each letter gives one residue whose type comes from
// typesOf.
std::unique_ptr<SideChains> makeModel(const std::string& sequence) {
    return makeModel(int(sequence.size()), typesOf(sequence));
}

// Names are read as exactly four characters, blanks included, so " CB " and "CB" differ; a letter
// with no type index gives an empty string.
std::string name(const SideChains& m, char type, int slot) {
    const int t = typeIndex(type);
    return t < 0 ? std::string() : std::string(m.atomNames[t][slot], 4);
}

// Each case gives a type's slot count and chi count, then the name, element and solvation type of
// one slot; slots past the count must read as blank with no element.
TEST(SideChainTables, AtomCountsNamesElementsAndSolvationTypes) {
    auto m = makeModel("A");
    const struct {
        char type;
        int slots, chis;
        int slot;
        const char* name;
        int element, solvation;
    } cases[] = {
        {'G', 5, 0, 4, " H  ", SideChains::elementH, 21},     {'G', 5, 0, 5, "    ", SideChains::elementNone, 0},
        {'A', 6, 0, 5, " CB ", SideChains::elementC, 4},      {'P', 8, 2, 0, " N  ", SideChains::elementN, 11},
        {'P', 8, 2, 4, " H  ", SideChains::elementH, 21},     {'I', 9, 2, 5, " CB ", SideChains::elementC, 2},
        {'T', 8, 1, 6, " OG1", SideChains::elementO, 12},     {'C', 7, 1, 6, " SG ", SideChains::elementS, 15},
        {'D', 9, 2, 7, " OD1", SideChains::elementO, 14},     {'D', 9, 2, 8, " OD2", SideChains::elementO, 12},
        {'K', 10, 4, 9, " NZ ", SideChains::elementN, 9},     {'R', 12, 4, 10, " NH1", SideChains::elementN, 10},
        {'R', 12, 4, 11, " NH2", SideChains::elementN, 8},    {'Q', 10, 3, 8, " NE2", SideChains::elementN, 8},
        {'Q', 10, 3, 9, " OE1", SideChains::elementO, 13},    {'W', 15, 2, 9, " NE1", SideChains::elementN, 6},
        {'W', 15, 2, 14, " CH2", SideChains::elementC, 5},    {'Y', 13, 2, 12, " OH ", SideChains::elementO, 12},
        {'Y', 13, 2, 13, "    ", SideChains::elementNone, 0}, {'H', 11, 2, 7, " ND1", SideChains::elementN, 7},
        {'M', 9, 3, 7, " SD ", SideChains::elementS, 15},     {'V', 8, 1, 1, " CA ", SideChains::elementC, 18},
        {'S', 7, 1, 2, " C  ", SideChains::elementC, 19},     {'L', 9, 2, 3, " O  ", SideChains::elementO, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.type) + " slot " + std::to_string(c.slot));
        const int t = typeIndex(c.type);
        // The slot count is three more than refAtomCount, e.g. tryptophan's 15 slots mean a
        // refAtomCount of 12.
        EXPECT_EQ(m->refAtomCount[t] + 3, c.slots);
        EXPECT_EQ(m->chiCount[t], c.chis);
        EXPECT_EQ(name(*m, c.type, c.slot), c.name);
        EXPECT_EQ(m->atomElement[t][c.slot], c.element);
        // Solvation types are only checked on used slots, since nothing is asserted about the
        // value an unused slot holds.
        if (c.element != SideChains::elementNone) {
            EXPECT_EQ(m->solvType[t][c.slot], c.solvation);
        }
    }
    // Every used slot has a name and an element; no unused slot has either.
    for (int t = 0; t < 20; ++t) {
        // Fifteen slots per type, the count of the largest type in the table above (tryptophan).
        for (int s = 0; s < 15; ++s) {
            const bool used = s < m->refAtomCount[t] + 3 && !(t == typeIndex('G') && s == 5);
            EXPECT_EQ(m->atomElement[t][s] != SideChains::elementNone, used) << t << " " << s;
            EXPECT_EQ(std::string(m->atomNames[t][s], 4) != "    ", used) << t << " " << s;
        }
    }
    // Exact equality holds because these are constants read back from the tables, not values
    // computed from them.
    EXPECT_EQ(m->ljRadius[SideChains::elementS], 1.7955);
    EXPECT_EQ(m->ljWellDepth[SideChains::elementH], 0.0498);
    EXPECT_EQ(m->lkParams[9][1], -20.0);
    EXPECT_EQ(m->lkParams[9][2], 6.0);
    EXPECT_EQ(m->solvRadius[21], 1.2);
    EXPECT_EQ(m->singleMostCommon[typeIndex('R')][3], 176.3);
    EXPECT_EQ(m->singleMostCommon[typeIndex('S')][1], 180.0);
    EXPECT_EQ(m->singleMostCommon[typeIndex('G')][0], 180.0);
}

TEST(SideChainTables, TemplatesStartAtTheOriginAndStopAtTheirAtomCount) {
    auto m = makeModel("A");
    for (int t = 0; t < 20; ++t) {
        // Template atom 0 of every type sits at the origin.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(m->refSideChains[t][0][k], 0.0);
        for (int s = 1; s < 12; ++s) {
            const double* p = m->refSideChains[t][s];
            const bool zero = p[0] == 0.0 && p[1] == 0.0 && p[2] == 0.0;
            // A template row is all zero exactly when it lies past the type's atom count, so this
            // also fails if a real template atom sits at the origin.
            EXPECT_EQ(zero, s >= m->refAtomCount[t]) << t << " " << s;
        }
    }
    EXPECT_EQ(m->refSideChains[typeIndex('Y')][9][0], -6.732);
    EXPECT_EQ(m->refSideChains[typeIndex('W')][11][2], 4.581);
}

TEST(SideChainLists, DonorsAcceptorsAndChargesInResidueOrder) {
    auto m = makeModel("KDSHNRECMEY");
    using Refs = std::vector<std::pair<int, int>>;
    // Converts the AtomRef lists to (residue, slot) pairs so EXPECT_EQ can compare them and print
    // them on failure.
    auto refs = [](const std::vector<SideChains::AtomRef>& list) {
        Refs out;
        for (const auto& r : list) out.emplace_back(r.res, r.slot);
        return out;
    };
    // K0 D1 S2 H3 N4 R5 E6 C7 M8 E9 Y10
    EXPECT_EQ(refs(m->acceptors), (Refs{{1, 7}, {1, 8}, {2, 6}, {4, 7}, {6, 8}, {6, 9}, {9, 8}, {9, 9}, {10, 12}}));
    EXPECT_EQ(refs(m->donors), (Refs{{0, 9}, {3, 7}, {3, 10}, {4, 8}, {5, 8}, {5, 10}, {5, 11}}));
    // The chain-start CA (0, 1) comes after the side-chain positives of every residue, and the
    // chain-end CA (10, 1) closes the negatives, so the chain ends are appended to these lists.
    EXPECT_EQ(refs(m->positives), (Refs{{0, 8}, {5, 9}, {0, 1}}));
    EXPECT_EQ(refs(m->negatives), (Refs{{1, 6}, {6, 7}, {9, 7}, {10, 1}}));
    EXPECT_EQ(m->nAcceptors, 9);
    EXPECT_EQ(m->nDonors, 7);
    EXPECT_EQ(m->nPositives, 3);
    EXPECT_EQ(m->nNegatives, 4);
    // The flag tables mark exactly the listed atoms.
    int acceptorFlags = 0, donorFlags = 0, positiveFlags = 0, negativeFlags = 0;
    // Summing every flag over all 15 slots shows that no atom is flagged unless it is in the
    // matching list.
    for (int i = 0; i < m->nRes; ++i) {
        for (int s = 0; s < 15; ++s) {
            acceptorFlags += m->isAcceptor[i][s];
            donorFlags += m->isDonor[i][s];
            positiveFlags += m->isPositive[i][s];
            negativeFlags += m->isNegative[i][s];
        }
    }
    EXPECT_EQ(acceptorFlags, 9);
    EXPECT_EQ(donorFlags, 7);
    EXPECT_EQ(positiveFlags, 3);
    EXPECT_EQ(negativeFlags, 4);
    EXPECT_TRUE(m->isPositive[0][8] && m->isPositive[0][1] && m->isNegative[10][1]);
    // Sulphur is neither donor nor acceptor; histidine is a donor only.
    EXPECT_FALSE(m->isHydrogenAcceptorOxygen(7, 6) || m->isHydrogenDonor(7, 6));
    EXPECT_FALSE(m->isHydrogenAcceptorOxygen(8, 7) || m->isHydrogenDonor(8, 7));
    EXPECT_TRUE(m->isHydrogenDonor(3, 7) && !m->isHydrogenAcceptorOxygen(3, 7));
}

TEST(SideChainLists, AChainWithoutChargedResiduesStillHasItsTwoEnds) {
    auto m = makeModel("GAVLIGAVL");
    // With no charged side chains, only the two chain-end CAs remain: slot 1 of residue 0 as
    // positive and of residue 8 as negative.
    ASSERT_EQ(m->positives.size(), 1u);
    ASSERT_EQ(m->negatives.size(), 1u);
    EXPECT_EQ(m->positives[0].res, 0);
    EXPECT_EQ(m->positives[0].slot, 1);
    EXPECT_EQ(m->negatives[0].res, 8);
    EXPECT_EQ(m->negatives[0].slot, 1);
    EXPECT_TRUE(m->acceptors.empty());
    EXPECT_TRUE(m->donors.empty());
}

TEST(SideChainConstruction, TypesOutsideTheTableAreTakenAsAlanine) {
    auto m = makeModel(4, {-1, 20, 1000, typeIndex('K')});
    EXPECT_EQ(m->residueTypes, (std::vector<int>{0, 0, 0, typeIndex('K')}));
    // Type 0 has six slots, the count the table gives alanine.
    EXPECT_EQ(m->allAtomCount(0), 6);
    // Placement asked for such a type places alanine.
    std::vector<double> backbone(4 * 7 * 3, 0.0);
    // Each residue holds 7 atoms times 3 coordinates, 21 doubles: offset 3 is the x of atom 1 (CA)
    // and offset 16 = 5 * 3 + 1 is the y of atom 5 (CB).
    for (int i = 0; i < 4; ++i) {
        backbone[std::size_t(i) * 21 + 3] = 1.46;  // CA on x
        backbone[std::size_t(i) * 21 + 16] = 1.0;  // CB off the N-CA line
    }
    m->placeRef(1, -1, backbone);
    m->setChi(1, 99, {1.0, 2.0, 3.0, 4.0});
    // Template entry 2 is placed and entry 3 stays zero, which fits alanine's three template atoms
    // (six slots less three).
    EXPECT_NE(m->expSC(1, 2)[0], 0.0);
    EXPECT_EQ(m->expSC(1, 3)[0], 0.0);
}

TEST(SideChainConstruction, WithoutASequenceTheMapStartsAtMinusOne) {
    testing::internal::CaptureStdout();
    // Built from a count alone, every residue takes type 0, every distance cell reads -1 and every
    // coordinate starts at zero.
    SideChains m(3, "none");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(m.residueTypes, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(m.dmapAllAtom(2, 14, 1, 3), -1.0);
    EXPECT_EQ(m.dmapAllAtom(1, 0, 0, 0), -1.0);
    EXPECT_EQ(m.seed, 109);
    EXPECT_EQ(m.allAtom(2, 14)[2], 0.0);
}

TEST(SideChainConstruction, RefusesInconsistentArguments) {
    const struct {
        int n;
        std::vector<int> types;
    } cases[] = {{0, {}}, {-3, {1}}, {5, {0, 0, 0}}};
    for (const auto& c : cases) {
        // Capture is set up per case because the constructor may print before it throws.
        testing::internal::CaptureStdout();
        EXPECT_THROW(SideChains(c.n, c.types, "none"), FatalError);
        testing::internal::GetCapturedStdout();
    }
    auto m = makeModel("AAA");
    // A backbone for two residues is given to a three-residue model.
    const std::vector<double> shortBackbone(2 * 7 * 3, 0.0);
    EXPECT_THROW(m->placeRef(0, 0, shortBackbone), FatalError);
    // Residue 3 is one past the last of a three-residue chain.
    EXPECT_THROW(m->lccAllAtom(3), FatalError);
    EXPECT_THROW(m->localGenerateDM_All(-1), FatalError);
    // The backbone here has the full 3 * 21 length, so the throw comes from one of the other
    // arguments.
    EXPECT_THROW(m->optimizeSingleRotPos(0, 37, 0, std::vector<double>(3 * 21, 0.0)), FatalError);
}

}  // namespace
}  // namespace kestrelon
