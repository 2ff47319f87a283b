// Strand geometry: step frames on an ideal strand, the five pair values of two steps, the
// midline distances and the greedy pairing of strands, and the strand-pair scores.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "model/terms/term_fixture.h"

namespace kestrelon {
namespace {

using testing::makeEngine;
using testing::setAtom;

std::unique_ptr<Reconstructor> strandEngine(const std::string& ss) {
    const int L = static_cast<int>(ss.size());
    return makeEngine(std::string(L, 'A'), ss, std::string(L, 'e'));
}

// Places the CA atoms of strand s along z around midpoint (x, y, z), 1 A apart.
void placeStrandCAs(Reconstructor& e, int s, double x, double y, double z) {
    const Segment& seg = e.strandSegments[static_cast<std::size_t>(s)];
    for (int k = 0; k < seg.length; ++k)
        setAtom(e, seg.start + k, Reconstructor::CA, x, y, z + k - (seg.length - 1) / 2.0);
}

void setFrame(Reconstructor& e, int s, int k, const double (&rows)[4][3]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) e.strandVectors(s, k, r)[c] = rows[r][c];
}

TEST(StrandGeometry, FramesOnAnIdealStrand) {
    auto e = strandEngine("CEEEEECCCCCC");
    ASSERT_EQ(e->strandCount, 1);
    // An idealised extended chain along x: 3.3 A per residue, carbonyls alternating +y / -y.
    for (int r = 0; r < 12; ++r) {
        const double x = 3.3 * r;
        const double side = r % 2 == 0 ? 1.0 : -1.0;
        setAtom(*e, r, Reconstructor::N, x, 0, 0);
        setAtom(*e, r, Reconstructor::CA, x + 1.2, 0.5 * side, 0);
        setAtom(*e, r, Reconstructor::C, x + 2.3, 0, 0);
        setAtom(*e, r, Reconstructor::O, x + 2.3, 1.23 * side, 0);
    }
    e->calculateStrandVectorsAll();
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const int r = 1 + k;
        const double* point = e->strandVectors(0, k, 0);
        const double* axis = e->strandVectors(0, k, 1);
        const double* o1 = e->strandVectors(0, k, 2);
        const double* o2 = e->strandVectors(0, k, 3);
        EXPECT_EQ(point[0], e->exp_coords(r, Reconstructor::N)[0]);
        // Axis C(r + 1) - N(r), not normalised: 3.3 + 2.3 along x.
        EXPECT_NEAR(axis[0], 5.6, 1e-12);
        EXPECT_EQ(axis[1], 0.0);
        EXPECT_EQ(axis[2], 0.0);
        // Unit carbonyl directions, alternating along the strand.
        const double side = r % 2 == 0 ? 1.0 : -1.0;
        EXPECT_DOUBLE_EQ(o1[1], side);
        EXPECT_DOUBLE_EQ(o2[1], -side);
        EXPECT_EQ(o1[0], 0.0);
        EXPECT_EQ(o2[2], 0.0);
    }
}

TEST(StrandGeometry, PairValuesOfTwoSteps) {
    auto e = strandEngine("EEEECEEEE");
    ASSERT_EQ(e->strandCount, 2);
    // Step 0 of strand 0: midpoint at the origin, axis along x, carbonyls along +-y.
    setFrame(*e, 0, 0, {{-1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, -1, 0}});
    struct Case {
        double axis[3];
        double phi;
    };
    // Step 0 of strand 1: midpoint (0, 4, 0); carbonyls along z and x (perpendicular to n = +y).
    const Case cases[] = {{{1.2, -0.96, 1.28}, std::atan(0.75) * 180.0 / 3.1415},
                          {{1.2, 0.96, 1.28}, -std::atan(0.75) * 180.0 / 3.1415}};
    for (const Case& c : cases) {
        const double p[3] = {-0.5 * c.axis[0], 4.0 - 0.5 * c.axis[1], -0.5 * c.axis[2]};
        setFrame(*e, 1, 0, {{p[0], p[1], p[2]}, {c.axis[0], c.axis[1], c.axis[2]}, {0, 0, 1}, {1, 0, 0}});
        e->localCalcStrandPairvals(0, 0, 1, 0);
        const double* v = e->strandPairvals(0, 0, 1, 0);
        EXPECT_NEAR(v[0], 4.0, 1e-12);                              // r
        EXPECT_NEAR(v[1], 1.0, 1e-12);                              // hb: (1 + 1 + 0 + 0) / 2
        EXPECT_NEAR(v[2], c.phi, 1e-9);                             // phi = atan(0.48 / 0.64), signed
        EXPECT_NEAR(v[3], 90.0 * 3.14159265358979 / 3.1415, 1e-9);  // sigma: perpendicular reads 90.00265
        EXPECT_NEAR(v[4], std::acos(0.6) * 180.0 / 3.1415, 1e-9);   // theta
    }
    // Parallel and antiparallel axes: theta snaps to 0 and 180; with no component of the second
    // axis across the first, phi is 0; hb is 2 when n lies along all four carbonyls.
    setFrame(*e, 1, 0, {{-1, 4, 0}, {2, 0, 0}, {0, 1, 0}, {0, -1, 0}});
    e->localCalcStrandPairvals(0, 0, 1, 0);
    EXPECT_EQ(e->strandPairvals(0, 0, 1, 0)[4], 0.0);
    EXPECT_EQ(e->strandPairvals(0, 0, 1, 0)[2], 0.0);
    EXPECT_NEAR(e->strandPairvals(0, 0, 1, 0)[1], 2.0, 1e-12);
    setFrame(*e, 1, 0, {{1, 4, 0}, {-2, 0, 0}, {0, 1, 0}, {0, -1, 0}});
    e->localCalcStrandPairvals(0, 0, 1, 0);
    EXPECT_EQ(e->strandPairvals(0, 0, 1, 0)[4], 180.0);
    // Coinciding midpoints give finite values.
    setFrame(*e, 1, 0, {{0, -1, 0}, {0, 2, 0}, {0, 1, 0}, {0, -1, 0}});
    e->localCalcStrandPairvals(0, 0, 1, 0);
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(std::isfinite(e->strandPairvals(0, 0, 1, 0)[k])) << k;
}

