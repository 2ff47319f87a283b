// PStruct's comparison operations: centring, optimal superposition (optionally onto a
// mirror image), RMSD, GDT, LCS, the chain-bend penalty and random point moves.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "error.h"
#include "geometry/jacobi.h"
#include "geometry/point_sets.h"
#include "geometry/pstruct.h"
#include "geometry/vec_operations.h"

namespace kestrelon {

namespace {

using Mat3 = std::array<std::array<double, 3>, 3>;

// e - 1, so that a fully reversed bond pair (cosine -1) costs exactly 1.
constexpr double kBendNormaliser = 1.718281828459045;
// GDT's subsets can cycle instead of settling; give up after this many fits.
constexpr int kGdtMaxPasses = 1000;
// Segments shorter than this many points superpose trivially and are not scored.
constexpr int kShortestSegmentSpan = 2;  // last index minus first index
// Largest value of the C library's rand, written out as the samplers state it.
constexpr double kRandMax = 2147483647.0;
// Bond length (Å) and spread of a chain end placed by `move`.
constexpr double kEndBondMean = 3.803;
constexpr double kEndBondSd = 0.07;

void requireSameSize(const PStruct& a, const PStruct& b, const char* who) {
    if (a.n != b.n) {
        fail(std::string(who) + ": point sets of " + std::to_string(a.n) + " and " + std::to_string(b.n) +
             " points cannot be paired\n");
    }
}

void requirePoint(const PStruct& set, int i, const char* who) {
    if (i < 0 || i >= set.n) {
        fail(std::string(who) + ": point " + std::to_string(i) + " outside a set of " + std::to_string(set.n) +
             " points\n");
    }
}

void requireList(const PStruct& set, std::span<const int> list, const char* who) {
    for (int i : list) requirePoint(set, i, who);
}

// Subtracts the centroid of the first `count` points of xyz from each of them.
void centreAll(double* xyz, int count) {
    if (count <= 0) return;
    double centre[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k) centre[k] += xyz[3 * i + k];
    for (int k = 0; k < 3; ++k) centre[k] /= count;
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k) xyz[3 * i + k] -= centre[k];
}

// Coordinate b of reference point i, with x negated when the mirror image is wanted.
inline double refCoord(const double* r, int i, int b, bool mirrorRef) {
    const double value = r[3 * i + b];
    return (mirrorRef && b == 0) ? -value : value;
}

inline void addCorrelation(Mat3& corr, const double* p, const double* r, int i, bool mirrorRef) {
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) corr[a][b] += p[3 * i + a] * refCoord(r, i, b, mirrorRef);
}

double determinant(const Mat3& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

double tripleProduct(const double* a, const double* b, const double* c) {
    double cross[3];
    crossProductPass(a, b, cross);
    return dotProduct(cross, c);
}

// The rotation U that takes this set's points onto the reference, from their
// correlation matrix: the singular vectors come from the eigenvectors of
// [[0, R], [R^T, 0]], with handedness fixed so that U is a proper rotation.
Mat3 rotationFromCorrelation(const Mat3& corr) {
    const double det = determinant(corr);

    EigenMatrix omega{};
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            omega[1 + a][4 + b] = corr[a][b];
            omega[4 + b][1 + a] = corr[a][b];
        }
    }
    EigenMatrix vectors{};
    EigenVector values{};
    eigen(omega, vectors, values, 6);

    double h[3][3];
    double g[3][3];
    for (int k = 0; k < 3; ++k) {
        double hk[3];
        double gk[3];
        for (int c = 0; c < 3; ++c) {
            hk[c] = vectors[1 + c][1 + k];
            gk[c] = vectors[4 + c][1 + k];
        }
        unitVectorPass(hk, h[k]);
        unitVectorPass(gk, g[k]);
    }

    if (tripleProduct(h[0], h[1], h[2]) < 0.0)
        for (double& c : h[2]) c = -c;
    const double gHandedness = tripleProduct(g[0], g[1], g[2]);
    if ((det > 0.0 && gHandedness < 0.0) || (det <= 0.0 && gHandedness > 0.0))
        for (double& c : g[2]) c = -c;

    const double sigma = det < 0.0 ? -1.0 : 1.0;
    Mat3 u{};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) u[a][b] = g[0][a] * h[0][b] + g[1][a] * h[1][b] + sigma * g[2][a] * h[2][b];
    return u;
}

