// Two-strand engines for the strand-pair tests: the pair values and table cells set by hand so
// that every strand-pair term can be worked out on paper.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "model/terms/term_fixture.h"
#include "tables/stts.h"

namespace kestrelon::testing {

// The five values of step k of strand s against step l of strand t.
inline void setPair(Reconstructor& e, int s, int k, int t, int l, double r, double hb, double phi, double sigma,
                    double theta) {
    double* v = e.strandPairvals(s, k, t, l);
    v[0] = r;
    v[1] = hb;
    v[2] = phi;
    v[3] = sigma;
    v[4] = theta;
}

// Two strands of four residues (three steps each) with three residues between them: gap class 1.
inline std::unique_ptr<Reconstructor> twoStrands(const RunParameters& params = {}) {
    auto e = makeEngine("AAAAAAAAAAA", "EEEECCCEEEE", std::string(11, 'e'), params);
    EXPECT_EQ(e->strandCount, 2);
    EXPECT_EQ(e->strandGap(0, 1), 3);
    return e;
}

inline RunParameters strandWeights(double r, double phiTheta, double hb, double sigma) {
    RunParameters p;
    p.weightStrandPairR = r;
    p.weightStrandPairPhiTheta = phiTheta;
    p.weightStrandPairHb = hb;
    p.weightStrandPairSigma = sigma;
    return p;
}

// Every ordered pair of steps far apart except two: A = (0,0 | 1,2) at 4.5 A and its reverse
// B = (1,2 | 0,0) at 3.0 A; one far pair has a NaN distance. The tables hold only the cells read.
inline std::unique_ptr<Reconstructor> scoredStrands(const RunParameters& params) {
    auto e = twoStrands(params);
    STTS& t = *e->stts;
    t.Pss_r[1][1] = 0.05;
    t.Pss_r[0][1] = 0.003;  // not read: 3.0 A is below the distance look-up's range
    t.Pss_sigma[1][1][2] = 0.9;
    t.Pss_sigma[0][1][0] = 0.001;
    t.Pss_sigma[3][1][2] = 0.2;
    t.Pss_hb[1][1][19] = 0.3;
    t.Pss_hb[0][1][0] = 0.0;
    t.Pss_hb[3][1][10] = 0.1;
    t.Pss_phi_theta[1][1][2][4] = 0.04;
    t.Pss_phi_theta[0][1][1][0] = 0.5;
    t.Pss_phi_theta[3][1][2][2] = 0.25;
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l) setPair(*e, s, k, 1 - s, l, 10.0, 1.0, 0.0, 90.0, 90.0);
    setPair(*e, 0, 0, 1, 2, 4.5, 1.95, 0.0, 90.0, 160.0);
    setPair(*e, 1, 2, 0, 0, 3.0, 0.05, -50.0, 10.0, 10.0);
    setPair(*e, 1, 1, 0, 1, std::numeric_limits<double>::quiet_NaN(), 1.0, 0.0, 90.0, 90.0);
    return e;
}

}  // namespace kestrelon::testing
