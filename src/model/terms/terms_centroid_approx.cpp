// Approximate side-chain terms on the reduced model: the side-chain centroid stands for the
// whole side chain in hydrogen-bond partner tests, charge, solvation and van der Waals sums.
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "geometry/vec_operations.h"
#include "model/reconstructor.h"
#include "residue_types.h"
#include "sidechains/side_chains.h"
#include "tables/stts.h"

namespace kestrelon {

namespace {

// A residue with more centroid neighbours than this is buried; the excess is squared.
constexpr int kBuriedAbove = 15;
// A donor and an acceptor count as partners when their centroids are strictly closer than this. A
// NaN distance never qualifies.
constexpr double kPartnerDistance = 8.0;
// Unpaired hydrogens: backbone partners within 5.0 A, side-chain partners within 7.0 A.
constexpr double kBackboneHydrogenCutoff = 5.0;
// Only pairs strictly inside these cutoffs count.
constexpr double kSideChainHydrogenCutoff = 7.0;
// Screened charge attraction, -exp(-kScreening d) / d.
constexpr double kScreening = 0.066;
// Solvation and van der Waals partners lie within this centroid distance.
constexpr double kPartnerRange = 10.0;
// Solvation: the Gaussian factor of the solvation model, and the volume scale of the partner.
constexpr double kSolvationFactor = -0.08979356;
// The Gaussian width is 1.5 times the lambda column of the first residue type.
constexpr double kLambdaScale = 1.5;
constexpr double kVolumeScale = 1.5;
constexpr double kHalfContact = 0.5;
// The percent variant uses a fixed Gaussian width of 5 (squared: 25) and a 1/5 scale in place of
// the per-type lambda and free energy.
constexpr double kPercentLength = 5.0;
constexpr double kPercentLengthSquared = 25.0;
// The burial fraction is 1 with no partners, reaches 0 when the summed term is 7, and goes
// negative beyond that.
constexpr double kPercentFullyBuried = 7.0;
// van der Waals: sigma from the close-approach distance; a wall of height 15 below the switch.
constexpr double kSigmaScale = 1.15;
// At the switch q = sigma / d = 1.1243, the wall is 0. It rises linearly in 1/q toward 15 as d
// shrinks to 0: q = 2.2486 gives 15 − 7.5 = 7.5.
constexpr double kWallSwitch = 1.1243;
constexpr double kWallHeight = 15.0;
// Attraction is counted only for residues with at least 16 centroid neighbours; fewer returns 0.
constexpr int kAttractMinNeighbours = 16;

// These name the columns of a solvationParams row.
enum SolvationColumn { kVolume = 0, kFreeEnergy = 1, kLambda = 2, kReference = 3 };

// Residue types whose side chains are too polar or too small to pack: G, D, E, K, N, Q, R.
bool packsPoorly(int type) {
    return type == kGlycine || type == kAspartate || type == kGlutamate || type == kLysine || type == kAsparagine ||
           type == kGlutamine || type == kArginine;
}

// Only the lower triangle of close_approach is read, so the larger type index goes first. Either
// order of a and b gives the same value.
double closeApproach(const STTS& t, int a, int b) { return a >= b ? t.close_approach[a][b] : t.close_approach[b][a]; }

}  // namespace

// ---- Partner tests and buried polar residues ----

bool Reconstructor::isAcceptorBonded(int residue) const {
    // Looks for any donor other than the residue itself within the partner distance, using the
    // centroid map.
    for (const int d : donorList) {
        if (d != residue && dmapCT.sym(residue, d) < kPartnerDistance) return true;
    }
    return false;
}

bool Reconstructor::isDonorBonded(int residue) const {
    // This is the same test from the donor side, scanning the acceptors.
    for (const int a : acceptorList) {
        if (a != residue && dmapCT.sym(residue, a) < kPartnerDistance) return true;
    }
    return false;
}

// Only polar residues with more than 15 centroid neighbours are penalised, and only when neither
// of their roles finds a partner. The penalty is the squared excess: 18 neighbours gives 3² = 9.
double Reconstructor::gccBuriedPolar() const {
    double sum = 0.0;
    for (const int r : polarList) {
        const int n = neighborsCT[static_cast<std::size_t>(r)];
        if (n <= kBuriedAbove) continue;
        bool paired = false;
        // A residue flagged both ways escapes the penalty if either role has a partner. A flag
        // other than 1 skips that role.
        if (acceptorFlag[static_cast<std::size_t>(r)] == 1 && isAcceptorBonded(r)) paired = true;
        if (!paired && donorFlag[static_cast<std::size_t>(r)] == 1 && isDonorBonded(r)) paired = true;
        if (!paired) {
            const double excess = n - kBuriedAbove;
            sum += excess * excess;
        }
    }
    return params.weightSSandSA / 2.0 * sum;
}

// Burial here is counted from neighborsCB and no partner test is made, so every polar residue
// above 15 neighbours is penalised.
double Reconstructor::gccBuriedPolarNoPartner() const {
    std::cout << "BURIED POLAR DEBUG NO HB Partner\n";
    double sum = 0.0;
    for (std::size_t k = 0; k < polarList.size(); ++k) {
        const int r = polarList[k];
        const std::size_t ri = static_cast<std::size_t>(r);
        double e = 0.0;
        if (neighborsCB[ri] > kBuriedAbove) {
            const double excess = neighborsCB[ri] - kBuriedAbove;
            e = excess * excess;
        }
        sum += e;
        std::cout << k << "\t" << r << std::endl;
        std::cout << "nei " << r << "\t" << sequence[ri] << "\t" << ssClass[ri] << " " << neighborsCT[ri] << " "
                  << solventAcc[ri] << " " << e << std::endl;
    }
    return params.weightSSandSA / 2.0 * sum;
}

// ---- Unpaired hydrogens ----

double Reconstructor::gccUnpairedHydrogenDonorsBB() const {
    std::cout << "HYDRO DONORS BB DEBUG " << std::endl;
    double sum = 0.0;
    for (const int x : donorList) {
        // Only the first loopResidueCount entries of loopResidues are scanned.
        for (int k = 0; k < loopResidueCount; ++k) {
            const int y = loopResidues[static_cast<std::size_t>(k)];
            // The residue itself and its direct sequence neighbours are skipped.
            if (std::abs(x - y) <= 1) continue;
            const double d = calcDistanceVO(exp_coords(x, CT), exp_coords(y, O));
            // d − 5 is negative, so every close carbonyl O lowers the sum, and more the closer it
            // is: d = 3 gives −2.
            if (d < kBackboneHydrogenCutoff) sum += d - kBackboneHydrogenCutoff;
        }
    }
    return params.weightSSandSA / 2.0 * sum;
}

double Reconstructor::gccUnpairedHydrogenAcceptorsBB() const {
    std::cout << "HYDRO ACCEPTORS DEBUG BB" << std::endl;
    double sum = 0.0;
    for (const int x : acceptorList) {
        for (int k = 0; k < loopResidueCount; ++k) {
            const int y = loopResidues[static_cast<std::size_t>(k)];
            // Proline has no amide hydrogen to give.
            if (std::abs(x - y) <= 1 || sequence[static_cast<std::size_t>(y)] == 'P') continue;
            const double d = calcDistanceVO(exp_coords(x, CT), exp_coords(y, H));
            if (d < kBackboneHydrogenCutoff) sum += d - kBackboneHydrogenCutoff;
        }
    }
    return params.weightSSandSA / 2.0 * sum;
}

// Each close donor–acceptor pair adds −(7 − d)²; d = 4 gives −9. The acceptor-side term below
// visits the same pairs again from the other end.
double Reconstructor::gccUnpairedHydrogenDonors() const {
    std::cout << "HYDRO DONORS SC DEBUG " << std::endl;
    double sum = 0.0;
    for (const int x : donorList) {
        for (const int y : acceptorList) {
            if (y == x) continue;
            const double d = dmapCT.sym(x, y);
            if (d < kSideChainHydrogenCutoff) sum -= (kSideChainHydrogenCutoff - d) * (kSideChainHydrogenCutoff - d);
        }
    }
    // The free amino group of the chain start is a donor too.
    double chainEnd = 0.0;
    for (const int y : acceptorList) {
        // The chain-start N is measured against each acceptor centroid.
        const double d = calcDistanceVO(exp_coords(0, N), exp_coords(y, CT));
        if (d < kSideChainHydrogenCutoff) chainEnd -= (kSideChainHydrogenCutoff - d) * (kSideChainHydrogenCutoff - d);
    }
    sum += chainEnd;
    return params.weightSSandSA / 2.0 * sum;
}

double Reconstructor::gccUnpairedHydrogenAcceptors() const {
    std::cout << "HYDRO ACCEPTORS DEBUG SC-SC " << std::endl;
    double sum = 0.0;
    for (const int x : acceptorList) {
        for (const int y : donorList) {
            if (y == x) continue;
            const double d = dmapCT.sym(x, y);
            if (d < kSideChainHydrogenCutoff) sum -= (kSideChainHydrogenCutoff - d) * (kSideChainHydrogenCutoff - d);
        }
    }
    // The carboxyl group of the chain end is an acceptor too.
    double chainEnd = 0.0;
    for (const int y : donorList) {
        // The C atom of the last residue, size − 1, is measured against each donor centroid.
        const double d = calcDistanceVO(exp_coords(size - 1, C), exp_coords(y, CT));
        if (d < kSideChainHydrogenCutoff) chainEnd -= (kSideChainHydrogenCutoff - d) * (kSideChainHydrogenCutoff - d);
    }
    sum += chainEnd;
    return params.weightSSandSA / 2.0 * sum;
}

// ---- Charges ----

double Reconstructor::lccChargeCharge(int a, int b) const {
    // The attraction is screened: at d = 5, exp(−0.33) ≈ 0.719 gives about −0.144.
    const double d = dmapCT.sym(a, b);
    return -std::exp(-kScreening * d) / d;
}

double Reconstructor::lccPositiveCharge(int k) const {
    const int p = positiveList[static_cast<std::size_t>(k)];
    // Starting at 0 makes the result the single strongest attraction, or 0 when there are no
    // negative residues. Weaker partners add nothing.
    double strongest = 0.0;
    for (const int n : negativeList) {
        const double e = lccChargeCharge(p, n);
        if (e < strongest) strongest = e;
    }
    return strongest;
}

double Reconstructor::lccNegativeCharge(int k) const {
    const int n = negativeList[static_cast<std::size_t>(k)];
    double strongest = 0.0;
    for (const int p : positiveList) {
        const double e = lccChargeCharge(n, p);
        if (e < strongest) strongest = e;
    }
    return strongest;
}

double Reconstructor::gccChargeCharge() const {
    double sum = 0.0;
    // A positive–negative pair can count twice, once as the strongest partner of each side.
    for (std::size_t k = 0; k < positiveList.size(); ++k) sum += lccPositiveCharge(static_cast<int>(k));
    for (std::size_t k = 0; k < negativeList.size(); ++k) sum += lccNegativeCharge(static_cast<int>(k));
    return sum;
}

// This is an unscreened inverse-square sum. Opposite charges add −1/d² and like charges add +1/d².
// Each unordered like pair is taken once because b starts at a + 1.
double Reconstructor::gccChargeChargeAll() const {
    double sum = 0.0;
    for (const int p : positiveList) {
        for (const int n : negativeList) {
            const double d = dmapCT.sym(p, n);
            sum -= 1.0 / (d * d);
        }
    }
    for (std::size_t a = 0; a < positiveList.size(); ++a) {
        for (std::size_t b = a + 1; b < positiveList.size(); ++b) {
            const double d = dmapCT.sym(positiveList[a], positiveList[b]);
            sum += 1.0 / (d * d);
        }
    }
    for (std::size_t a = 0; a < negativeList.size(); ++a) {
        for (std::size_t b = a + 1; b < negativeList.size(); ++b) {
            const double d = dmapCT.sym(negativeList[a], negativeList[b]);
            sum += 1.0 / (d * d);
        }
    }
    // The chain ends carry charges: the amino group at residue 0, the carboxyl at residue L - 1.
    for (const int n : negativeList) {
        const double d = calcDistanceVO(exp_coords(0, N), exp_coords(n, CT));
        sum -= 1.0 / (d * d);
    }
    for (const int p : positiveList) {
        const double d = calcDistanceVO(exp_coords(size - 1, C), exp_coords(p, CT));
        sum -= 1.0 / (d * d);
    }
    return sum;
}

// ---- Solvation ----

double Reconstructor::LKapproxCalc(int typeA, int typeB, double d) const {
    // The distance is raised to at least the close-approach distance r, so very close centroids
    // score as if they sat at r.
    const double r = closeApproach(*stts, typeA, typeB);
    if (r > d) d = r;
    const double lambda = kLambdaScale * solvationParams[typeA][kLambda];
    const double x = d - kHalfContact * r;
    // The term is asymmetric: free energy and width come from type A, volume from type B.
    return (kSolvationFactor * solvationParams[typeA][kFreeEnergy] / lambda) * std::exp(-(x * x) / (lambda * lambda)) *
           kVolumeScale * solvationParams[typeB][kVolume] / (d * d);
}

double Reconstructor::lccApproxLK(int residue) const {
    const int ti = aaIndex[static_cast<std::size_t>(residue)];
    // Glycine has no solvation term, and it is skipped as a partner too.
    if (ti == kGlycine) return 0.0;
    double s = 0.0;
    for (int j = 0; j < size; ++j) {
        const int tj = aaIndex[static_cast<std::size_t>(j)];
        if (j == residue || tj == kGlycine) continue;
        const double d = dmapCT.sym(residue, j);
        if (d < kPartnerRange) s += LKapproxCalc(ti, tj, d);
    }
    // More desolvation than the residue's reference energy means no solvation energy left.
    if (std::fabs(s) > std::fabs(solvationParams[ti][kReference])) return 0.0;
    return solvationParams[ti][kReference] + s;
}

double Reconstructor::gccApproxLK() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) sum += lccApproxLK(i);
    return sum;
}

