// Strand geometry: a frame per strand step, five values per pair of steps on two strands,
// and the strand-pair summary with the greedy pairing of strands into sheets.
#include <cmath>
#include <iostream>
#include <vector>

#include "geometry/vec_operations.h"
#include "model/reconstructor.h"

namespace kestrelon {

namespace {

constexpr double kPi = 3.1415;  // this routine's own value
constexpr double kNoDistance = 10000.0;
constexpr double kNoScore = 100000.0;
constexpr int kMaxPartners = 2;
// Strand-pair score: axes within |cos| 0.8 of (anti)parallel and midlines closer than 5.5 A cost least.
constexpr double kAlignedCosine = 0.8;
constexpr double kPairedMidline = 5.5;

void difference(const double* a, const double* b, double* out) {
    for (int c = 0; c < 3; ++c) out[c] = a[c] - b[c];
}

// A strand segment's axis (first CA to last CA) and the midpoint of those two CAs.
struct StrandLine {
    double axis[3];
    double mid[3];
};

StrandLine strandLine(const Grid3<double>& coords, const Segment& seg) {
    const double* first = coords(seg.start, Reconstructor::CA);
    const double* last = coords(seg.start + seg.length - 1, Reconstructor::CA);
    StrandLine line{};
    for (int c = 0; c < 3; ++c) {
        line.axis[c] = last[c] - first[c];
        line.mid[c] = (first[c] + last[c]) / 2.0;
    }
    return line;
}

// Slides a window of the shorter strand's length along the longer strand and returns the
// distance from the shorter strand's midpoint to the closest window midpoint.
double closestWindowDistance(const Grid3<double>& coords, const Segment& shortSeg, const Segment& longSeg,
                             const double* shortMid) {
    double D = kNoDistance;
    const int g = longSeg.length - shortSeg.length;
    for (int m = 0; m <= g; ++m) {
        const double* w1 = coords(longSeg.start + m, Reconstructor::CA);
        const double* w2 = coords(longSeg.start + m + shortSeg.length - 1, Reconstructor::CA);
        double window[3];
        for (int c = 0; c < 3; ++c) window[c] = (w1[c] + w2[c]) / 2.0;
        const double dist = calcDistanceVO(shortMid, window);
        if (dist < D) D = dist;
    }
    return D;
}

}  // namespace

void Reconstructor::calculateStrandVectorsAll() {
    for (int s = 0; s < strandCount; ++s) {
        const Segment& seg = strandSegments[static_cast<std::size_t>(s)];
        for (int k = 0; k < seg.length - 1; ++k) {
            const int r = seg.start + k;
            double* point = strandVectors(s, k, 0);
            double* axis = strandVectors(s, k, 1);
            double* carbonyl1 = strandVectors(s, k, 2);
            double* carbonyl2 = strandVectors(s, k, 3);
            const double* n = exp_coords(r, N);
            for (int c = 0; c < 3; ++c) point[c] = n[c];
            difference(exp_coords(r + 1, C), n, axis);
            double a[3];
            double b[3];
            difference(exp_coords(r, O), exp_coords(r, C), a);
            difference(exp_coords(r + 1, O), exp_coords(r + 1, C), b);
            unitVectorPass(a, carbonyl1);
            unitVectorPass(b, carbonyl2);
        }
    }
}

void Reconstructor::globalCalcStrandPairvals() {
    // Worked out when first read: a scoring run never reads them.
    strandPairvals.setAllFrom(strandVectors, &Reconstructor::stepPairValues);
}

std::array<double, 5> Reconstructor::strandStepPairValues(int s, int k, int t, int l) const {
    return stepPairValues(strandVectors, s, k, t, l);
}

std::array<double, 5> Reconstructor::stepPairValues(const StrandFrames& frames, int s, int k, int t, int l) {
    const double* p1 = frames(s, k, 0);
    const double* a1 = frames(s, k, 1);
    const double* p2 = frames(t, l, 0);
    const double* a2 = frames(t, l, 1);

    double m1[3];
    double m2[3];
    double d[3];
    for (int c = 0; c < 3; ++c) {
        m1[c] = p1[c] + 0.5 * a1[c];
        m2[c] = p2[c] + 0.5 * a2[c];
        d[c] = m2[c] - m1[c];
    }
    double u1[3];
    double u2[3];
    unitVectorPass(a1, u1);
    unitVectorPass(a2, u2);
    const double r = calcMagnitude(d);
    double n[3];
    unitVectorPass(d, n);  // zero when the midpoints coincide

    const double theta = calcAngleDegrees(u1, u2);
    const double sigma = calcAngleDegrees(u1, d);

    // Rotation of the second axis about the first, seen in the frame (c1, c2) perpendicular to u1.
    double c1[3];
    double c2[3];
    crossProductPass(u1, n, c1);
    crossProductPass(u1, c1, c2);
    const double y = dotProduct(u2, c1);
    const double x = dotProduct(u2, c2);
    // The single-argument arc tangent keeps phi within +-90 degrees. When the second axis has no
    // component across the first (parallel axes, or coinciding midpoints) the angle is undefined: 0.
    const double phi = (x == 0.0 && y == 0.0) ? 0.0 : std::atan(x / y) * 180.0 / kPi;

    const double* o1a = frames(s, k, 2);
    const double* o1b = frames(s, k, 3);
    const double* o2a = frames(t, l, 2);
    const double* o2b = frames(t, l, 3);
    const double hb = (std::fabs(dotProduct(n, o1a)) + std::fabs(dotProduct(n, o1b)) + std::fabs(dotProduct(n, o2a)) +
                       std::fabs(dotProduct(n, o2b))) /
                      2.0;

    return {r, hb, phi, sigma, theta};
}

void Reconstructor::localCalcStrandPairvals(int s, int k, int t, int l) {
    const std::array<double, 5> v = strandStepPairValues(s, k, t, l);
    double* out = strandPairvals(s, k, t, l);
    for (int q = 0; q < 5; ++q) out[q] = v[static_cast<std::size_t>(q)];
}

void Reconstructor::globalCalcStrandHighLevel() {
    measureStrandPairs();
    pairStrandsIntoSheets();
}

void Reconstructor::measureStrandPairs() {
    for (int s = 0; s < strandCount; ++s) {
        const Segment& segS = strandSegments[static_cast<std::size_t>(s)];
        const StrandLine lineS = strandLine(exp_coords, segS);
        for (int t = 0; t < strandCount; ++t) {
            const Segment& segT = strandSegments[static_cast<std::size_t>(t)];
            const StrandLine lineT = strandLine(exp_coords, segT);
            double D = kNoDistance;
            if (segS.length == segT.length) {
                D = calcDistanceVO(lineS.mid, lineT.mid);
            } else {
                const bool sShorter = segS.length < segT.length;
                D = closestWindowDistance(exp_coords, sShorter ? segS : segT, sShorter ? segT : segS,
                                          sShorter ? lineS.mid : lineT.mid);
            }
            double unitS[3];
            double unitT[3];
            unitVectorPass(lineS.axis, unitS);
            unitVectorPass(lineT.axis, unitT);
            strandHighLevel(s, t, 0) = D;
            strandHighLevel(s, t, 1) = dotProduct(unitS, unitT);
            strandHighLevel(s, t, 2) = 0.0;
        }
    }
}

// Greedy pairing from the closest pair outwards. A strand takes at most two partners, and every
// pass leaves at least two strands with fewer than two.
void Reconstructor::pairStrandsIntoSheets() {
    std::vector<int> partners(static_cast<std::size_t>(strandCount), 0);
    int withTwo = 0;
    for (int pass = 0; pass < strandCount - 1; ++pass) {
        double best = kNoDistance;
        int bestI = -1;
        int bestJ = -1;
        for (int i = 1; i < strandCount; ++i) {
            for (int j = 0; j < i; ++j) {
                const int pi = partners[static_cast<std::size_t>(i)];
                const int pj = partners[static_cast<std::size_t>(j)];
                if (strandHighLevel(i, j, 2) != 0.0 || pi > kMaxPartners - 1 || pj > kMaxPartners - 1) continue;
                const int wouldHaveTwo = withTwo + (pi == 1 ? 1 : 0) + (pj == 1 ? 1 : 0);
                if (strandHighLevel(i, j, 0) < best && wouldHaveTwo <= strandCount - 2) {
                    best = strandHighLevel(i, j, 0);
                    bestI = i;
                    bestJ = j;
                }
            }
        }
        // No pair qualifies (only with degenerate coordinates): nothing more can be paired.
        if (bestI < 0) break;
        strandHighLevel(bestI, bestJ, 2) = 1.0;
        strandHighLevel(bestJ, bestI, 2) = 1.0;
        for (const int r : {bestI, bestJ}) {
            int& p = partners[static_cast<std::size_t>(r)];
            ++p;
            if (p == kMaxPartners) ++withTwo;
        }
    }
}

double Reconstructor::scoreStrandPair(int s, int t) const {
    const double D = strandHighLevel(s, t, 0);
    const double c = strandHighLevel(s, t, 1);
    double x = 0.0;
    if (c > -kAlignedCosine && c < 0.0)
        x = c + kAlignedCosine;
    else if (c >= 0.0 && c < kAlignedCosine)
        x = c - kAlignedCosine;
    const double y = D < kPairedMidline ? 0.0 : D - kPairedMidline;
    return (x * x + 0.1) * (y * y + 1.0);
}

double Reconstructor::scoreExteriorStrand(int s) const {
    double best = kNoScore;
    for (int t = 0; t < strandCount; ++t) {
        if (t == s) continue;
        const double p = scoreStrandPair(s, t);
        if (p < best) best = p;
    }
    return best;
}

double Reconstructor::scoreInteriorStrand(int s) const {
    double best = kNoScore;
    double second = kNoScore + 1.0;
    for (int t = 0; t < strandCount; ++t) {
        if (t == s) continue;
        const double p = scoreStrandPair(s, t);
        std::cout << "test sES " << s << " " << t << " " << p << "\n";
        if (p < best) {
            second = best;
            best = p;
        } else if (p < second) {
            second = p;
        }
    }
    return best + second;
}

double Reconstructor::gccSheetFormation() const {
    double sum = 0.0;
    for (int s = 0; s < strandCount; ++s)
        for (int t = 0; t < strandCount; ++t)
            if (t != s && strandHighLevel(s, t, 2) == 1.0) sum += scoreStrandPair(s, t);
    return sum;
}

}  // namespace kestrelon