Mat3 rotationOntoAll(const double* p, const double* r, int count, bool mirrorRef) {
    Mat3 corr{};
    for (int i = 0; i < count; ++i) addCorrelation(corr, p, r, i, mirrorRef);
    return rotationFromCorrelation(corr);
}

inline void applyRotation(const Mat3& u, const double* p, double* out) {
    for (int a = 0; a < 3; ++a) out[a] = u[a][0] * p[0] + u[a][1] * p[1] + u[a][2] * p[2];
}

void rotateAll(const Mat3& u, double* xyz, int count) {
    for (int i = 0; i < count; ++i) {
        const double old[3] = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
        applyRotation(u, old, xyz + 3 * i);
    }
}

// RMSD of `count` points after the optimal rotation of p onto r; neither is changed.
double superposedRmsd(const double* p, const double* r, int count, bool mirrorRef) {
    if (count <= 0) return 0.0;
    const Mat3 u = rotationOntoAll(p, r, count, mirrorRef);
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        double moved[3];
        applyRotation(u, p + 3 * i, moved);
        double sq = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double d = refCoord(r, i, k, mirrorRef) - moved[k];
            sq += d * d;
        }
        sum += sq;
    }
    return std::sqrt(sum / count);
}

// Centred RMSD of points first..last of two sets, through two scratch buffers of at
// least 3·(last - first + 1) doubles each, so that segment scans allocate nothing.
double segmentRmsd(const PStruct& set, const PStruct& ref, int first, int last, std::vector<double>& scratchSet,
                   std::vector<double>& scratchRef) {
    const int count = last - first + 1;
    const auto begin = static_cast<std::ptrdiff_t>(3) * first;
    const auto end = static_cast<std::ptrdiff_t>(3) * (last + 1);
    std::copy(set.xyz.begin() + begin, set.xyz.begin() + end, scratchSet.begin());
    std::copy(ref.xyz.begin() + begin, ref.xyz.begin() + end, scratchRef.begin());
    centreAll(scratchSet.data(), count);
    centreAll(scratchRef.data(), count);
    return superposedRmsd(scratchSet.data(), scratchRef.data(), count, false);
}

// Process-wide cache of the point-set sampler: the second deviate of the last pair.
struct GaussianCache {
    bool iset = false;
    float gset = 0.0f;
};
GaussianCache& pointSetGaussianCache() {
    static GaussianCache cache;
    return cache;
}

// A fresh rand() scaled to [0, 1].
double uniformDraw() { return std::rand() / kRandMax; }

// Negates value when a fresh draw is below one half.
double signDraw(double value) { return uniformDraw() < 0.5 ? -value : value; }

}  // namespace

double Distance(const double* a, const double* b) { return calcDistanceVO(a, b); }

double gaussian(double mean, double sd) {
    GaussianCache& cache = pointSetGaussianCache();
    if (cache.iset) {
        cache.iset = false;
        return mean + sd * cache.gset;
    }
    float x;
    float y;
    float rho;
    do {
        x = static_cast<float>(2.0 * std::rand() / kRandMax - 1.0);
        y = static_cast<float>(2.0 * std::rand() / kRandMax - 1.0);
        rho = x * x + y * y;
    } while (!(rho < 1.0f) || rho == 0.0f);
    // Logarithm and root in double precision, rounded once to single.
    const float f = static_cast<float>(std::sqrt(-2.0 * std::log(static_cast<double>(rho)) / rho));
    cache.gset = x * f;
    cache.iset = true;
    return mean + sd * y * f;
}

void resetPointSetGaussian() { pointSetGaussianCache() = GaussianCache{}; }

void PStruct::massCenter() { centreAll(xyz.data(), n); }

void PStruct::massCenter(std::span<const int> list) {
    requireList(*this, list, "massCenter");
    if (list.empty()) return;
    double centre[3] = {0.0, 0.0, 0.0};
    for (int i : list)
        for (int k = 0; k < 3; ++k) centre[k] += xyz[3 * i + k];
    const auto m = static_cast<double>(list.size());
    for (int k = 0; k < 3; ++k) centre[k] /= m;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) xyz[3 * i + k] -= centre[k];
}