double Reconstructor::LKapproxCalcPercent(int typeA, int typeB, double d) const {
    const double r = closeApproach(*stts, typeA, typeB);
    if (r > d) d = r;
    const double x = d - kHalfContact * r;
    return std::exp(-(x * x) / kPercentLengthSquared) * (1.0 / kPercentLength) * kVolumeScale *
           solvationParams[typeB][kVolume] / (d * d);
}

// Glycine is not skipped here, neither as the residue nor as a partner. The result is the unburied
// fraction from the 7.0 scale.
double Reconstructor::lccApproxLKpercent(int residue) const {
    const int ti = aaIndex[static_cast<std::size_t>(residue)];
    double s = 0.0;
    for (int j = 0; j < size; ++j) {
        if (j == residue) continue;
        const double d = dmapCT.sym(residue, j);
        if (d < kPartnerRange) s += LKapproxCalcPercent(ti, aaIndex[static_cast<std::size_t>(j)], d);
    }
    return (kPercentFullyBuried - std::fabs(s)) / kPercentFullyBuried;
}

// ---- van der Waals ----

double Reconstructor::LJapproxCalc(int typeA, int typeB, double d) const {
    // epsilon is the geometric mean of the two well depths, and sigma is 1.15 times the
    // close-approach distance. At d = sigma (q = 1) the 12-6 form gives its minimum, −epsilon.
    const double epsilon = std::sqrt(wellDepthByType[typeA] * wellDepthByType[typeB]);
    const double sigma = kSigmaScale * closeApproach(*stts, typeA, typeB);
    const double q = sigma / d;
    if (q < kWallSwitch) return epsilon * (std::pow(q, 12.0) - 2.0 * std::pow(q, 6.0));
    // Closer than the switch: a linear wall instead of the steep 12th power.
    return kWallHeight - (kWallSwitch / q) * kWallHeight;
}

