// The all-atom pair formulas, each written once: Lennard-Jones 12-6 with its linear wall,
// Lazaridis-Karplus solvation, the charge-charge term and the hydrogen-bond distance penalty.
// Pure functions of a distance and table parameters, inlined into every loop that sums them,
// so that the plain path, the global sums and the trial kernel add the very same bits.
#pragma once

#include <cmath>

namespace kestrelon {

// Lennard-Jones: the 12-6 curve is used while x = contact / r stays below this ratio,
// a linear wall rising to 10 as r goes to 0 beyond it.
inline constexpr double kLjCapRatio = 1.1243;
inline constexpr double kLjWallHeight = 10.0;

// Lazaridis-Karplus: -1/(2 pi^1.5) to eight decimals, raised by a quarter for atoms that
// prefer to be buried (positive free energy of solvation).
inline constexpr double kLkPrefactor = -0.08979356;
inline constexpr double kLkHydrophobicFactor = 1.25;

// Charge-charge: closer charges count as this far apart.
inline constexpr double kClosestCharges = 2.0;

// Acceptor hydrogen bonds: the ideal distance to the nearest donor.
inline constexpr double kHydrogenBondDistance = 2.9;

// One Lennard-Jones value from the contact distance and well depth of the pair.
inline double lennardJonesValue(double contact, double epsilon, double r) {
    const double x = contact / r;
    if (x < kLjCapRatio) {
        const double x2 = x * x;
        const double x6 = x2 * x2 * x2;
        const double x12 = x6 * x6;
        return epsilon * (x12 - 2.0 * x6);
    }
    return kLjWallHeight - kLjWallHeight * kLjCapRatio / x;
}

// A Lennard-Jones sum in its two parts: the attractive (negative) values and the others,
// each value added to one as it comes.
struct LennardJonesSum {
    double attract = 0.0;
    double other = 0.0;

    void operator()(double e) {
        if (e < 0.0) {
            attract += e;
        } else {
            other += e;
        }
    }
    double total() const { return attract + other; }
};

// The factors of a solvation pair term that depend on the desolvated atom alone.
struct SolvationAtom {
    double radius = 0.0;
    double lambda = 1.0;
    double scale = 0.0;  // prefactor * free energy / lambda
};

inline SolvationAtom solvationAtom(double radius, double freeEnergy, double lambda) {
    double c = kLkPrefactor;
    if (freeEnergy > 0.0) c = c * kLkHydrophobicFactor;
    return {radius, lambda, c * freeEnergy / lambda};
}

// What an atom of radius radiusJ and volume volumeJ at distance r takes from atom i's
// solvation. Inside contact the distance is reflected about it, so overlap lowers the term
// again.
inline double solvationPair(const SolvationAtom& i, double radiusJ, double volumeJ, double r) {
    const double contact = i.radius + radiusJ;
    if (r < contact) r = std::fabs(2.0 * contact - r);
    const double reduced = (r - i.radius) / i.lambda;
    return i.scale * std::exp(-(reduced * reduced)) * volumeJ / (r * r);
}

// One charge pair at distance d: sign is +1 for like charges, -1 for opposite ones.
inline double chargePair(double sign, double d) {
    if (d < kClosestCharges) d = kClosestCharges;
    return sign * (1.0 / (d * d));
}

// The penalty of an acceptor whose nearest donor lies at distance d.
inline double hydrogenBondPenalty(double d) {
    const double off = std::fabs(d - kHydrogenBondDistance);
    return off * off;
}

}  // namespace kestrelon
