// Reduced-model builders: bond geometry of O, H, CB and centroid, chain growth, phi/psi and set copies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geometry/vec_operations.h"
#include "model/reconstructor.h"

namespace kestrelon {
namespace {

using R = Reconstructor;

double angleDeg(const double* a, const double* b, const double* c) {
    double u[3], v[3];
    for (int k = 0; k < 3; ++k) u[k] = a[k] - b[k], v[k] = c[k] - b[k];
    return std::acos(dotProduct(u, v) / (calcMagnitude(u) * calcMagnitude(v))) * 180.0 / 3.14159265358979;
}

// Signed dihedral with exact trigonometry, for checking the builders independently of calcDihedral.
double dihedralDeg(const double* p0, const double* p1, const double* p2, const double* p3) {
    double b1[3], b2[3], b3[3], n1[3], n2[3], m[3];
    for (int k = 0; k < 3; ++k) b1[k] = p1[k] - p0[k], b2[k] = p2[k] - p1[k], b3[k] = p3[k] - p2[k];
    crossProductPass(b1, b2, n1);
    crossProductPass(b2, b3, n2);
    crossProductPass(n1, n2, m);
    const double y = dotProduct(m, b2) / calcMagnitude(b2);
    return std::atan2(y, dotProduct(n1, n2)) * 180.0 / 3.14159265358979;
}

std::unique_ptr<R> chain(const std::string& seq, double phi, double psi) {
    auto e = std::make_unique<R>(0, ModelInput{seq, std::string(seq.size(), 'C'), std::string(seq.size(), '-'), {}},
                                 static_cast<int>(seq.size()), 19, RunParameters{}, "x", "none");
    for (int i = 0; i < e->size; ++i) {
        e->exp_phipsi(i, 0) = phi;
        e->exp_phipsi(i, 1) = psi;
    }
    e->setDefaultCentroidValues();
    e->phipsi2coordinatesAll();
    return e;
}

// The builders' angle constant 3.1415 turns every angle by a factor 3.1415/π.
constexpr double kAngleScale = 3.1415 / 3.14159265358979;

TEST(ReducedModel, BuiltAtomsHaveTheirBondGeometry) {
    auto e = chain("AGADAKAA", -60.0, -45.0);
    const int L = e->size;
    for (int i = 0; i < L; ++i) {
        SCOPED_TRACE(i);
        const double* n = e->exp_coords(i, R::N);
        const double* ca = e->exp_coords(i, R::CA);
        const double* c = e->exp_coords(i, R::C);
        // O: 1.231 Å from C, 120.8° at C, in the peptide plane, away from the next N (own N for the last).
        const double* nextN = e->exp_coords(i + 1 < L ? i + 1 : i, R::N);
        EXPECT_NEAR(calcDistanceVO(c, e->exp_coords(i, R::O)), 1.231, 1e-12);
        EXPECT_NEAR(angleDeg(ca, c, e->exp_coords(i, R::O)), 180.0 - (180.0 - 120.8) * kAngleScale, 1e-9);
        EXPECT_NEAR(std::fabs(dihedralDeg(nextN, ca, c, e->exp_coords(i, R::O))), 180.0 * kAngleScale, 1e-9);
        // H: 1.02 Å from N, 123° at N, from the previous C (own C for the first residue).
        const double* prevC = e->exp_coords(i > 0 ? i - 1 : 0, R::C);
        EXPECT_NEAR(calcDistanceVO(n, e->exp_coords(i, R::H)), 1.02, 1e-12);
        EXPECT_NEAR(angleDeg(prevC, n, e->exp_coords(i, R::H)), 180.0 - (180.0 - 123.0) * kAngleScale, 1e-9);
        // CB: 1.521 Å from CA, 110.4° at CA and dihedral C-N-CA-CB of -123.025 turned by 3.1415/π.
        const double* cb = e->exp_coords(i, R::CB);
        EXPECT_NEAR(calcDistanceVO(ca, cb), 1.521, 1e-12);
        EXPECT_NEAR(angleDeg(n, ca, cb), 180.0 - (180.0 - 110.4) * kAngleScale, 1e-9);
        EXPECT_NEAR(dihedralDeg(c, n, ca, cb), -123.025 * kAngleScale, 1e-9);
        EXPECT_NEAR(calcDihedral(c, n, ca, cb), -123.025, 0.005);  // as the engine itself measures it
    }
    // Glycine: centroid is its CB. Others: the centroid table of their type.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(e->exp_coords(1, R::CT, k), e->exp_coords(1, R::CB, k));
    EXPECT_NEAR(calcDistanceVO(e->exp_coords(3, R::CA), e->exp_coords(3, R::CT)), 2.554, 1e-12);  // D
    EXPECT_NEAR(calcDistanceVO(e->exp_coords(5, R::CA), e->exp_coords(5, R::CT)), 3.576, 1e-12);  // K
}

TEST(ReducedModel, ChainBondsAndPhiPsiRoundTrip) {
    auto e = std::make_unique<R>(0, ModelInput{"ACDEFGHIKLMN", std::string(12, 'C'), std::string(12, '-'), {}}, 12, 19,
                                 RunParameters{}, "x", "none");
    const double phis[12] = {0, -60, -120, -75, 60, -150, -90, -65, 80, -140, -57, -100};
    const double psis[12] = {140, -45, 130, 150, 40, 160, -30, -40, 10, 135, -47, 0};
    for (int i = 0; i < 12; ++i) e->exp_phipsi(i, 0) = phis[i], e->exp_phipsi(i, 1) = psis[i];
    e->setDefaultCentroidValues();
    e->phipsi2coordinatesAll();
    for (int i = 1; i < 12; ++i) {
        EXPECT_NEAR(calcDistanceVO(e->exp_coords(i - 1, R::C), e->exp_coords(i, R::N)), 1.329, 1e-12);
        EXPECT_NEAR(calcDistanceVO(e->exp_coords(i, R::N), e->exp_coords(i, R::CA)), 1.458, 1e-12);
        EXPECT_NEAR(calcDistanceVO(e->exp_coords(i, R::CA), e->exp_coords(i, R::C)), 1.525, 1e-12);
        // Trans peptide bonds: omega within the 3.1415 artefact of 180.
        EXPECT_NEAR(std::fabs(dihedralDeg(e->exp_coords(i - 1, R::CA), e->exp_coords(i - 1, R::C),
                                          e->exp_coords(i, R::N), e->exp_coords(i, R::CA))),
                    180.0, 1e-9);
    }
    e->calcPhiPsiExpAll();
    EXPECT_EQ(e->exp_phipsi(0, 0), 180.0);
    EXPECT_EQ(e->exp_phipsi(11, 1), 180.0);
    for (int i = 1; i < 12; ++i) EXPECT_NEAR(e->exp_phipsi(i, 0), phis[i], 0.02) << i;
    for (int i = 0; i < 11; ++i) EXPECT_NEAR(e->exp_phipsi(i, 1), psis[i], 0.02) << i;
}

TEST(ReducedModel, CisFlagAndChainBuilderIndexMessages) {
    auto e = chain("AAAAAAAAA", -120.0, 130.0);
    auto omega = [&](int i) {
        return dihedralDeg(e->exp_coords(i - 1, R::CA), e->exp_coords(i - 1, R::C), e->exp_coords(i, R::N),
                           e->exp_coords(i, R::CA));
    };
    e->exp_phipsi(3, 2) = 1.0;
    e->exp_phipsi(5, 2) = 0.9999;  // anything but exactly 1.0 is trans
    e->phipsi2coordinatesAll();
    EXPECT_NEAR(omega(4), 0.0, 1e-9);
    EXPECT_NEAR(std::fabs(omega(6)), 180.0, 1e-9);

    const std::vector<double> before = e->exp_coords.values();
    testing::internal::CaptureStdout();
    e->addN(9);
    e->addCA(9);
    e->addC(9);
    e->addCA(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "index out of bounds in function addN(int index) \n"
              "index out of bounds (index>= size) in function addN(int index) \n"
              "index out of bounds in function addN(int index) \n"
              "index passed 0, out of bounds in function addN(int index) \n");
    EXPECT_EQ(e->exp_coords.values(), before);
    e->addN(0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(e->exp_coords(0, R::N, k), 0.0);
}

// The axis of the atom builder follows the A→B bond whatever the sign of single components:
// an N→CA bond along y (x exactly 0) must give the same proline centroid as any other frame.
TEST(ReducedModel, BuilderAxisDoesNotMirrorOnZeroComponent) {
    auto e = std::make_unique<R>(0, ModelInput{"PPPPPPPPP", std::string(9, 'C'), std::string(9, '-'), {}}, 9, 19,
                                 RunParameters{}, "x", "none");
    const double n[3] = {0.0, 0.0, 0.0}, ca[3] = {0.0, 1.458, 0.0}, c[3] = {1.4, 2.0, 0.3};
    for (int k = 0; k < 3; ++k) {
        e->exp_coords(0, R::N, k) = n[k];
        e->exp_coords(0, R::CA, k) = ca[k];
        e->exp_coords(0, R::C, k) = c[k];
        // Residue 1: the same geometry moved so that no component of N→CA is zero.
        e->exp_coords(1, R::N, k) = n[k] + 3.0;
        e->exp_coords(1, R::CA, k) = ca[k] + 3.0 + (k == 0 ? 0.2 : 0.0);
        e->exp_coords(1, R::C, k) = c[k] + 3.0;
    }
    for (int i : {0, 1}) {
        e->addCentroid(i, 64.015, 1.871, -121.536);  // the proline row: an acute bond angle
        const double d = dihedralDeg(e->exp_coords(i, R::C), e->exp_coords(i, R::N), e->exp_coords(i, R::CA),
                                     e->exp_coords(i, R::CT));
        EXPECT_NEAR(d, -121.536 * kAngleScale, 1e-9) << i;
        EXPECT_NEAR(angleDeg(e->exp_coords(i, R::N), e->exp_coords(i, R::CA), e->exp_coords(i, R::CT)),
                    180.0 - (180.0 - 64.015) * kAngleScale, 1e-9);
    }
}

TEST(ReducedModel, ReadCopyBuildsFromInputBackboneAndDegenerateInputStaysFinite) {
    auto ref = chain("GADKBAAAA", -65.0, -40.0);
    const int L = ref->size;
    std::vector<double> read(static_cast<std::size_t>(L) * 9);
    for (int i = 0; i < L; ++i)
        for (int a = 0; a < 3; ++a)
            for (int k = 0; k < 3; ++k) read[(i * 3 + a) * 3 + k] = ref->exp_coords(i, a, k);
    auto e = std::make_unique<R>(0, ModelInput{"GADKBAAAA", std::string(L, 'C'), std::string(L, '-'), {}}, L, 19,
                                 RunParameters{}, "x", "none");
    e->copycoordsRead2Exp(read.data());
    for (int i = 0; i < L; ++i)
        for (int s = 0; s < 6; ++s)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(e->exp_coords(i, s, k), ref->exp_coords(i, s, k));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(e->exp_coords(0, R::CT, k), e->exp_coords(0, R::CB, k));
    // 'B' takes the aspartate centroid geometry.
    EXPECT_EQ(e->exp_phipsi(4, 4), 2.554);
    EXPECT_NEAR(calcDistanceVO(e->exp_coords(4, R::CA), e->exp_coords(4, R::CT)), 2.554, 1e-12);
    // Copies into the best sets.
    e->copycoordsExp2Best();
    e->calcPhiPsiExpAll();
    e->copyExpPhiPsi2Best();
    EXPECT_EQ(e->best_coords.values(), e->exp_coords.values());
    EXPECT_EQ(e->best_phipsi.values(), e->exp_phipsi.values());

    // Every atom of the input at one point: nothing may become NaN.
    std::vector<double> collapsed(read.size(), 1.5);
    e->copycoordsRead2Exp(collapsed.data());
    e->calcPhiPsiExpAll();
    for (double v : e->exp_coords.values()) EXPECT_TRUE(std::isfinite(v));
    for (double v : e->exp_phipsi.values()) EXPECT_TRUE(std::isfinite(v));
}

TEST(ReducedModel, PartialRebuildKeepsEarlierResidues) {
    auto e = chain("AAAAAAAAAA", -60.0, -45.0);
    const Grid3<double> before = e->exp_coords;
    e->exp_phipsi(6, 0) = -100.0;
    e->phipsi2coordinates(6);
    for (int i = 0; i < 6; ++i)
        for (int s = 0; s < 7; ++s)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(e->exp_coords(i, s, k), before(i, s, k)) << i << " " << s;
    EXPECT_NE(e->exp_coords(6, R::C, 0), before(6, R::C, 0));
    // The full rebuild from the same angles gives the same atoms of the rebuilt residues.
    auto full = chain("AAAAAAAAAA", -60.0, -45.0);
    full->exp_phipsi(6, 0) = -100.0;
    full->phipsi2coordinatesAll();
    for (int i = 6; i < 10; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(e->exp_coords(i, R::CB, k), full->exp_coords(i, R::CB, k));
}

TEST(ReducedModel, ExtendedDefaultsReferenceCopiesAndVectorHelpers) {
    auto e = chain("AGAAAAAAA", -60.0, -45.0);
    e->setPhiPsiExtended();
    for (Grid2<double>* set : {&e->exp_phipsi, &e->cur_phipsi, &e->best_phipsi}) {
        EXPECT_EQ((*set)(4, 0), 180.0);
        EXPECT_EQ((*set)(4, 3), 135.0);
        EXPECT_EQ((*set)(4, 5), -150.0);
    }
    e->setDefaultCentroidValues();
    EXPECT_EQ(e->exp_phipsi(1, 6), 5.0);
    EXPECT_EQ(e->exp_phipsi(0, 3), 110.261);

    // Without reference coordinates the copies refuse and change nothing.
    const std::vector<double> before = e->exp_coords.values();
    testing::internal::CaptureStderr();
    e->copycoordsTrueBB2exp_coords();
    e->copycoordsTrueCT2exp_coords();
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(e->exp_coords.values(), before);

    Grid3<double> ref(e->size, 6, 3);
    for (int i = 0; i < e->size; ++i)
        for (int k = 0; k < 3; ++k) {
            for (int s : {0, 1, 2}) ref(i, s, k) = e->exp_coords(i, s, k);
            ref(i, 3, k) = e->exp_coords(i, R::O, k);
            ref(i, 4, k) = 7.0;
            ref(i, 5, k) = 8.0;
        }
    e->setReferenceCoords(ref);
    e->copycoordsTrueCT2exp_coords();
    EXPECT_EQ(e->exp_coords(0, R::CB, 0), 7.0);
    EXPECT_EQ(e->exp_coords(0, R::CT, 1), 8.0);
    EXPECT_NEAR(calcDistanceVO(e->exp_coords(1, R::CA), e->exp_coords(1, R::CB)), 1.521, 1e-12);  // glycine rebuilt

    const double x[3] = {1, 0, 0}, y[3] = {0, 2, 0}, z[3] = {0, 0, 3}, zero[3] = {0, 0, 0};
    EXPECT_EQ(rnorm(y), 2.0);
    EXPECT_EQ(sineca(x, y), 0.0);
    EXPECT_EQ(sineca(x, zero), 1.0);
    EXPECT_EQ(e->multprod(x, y, z), 1.0);
    EXPECT_EQ(e->multprod(y, x, z), -1.0);
    EXPECT_EQ(e->multprod(x, zero, z), 0.0);
}

}  // namespace
}  // namespace kestrelon
