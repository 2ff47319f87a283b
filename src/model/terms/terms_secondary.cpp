// Secondary-structure and accessibility terms: agreement of the backbone angles and the
// burial pattern with the predicted secondary structure and solvent accessibility.
#include <cmath>

#include "model/reconstructor.h"

namespace kestrelon {

namespace {

// The helix box spans phi -89.1 to -41.5 and psi -62.0 to -16.8; the strand box spans phi -165 to
// -105 and psi 105 to 165.
constexpr double kHelixPhiCentre = -65.3;
constexpr double kHelixPhiHalfWidth = 23.8;
constexpr double kHelixPsiCentre = -39.4;
constexpr double kHelixPsiHalfWidth = 22.6;
constexpr double kStrandPhiCentre = -135.0;
constexpr double kStrandPsiCentre = 135.0;
constexpr double kStrandHalfWidth = 30.0;
// Helix misfits weigh 1.5 times as much as strand misfits, since strandMatch has no such factor.
constexpr double kHelixFactor = 1.5;
// A residue with fewer CB (or centroid) neighbours than this counts as exposed.
constexpr int kBuriedFrom = 16;
constexpr int kHelixClass = 0;
constexpr int kStrandClass = 1;

// |x - c| on the circle of degrees; only deviations above 180 wrap.
double wrappedDeviation(double x, double c) {
    // Example: x = 170, c = -65.3 gives 235.3, which wraps to 124.7; x = -170, c = 135 gives 305,
    // which wraps to 55.
    double d = std::fabs(x - c);
    if (d > 180.0) d = 360.0 - d;
    return d;
}

double square(double x) { return x * x; }

// Euclidean distance in the (phi, psi) plane, without wrapping.
double planeDistance(double phi, double psi, double refPhi, double refPsi) {
    return std::sqrt(square(phi - refPhi) + square(psi - refPsi));
}

}  // namespace

// Only residues predicted helical whose angles fall outside the closed box add to the sum. Each
// adds the squared wrapped deviation of both angles, and the result is the weighted root of the
// sum. Example: phi = -100, psi = -40 is outside on phi. It adds 34.7² + 0.6² ≈ 1204.5, so on its
// own it gives about 34.7 × 1.5 × weightSSandSA.
double Reconstructor::helixMatch() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        if (ssClass[i] != kHelixClass) continue;
        const double phi = exp_phipsi(i, 0);
        const double psi = exp_phipsi(i, 1);
        const bool inside = phi >= kHelixPhiCentre - kHelixPhiHalfWidth &&
                            phi <= kHelixPhiCentre + kHelixPhiHalfWidth &&
                            psi >= kHelixPsiCentre - kHelixPsiHalfWidth && psi <= kHelixPsiCentre + kHelixPsiHalfWidth;
        if (inside) continue;
        // Both angles count once the residue is outside, even an angle inside its own range.
        sum += square(wrappedDeviation(phi, kHelixPhiCentre)) + square(wrappedDeviation(psi, kHelixPsiCentre));
    }
    // The root is taken over the whole chain, so four equal misfits cost only twice as much as
    // one.
    return params.weightSSandSA * kHelixFactor * std::sqrt(sum);
}

// Unlike helixMatch, each angle is tested against its own closed range, and only an angle outside
// it adds. Example: phi = -135, psi = 60 adds only 75² for psi, giving 75 × weightSSandSA.
double Reconstructor::strandMatch() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        if (ssClass[i] != kStrandClass) continue;
        const double phi = exp_phipsi(i, 0);
        const double psi = exp_phipsi(i, 1);
        if (phi > kStrandPhiCentre + kStrandHalfWidth || phi < kStrandPhiCentre - kStrandHalfWidth)
            sum += square(wrappedDeviation(phi, kStrandPhiCentre));
        if (psi > kStrandPsiCentre + kStrandHalfWidth || psi < kStrandPsiCentre - kStrandHalfWidth)
            sum += square(wrappedDeviation(psi, kStrandPsiCentre));
    }
    return params.weightSSandSA * std::sqrt(sum);
}

// A residue exactly on an edge, such as phi = -89.1, is counted here but costs nothing in
// helixMatch.
int Reconstructor::helixMatchBinary() const {
    int count = 0;
    for (int i = 0; i < size; ++i) {
        if (ssClass[i] != kHelixClass) continue;
        const double phi = exp_phipsi(i, 0);
        const double psi = exp_phipsi(i, 1);
        // Strictly inside: a value on an edge counts as outside here.
        const bool inside = kHelixPhiCentre - kHelixPhiHalfWidth < phi && phi < kHelixPhiCentre + kHelixPhiHalfWidth &&
                            kHelixPsiCentre - kHelixPsiHalfWidth < psi && psi < kHelixPsiCentre + kHelixPsiHalfWidth;
        if (!inside) ++count;
    }
    return count;
}