void PStruct::mirror() {
    for (int i = 0; i < n; ++i) xyz[3 * i] = -xyz[3 * i];
}

void PStruct::rotation(int k, int dir, double a1, double a2, double a3) {
    requirePoint(*this, k, "rotation");
    const double c1 = std::cos(a1), s1 = std::sin(a1);
    const double c2 = std::cos(a2), s2 = std::sin(a2);
    const double c3 = std::cos(a3), s3 = std::sin(a3);
    const Mat3 m = {{{c2 * c3, c2 * s3, -s2},
                     {s1 * s2 * c3 - c1 * s3, c1 * c3 + s1 * s2 * s3, s1 * c2},
                     {c1 * s2 * c3 + s1 * s3, c1 * s2 * s3 - s1 * c3, c1 * c2}}};
    const int first = dir != 0 ? k : 0;
    const int last = dir != 0 ? n - 1 : k;
    const double pivot[3] = {xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2]};
    rotateAll(m, xyz.data() + 3 * first, last - first + 1);
    double shift[3];
    for (int c = 0; c < 3; ++c) shift[c] = pivot[c] - xyz[3 * k + c];
    for (int i = first; i <= last; ++i)
        for (int c = 0; c < 3; ++c) xyz[3 * i + c] += shift[c];
}

double PStruct::Angle(int i) const {
    requirePoint(*this, i, "Angle");
    if (i == 0 || i == n - 1) return 0.0;
    double in[3];
    double out[3];
    for (int c = 0; c < 3; ++c) {
        in[c] = xyz[3 * i + c] - xyz[3 * (i - 1) + c];
        out[c] = xyz[3 * (i + 1) + c] - xyz[3 * i + c];
    }
    const double lengths = calcMagnitude(in) * calcMagnitude(out);
    // A zero-length bond makes no angle: read it as straight, which costs nothing.
    if (lengths == 0.0) return 1.0;
    return dotProduct(in, out) / lengths;
}

double PStruct::energy() const {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double c = Angle(i);
        if (c < 0.0) sum += (std::exp(c * c) - 1.0) / kBendNormaliser;
    }
    return sum;
}

void PStruct::rmsref(const PStruct& ref, bool mirrorRef) {
    requireSameSize(*this, ref, "rmsref");
    const Mat3 u = rotationOntoAll(xyz.data(), ref.xyz.data(), n, mirrorRef);
    rotateAll(u, xyz.data(), n);
}

void PStruct::rmsref2(const PStruct& ref, bool mirrorRef, std::span<const int> list) {
    requireSameSize(*this, ref, "rmsref2");
    requireList(*this, list, "rmsref2");
    Mat3 corr{};
    for (int i : list) addCorrelation(corr, xyz.data(), ref.xyz.data(), i, mirrorRef);
    const Mat3 u = rotationFromCorrelation(corr);
    rotateAll(u, xyz.data(), n);
}

double PStruct::rmsdist(const PStruct& ref, bool mirrorRef) const {
    requireSameSize(*this, ref, "rmsdist");
    return superposedRmsd(xyz.data(), ref.xyz.data(), n, mirrorRef);
}

int PStruct::GDT(const PStruct& ref, double cut) {
    requireSameSize(*this, ref, "GDT");
    std::vector<int> list(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) list[i] = i;
    std::vector<int> remembered(list.size());
    PStruct copy(ref, 0, ref.n - 1);
    int m = n;
    for (int pass = 0; pass < kGdtMaxPasses; ++pass) {
        std::copy(list.begin(), list.begin() + m, remembered.begin());
        const std::span<const int> core(list.data(), static_cast<std::size_t>(m));
        massCenter(core);
        copy.massCenter(core);
        rmsref2(copy, false, core);
        // Only the first c entries are overwritten; the rest keep their old values,
        // so a core that shrinks to a prefix of itself counts as settled.
        int c = 0;
        for (int i = 0; i < n; ++i)
            if (Distance(&xyz[3 * i], &copy.xyz[3 * i]) < cut) list[c++] = i;
        const bool unchanged = std::equal(list.begin(), list.begin() + m, remembered.begin());
        m = c;
        if (unchanged) break;
    }
    return m;
}