// Both repulsive and attractive parts are summed, over non-glycine partners within 10 A.
double Reconstructor::lccApproxLJ(int residue) const {
    const int ti = aaIndex[static_cast<std::size_t>(residue)];
    if (ti == kGlycine) return 0.0;
    double sum = 0.0;
    for (int j = 0; j < size; ++j) {
        const int tj = aaIndex[static_cast<std::size_t>(j)];
        if (j == residue || tj == kGlycine) continue;
        const double d = dmapCT.sym(residue, j);
        if (d < kPartnerRange) sum += LJapproxCalc(ti, tj, d);
    }
    return sum;
}

// Only the negative part of each pair term is kept, and only for residue types outside packsPoorly
// with at least 16 neighbours.
double Reconstructor::lccApproxLJattract(int residue) const {
    const int ti = aaIndex[static_cast<std::size_t>(residue)];
    if (packsPoorly(ti) || neighborsCT[static_cast<std::size_t>(residue)] < kAttractMinNeighbours) return 0.0;
    double sum = 0.0;
    for (int j = 0; j < size; ++j) {
        const int tj = aaIndex[static_cast<std::size_t>(j)];
        if (j == residue || tj == kGlycine) continue;
        const double d = dmapCT.sym(residue, j);
        if (d < kPartnerRange) {
            const double e = LJapproxCalc(ti, tj, d);
            if (e < 0.0) sum += e;
        }
    }
    return sum;
}