TEST(StrandGeometry, PhiStaysWithinNinetyDegreesOfTheSingleArgumentArcTangent) {
    auto e = strandEngine("EEEECEEEE");
    std::uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0 * 20.0 - 10.0;
    };
    for (int r = 0; r < 9; ++r)
        for (int slot : {0, 2, 3}) setAtom(*e, r, slot, next(), next(), next());
    e->calculateStrandVectorsAll();
    e->globalCalcStrandPairvals();
    const double limit = 90.0 * 3.14159265358979 / 3.1415 + 1e-9;  // 90.00265
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            EXPECT_LE(std::fabs(e->strandPairvals(0, k, 1, l)[2]), limit);
            EXPECT_LE(std::fabs(e->strandPairvals(1, l, 0, k)[2]), limit);
            // The pair seen from the other strand has the same distance.
            EXPECT_DOUBLE_EQ(e->strandPairvals(0, k, 1, l)[0], e->strandPairvals(1, l, 0, k)[0]);
        }
}

TEST(StrandGeometry, TwoFarStrandsArePaired) {
    auto e = strandEngine("EEEECEEEE");
    placeStrandCAs(*e, 0, 0, 0, 0);
    placeStrandCAs(*e, 1, 100, 0, 0);
    e->globalCalcStrandHighLevel();
    EXPECT_DOUBLE_EQ(e->strandHighLevel(0, 1, 0), 100.0);
    EXPECT_DOUBLE_EQ(e->strandHighLevel(1, 0, 0), 100.0);
    EXPECT_DOUBLE_EQ(e->strandHighLevel(0, 1, 1), 1.0);
    EXPECT_EQ(e->strandHighLevel(0, 1, 2), 1.0);
    EXPECT_EQ(e->strandHighLevel(1, 0, 2), 1.0);
    EXPECT_EQ(e->strandHighLevel(0, 0, 2), 0.0);
    EXPECT_EQ(e->strandHighLevel(0, 0, 0), 0.0);
}

TEST(StrandGeometry, ShorterStrandMeetsTheClosestWindowOfTheLonger) {
    auto e = strandEngine("EEEECEEEEEEEEE");
    ASSERT_EQ(e->strandSegments[1].length, 9);
    // Strand 0 (4 residues) around (4.5, 5, 0) along x; strand 1 (9 residues) on x = 0..8.
    for (int k = 0; k < 4; ++k) setAtom(*e, k, Reconstructor::CA, 3.0 + k, 5.0, 0);
    for (int k = 0; k < 9; ++k) setAtom(*e, 5 + k, Reconstructor::CA, k, 0, 0);
    e->globalCalcStrandHighLevel();
    // Windows of four on strand 1 have midpoints 1.5 .. 6.5; the one at 4.5 lies 5.0 away
    // (the whole strand's midpoint at 4.0 would give 5.025).
    EXPECT_DOUBLE_EQ(e->strandHighLevel(0, 1, 0), 5.0);
    EXPECT_DOUBLE_EQ(e->strandHighLevel(1, 0, 0), 5.0);
}

