// Contact-map, steric and compactness terms: agreement with the predicted contacts,
// backbone and centroid clashes, and the radius of gyration.
#include <algorithm>
#include <cmath>

#include "geometry/vec_operations.h"
#include "model/reconstructor.h"
#include "tables/stts.h"

namespace kestrelon {

namespace {

// Radii of the backbone map's atoms N, CA, C, CB (A).
constexpr double kBackboneRadius[4] = {1.5, 1.7, 1.7, 1.7};
// Pairs whose CA atoms are this far apart or more cannot clash in the backbone map.
constexpr double kBackboneClashRange = 6.5;
constexpr double kCloseApproachShare = 0.9;
constexpr double kRgFactor = 3.0;
constexpr double kHcoreCaDistance = 4.0;
constexpr double kHcoreAllDistance = 2.0;
constexpr double kCaVdwDistance = 1.7 * 3.0;
constexpr double kCaVdwFactor = 4.0;
constexpr double kCentroidToCaShare = 0.7;
constexpr int kBackboneMapCA = 1;  // atom index of CA in the backbone map

double square(double x) { return x * x; }

}  // namespace

double Reconstructor::globalCalcCostMapFN_CA() const {
    double sum = 0.0;
    if (!contactMap.present()) return sum;  // every entry −1: nothing counts
    const double cutoffSquared = params.contactCutoff * params.contactCutoff;
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < i; ++j) {
            const double c = contactMap(i, j);
            if (c < 0.0) continue;  // no predicted map
            const double d = dmapCA(i, j);
            const int s = i - j;
            if (d > params.contactCutoff && s <= params.maxContactSep && s >= params.minContactSep)
                sum += params.weightMapFN * c * (d * d / cutoffSquared + 1.0);
        }
    }
    return sum;
}

double Reconstructor::globalCalcCostMapFP_CA() const {
    double sum = 0.0;
    if (!contactMap.present()) return sum;
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < i; ++j) {
            const double c = contactMap(i, j);
            if (c < 0.0) continue;
            const double d = dmapCA(i, j);
            const int s = i - j;
            // Chain neighbours are always in contact, whatever minContactSep says.
            if (d < params.contactCutoff && s > 1 && s <= params.maxContactSep && s >= params.minContactSep)
                sum += params.weightMapFP * (1.0 - c) * (params.contactCutoff - d);
        }
    }
    return sum;
}

double Reconstructor::globalCalcCostVDW_All() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < i - 1; ++j) {
            // The backbone map is refreshed only for pairs closer than this, so only they are read.
            if (!(dmapCA(i, j) < kBackboneClashRange)) continue;
            const BackbonePairMap::Block block = dmapAll.block(i, j);
            for (int a = 0; a < 4; ++a) {
                for (int b = 0; b < 4; ++b) {
                    const double t = kBackboneRadius[a] + kBackboneRadius[b];
                    const double d = block[static_cast<std::size_t>(a * 4 + b)];
                    if (t > d) sum += params.weightSteric * square(t - d);
                }
            }
        }
    }
    return sum;
}

double Reconstructor::gccCloseApproach() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        const int ti = aaIndex[i];
        for (int j = 0; j < i; ++j) {
            const int tj = aaIndex[j];
            // The table holds only its lower triangle: [larger type][smaller type].
            const double D = stts->close_approach[std::max(ti, tj)][std::min(ti, tj)];
            const double t = kCloseApproachShare * D;
            const double d = dmapCT(i, j);
            if (t > d) sum += params.weightSteric * square(t - d);
        }
    }
    return sum / 2.0;
}

double Reconstructor::calcRGcost() {
    double total[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < size; ++i) {
        const double* ca = exp_coords(i, CA);
        for (int k = 0; k < 3; ++k) total[k] += ca[k];
    }
    const double n = static_cast<double>(size);
    for (int k = 0; k < 3; ++k) caCentre[k] = total[k] / n;

    double spread = 0.0;
    for (int i = 0; i < size; ++i) {
        const double* ca = exp_coords(i, CA);
        spread += square(ca[0] - caCentre[0]) + square(ca[1] - caCentre[1]) + square(ca[2] - caCentre[2]);
    }
    const double rg = std::sqrt(spread / n);
    // Only a model less compact than expected is penalised.
    if (expectedRg > rg) return 0.0;
    return params.weightSteric * kRgFactor * square(expectedRg - rg);
}

double Reconstructor::globalCalcCostHcore_CA() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < i - 1; ++j) {
            const double d = dmapAll(i, kBackboneMapCA, j, kBackboneMapCA);
            if (d < kHcoreCaDistance) sum += params.weightSteric * (kHcoreCaDistance - d);
        }
    }
    return sum;
}

double Reconstructor::globalCalcCostHcore_All() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        for (int a = 0; a < 4; ++a) {
            for (int j = 0; j < i - 1; ++j) {
                for (int b = 0; b < 4; ++b) {
                    const double d = dmapAll(i, a, j, b);
                    if (d < kHcoreAllDistance) sum += params.weightSteric * (kHcoreAllDistance - d);
                }
            }
        }
    }
    return sum;
}

double Reconstructor::gccVDW_CA() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < i - 1; ++j) {
            const double d = dmapCA(i, j);
            if (d < kCaVdwDistance) sum += params.weightSteric * kCaVdwFactor * square(kCaVdwDistance - d);
        }
    }
    return sum;
}

double Reconstructor::gccCloseApproachCA() const {
    double sum = 0.0;
    // Every unordered pair is visited twice, once with each residue's centroid.
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
            if (std::abs(i - j) <= 1) continue;
            const double R = stts->kolinski_pp[aaIndex[i]][aaIndex[j]][1][1][1][1];
            const double t = kCentroidToCaShare * R;
            const double d = calcDistanceVO(exp_coords(i, CT), exp_coords(j, CA));
            if (t > d) sum += params.weightSteric * square(t - d);
        }
    }
    return sum / 2.0 / 2.0;
}

}  // namespace kestrelon