double Reconstructor::lccApproxLJ_PackedAttract(int residue) const {
    const int ti = aaIndex[static_cast<std::size_t>(residue)];
    if (ti == kGlycine) return 0.0;
    // A partner counts only if its CB, seen from this residue's CA, lies strictly on the CB side
    // of the CA→CB direction.
    const double* ca = exp_coords(residue, CA);
    const double* cb = exp_coords(residue, CB);
    const double direction[3] = {cb[0] - ca[0], cb[1] - ca[1], cb[2] - ca[2]};
    double sum = 0.0;
    for (int j = 0; j < size; ++j) {
        const int tj = aaIndex[static_cast<std::size_t>(j)];
        if (j == residue || tj == kGlycine) continue;
        const double d = dmapCT.sym(residue, j);
        // The negated test also skips a NaN distance.
        if (!(d < kPartnerRange)) continue;
        // Only partners in front of the side chain pack against it.
        const double* cbj = exp_coords(j, CB);
        const double toPartner[3] = {cbj[0] - ca[0], cbj[1] - ca[1], cbj[2] - ca[2]};
        if (!(dotProduct(direction, toPartner) > 0.0)) continue;
        const double e = LJapproxCalc(ti, tj, d);
        if (e < 0.0) sum += e;
    }
    return sum;
}

double Reconstructor::gccApproxLJ() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) sum += lccApproxLJ(i);
    return sum;
}

double Reconstructor::gccApproxLJ_Attract() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        // The attractive sum counts only for residues whose full pair sum is negative. This
        // evaluates the full sum for every residue first.
        if (lccApproxLJ(i) < 0.0) sum += lccApproxLJattract(i);
    }
    return sum;
}

double Reconstructor::gccApproxLJ_PackedAttract() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        // Only residues with more than 15 centroid neighbours contribute.
        if (neighborsCT[static_cast<std::size_t>(i)] > kBuriedAbove) sum += lccApproxLJ_PackedAttract(i);
    }
    return sum;
}

double Reconstructor::scoreAllAtoms() const {
    // This needs the side-chain model from createSideChainModel, since sideChains is dereferenced
    // without a check.
    return sideChains->gccLennardJones() + sideChains->gccLazaridisKarplus();
}

}  // namespace kestrelon
