// Engine construction: segments, loops, strand gaps and weights, residue types and classes, setters.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/pstruct.h"
#include "model/reconstructor.h"

namespace kestrelon {
namespace {

// Builds a model input whose third string is one '-' per residue and whose contact map is left
// empty, so the engine has no contacts to read (see ContactMapLowerTriangle, where every entry
// then reads -1.0).
ModelInput inputFor(const std::string& seq, const std::string& ss) {
    return ModelInput{seq, ss, std::string(seq.size(), '-'), {}};
}

std::unique_ptr<Reconstructor> engineFor(const std::string& seq, const std::string& ss,
                                         const RunParameters& p = RunParameters{}) {
    // The residue count is taken from the sequence, so the two strings must be the same length.
    // The 19 is the seed (ZeroInitialisedState reads it back), and "in.pxml" becomes inputName.
    return std::make_unique<Reconstructor>(0, inputFor(seq, ss), static_cast<int>(seq.size()), 19, p, "in.pxml",
                                           "none");
}

// Reduces segments to (start, length) pairs so that gtest can compare them with the literal tables
// below.
std::vector<std::pair<int, int>> pairs(const std::vector<Segment>& s) {
    std::vector<std::pair<int, int>> out;
    for (const Segment& g : s) out.emplace_back(g.start, g.length);
    return out;
}

using Pairs = std::vector<std::pair<int, int>>;

// One secondary-structure string with the helices, strands and loops it should yield, and the
// residues expected to be flagged as loop residues.
struct SegmentCase {
    std::string ss;
    Pairs helices, strands, loops;
    std::vector<int> loopResidues;
};

TEST(Construction, SegmentsLoopsAndIndexes) {
    // In these cases runs of three H or three E (the "HHHEEE" case, and the "HHH" in "CCHHHCCCC")
    // are absorbed into loops, while runs of four become segments. For example "CHHHHEEEECCC"
    // gives helix {1,4}, strand {5,4} and loops {0,1} and {9,3}.
    const std::vector<SegmentCase> cases = {
        {"CHHHHEEEECCC", {{1, 4}}, {{5, 4}}, {{0, 1}, {9, 3}}, {0, 9, 10, 11}},
        {"CCCCCHHHHH", {{5, 5}}, {}, {{0, 5}}, {0, 1, 2, 3, 4}},
        {"HHHHEEEE", {{0, 4}}, {{4, 4}}, {}, {}},
        {"EEEECEEEE", {}, {{0, 4}, {5, 4}}, {{4, 1}}, {4}},
        {"CCHHHCCCC", {}, {}, {{0, 9}}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"EEEEEEEEEE", {}, {{0, 10}}, {}, {}},
        {"HHHEEEHHHH", {{6, 4}}, {}, {{0, 6}}, {0, 1, 2, 3, 4, 5}},
    };
    for (const SegmentCase& c : cases) {
        SCOPED_TRACE(c.ss);
        // An all-alanine sequence, so only the secondary-structure string varies between cases.
        auto e = engineFor(std::string(c.ss.size(), 'A'), c.ss);
        EXPECT_EQ(pairs(e->helixSegments), c.helices);
        EXPECT_EQ(pairs(e->strandSegments), c.strands);
        EXPECT_EQ(pairs(e->loopSegments), c.loops);
        EXPECT_EQ(e->loopResidues, c.loopResidues);
        EXPECT_EQ(e->getHelixCount(), static_cast<int>(c.helices.size()));
        EXPECT_EQ(e->getStrandCount(), static_cast<int>(c.strands.size()));
        EXPECT_EQ(e->loopSegmentCount, static_cast<int>(c.loops.size()));
        EXPECT_EQ(e->loopResidueCount, static_cast<int>(c.loopResidues.size()));
        // Invariant: a residue is a loop residue exactly when it lies in no helix and no strand.
        for (int i = 0; i < e->getSize(); ++i) {
            // A negative index means the residue belongs to no segment of that kind.
            const bool inSegment = e->helixIndex[i] >= 0 || e->strandIndex[i] >= 0;
            EXPECT_EQ(e->loopFlag[i], inSegment ? 0 : 1) << i;
        }
        // strandIndex maps every residue of strand s back to s.
        for (int s = 0; s < e->strandCount; ++s)
            for (int k = 0; k < e->strandSegments[s].length; ++k)
                EXPECT_EQ(e->strandIndex[e->strandSegments[s].start + k], s);
    }
}

TEST(Construction, StrandGapAndStrandWeights) {
    RunParameters p;
    p.weightStrandHydrogen = 1.5;
    {
        auto e = engineFor("AAAAAAAAA", "EEEECEEEE", p);
        ASSERT_EQ(e->strandCount, 2);
        // The gap counts the residues strictly between the two strands: the first strand ends at 3
        // and the second starts at 5, so 5 - 3 - 1 = 1.
        EXPECT_EQ(e->strandGap(0, 1), 1);
        EXPECT_EQ(e->strandGap(1, 0), 1);
        // A strand paired with itself has no gap.
        EXPECT_EQ(e->strandGap(0, 0), 0);
        EXPECT_EQ(e->params.weightStrandHydrogen, 1.5);
        // With two strands, weightStrandPairSigma keeps its default.
        EXPECT_EQ(e->params.weightStrandPairSigma, 1.0);
        EXPECT_EQ(e->strandVectors.steps().total(), 6);
    }
    {
        // Strand segments {3, 5} and {12, 4}: 12 - 7 - 1 = 4 residues between them.
        auto e = engineFor(std::string(16, 'A'), "CCCEEEEECCCCEEEE", p);
        ASSERT_EQ(e->strandCount, 2);
        EXPECT_EQ(e->strandGap(0, 1), 4);
        EXPECT_EQ(e->strandGap(1, 0), 4);
    }
    // One strand or none: the constructor zeroes the strand weights even though
    // weightStrandHydrogen was given as 1.5.
    for (const char* ss : {"CHHHHEEEECCC", "CCCCCCCCCCCC"}) {
        auto e = engineFor(std::string(12, 'A'), ss, p);
        EXPECT_EQ(e->params.weightStrandHydrogen, 0.0) << ss;
        EXPECT_EQ(e->params.weightStrandPairR, 0.0);
        EXPECT_EQ(e->params.weightStrandPairPhiTheta, 0.0);
        EXPECT_EQ(e->params.weightStrandPairHb, 0.0);
        EXPECT_EQ(e->params.weightStrandPairSigma, 0.0);
        EXPECT_EQ(e->params.weightSSandSA, 2.0);  // only the five strand weights are cleared
    }
}

// The engine keeps the parameters it is given (the contact separations as whole residues, a
// negative one included); setParameters replaces them all and does not apply the strand rule.
TEST(Construction, ParametersStoredAsGivenAndSetterReplacesThem) {
    RunParameters p;
    p.maxContactSep = 30;
    p.minContactSep = -1;
    p.weightEnv = 7.0;
    auto e = engineFor("AAAAAAAAA", "CCCCCCCCC", p);
    EXPECT_EQ(e->params.maxContactSep, 30);
    EXPECT_EQ(e->params.minContactSep, -1);
    EXPECT_EQ(e->params.weightEnv, 7.0);
    EXPECT_EQ(e->params.weightStrandPairR, 0.0);  // no strands: the constructor's strand rule
    EXPECT_EQ(e->inputName, "in.pxml");
    // Apart from one weight, q is default-constructed, so every other field checked after the call
    // shows a default value (25, 60.0) rather than what p held.
    RunParameters q;
    q.weightStrandPairR = 3.0;
    // An input name of 2000 characters is stored whole.
    e->setParameters(q, std::string(2000, 'x'));
    EXPECT_EQ(e->params.weightStrandPairR, 3.0);
    EXPECT_EQ(e->params.maxContactSep, 25);
    EXPECT_EQ(e->params.weightEnv, 60.0);
    EXPECT_EQ(e->inputName.size(), 2000u);
}

TEST(Construction, ExpectedRadiusOfGyration) {
    // The expected value depends on the sequence length only. The 5e-7 tolerance checks it to six
    // decimals.
    EXPECT_NEAR(engineFor(std::string(100, 'A'), std::string(100, 'C'))->expectedRg, 12.659679, 5e-7);
    EXPECT_NEAR(engineFor(std::string(9, 'A'), std::string(9, 'C'))->expectedRg, 5.070314, 5e-7);
}

TEST(Construction, ResidueTypesClassesAndIllegalLetters) {
    const std::string seq = "ABZXJRKDEHWNQSTYFILVCGMP";
    testing::internal::CaptureStdout();
    auto e = engineFor(seq, std::string(seq.size(), 'C'));
    const std::string out = testing::internal::GetCapturedStdout();
    // The letter J at position 4 is reported once during construction.
    EXPECT_NE(out.find("Error: Residue number 4 is not a legal amino acid. \n"), std::string::npos) << out;
    // Ambiguous codes get the index of a standard residue. The constructor replaces the -1 that
    // the lookup gives for J with 0.
    EXPECT_EQ(e->aaIndex[1], 2);   // B as D
    EXPECT_EQ(e->aaIndex[2], 13);  // Z as Q
    EXPECT_EQ(e->aaIndex[3], 19);  // X as Y
    EXPECT_EQ(e->aaIndex[4], 0);   // J: reported, then alanine
    EXPECT_EQ(e->aaIndex[5], 14);
    for (int i : {1, 2, 3, 4}) {
        EXPECT_EQ(e->hydrophobicity[i], 0.0);
        // The name table prints ALA for all four substituted letters, including B, Z and X, whose
        // aaIndex points to another residue.
        EXPECT_STREQ(e->aaNames.aa123(seq[i] - 'A'), "ALA");
    }
    // Hydrophobicity is 0.0 for the substituted letters, while A and R (position 5) keep their own
    // values.
    EXPECT_EQ(e->hydrophobicity[0], 0.06);
    EXPECT_EQ(e->hydrophobicity[5], -0.64);
    // The class lists hold sequence positions, not residue types. Here positions 5 and 6 (R and K)
    // are positive, and 7 and 8 (D and E) are negative.
    EXPECT_EQ(e->positiveList, (std::vector<int>{5, 6}));
    EXPECT_EQ(e->negativeList, (std::vector<int>{7, 8}));
    EXPECT_EQ(e->donorList, (std::vector<int>{5, 6, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(e->acceptorList, (std::vector<int>{7, 8, 11, 12, 13, 14, 15}));
    EXPECT_EQ(e->hydrophobicList, (std::vector<int>{0, 16, 17, 18, 19}));
    EXPECT_EQ(e->polarList, (std::vector<int>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    // Every residue's donor and acceptor flags agree with membership in the matching list.
    for (int i = 0; i < e->getSize(); ++i) {
        EXPECT_EQ(e->donorFlag[i], std::count(e->donorList.begin(), e->donorList.end(), i) ? 1 : 0);
        EXPECT_EQ(e->acceptorFlag[i], std::count(e->acceptorList.begin(), e->acceptorList.end(), i) ? 1 : 0);
    }
    // Lookup itself keeps its designed result for an illegal letter.
    testing::internal::CaptureStdout();
    // Called directly, the lookup returns -1 and prints the same message as the constructor.
    EXPECT_EQ(e->aa2index(4), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Residue number 4 is not a legal amino acid. \n");
}

TEST(Construction, NameTable) {
    translateaa names;
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Letters without a standard residue (B, J, O, U, X, Z) map to ALA.
    const std::vector<std::string> expected = {"ALA", "ALA", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE",
                                               "ALA", "LYS", "LEU", "MET", "ASN", "ALA", "PRO", "GLN", "ARG",
                                               "SER", "THR", "ALA", "VAL", "TRP", "ALA", "TYR", "ALA"};
    // Three letters plus the terminator.
    char buf[4];
    for (int k = 0; k < 26; ++k) EXPECT_EQ(std::string(names.aa123(k, buf)), expected[k]) << letters[k];
    // Codes outside A..Z never leave the table.
    EXPECT_STREQ(names.aa123('a' - 'A'), "ALA");
    EXPECT_STREQ(names.aa123('1' - 'A'), "ALA");
}

TEST(Construction, ContactMapLowerTriangle) {
    const int L = 9;
    ModelInput in = inputFor(std::string(L, 'A'), std::string(L, 'C'));
    std::vector<int> contacts(L * L, 0);
    // The map is row-major L by L, so index 5 * L + 2 is pair (5, 2), which lies in the lower
    // triangle.
    contacts[5 * L + 2] = 1;
    contacts[2 * L + 6] = 1;  // upper half: never used
    in.contactMap = contacts;
    Reconstructor e(0, in, L, 19, RunParameters{}, "x", "none");
    EXPECT_EQ(e.contactMap(5, 2), 1.0);
    EXPECT_EQ(e.contactMap(6, 2), 0.0);
    // Without a contact map, every lower-triangle entry, the diagonal included, reads -1.0.
    Reconstructor none(0, inputFor(std::string(L, 'A'), std::string(L, 'C')), L, 19, RunParameters{}, "x", "none");
    for (int i = 0; i < L; ++i)
        for (int j = 0; j <= i; ++j) EXPECT_EQ(none.contactMap(i, j), -1.0);
}

TEST(Construction, ZeroInitialisedState) {
    auto e = engineFor("ACDEFGHIK", "CCCCCCCCC");
    EXPECT_EQ(e->stage, 0);
    EXPECT_EQ(e->seed, 19);
    // The best energy starts at 1e7, so any scored model can replace it.
    EXPECT_EQ(e->bestEnergy, 1e7);
    EXPECT_EQ(e->caCentre[0], 0.0);
    EXPECT_EQ(e->missingContactCount, 0);
    EXPECT_EQ(e->falsePositiveCount, 0);
    for (double v : e->exp_coords.values()) EXPECT_EQ(v, 0.0);
    for (double v : e->true_coords.values()) EXPECT_EQ(v, 0.0);
    for (double v : e->dmapAll.values()) EXPECT_EQ(v, 0.0);
    EXPECT_FALSE(e->hasReferenceCoords());
    EXPECT_FALSE(e->hasFragmentStore());
    EXPECT_EQ(e->centroidTable[12][0], 64.015);
    EXPECT_EQ(e->solvationParams[14][3], -21.174);
    EXPECT_EQ(e->wellDepthByType[18], 1.3126);
}

TEST(Construction, ValidatingSetters) {
    const int L = 12;
    auto e = engineFor(std::string(L, 'A'), std::string(L, 'C'));
    // The residue count must equal the engine's size (L - 1 here), and a mismatch throws.
    EXPECT_THROW(e->setReferenceCoords(Grid3<double>(L - 1, 6, 3)), std::invalid_argument);
    Grid3<double> ref(L, 6, 3, 1.0);
    ref(3, 2, 1) = std::nan("");
    // A NaN coordinate is rejected, and the rejected calls leave no reference set.
    EXPECT_THROW(e->setReferenceCoords(ref), std::invalid_argument);
    EXPECT_FALSE(e->hasReferenceCoords());
    ref(3, 2, 1) = 2.0;
    e->setReferenceCoords(ref);
    EXPECT_TRUE(e->hasReferenceCoords());
    EXPECT_EQ(e->true_coords(3, 2, 1), 2.0);
    // The CA x values sum to 11 * 1.0 + 13.0 = 24, so their mean is 2. Centring gives 13 - 2 = 11
    // and 1 - 2 = -1, and y is 1 - 1 = 0.
    ref(5, 1, 0) = 13.0;  // one CA moved by +12 in x: the centred set has it at 11, the others at -1
    e->setReferenceCoords(ref);
    EXPECT_EQ(e->trueCA->getxyz(5, 0), 11.0);
    EXPECT_EQ(e->trueCA->getxyz(0, 0), -1.0);
    EXPECT_EQ(e->trueCA->getxyz(0, 1), 0.0);

    FragmentStore good;
    // counts gives the number of fragments starting at each residue. Residue 1 has two and residue
    // 3 has one, so rows holds 3 fragments of 9 rows by 7 columns.
    good.rowsPerFragment = 9;
    good.counts.assign(L, 0);
    good.counts[1] = 2;
    good.counts[3] = 1;
    good.rows.assign(3 * 9 * 7, 0.0);
    // Fragments are laid out in residue order, so fragment 2 overall is the first one at residue
    // 3.
    good.rows[(2 * 9 + 4) * 7 + 1] = -57.0;  // fragment 0 at residue 3, row 4, psi
    FragmentStore pastEnd = good;
    // A fragment starting at 4 would cover residues 4 to 12, past the last residue, 11.
    pastEnd.counts[4] = 1;  // 4 + 9 > 12
    pastEnd.rows.resize(4 * 9 * 7, 0.0);
    FragmentStore shortRows = good;
    // One value short of 3 * 9 * 7.
    shortRows.rows.pop_back();
    FragmentStore wrongRows = good;
    wrongRows.rowsPerFragment = 3;
    for (const FragmentStore* bad : {&pastEnd, &shortRows, &wrongRows})
        EXPECT_THROW(e->setFragmentStore(*bad), std::invalid_argument);
    // None of the three failing calls installs a store.
    EXPECT_FALSE(e->hasFragmentStore());
    e->setFragmentStore(good);
    ASSERT_TRUE(e->hasFragmentStore());
    EXPECT_EQ(e->db_fragments.count(1), 2);
    EXPECT_EQ(e->db_fragments.row(3, 0, 4)[1], -57.0);
    // The trimer setter rejects a store that the fragment setter accepted.
    EXPECT_THROW(e->setTrimerStore(good), std::invalid_argument);
}

}  // namespace
}  // namespace kestrelon
