// Statistical pair and environment terms: energies read from the potential tables by
// neighbour count, inter-residue distance, sequence separation and side-chain orientation.
#include <cmath>
#include <cstdlib>

#include "geometry/vec_operations.h"
#include "model/reconstructor.h"
#include "model/terms/term_bins.h"
#include "tables/stts.h"

namespace kestrelon {

namespace {

constexpr int kEnvCountMin = 1;
constexpr int kEnvCountMax = 40;
constexpr int kPairCtMinSeparation = 9;      // pairs at least this far apart in sequence
constexpr double kContactRange = 7.9;        // centroid distance below which a contact is tested
constexpr double kContactWindowAbove = 0.5;  // the window is (R - 2.0, R + 0.5)
constexpr double kContactWindowWidth = 2.5;
constexpr double kKolinskiFactor = 1.5;
constexpr double kKolinskiFactorLaterStages = 15.0;
constexpr double kOrientNeighbourRange = 10.0;
constexpr int kOrientMinSeparation = 5;
constexpr int kOrientCountCap = 8;
constexpr double kOrientScale = 0.01;
constexpr double kShapeDistance = 6.0;
constexpr int kBurialAbove = 16;
constexpr int kBackboneMapCB = 3;  // atom index of CB in the backbone map
constexpr double kRatioFloor = 1e-9;
constexpr double kRatioCap = 15.0;

// The neighbour count as the environment table reads it: chain ends lack neighbours on
// one side, so the first two and last two residues get a bonus, then 1..40.
int environmentColumn(int count, int i, int length) {
    // Example: a count of 0 at i = 0 reads column 2. In a two-residue chain i = 0 is also length -
    // 2, so it reads 3. A count of 45 clamps to 40.
    int n = count;
    if (i == 0)
        n += 2;
    else if (i == 1)
        n += 1;
    if (i == length - 1)
        n += 2;
    else if (i == length - 2)
        n += 1;
    if (n < kEnvCountMin) n = kEnvCountMin;
    if (n > kEnvCountMax) n = kEnvCountMax;
    return n;
}

}  // namespace

// Writes the unit vector from the residue's CA to its CB into out, which must hold three doubles.
void Reconstructor::sideChainDirection(int r, double* out) const {
    const double* ca = exp_coords(r, CA);
    const double* cb = exp_coords(r, CB);
    const double v[3] = {cb[0] - ca[0], cb[1] - ca[1], cb[2] - ca[2]};
    unitVectorPass(v, out);
}

// Returns 0 when the CA atoms on either side are under 6.0 apart, and 1 otherwise. The end
// residues use the span r..r+2 or r-2..r instead, so the chain needs at least three residues.
int Reconstructor::localConformationFlag(int r) const {
    double d;
    if (r == 0)
        d = dmapCA(2, 0);
    else if (r == size - 1)
        d = dmapCA(size - 1, size - 3);
    else
        d = dmapCA(r + 1, r - 1);
    return d < kShapeDistance ? 0 : 1;
}

double Reconstructor::globalCalcCostPenv_CB() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) sum += stts->Penv_energy[aaIndex[i]][environmentColumn(neighborsCB[i], i, size)];
    return params.weightEnv * sum;
}

// The centroid count is raised by one before the end bonus, so a residue with no centroid
// neighbours already reads column 1.
double Reconstructor::globalCalcCostPenv_CT() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) sum += stts->Penv_energy[aaIndex[i]][environmentColumn(neighborsCT[i] + 1, i, size)];
    return params.weightEnv * sum;
}

// The bound j <= i - 9 keeps only pairs at least nine apart, so chains of nine or fewer residues
// give 0.
double Reconstructor::globalCalcCostPpair_CT() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        // Looked up from the letter, so an illegal letter is reported here too; it then
        // reads the alanine cells, never the unwritten row and column 0.
        const int a = aa2indexOrAlanine(i);
        for (int j = 0; j <= i - kPairCtMinSeparation; ++j) {
            const int b = aa2indexOrAlanine(j);
            sum += stts->Ppair_CT[centroidDistanceClass(dmapCT(i, j))][a + 1][b + 1];
        }
    }
    return params.weightPair * sum;
}

// Starts at 1 because residue 0 has no earlier partner. A pair closer than 7.9 adds E when its
// centroid distance lies in (R - 2.0, R + 0.5); for example, R = 5.0 gives the window (3.0, 5.5).
// Chain neighbours are not excluded.
double Reconstructor::gccKolinskiPairwise() const {
    double sum = 0.0;
    double ui[3];
    double uj[3];
    for (int i = 1; i < size; ++i) {
        const int a = aaIndex[i];
        sideChainDirection(i, ui);
        const int fi = localConformationFlag(i);
        for (int j = 0; j < i; ++j) {
            const double d = dmapCT(i, j);
            if (!(d < kContactRange)) continue;
            const int b = aaIndex[j];
            sideChainDirection(j, uj);
            const int o = orientationClass(dotProduct(ui, uj));
            const int fj = localConformationFlag(j);
            // Each flag stays with its residue: the table is symmetric only when type and flag swap together.
            const double* cell = stts->kolinski_pp[a][b][o][fi][fj];
            const double E = cell[0];
            const double R = cell[1];
            if (R + kContactWindowAbove > d && d > (R + kContactWindowAbove) - kContactWindowWidth) sum += E;
        }
    }
    // Later stages weigh the term ten times as much as stage 0.
    return sum * (stage > 0 ? kKolinskiFactorLaterStages : kKolinskiFactor);
}