// Adds one count per residue whichever angle is out, where strandMatch scores the two angles
// apart; the bounds here are strict.
int Reconstructor::strandMatchBinary() const {
    int count = 0;
    for (int i = 0; i < size; ++i) {
        if (ssClass[i] != kStrandClass) continue;
        const double phi = exp_phipsi(i, 0);
        const double psi = exp_phipsi(i, 1);
        const bool inside = kStrandPhiCentre - kStrandHalfWidth < phi && phi < kStrandPhiCentre + kStrandHalfWidth &&
                            kStrandPsiCentre - kStrandHalfWidth < psi && psi < kStrandPsiCentre + kStrandHalfWidth;
        if (!inside) ++count;
    }
    return count;
}

// A residue marked '-' with n below 16 costs (16 - n)². One marked 'e' with n of 16 or more costs
// (n - 15)², so n = 16 already costs 1. Example: '-' with n = 12 adds 16. Any other character adds
// nothing.
double Reconstructor::gccSAsquare() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        const int n = neighborsCB[i];
        if (n < kBuriedFrom && solventAcc[i] == '-')
            sum += square(static_cast<double>(kBuriedFrom - n));
        else if (n >= kBuriedFrom && solventAcc[i] == 'e')
            sum += square(static_cast<double>(n - (kBuriedFrom - 1)));
    }
    return params.weightSSandSA / 2.0 * sum;
}

// Same mismatch rule as gccSAsquare with linear penalties, e.g. 'e' with n = 20 adds 5.
double Reconstructor::gccSAdif() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        const int n = neighborsCB[i];
        if (n < kBuriedFrom && solventAcc[i] == '-')
            sum += static_cast<double>(kBuriedFrom - n);
        else if (n >= kBuriedFrom && solventAcc[i] == 'e')
            sum += static_cast<double>(n - (kBuriedFrom - 1));
    }
    return params.weightSSandSA / 2.0 * sum;
}

// Counts the mismatching residues under the same rule, with no weight.
double Reconstructor::gccSA() const {
    double count = 0.0;
    for (int i = 0; i < size; ++i) {
        const int n = neighborsCB[i];
        if ((n < kBuriedFrom && solventAcc[i] == '-') || (n >= kBuriedFrom && solventAcc[i] == 'e')) count += 1.0;
    }
    return count;
}

// Here consistent residues lower the sum: '-' with n = 20 adds -4 and 'e' with n = 10 adds -6, so
// the result can be negative.
double Reconstructor::gccSAcounts() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        const int n = neighborsCB[i];
        // Signed: every character other than '-' is read as exposed.
        sum += solventAcc[i] == '-' ? static_cast<double>(kBuriedFrom - n) : static_cast<double>(n - kBuriedFrom);
    }
    return params.weightSSandSA / 2.0 * sum;
}

// Adds the squared shortfall below 16 for each index in hydrophobicList, e.g. m = 10 adds 36
// before weighting; 16 or more costs nothing.
double Reconstructor::gccExposedAliphatic() const {
    double sum = 0.0;
    for (const int r : hydrophobicList) {
        // The centroid count, not the CB count: the side chain itself should be buried.
        const int m = neighborsCT[r];
        if (m < kBuriedFrom) sum += square(static_cast<double>(kBuriedFrom - m));
    }
    return params.weightSSandSA / 2.0 * sum;
}

// The sign of hydrophobicity picks the case. A positive residue with 15 or fewer CB neighbours
// adds h × (16 - n), and a negative one with 16 or more adds |h| × (n - 15). Example: h = 0.5, n =
// 10 adds 3. No weight is applied.
double Reconstructor::gccHydro() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        const int n = neighborsCB[i];
        const double h = hydrophobicity[i];
        if (n <= kBuriedFrom - 1 && h > 0.0)
            sum += h * static_cast<double>(kBuriedFrom - n);
        else if (n > kBuriedFrom - 1 && h < 0.0)
            sum += -h * static_cast<double>(n - (kBuriedFrom - 1));
    }
    return sum;
}

