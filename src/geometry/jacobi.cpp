// Cyclic Jacobi eigen-solver with threshold sweeps, and the decreasing sort of its result.
#include "geometry/jacobi.h"

#include <cmath>
#include <string>
#include <utility>

#include "error.h"

namespace kestrelon {

namespace {

// The order comes from the caller; an order outside the storage would address
// memory beyond the 7×7 arrays.
void checkOrder(int n, const char* who) {
    if (n < 0 || n > kEigenMaxOrder) {
        fail(std::string(who) + ": matrix order " + std::to_string(n) + " is outside 0.." +
             std::to_string(kEigenMaxOrder) + "\n");
    }
}

// Rotates the pair (x, y) by the current Jacobi angle; both right-hand sides
// use the old values.
inline void rotatePair(double& x, double& y, double s, double tau) {
    const double g = x;
    const double h = y;
    x = g - s * (h + g * tau);
    y = h + s * (g - h * tau);
}

}  // namespace

void jacobi(EigenMatrix& a, int n, EigenVector& d, EigenMatrix& v, double threshold) {
    checkOrder(n, "jacobi");
    constexpr double kNegligibleFactor = 100.0;
    constexpr double kEarlyThresholdFactor = 0.2;
    constexpr int kEarlySweeps = 3;  // sweeps that skip small elements by a threshold
    constexpr int kPlainSweeps = 4;  // sweeps before negligible elements are zeroed

    EigenVector b{};
    EigenVector z{};
    for (int p = 1; p <= n; ++p) {
        for (int q = 1; q <= n; ++q) v[p][q] = 0.0;
        v[p][p] = 1.0;
    }
    for (int p = 1; p <= n; ++p) {
        b[p] = d[p] = a[p][p];
        z[p] = 0.0;
    }

    for (int sweep = 1; sweep <= kJacobiMaxSweeps; ++sweep) {
        double sm = 0.0;
        for (int p = 1; p <= n - 1; ++p)
            for (int q = p + 1; q <= n; ++q) sm += std::fabs(a[p][q]);
        if (sm < threshold) return;

        const double tresh = sweep <= kEarlySweeps ? kEarlyThresholdFactor * sm / (n * n) : 0.0;

        for (int p = 1; p <= n - 1; ++p) {
            for (int q = p + 1; q <= n; ++q) {
                const double g = kNegligibleFactor * std::fabs(a[p][q]);
                if (sweep > kPlainSweeps && std::fabs(d[p]) + g == std::fabs(d[p]) &&
                    std::fabs(d[q]) + g == std::fabs(d[q])) {
                    a[p][q] = 0.0;
                    continue;
                }
                if (!(std::fabs(a[p][q]) > tresh)) continue;

                double h = d[q] - d[p];
                double t;
                if (std::fabs(h) + g == std::fabs(h)) {
                    t = a[p][q] / h;
                } else {
                    const double theta = 0.5 * h / a[p][q];
                    t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
                    if (theta < 0.0) t = -t;
                }
                const double c = 1.0 / std::sqrt(1.0 + t * t);
                const double s = t * c;
                const double tau = s / (1.0 + c);
                h = t * a[p][q];
                z[p] -= h;
                z[q] += h;
                d[p] -= h;
                d[q] += h;
                a[p][q] = 0.0;
                for (int j = 1; j <= p - 1; ++j) rotatePair(a[j][p], a[j][q], s, tau);
                for (int j = p + 1; j <= q - 1; ++j) rotatePair(a[p][j], a[j][q], s, tau);
                for (int j = q + 1; j <= n; ++j) rotatePair(a[p][j], a[q][j], s, tau);
                for (int j = 1; j <= n; ++j) rotatePair(v[j][p], v[j][q], s, tau);
            }
        }
        for (int p = 1; p <= n; ++p) {
            b[p] += z[p];
            d[p] = b[p];
            z[p] = 0.0;
        }
    }
    // Not converged: d and v keep the state of the last sweep.
}

void eigsrt(EigenVector& d, EigenMatrix& v, int n) {
    checkOrder(n, "eigsrt");
    for (int i = 1; i <= n - 1; ++i) {
        int k = i;
        double p = d[i];
        for (int j = i + 1; j <= n; ++j) {
            if (d[j] >= p) {
                k = j;
                p = d[j];
            }
        }
        if (k != i) {
            d[k] = d[i];
            d[i] = p;
            for (int j = 1; j <= n; ++j) std::swap(v[j][i], v[j][k]);
        }
    }
}

void eigen(const EigenMatrix& a, EigenMatrix& v, EigenVector& d, int n) {
    EigenMatrix work = a;
    jacobi(work, n, d, v, kEigenThreshold);
    eigsrt(d, v, n);
}

}  // namespace kestrelon