int PStruct::LCS(const PStruct& ref, double cut, std::array<int, 2>& range) const {
    requireSameSize(*this, ref, "LCS");
    range = {0, 0};
    std::vector<double> scratchSet(xyz.size());
    std::vector<double> scratchRef(xyz.size());
    int bestLen = kShortestSegmentSpan;
    double best = cut;
    for (int i = 0; i < n; ++i) {
        const int firstEnd = i + bestLen;
        for (int j = firstEnd; j < n; ++j) {
            const double d = segmentRmsd(*this, ref, i, j, scratchSet, scratchRef);
            const int len = j - i;
            if ((len > bestLen && d < cut) || d < best) {
                bestLen = len;
                best = d;
                range = {i, j};
            }
        }
    }
    return bestLen + 1;
}

int PStruct::LCS(const PStruct& ref, double cut) const {
    std::array<int, 2> range{};
    return LCS(ref, cut, range);
}

void PStruct::LCSlocal(const PStruct& ref, double cut, std::span<int> out) const {
    requireSameSize(*this, ref, "LCSlocal");
    if (out.size() < static_cast<std::size_t>(n)) {
        fail("LCSlocal: output of " + std::to_string(out.size()) + " entries for " + std::to_string(n) + " points\n");
    }
    std::fill(out.begin(), out.begin() + n, 0);
    std::vector<double> scratchSet(xyz.size());
    std::vector<double> scratchRef(xyz.size());
    for (int i = 0; i < n; ++i) {
        for (int j = i + kShortestSegmentSpan; j < n; ++j) {
            if (segmentRmsd(*this, ref, i, j, scratchSet, scratchRef) < cut) {
                for (int k = i; k <= j; ++k) out[k] = std::max(out[k], j - i + 1);
            }
        }
    }
}

bool PStruct::move(int i, double* out) const {
    requirePoint(*this, i, "move");
    const double* p = &xyz[3 * i];
    if (i >= 1 && i <= n - 2) {
        const double* prev = &xyz[3 * (i - 1)];
        const double* next = &xyz[3 * (i + 1)];
        double cosTheta = uniformDraw();
        cosTheta = signDraw(cosTheta);
        double sinTheta = std::sqrt(1.0 - cosTheta * cosTheta);
        sinTheta = signDraw(sinTheta);

        double a[3];
        double b[3];
        for (int c = 0; c < 3; ++c) {
            a[c] = next[c] - prev[c];
            b[c] = p[c] - prev[c];
        }
        const double aa = dotProduct(a, a);
        double foot[3];
        double r[3];
        if (aa > 0.0) {
            const double along = dotProduct(a, b) / aa;
            for (int c = 0; c < 3; ++c) {
                foot[c] = prev[c] + a[c] * along;
                r[c] = p[c] - foot[c];
            }
        }
        const double radius = aa > 0.0 ? calcMagnitude(r) : 0.0;
        // Coincident neighbours or a point on their line leave no circle to move on:
        // the point stays where it is.
        if (radius == 0.0) {
            for (int c = 0; c < 3; ++c) out[c] = p[c];
            return true;
        }
        double rHat[3];
        double normal[3];
        double wHat[3];
        unitVectorPass(r, rHat);
        crossProductPass(rHat, a, normal);
        unitVectorPass(normal, wHat);
        for (int c = 0; c < 3; ++c) out[c] = foot[c] + radius * (rHat[c] * cosTheta + wHat[c] * sinTheta);
        return true;
    }

    // A chain end (or the only point): a random direction from its neighbour at a
    // bond length near 3.8 Å.
    for (int c = 0; c < 3; ++c) out[c] = signDraw(uniformDraw());
    if (n < 2) {
        for (int c = 0; c < 3; ++c) out[c] = p[c];
        return true;
    }
    const double* neighbour = &xyz[3 * (i == 0 ? 1 : n - 2)];
    const double length = calcMagnitude(out);
    for (int c = 0; c < 3; ++c) {
        const double g = gaussian(kEndBondMean, kEndBondSd);
        const double unit = length > 0.0 ? out[c] * g / length : 0.0;
        out[c] = unit + neighbour[c];
    }
    return true;
}

}  // namespace kestrelon
