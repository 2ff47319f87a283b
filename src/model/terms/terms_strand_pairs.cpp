// Strand-pair probability terms: every pair of steps on two strands looked up in the four
// strand-pair tables, summed as negative logarithms, and a quadratic best-partner cost.
#include <cmath>
#include <iostream>

#include "geometry/vec_operations.h"
#include "model/reconstructor.h"
#include "model/terms/strand_pair_bins.h"
#include "tables/stts.h"

namespace kestrelon {

namespace {

// Probabilities are floored here before their logarithm; its logarithm is the baseline of the
// distance and combined terms, so a pair at the floor adds nothing to them.
constexpr double kProbabilityFloor = 0.002;
// lccStrandR treats midpoints closer than this as no pair at all.
constexpr double kClosestPairDistance = 3.5;
// The combined term scores only pairs closer than this; farther pairs add exactly 0.
constexpr double kPairedDistance = 6.5;
// Values of a pair of strand steps in strandPairvals.
enum PairValue { kR = 0, kHb = 1, kPhi = 2, kSigma = 3, kTheta = 4 };
// Ideal partner geometry of calccostStrandPairs and the weight of its hb part.
constexpr double kIdealDistance = 4.5;
constexpr double kIdealTheta = 145.0;
constexpr double kIdealHb = 2.0;
constexpr double kHbCostWeight = 5.0;

double floored(double p) { return p < kProbabilityFloor ? kProbabilityFloor : p; }

}  // namespace

double Reconstructor::lccStrandR(int s, int k, int t, int l) const {
    const double r = strandPairvals(s, k, t, l)[kR];
    if (r < kClosestPairDistance) return kProbabilityFloor;
    const int bin = strandDistanceBin(r);
    const int gap = strandGapClass(strandGap(s, t));
    // Inside the range the stored value is used as it stands, even below the floor.
    if (bin < 3 && gap > 0) return stts->Pss_r[bin][gap];
    return kProbabilityFloor;
}

double Reconstructor::lccStrandSigma(int s, int k, int t, int l) const {
    const double* v = strandPairvals(s, k, t, l);
    return floored(
        stts->Pss_sigma[strandDistanceBin(v[kR])][strandGapClass(strandGap(s, t))][strandSigmaBin(v[kSigma])]);
}

double Reconstructor::lccStrandPhiTheta(int s, int k, int t, int l) const {
    const double* v = strandPairvals(s, k, t, l);
    return floored(stts->Pss_phi_theta[strandDistanceBin(v[kR])][strandGapClass(strandGap(s, t))][strandPhiBin(v[kPhi])]
                                      [strandThetaBin(v[kTheta])]);
}

double Reconstructor::lccStrandHb(int s, int k, int t, int l) const {
    const double* v = strandPairvals(s, k, t, l);
    return floored(stts->Pss_hb[strandDistanceBin(v[kR])][strandGapClass(strandGap(s, t))][strandHbBin(v[kHb])]);
}

namespace {

// Visits every step k of every strand s against every step l of every other strand t, in this
// nesting order (both orders of each strand pair).
template <class Visit>
void forEachStepPair(const Reconstructor& m, Visit visit) {
    for (int s = 0; s < m.strandCount; ++s) {
        const int stepsS = m.strandSegments[static_cast<std::size_t>(s)].length - 1;
        for (int k = 0; k < stepsS; ++k) {
            for (int t = 0; t < m.strandCount; ++t) {
                if (t == s) continue;
                const int stepsT = m.strandSegments[static_cast<std::size_t>(t)].length - 1;
                for (int l = 0; l < stepsT; ++l) visit(s, k, t, l);
            }
        }
    }
}

}  // namespace

double Reconstructor::gccStrandPairs_dist() const {
    const double logFloor = std::log(kProbabilityFloor);
    double sum = 0.0;
    forEachStepPair(*this, [&](int s, int k, int t, int l) { sum += std::log(lccStrandR(s, k, t, l)) - logFloor; });
    return -sum * params.weightStrandPairR;
}

double Reconstructor::gccStrandPairs_dist_out() const {
    const double logFloor = std::log(kProbabilityFloor);
    double sum = 0.0;
    forEachStepPair(*this, [&](int s, int k, int t, int l) {
        const double e = (logFloor - std::log(lccStrandR(s, k, t, l))) * params.weightStrandPairR;
        std::cout << s << "," << k << "," << t << "," << l << std::endl;
        std::cout << "r dist: \t" << strandPairvals(s, k, t, l)[kR] << std::endl;
        std::cout << "R energy: \t" << e << std::endl;
        std::cout << "Log Sum: \t" << sum << std::endl;
        sum += e;
    });
    return sum;
}

double Reconstructor::gccStrandPairs_sigma() const {
    double sum = 0.0;
    forEachStepPair(*this, [&](int s, int k, int t, int l) { sum += std::log(lccStrandSigma(s, k, t, l)); });
    return -params.weightStrandPairSigma * sum;
}

double Reconstructor::gccStrandPairs_hb() const {
    double sum = 0.0;
    forEachStepPair(*this, [&](int s, int k, int t, int l) { sum += std::log(lccStrandHb(s, k, t, l)); });
    return -params.weightStrandPairHb * sum;
}

double Reconstructor::gccStrandPairs_phitheta() const {
    double sum = 0.0;
    forEachStepPair(*this, [&](int s, int k, int t, int l) { sum += std::log(lccStrandPhiTheta(s, k, t, l)); });
    return -params.weightStrandPairPhiTheta * sum;
}

double Reconstructor::gccStrandPairsAll() const {
    const double negLogFloor = -std::log(kProbabilityFloor);
    const double baseline = negLogFloor * params.weightStrandPairR + negLogFloor * params.weightStrandPairHb +
                            negLogFloor * params.weightStrandPairSigma + negLogFloor * params.weightStrandPairPhiTheta;
    double sum = 0.0;
    forEachStepPair(*this, [&](int s, int k, int t, int l) {
        double e = baseline;
        if (strandPairvals(s, k, t, l)[kR] < kPairedDistance) {
            e = -(params.weightStrandPairR * std::log(lccStrandR(s, k, t, l)) +
                  params.weightStrandPairHb * std::log(lccStrandHb(s, k, t, l)) +
                  params.weightStrandPairSigma * std::log(lccStrandSigma(s, k, t, l)) +
                  params.weightStrandPairPhiTheta * std::log(lccStrandPhiTheta(s, k, t, l)));
        }
        sum += e - baseline;
    });
    return sum;
}

double Reconstructor::calccostStrandPairs() const {
    double total = 0.0;
    for (int s = 0; s < strandCount; ++s) {
        const int stepsS = strandSegments[static_cast<std::size_t>(s)].length - 1;
        for (int k = 0; k < stepsS; ++k) {
            bool haveBest = false;
            double best = 0.0;
            // Only strands numbered below s, so each couple of strands is scored once.
            for (int t = 0; t < s; ++t) {
                const int stepsT = strandSegments[static_cast<std::size_t>(t)].length - 1;
                for (int l = 0; l < stepsT; ++l) {
                    const std::array<double, 5> v = strandStepPairValues(s, k, t, l);
                    const double r = v[kR];
                    const double hb = v[kHb];
                    const double theta = v[kTheta];
                    const double dr = r - kIdealDistance;
                    const double dtheta = kIdealTheta - theta;
                    const double dhb = kIdealHb - hb;
                    const double cost = dr * dr + dtheta * dtheta + kHbCostWeight * (dhb * dhb);
                    if (!haveBest || cost < best) {
                        best = cost;
                        haveBest = true;
                    }
                }
            }
            if (haveBest && best > 0.0) total += best;
        }
    }
    return params.weightStrandPairPhiTheta * total;
}

}  // namespace kestrelon