// For each residue, counts partners at least 5 apart whose CB distance is below both 10 and R +
// 0.5. They are sorted by the cosine of the side-chain directions: above 0.5 is parallel, below
// -0.5 antiparallel, anything else intermediate. The three counts index an orientation environment
// table.
double Reconstructor::gccOrientPenv_CB() const {
    double sum = 0.0;
    double ui[3];
    double uj[3];
    for (int i = 0; i < size; ++i) {
        const int a = aaIndex[i];
        sideChainDirection(i, ui);
        const int fi = localConformationFlag(i);
        int parallel = 0;
        int antiparallel = 0;
        int intermediate = 0;
        for (int j = 0; j < size; ++j) {
            if (j == i) continue;
            const double d = dmapCB.sym(i, j);
            if (!(d < kOrientNeighbourRange)) continue;
            sideChainDirection(j, uj);
            const double c = dotProduct(ui, uj);
            const int o = orientationClass(c);
            const int fj = localConformationFlag(j);
            const double R = stts->kolinski_pp[a][aaIndex[j]][o][fi][fj][1];
            if (R + kContactWindowAbove > d && std::abs(i - j) >= kOrientMinSeparation) {
                if (c > 0.5)
                    ++parallel;
                else if (c < -0.5)
                    ++antiparallel;
                else
                    ++intermediate;
            }
        }
        // Counts above 8 are capped, so each table index runs 0..8.
        if (parallel > kOrientCountCap) parallel = kOrientCountCap;
        if (antiparallel > kOrientCountCap) antiparallel = kOrientCountCap;
        if (intermediate > kOrientCountCap) intermediate = kOrientCountCap;
        sum += kOrientScale * stts->SkolnickOrientPenv[a][parallel][antiparallel][intermediate];
    }
    return params.weightEnv * sum;
}

// Only pairs at least three apart are scored. Each ratio is clamped to [1e-9, 15] before the log,
// and the sum is negated, so ratios above 1 lower the cost. Example: x = 0 becomes 1e-9 and adds
// about 20.7 × weightPair.
double Reconstructor::globalCalcCost_pp_sep_6_rat() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < i; ++j) {
            const int s = i - j;
            if (s <= 2) continue;
            double x = stts->pp_sep_6_rat[aaIndex[i]][aaIndex[j]][separationClass(s)][fourWayDistanceBin(dmapCT(i, j))];
            if (x <= 0.0)
                x = kRatioFloor;
            else if (x > kRatioCap)
                x = kRatioCap;
            sum += std::log(x);
        }
    }
    return -params.weightPair * sum;
}

double Reconstructor::globalCalcCostPpair_six_CT() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < i; ++j) {
            // Keeps only pairs at least ten apart, one more than Ppair_CT, and floors the ratio
            // without capping it.
            if (i - j <= 9) continue;
            double x = stts->P_pair_six[aaIndex[i]][aaIndex[j]][fourWayDistanceBin(dmapCT(i, j))];
            if (x <= 0.0) x = kRatioFloor;
            sum += std::log(x);
        }
    }
    return -params.weightPair * sum;
}

// A residue counts as buried with more than 16 CB neighbours. k is 1 only when both residues are
// buried, while each Psep factor uses its own residue's flag. No sequence separation is skipped.
double Reconstructor::globalCalcCostPpair_CB() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        const int ti = aaIndex[i];
        const int bi = neighborsCB[i] > kBurialAbove ? 1 : 0;
        for (int j = 0; j < i; ++j) {
            const int tj = aaIndex[j];
            const int bj = neighborsCB[j] > kBurialAbove ? 1 : 0;
            const int k = (bi == 1 && bj == 1) ? 1 : 0;
            const int bin = fourWayDistanceBin(dmapAll(i, kBackboneMapCB, j, kBackboneMapCB));
            double x = stts->Ppair[ti][tj][k][bin] / (stts->Psep[ti][bi][bin] * stts->Psep[tj][bj][bin]);
            if (x <= 0.0) x = kRatioFloor;
            sum += std::log(x);
        }
    }
    return -params.weightPair * sum;
}

// Reads caCentre as calcRGcost last set it, so calcRGcost must run on the current coordinates
// first. Each CA's distance to the centre picks a shell scaled by expectedRg, and the sum has no
// weight.
double Reconstructor::gccCentroSymmetric() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        const double d = calcDistanceVO(exp_coords(i, CA), caCentre);
        sum += stts->centro_symmetric[aaIndex[i]][radialShell(d, expectedRg)];
    }
    return sum;
}

}  // namespace kestrelon
