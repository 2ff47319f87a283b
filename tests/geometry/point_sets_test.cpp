// Point-set comparison: superposition RMSD (plain and mirrored), fits on subsets, GDT,
// LCS, per-point segment lengths, partial-chain rotations, the bend penalty and the
// random point moves with their normal deviates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "error.h"
#include "geometry/ca_chains.h"
#include "geometry/point_sets.h"
#include "geometry/pstruct.h"

namespace kestrelon {
namespace {

using testing::copyOf;
using testing::pointSetFrom;
using testing::readCaCoordinates;

// Reads chain A's CA atoms from the examples directory; the count check catches a missing or
// changed file.
std::unique_ptr<PStruct> ubiquitinCa() {
    auto xyz = readCaCoordinates(std::string(KESTRELON_EXAMPLES) + "/1ubq_A.pdb");
    EXPECT_EQ(xyz.size(), 76u * 3);
    return pointSetFrom(xyz);
}

// Largest absolute coordinate difference; both sets are taken to have the same size.
double maxDeviation(const PStruct& a, const PStruct& b) {
    double worst = 0.0;
    for (std::size_t k = 0; k < a.xyz.size(); ++k) worst = std::max(worst, std::fabs(a.xyz[k] - b.xyz[k]));
    return worst;
}

// Displaces point i by a fixed pattern of size `amount` Å, so tests stay deterministic.
void displace(PStruct& set, int i, double amount) {
    // x moves by −amount, 0 or +amount as i mod 3 is 0, 1 or 2; y by +0.8·amount for even i and
    // −0.6·amount for odd; z always by +0.5·amount. For i = 0 and amount 6 that gives (−6, +4.8,
    // +3).
    set.xyz[3 * i] += amount * ((i % 3) - 1.0);
    set.xyz[3 * i + 1] += amount * (((i + 1) % 2) ? 0.8 : -0.6);
    set.xyz[3 * i + 2] += amount * 0.5;
}

void translate(PStruct& set, double dx, double dy, double dz) {
    for (int i = 0; i < set.n; ++i) {
        set.xyz[3 * i] += dx;
        set.xyz[3 * i + 1] += dy;
        set.xyz[3 * i + 2] += dz;
    }
}

TEST(PointSetSuperposition, RotatedTranslatedCopyHasZeroRmsd) {
    auto ref = ubiquitinCa();
    auto model = copyOf(*ref);
    // rotation with pivot 0 and dir 1 turns every point after point 0 about it, so the whole chain
    // turns as a rigid body.
    model->rotation(0, 1, 0.7, -1.9, 2.6);
    translate(*model, 12.0, -30.5, 4.25);
    ref->massCenter();
    model->massCenter();
    // Checks that the copy really differs from the reference, so a zero RMSD below is not trivial.
    EXPECT_GT(maxDeviation(*model, *ref), 5.0);

    auto before = copyOf(*model);
    EXPECT_LT(model->rmsdist(*ref, false), 1e-9);
    EXPECT_EQ(maxDeviation(*model, *before), 0.0);  // rmsdist leaves the set alone

    // rmsref moves the model onto the reference; rmsdist above only measured.
    model->rmsref(*ref, false);
    EXPECT_LT(maxDeviation(*model, *ref), 1e-9);
}

TEST(PointSetSuperposition, MirrorFlagMatchesMirrorImage) {
    auto ref = ubiquitinCa();
    auto model = copyOf(*ref);
    model->mirror();
    model->rotation(0, 1, -0.4, 0.3, 1.2);
    ref->massCenter();
    model->massCenter();
    auto refBefore = copyOf(*ref);

    // With the mirror flag set, the fit accepts the mirror image.
    EXPECT_LT(model->rmsdist(*ref, true), 1e-9);
    EXPECT_GT(model->rmsdist(*ref, false), 3.0);  // a chain is not its own mirror image
    EXPECT_EQ(maxDeviation(*ref, *refBefore), 0.0);

    model->rmsref(*ref, true);
    // After the mirrored fit, the test mirrors the model once more and expects the reference.
    model->mirror();
    EXPECT_LT(maxDeviation(*model, *ref), 1e-9);
}

TEST(PointSetSuperposition, ScaledCopyGivesHandWorkedRmsd) {
    // Centred points p and r = 1.5·p: the best rotation is the identity and the RMSD is
    // 0.5·sqrt(Σ|p|²/n). A non-planar set, a planar set and a collinear set.
    const std::vector<std::vector<double>> shapes = {
        {1, 0, 0, -1, 0, 0, 0, 2, 1, 0, -2, -1, 0, 0, 3, 0, 0, -3},
        {2, 0, 0, -1, 1, 0, -1, -1, 0},
        {-3, -3, -3, -1, -1, -1, 4, 4, 4},
    };
    for (const auto& shape : shapes) {
        auto p = pointSetFrom(shape);
        p->massCenter();
        auto r = copyOf(*p);
        double sumSq = 0.0;
        // Sums |p|² over the centred coordinates while scaling r. For the planar shape the sum is
        // 4+2+2 = 8 over n = 3, so the expected value is 0.5·√(8/3) ≈ 0.816; for the collinear one
        // it is 0.5·√(78/3) ≈ 2.55.
        for (double& v : r->xyz) {
            sumSq += v * v;
            v *= 1.5;
        }
        const double expected = 0.5 * std::sqrt(sumSq / p->n);
        const double got = p->rmsdist(*r, false);
        // Planar and collinear sets give a degenerate fit, so the result is first checked to be
        // finite.
        EXPECT_TRUE(std::isfinite(got));
        EXPECT_NEAR(got, expected, 1e-12) << "shape of " << p->n << " points";
    }
}

TEST(PointSetSuperposition, SubsetFitIgnoresOtherPointsAndMovesAll) {
    auto ref = ubiquitinCa();
    auto model = copyOf(*ref);
    model->rotation(0, 1, 1.1, 0.2, -0.5);
    std::vector<int> core;
    // Every fourth point is pushed 6 Å off; the rest form the core that the fit uses.
    for (int i = 0; i < model->n; ++i) {
        if (i % 4 == 0)
            displace(*model, i, 6.0);
        else
            core.push_back(i);
    }
    // Both sets are centred on the core alone, so the displaced points do not pull the centre.
    model->massCenter(core);
    ref->massCenter(core);
    model->rmsref2(*ref, false, core);
    // Displaced points move with the fit but stay more than 1 Å off; core points must match within
    // 1e-9.
    for (int i = 0; i < model->n; ++i) {
        double d = Distance(&model->xyz[3 * i], &ref->xyz[3 * i]);
        if (i % 4 == 0)
            EXPECT_GT(d, 1.0) << i;
        else
            EXPECT_LT(d, 1e-9) << i;
    }
}

TEST(PointSetSuperposition, EmptyAndMismatchedSets) {
    PStruct empty(0);
    PStruct other(0);
    // Empty sets give 0 for both RMSD and GDT, and centring them must not throw.
    EXPECT_EQ(empty.rmsdist(other, false), 0.0);
    EXPECT_EQ(empty.GDT(other, 1.0), 0);
    empty.massCenter();

    PStruct three(3);
    PStruct four(4);
    // Mismatched sizes throw, and so do an index of 3 in a three-point set, pivot −1, Angle(3),
    // move(5) and an output vector shorter than the set.
    EXPECT_THROW(three.rmsdist(four, false), FatalError);
    EXPECT_THROW(three.GDT(four, 1.0), FatalError);
    EXPECT_THROW(three.LCS(four, 1.0), FatalError);
    const int outside[] = {0, 3};
    EXPECT_THROW(three.massCenter(outside), FatalError);
    EXPECT_THROW(three.rotation(-1, 1, 0, 0, 0), FatalError);
    EXPECT_THROW(three.Angle(3), FatalError);
    double out[3];
    EXPECT_THROW(three.move(5, out), FatalError);
    std::vector<int> shortOut(2);
    EXPECT_THROW(three.LCSlocal(three, 1.0, shortOut), FatalError);
}

TEST(PointSetGdt, CoreSizes) {
    auto ref = ubiquitinCa();
    {
        auto same = copyOf(*ref);
        same->rotation(0, 1, 0.3, 0.2, 0.1);
        // A rigid copy has every point within 0.5 Å.
        EXPECT_EQ(same->GDT(*ref, 0.5), ref->n);
    }
    // The last ten points far off: the iterated fit settles on the other 66.
    auto model = copyOf(*ref);
    // z alone shifts by 0.5·8 = 4 Å, so each of the last ten points starts at least 4 Å from its
    // place.
    for (int i = ref->n - 10; i < ref->n; ++i) displace(*model, i, 8.0);
    model->rotation(0, 1, -0.8, 0.6, 0.4);
    auto refBefore = copyOf(*ref);
    {
        // Each GDT call gets a fresh copy of the model, so no change one call makes to its
        // receiver reaches the next.
        auto m = copyOf(*model);
        EXPECT_EQ(m->GDT(*ref, 1.0), ref->n - 10);
    }
    {
        auto m = copyOf(*model);
        EXPECT_EQ(m->GDT(*ref, 1000.0), ref->n);
    }
    {
        auto m = copyOf(*model);
        // A 1000 Å cutoff counts every point; a 0 Å cutoff counts none.
        EXPECT_EQ(m->GDT(*ref, 0.0), 0);
    }
    EXPECT_EQ(maxDeviation(*ref, *refBefore), 0.0);
}

TEST(PointSetLcs, IdenticalSetsGiveWholeChain) {
    auto ref = ubiquitinCa();
    auto model = copyOf(*ref);
    model->rotation(0, 1, 2.0, -1.0, 0.5);
    // The range starts at −1 so the test can see that LCS writes it; it holds the first and last
    // indices, both inclusive.
    std::array<int, 2> range{-1, -1};
    EXPECT_EQ(model->LCS(*ref, 0.1, range), ref->n);
    EXPECT_EQ(range[0], 0);
    EXPECT_EQ(range[1], ref->n - 1);
    EXPECT_EQ(model->LCS(*ref, 0.1), ref->n);

    std::vector<int> local(ref->n, -1);
    model->LCSlocal(*ref, 0.1, local);
    // LCSlocal gives each point the length of the segment that holds it, here the whole chain.
    for (int v : local) EXPECT_EQ(v, ref->n);
}

TEST(PointSetLcs, SegmentEndsWherePerturbationStarts) {
    auto ref = ubiquitinCa();
    auto model = copyOf(*ref);
    for (int i = 40; i < ref->n; ++i) displace(*model, i, 3.0);
    std::array<int, 2> range{-1, -1};
    EXPECT_EQ(model->LCS(*ref, 0.1, range), 40);
    EXPECT_EQ(range[0], 0);
    EXPECT_EQ(range[1], 39);

    std::vector<int> local(ref->n, -1);
    model->LCSlocal(*ref, 0.1, local);
    // Points 0..39 lie in the 40-point segment; displaced points get 0.
    for (int k = 0; k < ref->n; ++k) EXPECT_EQ(local[k], k < 40 ? 40 : 0) << k;
}

TEST(PointSetLcs, NothingQualifiesReportsShortestAndZeroRange) {
    auto ref = ubiquitinCa();
    auto model = copyOf(*ref);
    // Every point is displaced by at least 2 Å and the cutoff is 0, yet LCS returns 3 and the
    // range collapses to {0, 0}.
    for (int i = 0; i < ref->n; ++i) displace(*model, i, 2.0 + (i % 5));
    std::array<int, 2> range{-1, -1};
    EXPECT_EQ(model->LCS(*ref, 0.0, range), 3);
    EXPECT_EQ(range[0], 0);
    EXPECT_EQ(range[1], 0);
}

TEST(PointSetRotation, SingleAngleMatricesAndPivot) {
    // Point 2 relative to the pivot (point 1) is (1, 2, 3); each row gives the matrix
    // built from one angle t and where that relative vector must go.
    const double t = 0.3;
    const double c = std::cos(t);
    const double s = std::sin(t);
    struct Case {
        double a1, a2, a3;
        double expected[3];
    };
    const Case cases[] = {
        {t, 0, 0, {1.0, c * 2 + s * 3, -s * 2 + c * 3}},
        {0, t, 0, {c * 1 - s * 3, 2.0, s * 1 + c * 3}},
        {0, 0, t, {c * 1 + s * 2, -s * 1 + c * 2, 3.0}},
    };
    for (const Case& k : cases) {
        // Point 1 is the pivot, and point 2 sits at (1, 2, 3) from it. Point 0 comes before the
        // pivot and stays put when dir is 1. In the first case y goes to c·2 + s·3 and z to −s·2 +
        // c·3, the passive X rotation.
        auto set = pointSetFrom({-4, 5, 6, 1, 1, 1, 2, 3, 4});
        set->rotation(1, 1, k.a1, k.a2, k.a3);
        const double expected[9] = {-4, 5, 6, 1, 1, 1, 1 + k.expected[0], 1 + k.expected[1], 1 + k.expected[2]};
        for (int j = 0; j < 9; ++j) EXPECT_NEAR(set->xyz[j], expected[j], 1e-14) << j;
    }
    // dir = 0 turns the points up to the pivot; the far side stays.
    auto set = pointSetFrom({2, 3, 4, 1, 1, 1, -4, 5, 6});
    // Mirrored layout: point 0 sits at (1, 2, 3) from the pivot, so a z turn by t moves it and
    // point 2 stays.
    set->rotation(1, 0, 0, 0, t);
    const double expected[9] = {1 + c * 1 + s * 2, 1 - s * 1 + c * 2, 4, 1, 1, 1, -4, 5, 6};
    for (int j = 0; j < 9; ++j) EXPECT_NEAR(set->xyz[j], expected[j], 1e-14) << j;
    // Pivot on the last point with dir != 0: nothing moves.
    auto last = pointSetFrom({2, 3, 4, 1, 1, 1, -4, 5, 6});
    last->rotation(2, 1, 1.0, 2.0, 3.0);
    const double unchanged[9] = {2, 3, 4, 1, 1, 1, -4, 5, 6};
    for (int j = 0; j < 9; ++j) EXPECT_NEAR(last->xyz[j], unchanged[j], 1e-14) << j;
}

TEST(PointSetBend, AnglesAndPenalty) {
    struct Case {
        std::vector<double> points;  // three points; Angle of the middle one
        double cosine;
        double penalty;
    };
    // e − 1. The expected penalties fit (exp(c²) − 1)/(e − 1) for a negative cosine c and 0
    // otherwise: c = −1 gives 1 and c = −0.5 gives (e^0.25 − 1)/(e − 1).
    const double kE1 = 1.718281828459045;
    const Case cases[] = {
        {{0, 0, 0, 1, 0, 0, 2, 0, 0}, 1.0, 0.0},                                       // straight
        {{0, 0, 0, 1, 0, 0, 0, 0, 0}, -1.0, 1.0},                                      // reversed
        {{0, 0, 0, 1, 0, 0, 1, 2, 0}, 0.0, 0.0},                                       // right angle
        {{0, 0, 0, 2, 0, 0, 1, std::sqrt(3.0), 0}, -0.5, (std::exp(0.25) - 1) / kE1},  // 60°
        {{0, 0, 0, 0, 0, 0, 1, 0, 0}, 1.0, 0.0},  // zero-length bond reads straight
    };
    for (const Case& k : cases) {
        auto set = pointSetFrom(k.points);
        // Angle is the cosine between successive bond vectors, so a straight chain reads 1; the
        // end points have no bend and read 0.
        EXPECT_EQ(set->Angle(0), 0.0);
        EXPECT_EQ(set->Angle(2), 0.0);
        EXPECT_NEAR(set->Angle(1), k.cosine, 1e-15);
        EXPECT_NEAR(set->energy(), k.penalty, 1e-15);
    }
    // A zig-zag of four points: two reversals add up.
    auto zigzag = pointSetFrom({0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0});
    // Both middle points reverse, and each adds a penalty of 1.
    EXPECT_NEAR(zigzag->energy(), 2.0, 1e-15);
}

TEST(PointSetGaussian, CacheHoldsUnitDeviateAndResets) {
    // Clears any cached deviate so that the first draw after srand(7) can be reproduced.
    resetPointSetGaussian();
    std::srand(7);
    const double a = gaussian(0.0, 1.0);
    const double b = gaussian(0.0, 1.0);
    resetPointSetGaussian();
    std::srand(7);
    // With the same seed, gaussian(mean, sd) is mean + sd times the unit deviate drawn before.
    EXPECT_EQ(gaussian(10.0, 2.0), 10.0 + 2.0 * a);
    const int next = std::rand();
    EXPECT_EQ(gaussian(-3.0, 0.5), -3.0 + 0.5 * b);  // served from the cache: no draw
    std::srand(7);
    resetPointSetGaussian();
    gaussian(0.0, 1.0);
    // After reseeding, a single call uses up exactly the draws that made a and b, so the next rand
    // equals `next`; this proves the cached second call made no draw.
    EXPECT_EQ(std::rand(), next);
    resetPointSetGaussian();

    double sum = 0.0;
    double sumSq = 0.0;
    constexpr int kDraws = 20000;
    for (int i = 0; i < kDraws; ++i) {
        const double g = gaussian(0.0, 1.0);
        ASSERT_TRUE(std::isfinite(g));
        sum += g;
        sumSq += g * g;
    }
    // The mean and the mean square of 20000 deviates must lie within 0.05 of 0 and 1; the standard
    // error of the mean is about 0.007.
    EXPECT_NEAR(sum / kDraws, 0.0, 0.05);
    EXPECT_NEAR(sumSq / kDraws, 1.0, 0.05);
    resetPointSetGaussian();
}

TEST(PointSetMove, InteriorPointStaysOnItsCircle) {
    auto set = ubiquitinCa();
    auto before = copyOf(*set);
    std::srand(11);
    for (int i = 1; i < set->n - 1; ++i) {
        double out[3];
        // The new place goes to `out`, which keeps its distances to both neighbours, so it lies on
        // the circle about their axis.
        EXPECT_TRUE(set->move(i, out));
        const double* prev = &set->xyz[3 * (i - 1)];
        const double* next = &set->xyz[3 * (i + 1)];
        const double* p = &set->xyz[3 * i];
        EXPECT_NEAR(Distance(out, prev), Distance(p, prev), 1e-9) << i;
        EXPECT_NEAR(Distance(out, next), Distance(p, next), 1e-9) << i;
    }
    // move writes only to `out`; the set itself is unchanged.
    EXPECT_EQ(maxDeviation(*set, *before), 0.0);

    // On the neighbours' line, or with coincident neighbours: no circle, no move.
    for (const std::vector<double>& points :
         {std::vector<double>{0, 0, 0, 1, 1, 1, 2, 2, 2}, std::vector<double>{0, 0, 0, 1, 2, 3, 0, 0, 0}}) {
        auto line = pointSetFrom(points);
        double out[3];
        line->move(1, out);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], points[3 + k]);
    }
}

TEST(PointSetMove, ChainEndsLandNearBondLengthFromNeighbour) {
    auto set = ubiquitinCa();
    resetPointSetGaussian();
    std::srand(5);
    for (int trial = 0; trial < 50; ++trial) {
        for (int i : {0, set->n - 1}) {
            double out[3];
            // An end point has one neighbour and is expected within 0.5 Å of 3.803 Å from it.
            set->move(i, out);
            const int neighbour = i == 0 ? 1 : set->n - 2;
            const double d = Distance(out, &set->xyz[3 * neighbour]);
            EXPECT_GT(d, 3.803 - 0.5);
            EXPECT_LT(d, 3.803 + 0.5);
        }
    }
    auto single = pointSetFrom({1, 2, 3});
    double out[3];
    // A lone point keeps its x and z; y is not checked.
    single->move(0, out);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[2], 3.0);
    // Resets so that a cached deviate does not reach later tests.
    resetPointSetGaussian();
}

}  // namespace
}  // namespace kestrelon