TEST(StrandGeometry, ThreeStrandsInARowPairAlongTheRow) {
    auto e = strandEngine("EEEECEEEECEEEE");
    ASSERT_EQ(e->strandCount, 3);
    placeStrandCAs(*e, 0, 0, 0, 0);
    placeStrandCAs(*e, 1, 4.8, 0, 0);
    placeStrandCAs(*e, 2, 9.6, 0, 0);
    e->globalCalcStrandHighLevel();
    EXPECT_EQ(e->strandHighLevel(1, 0, 2), 1.0);
    EXPECT_EQ(e->strandHighLevel(2, 1, 2), 1.0);
    EXPECT_EQ(e->strandHighLevel(2, 0, 2), 0.0);
    EXPECT_EQ(e->strandHighLevel(0, 2, 2), 0.0);
}

TEST(StrandGeometry, PairingKeepsTwoStrandsOpenUntilThereAreFive) {
    // A, B, C with |AB| = 4, |BC| = 5, |AC| = 6; D far off, closer to C than to A.
    const double cx = 27.0 / 8.0;
    const double cy = std::sqrt(36.0 - cx * cx);
    {
        auto e = strandEngine("EEEECEEEECEEEECEEEE");
        ASSERT_EQ(e->strandCount, 4);
        placeStrandCAs(*e, 0, 0, 0, 0);
        placeStrandCAs(*e, 1, 4, 0, 0);
        placeStrandCAs(*e, 2, cx, cy, 0);
        placeStrandCAs(*e, 3, cx, 30, 0);
        e->globalCalcStrandHighLevel();
        // A-B, then B-C, then A-C would leave one strand with fewer than two partners: D joins C.
        EXPECT_EQ(e->strandHighLevel(1, 0, 2), 1.0);
        EXPECT_EQ(e->strandHighLevel(2, 1, 2), 1.0);
        EXPECT_EQ(e->strandHighLevel(2, 0, 2), 0.0);
        EXPECT_EQ(e->strandHighLevel(3, 2, 2), 1.0);
        EXPECT_EQ(e->strandHighLevel(3, 0, 2), 0.0);
        EXPECT_EQ(e->strandHighLevel(3, 1, 2), 0.0);
    }
    {
        auto e = strandEngine("EEEECEEEECEEEECEEEECEEEE");
        ASSERT_EQ(e->strandCount, 5);
        placeStrandCAs(*e, 0, 0, 0, 0);
        placeStrandCAs(*e, 1, 4, 0, 0);
        placeStrandCAs(*e, 2, cx, cy, 0);
        placeStrandCAs(*e, 3, 100, 0, 0);
        placeStrandCAs(*e, 4, -100, 0, 0);
        e->globalCalcStrandHighLevel();
        // With five strands the triangle closes, and the two far strands pair with each other.
        EXPECT_EQ(e->strandHighLevel(1, 0, 2), 1.0);
        EXPECT_EQ(e->strandHighLevel(2, 1, 2), 1.0);
        EXPECT_EQ(e->strandHighLevel(2, 0, 2), 1.0);
        EXPECT_EQ(e->strandHighLevel(4, 3, 2), 1.0);
        int flagged = 0;
        for (int s = 0; s < 5; ++s)
            for (int t = 0; t < 5; ++t) flagged += e->strandHighLevel(s, t, 2) == 1.0;
        EXPECT_EQ(flagged, 8);
    }
}

TEST(StrandGeometry, EqualDistancesGoToTheEarlierPair) {
    auto e = strandEngine("EEEECEEEECEEEECEEEE");
    // A-B (1) then B-C (2) pair first; then D lies exactly as far from A as from C, and the
    // earlier pair in the visiting order (D with A) wins the tie.
    placeStrandCAs(*e, 0, 0, 0, 0);
    placeStrandCAs(*e, 1, 1, 0, 0);
    placeStrandCAs(*e, 2, 3, 0, 0);
    placeStrandCAs(*e, 3, 1.5, 10, 0);
    e->globalCalcStrandHighLevel();
    ASSERT_EQ(e->strandHighLevel(3, 0, 0), e->strandHighLevel(3, 2, 0));
    EXPECT_EQ(e->strandHighLevel(1, 0, 2), 1.0);
    EXPECT_EQ(e->strandHighLevel(2, 1, 2), 1.0);
    EXPECT_EQ(e->strandHighLevel(3, 0, 2), 1.0);
    EXPECT_EQ(e->strandHighLevel(3, 2, 2), 0.0);
}

