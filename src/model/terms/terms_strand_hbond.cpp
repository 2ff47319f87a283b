// Strand hydrogen-bond terms: a three-factor Gaussian model of one backbone C=O...H-N bond,
// and strand-level terms that match the residues of paired strands and add their bonds.
#include <cmath>
#include <iostream>
#include <vector>

#include "geometry/vec_operations.h"
#include "input/pxml.h"
#include "model/reconstructor.h"
#include "model/terms/strand_matching.h"

namespace kestrelon {

namespace {

// Each Gaussian factor is floored here before its logarithm, so one bad factor costs at
// most -ln(1e-9) and a bond at most three times that.
constexpr double kFactorFloor = 1e-9;
constexpr double kBondDistanceMean = 1.9;
constexpr double kPseudoDistanceMean = 3.9;
constexpr double kDistanceSigma = 0.5;
constexpr double kBondAlignMean = -1.0;
constexpr double kBondAlignSigma = 0.15;
constexpr double kLineAlignMean = 1.0;
constexpr double kLineAlignSigma = 0.11;
constexpr double kBondCutoff = 10.0;
constexpr double kParallelCutoff = 9.0;
constexpr double kNoPick = 100000.0;

// The energy of a bond beyond the cut-off: all three factors at the floor.
double beyondCutoffEnergy() { return -3.0 * std::log(kFactorFloor); }

// ln of exp(-(x - mean)^2 / (2 sigma^2)), the factor floored first; "not above the floor"
// also catches a NaN.
double logFactor(double x, double mean, double sigma) {
    double f = std::exp(-((x - mean) * (x - mean)) / (2.0 * sigma * sigma));
    if (!(f > kFactorFloor)) f = kFactorFloor;
    return std::log(f);
}

void difference(const double* a, const double* b, double* out) {
    for (int k = 0; k < 3; ++k) out[k] = a[k] - b[k];
}

struct BondGeometry {
    double distance;
    double bondCosine;  // C=O against N-H
    double lineCosine;  // C=O against O...H
};

// Carbonyl (C, O) of one residue against the amide (N, H) of another.
BondGeometry bondGeometry(const double* c, const double* o, const double* n, const double* h) {
    double co[3];
    double nh[3];
    double oh[3];
    difference(o, c, co);
    difference(h, n, nh);
    difference(h, o, oh);
    double uco[3];
    double unh[3];
    double uoh[3];
    unitVectorPass(co, uco);
    unitVectorPass(nh, unh);
    unitVectorPass(oh, uoh);
    return {calcDistanceVO(o, h), dotProduct(uco, unh), dotProduct(uco, uoh)};
}

// Sum of the three log factors of a bond with the given distance mean.
double logFactors(const BondGeometry& g, double distanceMean) {
    return logFactor(g.distance, distanceMean, kDistanceSigma) +
           logFactor(g.bondCosine, kBondAlignMean, kBondAlignSigma) +
           logFactor(g.lineCosine, kLineAlignMean, kLineAlignSigma);
}

// The table entry of residue i of one strand against residue j of the other: for an
// antiparallel couple the direct bond or its mirrored arrangement, for a parallel couple
// the bond to either neighbour across, whichever costs less.
double pairedBondEnergy(const Reconstructor& m, int i, int j, bool antiparallel) {
    double e1;
    double e2;
    if (antiparallel) {
        e1 = m.lccStrandHydrogenDV_generic(i, j);
        e2 = m.lccStrandHydrogenDV_generic_pseudo(i, j);
    } else {
        // The residue before the chain start is the start itself.
        e1 = m.lccStrandHydrogenDV_generic(i, j > 0 ? j - 1 : 0);
        e2 = m.lccStrandHydrogenDV_generic(j, i > 0 ? i - 1 : 0);
    }
    return e2 < e1 ? e2 : e1;
}

}  // namespace

double greedyStrandMatching(const std::vector<double>& table, int rows, int cols, double fallbackValue,
                            std::vector<MatchPick>* picks) {
    auto entry = [&](int a, int b) {
        return table[static_cast<std::size_t>(a) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(b)];
    };
    std::vector<char> rowFree(static_cast<std::size_t>(rows), 1);
    std::vector<char> colFree(static_cast<std::size_t>(cols), 1);
    const int pickCount = rows < cols ? rows : cols;
    double sum = 0.0;
    double largest = 0.0;
    for (int pick = 0; pick < pickCount; ++pick) {
        double best = kNoPick;
        int bestRow = -1;
        int bestCol = -1;
        for (int b = 0; b < cols; ++b) {
            if (!colFree[static_cast<std::size_t>(b)]) continue;
            for (int a = 0; a < rows; ++a) {
                if (!rowFree[static_cast<std::size_t>(a)]) continue;
                const double e = entry(a, b);
                if (e > largest) largest = e;
                if (e < best) {
                    best = e;
                    bestRow = a;
                    bestCol = b;
                }
            }
        }
        if (bestRow < 0) {
            for (int a = 0; a < rows && bestRow < 0; ++a)
                if (rowFree[static_cast<std::size_t>(a)]) bestRow = a;
            for (int b = 0; b < cols && bestCol < 0; ++b)
                if (colFree[static_cast<std::size_t>(b)]) bestCol = b;
            best = fallbackValue;
        }
        rowFree[static_cast<std::size_t>(bestRow)] = 0;
        colFree[static_cast<std::size_t>(bestCol)] = 0;
        if (picks != nullptr) picks->push_back({bestRow, bestCol, best});
        sum += best;
    }
    // Residues of the longer first strand left unmatched cost as much as the worst entry.
    if (rows > cols) sum += static_cast<double>(rows - cols) * largest;
    return sum;
}

double Reconstructor::lccStrandHydrogenDV_generic(int i, int j) const {
    const BondGeometry g = bondGeometry(exp_coords(i, C), exp_coords(i, O), exp_coords(j, N), exp_coords(j, H));
    if (g.distance > kBondCutoff) return beyondCutoffEnergy();
    return 0.0 - logFactors(g, kBondDistanceMean);  // an ideal bond reads 0, not -0
}

double Reconstructor::lccStrandHydrogenDV(int i, int j) const { return lccStrandHydrogenDV_generic(i, j); }

double Reconstructor::lccStrandHydrogenDV_generic_pseudo(int i, int j) const {
    // Both bonds reversed and the hydrogen reflected through its N: the arrangement in
    // which the two groups point away from each other, scored as if it were a bond.
    const double* c = exp_coords(i, C);
    const double* o = exp_coords(i, O);
    const double* n = exp_coords(j, N);
    const double* h = exp_coords(j, H);
    double a[3];
    double b[3];
    double p[3];
    double v[3];
    difference(c, o, a);
    difference(n, h, b);
    for (int k = 0; k < 3; ++k) p[k] = 2.0 * n[k] - h[k];
    difference(p, c, v);
    const double d = calcDistanceVO(p, c);
    if (d > kBondCutoff) return beyondCutoffEnergy();
    double ua[3];
    double ub[3];
    double uv[3];
    unitVectorPass(a, ua);
    unitVectorPass(b, ub);
    unitVectorPass(v, uv);
    const BondGeometry g{d, dotProduct(ua, ub), dotProduct(ua, uv)};
    return 0.0 - logFactors(g, kPseudoDistanceMean);
}

double Reconstructor::lccStrandHydrogenDV_anti(int s, int a, int t, int b) const {
    return lccStrandHydrogenDV_generic(strandSegments[static_cast<std::size_t>(s)].start + a,
                                       strandSegments[static_cast<std::size_t>(t)].start + b);
}

double Reconstructor::lccStrandHydrogenDV_para(int s, int a, int t, int b) const {
    const int i = strandSegments[static_cast<std::size_t>(s)].start + a;
    const int j = strandSegments[static_cast<std::size_t>(t)].start + b;
    // C=O(i) to N-H(j + 1) and C=O(j - 1) to N-H(i). At a chain end one of the partner
    // residues does not exist, and only the bond that exists is scored.
    const bool hasFirst = j + 1 < size;
    const bool hasSecond = j - 1 >= 0;
    BondGeometry first{};
    BondGeometry second{};
    if (hasFirst) first = bondGeometry(exp_coords(i, C), exp_coords(i, O), exp_coords(j + 1, N), exp_coords(j + 1, H));
    if (hasSecond)
        second = bondGeometry(exp_coords(j - 1, C), exp_coords(j - 1, O), exp_coords(i, N), exp_coords(i, H));

    if (hasFirst && hasSecond) {
        if (first.distance > kParallelCutoff && second.distance > kParallelCutoff) return beyondCutoffEnergy();
        // The six logarithms added one after the other.
        double sum = logFactor(first.distance, kBondDistanceMean, kDistanceSigma);
        sum += logFactor(first.bondCosine, kBondAlignMean, kBondAlignSigma);
        sum += logFactor(first.lineCosine, kLineAlignMean, kLineAlignSigma);
        sum += logFactor(second.distance, kBondDistanceMean, kDistanceSigma);
        sum += logFactor(second.bondCosine, kBondAlignMean, kBondAlignSigma);
        sum += logFactor(second.lineCosine, kLineAlignMean, kLineAlignSigma);
        return -sum / 2.0;
    }
    const BondGeometry& only = hasFirst ? first : second;
    if (only.distance > kParallelCutoff) return beyondCutoffEnergy();
    return 0.0 - logFactors(only, kBondDistanceMean);
}

double Reconstructor::scoreStrandStrandHydrogenDVtest(int s, int t) const {
    const Segment& segS = strandSegments[static_cast<std::size_t>(s)];
    const Segment& segT = strandSegments[static_cast<std::size_t>(t)];
    const int ns = segS.length;
    const int nt = segT.length;
    const bool antiparallel = strandHighLevel(s, t, 1) < 0.0;

    std::vector<double> table(static_cast<std::size_t>(ns) * static_cast<std::size_t>(nt));
    std::size_t cell = 0;
    for (int a = 0; a < ns; ++a)
        for (int b = 0; b < nt; ++b)
            table[cell++] = pairedBondEnergy(*this, segS.start + a, segT.start + b, antiparallel);
    return greedyStrandMatching(table, ns, nt, beyondCutoffEnergy());
}

double Reconstructor::scoreStrandStrandHydrogenDV(int s, int t) const {
    const Segment& segS = strandSegments[static_cast<std::size_t>(s)];
    const Segment& segT = strandSegments[static_cast<std::size_t>(t)];
    const bool antiparallel = strandHighLevel(s, t, 1) < 0.0;
    double sum = 0.0;
    for (int a = 0; a < segS.length; ++a) {
        const int i = segS.start + a;
        double rowMin = 0.0;
        for (int b = 0; b < segT.length; ++b) {
            const double e = pairedBondEnergy(*this, i, segT.start + b, antiparallel);
            std::cout << a << "\t" << b << "\t" << e << "\n";
            if (b == 0 || e < rowMin) rowMin = e;
        }
        sum += rowMin;
    }
    return sum;
}

double Reconstructor::gccStrandHydrogenDVstrandwise() {
    globalCalcStrandHighLevel();
    double sum = 0.0;
    // Each paired couple is scored in both orders.
    for (int s = 0; s < strandCount; ++s)
        for (int t = 0; t < strandCount; ++t)
            if (t != s && strandHighLevel(s, t, 2) == 1.0) sum += scoreStrandStrandHydrogenDVtest(s, t);
    return params.weightStrandHydrogen * sum;
}

double Reconstructor::gccStrandHydrogenDV() {
    globalCalcStrandHighLevel();
    double sum = 0.0;
    for (int s = 0; s < strandCount; ++s) {
        const int ns = strandSegments[static_cast<std::size_t>(s)].length;
        for (int a = 0; a < ns; ++a) {
            double best = kNoPick;
            for (int t = 0; t < strandCount; ++t) {
                if (t == s) continue;
                const bool antiparallel = strandHighLevel(s, t, 1) < 0.0;
                const int nt = strandSegments[static_cast<std::size_t>(t)].length;
                for (int b = 0; b < nt; ++b) {
                    const double e =
                        antiparallel ? lccStrandHydrogenDV_anti(s, a, t, b) : lccStrandHydrogenDV_para(s, a, t, b);
                    if (e < best) best = e;
                }
            }
            sum += best;
        }
    }
    return params.weightStrandHydrogen * sum;
}

double Reconstructor::gccPredictedStrandPairs() const {
    double sum = 0.0;
    if (pxml != nullptr) {
        // Rows {i, j} in order until the first whose first index is below 1. A residue index
        // outside the chain also ends the list, so no entry reaches past the coordinates.
        const std::vector<int>& pairs = pxml->getStrandPairs();
        const std::size_t rows = pairs.size() / 2;
        for (std::size_t r = 0; r < rows && r < static_cast<std::size_t>(size); ++r) {
            const int i = pairs[2 * r];
            const int j = pairs[2 * r + 1];
            if (i < 1) break;
            if (i >= size || j < 0 || j >= size) break;
            const double e1 = lccStrandHydrogenDV(i, j);
            const double e2 = lccStrandHydrogenDV(j, i);
            sum += e2 > e1 ? e1 : e2;
        }
    }
    return 2.0 * params.weightStrandHydrogen * sum;
}

}  // namespace kestrelon