bool Reconstructor::isPolar(int residue) const {
    // D, E, H, K, N, Q, R, S, T: narrower than the polar residue list, which also holds W and Y.
    switch (aaIndex[residue]) {
        case 2:
        case 3:
        case 6:
        case 8:
        case 11:
        case 13:
        case 14:
        case 15:
        case 16:
            return true;
        default:
            return false;
    }
}

int Reconstructor::polarMatch() const {
    int count = 0;
    for (int i = 0; i < size; ++i)
        if (neighborsCB[i] > kBuriedFrom - 1 && isPolar(i)) ++count;
    return count;
}

// Covers the same residues as polarMatch, each adding how far its count reaches past 15, e.g. n =
// 20 adds 5.
double Reconstructor::polarScore() const {
    double sum = 0.0;
    for (int i = 0; i < size; ++i)
        if (neighborsCB[i] > kBuriedFrom - 1 && isPolar(i))
            sum += static_cast<double>(neighborsCB[i] - (kBuriedFrom - 1));
    return sum;
}

// Returns 0 inside an allowed box. Otherwise, chosen by region, it returns a distance in degrees
// to a nearby edge or corner, with no angle wrapping.
double Reconstructor::lccUnallowedPhiPsi(int residue) const {
    const double phi = exp_phipsi(residue, 0);
    const double psi = exp_phipsi(residue, 1);

    // The four allowed boxes, every edge inside.
    if (phi <= -60.0 && psi >= 20.0) return 0.0;
    if (phi <= -60.0 && psi <= -165.0) return 0.0;
    if (phi <= -50.0 && psi >= -80.0 && psi <= -20.0) return 0.0;
    if (phi >= 40.0 && phi <= 65.0 && psi >= 20.0 && psi <= 100.0) return 0.0;

    // In every minimum a candidate replaces the current value only when strictly smaller.
    auto takeSmaller = [](double& best, double candidate) {
        if (candidate < best) best = candidate;
    };

    // Reached only with psi in (-165, -80) or (-20, 20), since psi in [-80, -20] falls into the
    // third box. The cost is the gap to the nearest psi edge, e.g. psi = 0 gives 20.
    if (phi <= -60.0) {
        double best = 1000.0;
        for (const double edge : {20.0, -20.0, -80.0, -165.0}) takeSmaller(best, std::fabs(psi - edge));
        return best;
    }
    // The gap to the nearer phi edge, e.g. phi = 0 gives min(60, 40) = 40.
    if (phi > -60.0 && phi < 40.0 && psi > 20.0 && psi < 100.0) {
        double best = 1000.0;
        takeSmaller(best, std::fabs(phi + 60.0));
        takeSmaller(best, std::fabs(phi - 40.0));
        return best;
    }
    if (phi > -60.0 && phi < 40.0 && psi >= 100.0) {
        double best = std::fabs(phi + 60.0);
        takeSmaller(best, planeDistance(phi, psi, 40.0, 100.0));
        return best;
    }
    // Here phi exceeds 65, because phi from 40 to 65 with this psi lies in the fourth box.
    if (psi > 20.0 && psi < 100.0) return std::fabs(phi - 65.0);
    // Now phi is at least 40, so the line phi = 180 and the two top corners of the fourth box
    // compete.
    if (psi >= 100.0) {
        double best = std::fabs(phi - 180.0);
        takeSmaller(best, planeDistance(phi, psi, 40.0, 100.0));
        takeSmaller(best, planeDistance(phi, psi, 65.0, 100.0));
        return best;
    }
    // What is left is phi above -60 with psi at or below 20, scored by the nearest point. Example:
    // phi = 0, psi = -40 is nearest to (-50, -20), at about 53.9.
    static constexpr double kReferencePoints[12][2] = {{-60.0, 20.0},  {-50.0, -20.0}, {-50.0, -80.0}, {-60.0, -165.0},
                                                       {40.0, 20.0},   {65.0, 20.0},   {40.0, 100.0},  {65.0, 100.0},
                                                       {180.0, -40.0}, {180.0, -70.0}, {180.0, 35.0},  {180.0, -180.0}};
    double best = 1000.0;
    for (const auto& p : kReferencePoints) takeSmaller(best, planeDistance(phi, psi, p[0], p[1]));
    return best;
}

// The per-residue costs are added with no weight.
double Reconstructor::gccUnallowedPhiPsi() const {
    double sum = 0.0;
    // The chain ends have no full phi/psi pair; glycine is tested by its letter.
    for (int i = 1; i < size - 1; ++i)
        if (sequence[static_cast<std::size_t>(i)] != 'G') sum += lccUnallowedPhiPsi(i);
    return sum;
}

}  // namespace kestrelon