TEST(StrandGeometry, StrandPairScores) {
    auto e = strandEngine("EEEECEEEECEEEE");
    struct Case {
        double distance, cosine, score;
    };
    const Case cases[] = {
        {7.5, 0.0, (0.64 + 0.1) * (4.0 + 1.0)},  // perpendicular, 7.5 apart: 3.7
        {5.0, -0.9, 0.1},                        // antiparallel, close: the floor
        {5.5, 0.8, 0.1},                         // |c| = 0.8 counts as aligned; 5.5 adds y = 0
        {6.5, -0.5, (0.09 + 0.1) * 2.0},         // x = -0.5 + 0.8
        {4.0, 0.5, (0.09 + 0.1) * 1.0},          // x = 0.5 - 0.8
    };
    for (const Case& c : cases) {
        e->strandHighLevel(0, 1, 0) = c.distance;
        e->strandHighLevel(0, 1, 1) = c.cosine;
        EXPECT_NEAR(e->scoreStrandPair(0, 1), c.score, 1e-12) << c.distance << " " << c.cosine;
    }
    // Strand 0 against 1 (3.7) and 2 (0.1); only 0-2 paired.
    for (int s = 0; s < 3; ++s)
        for (int t = 0; t < 3; ++t)
            e->strandHighLevel(s, t, 0) = 5.0, e->strandHighLevel(s, t, 1) = 1.0, e->strandHighLevel(s, t, 2) = 0.0;
    e->strandHighLevel(0, 1, 0) = e->strandHighLevel(1, 0, 0) = 7.5;
    e->strandHighLevel(0, 1, 1) = e->strandHighLevel(1, 0, 1) = 0.0;
    e->strandHighLevel(0, 2, 2) = e->strandHighLevel(2, 0, 2) = 1.0;
    EXPECT_NEAR(e->scoreExteriorStrand(0), 0.1, 1e-12);
    EXPECT_NEAR(e->gccSheetFormation(), 0.2, 1e-12);  // each paired couple in both orders
    ::testing::internal::CaptureStdout();
    EXPECT_NEAR(e->scoreInteriorStrand(0), 3.8, 1e-12);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "test sES 0 1 3.7\ntest sES 0 2 0.1\n");
}

TEST(StrandGeometry, LoneStrandScoresAndPairsNothing) {
    auto e = strandEngine("CEEEEECCCCCC");
    e->globalCalcStrandHighLevel();
    EXPECT_EQ(e->strandHighLevel(0, 0, 2), 0.0);
    EXPECT_EQ(e->scoreExteriorStrand(0), 100000.0);
    EXPECT_EQ(e->gccSheetFormation(), 0.0);
}

// The pair table is made on first access from the frames of the last whole refresh: nothing is
// held before a read, later frame changes do not leak in, and single writes and same-strand
// entries behave as in a table filled at the refresh.
TEST(StrandGeometry, PairValuesAreWorkedOutOnFirstAccessFromTheRefreshedFrames) {
    auto e = strandEngine("CEEEEECCEEEECCEEEEEC");
    ASSERT_EQ(e->strandCount, 3);
    const auto place = [&](double shift) {
        for (int r = 0; r < e->size; ++r)
            for (int slot = 0; slot < Reconstructor::kCoordSlots; ++slot)
                setAtom(*e, r, slot, 3.3 * r + 0.4 * slot, std::sin(1.7 * r + slot) * (2.0 + shift),
                        std::cos(0.9 * r * slot) + shift * r);
        e->calculateStrandVectorsAll();
    };
    place(0.0);
    e->globalCalcStrandPairvals();
    EXPECT_FALSE(e->strandPairvals.held());
    const StrandFrames refreshed = e->strandVectors;
    place(0.75);  // new frames, no refresh of the pair table

    const Reconstructor& reading = *e;
    int moved = 0;
    for (int s = 0; s < 3; ++s)
        for (int t = 0; t < 3; ++t) {
            if (t == s) continue;
            for (int k = 0; k < e->strandSegments[s].length - 1; ++k)
                for (int l = 0; l < e->strandSegments[t].length - 1; ++l) {
                    const auto want = Reconstructor::stepPairValues(refreshed, s, k, t, l);
                    const double* got = reading.strandPairvals(s, k, t, l);
                    for (int q = 0; q < 5; ++q) ASSERT_EQ(got[q], want[q]) << s << k << t << l << q;
                    if (e->strandStepPairValues(s, k, t, l) != want) ++moved;
                }
        }
    EXPECT_TRUE(e->strandPairvals.held());
    EXPECT_GT(moved, 0);

    // One step pair from the current frames; a same-strand entry is never refreshed.
    e->strandPairvals(1, 0, 1, 2)[3] = 7.0;
    e->globalCalcStrandPairvals();
    e->localCalcStrandPairvals(2, 1, 0, 3);
    EXPECT_EQ(e->strandPairvals(1, 0, 1, 2)[3], 7.0);
    const auto current = e->strandStepPairValues(2, 1, 0, 3);
    for (int q = 0; q < 5; ++q) EXPECT_EQ(e->strandPairvals(2, 1, 0, 3)[q], current[q]);
    const auto other = e->strandStepPairValues(0, 3, 2, 1);
    for (int q = 0; q < 5; ++q) EXPECT_EQ(e->strandPairvals(0, 3, 2, 1)[q], other[q]);
}

}  // namespace
}  // namespace kestrelon
