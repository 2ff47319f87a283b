// Reduced model building: atom builders, chain growth from phi/psi, phi/psi from coordinates and set copies.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "geometry/vec_operations.h"
#include "model/reconstructor.h"

namespace kestrelon {

namespace {

constexpr double kPi = 3.1415;  // the builders' own degree/radian constant

// Atom geometry of the builders: bond length (Å), bond angle and dihedral (degrees).
constexpr double kCarbonylBond = 1.231, kCarbonylAngle = 120.8;
constexpr double kAmideHBond = 1.02, kAmideHAngle = 123.0;
constexpr double kPlanarDihedral = 180.0;
constexpr double kCBBond = 1.521, kCBAngle = 110.4, kCBDihedral = -123.025;
constexpr double kPeptideBond = 1.329, kCaCNAngle = 116.2;  // C(i-1)-N(i), CA-C-N
constexpr double kNCaBond = 1.458, kCNCaAngle = 121.7;      // N-CA, C-N-CA
constexpr double kCaCBond = 1.525, kNCaCAngle = 111.2;      // CA-C, N-CA-C
// addCA compares column 2 of the previous residue's row with this value using ==, so only exactly
// 1.0 there turns that peptide bond cis.
constexpr double kCisFlag = 1.0;

// Each output component depends only on the same component of the inputs, so out may be the same
// array as a or b.
void sub(const double* a, const double* b, double* out) {
    for (int k = 0; k < 3; ++k) out[k] = a[k] - b[k];
}
void copy3(const double* a, double* out) {
    for (int k = 0; k < 3; ++k) out[k] = a[k];
}
// v / |v| · f, or zero for a zero vector so that degenerate input never yields NaN.
void scaledUnit(const double* v, double f, double* out) {
    const double m = calcMagnitude(v);
    for (int k = 0; k < 3; ++k) out[k] = m > 0.0 ? v[k] / m * f : 0.0;
}

}  // namespace

// Places X bonded to B from A, B, C: bond length d, angle(A, B, X) = angle, dihedral(C, A, B, X) = dihedral,
// turning about the A→B axis through Q. p0 is the base of the projection that orients the axis.
void Reconstructor::placeAtom(int i, int slot, const double* a, const double* b, const double* c, double d,
                              double angle, double dihedral, const double* p0) {
    // V1 = A→B is the axis the new atom turns about, and V2 = B→C fixes the reference plane.
    double v1[3], v2[3];
    sub(b, a, v1);
    sub(c, b, v2);
    // Theta is the supplement of the bond angle, in radians. For the carbonyl O, angle 120.8 gives
    // theta 59.2°, so Q lies d·cos(theta) ≈ 1.231·0.512 ≈ 0.63 Å beyond B along A→B.
    const double theta = (180.0 - angle) * kPi / 180.0;
    const double m1 = calcMagnitude(v1);
    double q[3];
    // Q is the foot of X on the axis. A zero V1 leaves Q at B.
    for (int k = 0; k < 3; ++k) q[k] = b[k] + (m1 > 0.0 ? v1[k] / m1 : 0.0) * d * std::cos(theta);
    double cr[3], w[3];
    // W = (V1 × V2) × V1 equals V2's part perpendicular to V1, scaled by |V1|², so it points from
    // the axis towards C's side.
    crossProductPass(v1, v2, cr);
    crossProductPass(cr, v1, w);
    const double mw = calcMagnitude(w);
    double x0[3];
    // X0 is X at dihedral zero: d·sin(theta) off the axis on C's side, eclipsing C.
    for (int k = 0; k < 3; ++k) x0[k] = q[k] + (mw > 0.0 ? w[k] / mw : 0.0) * d * std::sin(theta);
    double rel[3], p[3];
    // Only the direction of P along the axis matters below, because scaledUnit rescales U × RR to
    // |RR| whatever U's length.
    sub(x0, p0, rel);
    projectionPass(rel, v1, p);
    // The axis points along A→B: P is flipped when it points against V1, and V1 itself is used
    // when P vanishes, so the atom is never mirrored whatever the signs of single components.
    double u[3];
    const double pv = dotProduct(p, v1);
    if (calcMagnitude(p) == 0.0)
        copy3(v1, u);
    else if (pv < 0.0)
        for (int k = 0; k < 3; ++k) u[k] = -p[k];
    else
        copy3(p, u);
    double rr[3], s0[3], s[3];
    // RR = X0 − Q is the radial arm of length d·sin(theta) that the dihedral rotates about the
    // axis.
    sub(x0, q, rr);
    crossProductPass(u, rr, s0);
    // S is U × RR brought to the length of RR, so S and RR are equal orthogonal arms and Q + S·sin
    // t + RR·cos t traces the circle of X's possible positions.
    scaledUnit(s0, calcMagnitude(rr), s);
    // Dihedral 0 leaves X at X0 on C's side. Dihedral 180 puts it at Q − RR, opposite C, as for
    // the planar O and H.
    const double t = dihedral * kPi / 180.0;
    const double st = std::sin(t), ct = std::cos(t);
    // The slot is written only after every input has been read, so A, B, C or P0 may point at it.
    double* x = exp_coords(i, slot);
    for (int k = 0; k < 3; ++k) x[k] = q[k] + s[k] * st + rr[k] * ct;
}

void Reconstructor::addO(int i) {
    // For the last residue the index is clamped to i itself, so its own N becomes the dihedral
    // reference.
    const int next = i + 1 < size ? i + 1 : i;
    // Angle CA-C-O 120.8° and dihedral 180 put O in the plane, opposite the reference N about the
    // CA→C axis.
    placeAtom(i, O, exp_coords(i, CA), exp_coords(i, C), exp_coords(next, N), kCarbonylBond, kCarbonylAngle,
              kPlanarDihedral, exp_coords(i, CA));
}

void Reconstructor::addH(int i) {
    // For residue 0, prev is 0, so A is residue 0's own C.
    const int prev = i > 0 ? i - 1 : 0;
    // H sits on N at 123° from the previous C, in the plane and opposite CA (dihedral 180).
    placeAtom(i, H, exp_coords(prev, C), exp_coords(i, N), exp_coords(i, CA), kAmideHBond, kAmideHAngle,
              kPlanarDihedral, exp_coords(prev, C));
}

void Reconstructor::addCB(int i) {
    // CB turns about the N→CA axis with C as reference. The fixed −123.025° dihedral decides on
    // which side of the N-CA-C plane it lies.
    placeAtom(i, CB, exp_coords(i, N), exp_coords(i, CA), exp_coords(i, C), kCBBond, kCBAngle, kCBDihedral,
              exp_coords(i, CA));
}

// Same frame as addCB. Callers pass phi/psi columns 3, 4 and 5 as angle, distance and dihedral,
// which differs from the parameter order.
void Reconstructor::addCentroid(int i, double angle, double distance, double dihedral) {
    placeAtom(i, CT, exp_coords(i, N), exp_coords(i, CA), exp_coords(i, C), distance, angle, dihedral,
              exp_coords(i, CA));
}

// Places X bonded to C from the chain atoms A, B, C: bond length d, angle(B, C, X) = angle and
// torsion(A, B, C, X) = torsion. cisSign != 0 selects the peptide-plane form of addCA (no torsion).
void Reconstructor::placeChainAtom(int i, int slot, const double* a, const double* b, const double* c, double d,
                                   double angle, double torsion, int cisSign) {
    // U1 = A→B and U2 = B→C. X is bonded to C, so U2 is the axis here, unlike in placeAtom.
    double u1[3], u2[3];
    sub(b, a, u1);
    sub(c, b, u2);
    const double theta = (180.0 - angle) * kPi / 180.0;
    const double m2 = calcMagnitude(u2);
    double q[3];
    // Q lies d·cos(theta) beyond C along B→C. For N, angle 116.2 gives theta 63.8°, so Q is about
    // 1.329·0.441 ≈ 0.59 Å past C.
    for (int k = 0; k < 3; ++k) q[k] = c[k] + (m2 > 0.0 ? u2[k] / m2 : 0.0) * d * std::cos(theta);
    double k1[3], k2[3];
    // K1 = U1 × U2 is normal to the A, B, C plane. K2 = U2 × K1 is U1's part perpendicular to U2,
    // scaled, so it lies in the plane and points away from A's side.
    crossProductPass(u1, u2, k1);
    crossProductPass(u2, k1, k2);
    const double mk1 = calcMagnitude(k1), mk2 = calcMagnitude(k2);
    double* x = exp_coords(i, slot);
    // The cis form keeps X in the plane. Sign +1 puts it on K2's side, trans to A; sign −1 puts it
    // on A's side, cis.
    if (cisSign != 0) {
        const double s = static_cast<double>(cisSign);
        for (int k = 0; k < 3; ++k) x[k] = q[k] + s * (mk2 > 0.0 ? k2[k] / mk2 : 0.0) * d * std::sin(theta);
        return;
    }
    // t = 180 − torsion. Torsion 180 gives cos t = 1, so X lies on K2's side, trans to A. Torsion
    // 0 puts X on A's side. Other values swing it out of the plane toward K1 by sin t.
    const double t = (180.0 - torsion) * kPi / 180.0;
    const double ct = std::cos(t), st = std::sin(t);
    for (int k = 0; k < 3; ++k)
        x[k] = q[k] + (mk2 > 0.0 ? k2[k] / mk2 : 0.0) * d * std::sin(theta) * ct +
               (mk1 > 0.0 ? k1[k] / mk1 : 0.0) * d * std::sin(theta) * st;
}

void Reconstructor::addN(int i) {
    // Residue 0's N is the origin. phipsi2coordinatesAll lays out the rest of the first residue
    // itself.
    if (i <= 0) {
        for (int k = 0; k < 3; ++k) exp_coords(0, N, k) = 0.0;
        return;
    }
    if (i >= size) {
        std::cout << "index out of bounds in function addN(int index) " << std::endl;
        return;
    }
    // N(i) follows C(i−1) with the torsion N(i−1)-CA(i−1)-C(i−1)-N(i) taken from the previous
    // residue's psi (column 1).
    placeChainAtom(i, N, exp_coords(i - 1, N), exp_coords(i - 1, CA), exp_coords(i - 1, C), kPeptideBond, kCaCNAngle,
                   exp_phipsi(i - 1, 1), 0);
}

void Reconstructor::addCA(int i) {
    if (i <= 0) {
        std::cout << "index passed 0, out of bounds in function addN(int index) " << std::endl;
        return;
    }
    if (i >= size) {
        std::cout << "index out of bounds (index>= size) in function addN(int index) " << std::endl;
        return;
    }
    // No torsion is read for this bond. CA(i) goes trans (+1) or cis (−1) to CA(i−1), in the plane
    // of CA(i−1), C(i−1) and N(i).
    const int s = exp_phipsi(i - 1, 2) == kCisFlag ? -1 : 1;
    placeChainAtom(i, CA, exp_coords(i - 1, CA), exp_coords(i - 1, C), exp_coords(i, N), kNCaBond, kCNCaAngle, 0.0, s);
}

void Reconstructor::addC(int i) {
    if (i <= 0) {
        for (int k = 0; k < 3; ++k) exp_coords(0, N, k) = 0.0;
        return;
    }
    if (i >= size) {
        std::cout << "index out of bounds in function addN(int index) " << std::endl;
        return;
    }
    // C(i) uses the torsion C(i−1)-N-CA-C, taken from residue i's phi (column 0).
    placeChainAtom(i, C, exp_coords(i - 1, C), exp_coords(i, N), exp_coords(i, CA), kCaCBond, kNCaCAngle,
                   exp_phipsi(i, 0), 0);
}

// Centroid of residue r during a chain rebuild: glycine copies its CB; other residues take the
// default geometry of their type unless the row already records that type.
void Reconstructor::placeCentroidInChain(int r) {
    // Glycine's centroid is put on its CB, so addCB must already have run for residue r, as it
    // does in both chain builders.
    if (sequence[static_cast<std::size_t>(r)] == 'G') {
        copy3(exp_coords(r, CB), exp_coords(r, CT));
        return;
    }
    const int t = r == 0 ? aa2indexOrAlanine(0) : aaIndex[static_cast<std::size_t>(r)];
    // Columns 3–5 are reloaded only when column 6 differs from t. Column 6 is not written here;
    // setDefaultCentroidValues and growIdealSS set it.
    if (!(static_cast<double>(t) == exp_phipsi(r, 6)))
        for (int k = 0; k < 3; ++k) exp_phipsi(r, 3 + k) = centroidTable[t][k];
    addCentroid(r, exp_phipsi(r, 3), exp_phipsi(r, 4), exp_phipsi(r, 5));
}

void Reconstructor::phipsi2coordinatesAll() {
    // Residue 0 lies in the xy plane: N at the origin, CA on the x axis. C is placed so that
    // N-CA-C is 111.2°: theta 68.8° gives C ≈ (1.458 + 0.551, 1.422, 0).
    const double theta = (180.0 - kNCaCAngle) * kPi / 180.0;
    double* n0 = exp_coords(0, N);
    double* ca0 = exp_coords(0, CA);
    double* c0 = exp_coords(0, C);
    n0[0] = 0.0, n0[1] = 0.0, n0[2] = 0.0;
    ca0[0] = kNCaBond, ca0[1] = 0.0, ca0[2] = 0.0;
    c0[0] = kCaCBond * std::cos(theta) + kNCaBond, c0[1] = kCaCBond * std::sin(theta), c0[2] = 0.0;
    // CB and the centroid of residue 0 need only that residue's N, CA and C, so they come before
    // the loop.
    addCB(0);
    placeCentroidInChain(0);
    // Each residue reads the previous residue's N, CA and C. The order N, CA, C, then CB and
    // centroid, and increasing i, are therefore required.
    for (int i = 1; i < size; ++i) {
        addN(i);
        addCA(i);
        addC(i);
        addCB(i);
        placeCentroidInChain(i);
    }
    // O reads the next residue's N and H reads the previous residue's C, so both wait until every
    // backbone atom exists.
    for (int i = 0; i < size; ++i) addO(i);
    for (int i = 0; i < size; ++i) addH(i);
}

void Reconstructor::phipsi2coordinates(int k) {
    // Residues before k keep their coordinates, and k ≤ 0 starts at 1. For example, k = 5 rebuilds
    // residues 5 onward from the fixed frame of residue 4.
    const int s = std::max(k, 1);
    for (int i = s; i < size; ++i) {
        addN(i);
        addCA(i);
        addC(i);
        addCB(i);
        placeCentroidInChain(i);
    }
    for (int i = s; i < size; ++i) addO(i);
    for (int i = s; i < size; ++i) addH(i);
}

void Reconstructor::calcPhiPsiExpAll() {
    const int L = size;
    // Only interior residues are handled here, since each end lacks one neighbour. Rows 0, 1, L−2
    // and L−1 are read, so the chain needs at least two residues.
    for (int i = 1; i <= L - 2; ++i) {
        exp_phipsi(i, 0) = calcDihedral(exp_coords(i, C), exp_coords(i, CA), exp_coords(i, N), exp_coords(i - 1, C));
        exp_phipsi(i, 1) = calcDihedral(exp_coords(i, N), exp_coords(i, CA), exp_coords(i, C), exp_coords(i + 1, N));
    }
    // The undefined end angles, phi of the first residue and psi of the last, are set to 180.
    exp_phipsi(0, 0) = 180.0;
    exp_phipsi(0, 1) = calcDihedral(exp_coords(0, N), exp_coords(0, CA), exp_coords(0, C), exp_coords(1, N));
    exp_phipsi(L - 1, 0) =
        calcDihedral(exp_coords(L - 1, C), exp_coords(L - 1, CA), exp_coords(L - 1, N), exp_coords(L - 2, C));
    exp_phipsi(L - 1, 1) = 180.0;
}

void Reconstructor::copycoordsRead2Exp(const double* read) {
    for (int i = 0; i < size; ++i)
        for (int a = 0; a < 3; ++a)
            for (int k = 0; k < 3; ++k)
                exp_coords(i, a, k) = read[(static_cast<std::size_t>(i) * 3 + static_cast<std::size_t>(a)) * 3 +
                                           static_cast<std::size_t>(k)];
    // Derived atoms are placed only after the whole backbone is in, since O reads N(i+1) and H
    // reads C(i−1).
    for (int i = 0; i < size; ++i) {
        addO(i);
        addH(i);
        addCB(i);
        const int t = aaIndex[static_cast<std::size_t>(i)];
        // Columns 3–5 are reset to the type defaults on every call; column 6 is left as it was.
        for (int k = 0; k < 3; ++k) exp_phipsi(i, 3 + k) = centroidTable[t][k];
        if (sequence[static_cast<std::size_t>(i)] != 'G')
            addCentroid(i, exp_phipsi(i, 3), exp_phipsi(i, 4), exp_phipsi(i, 5));
        else
            copy3(exp_coords(i, CB), exp_coords(i, CT));
    }
}

// Each copy replaces every value of the target with the source's.
void Reconstructor::copycoordsExp2Best() { best_coords.values() = exp_coords.values(); }
void Reconstructor::copycoordsExp2Cur() { cur_coords.values() = exp_coords.values(); }
void Reconstructor::copyExpPhiPsi2Best() { best_phipsi.values() = exp_phipsi.values(); }
void Reconstructor::copyExpPhiPsi2Cur() { cur_phipsi.values() = exp_phipsi.values(); }
void Reconstructor::copyCurPhiPsi2Exp() { exp_phipsi.values() = cur_phipsi.values(); }
void Reconstructor::copyBestPhiPsi2Exp() { exp_phipsi.values() = best_phipsi.values(); }

void Reconstructor::copycoordsExp2BestUseBBonly() {
    for (int i = 0; i < size; ++i)
        for (int a = N; a <= C; ++a) copy3(exp_coords(i, a), best_coords(i, a));
    for (int i = 0; i < size; ++i) {
        // These builders write into exp_coords, so best_coords receives only the backbone from
        // this call.
        addCB(i);
        addO(i);
        addH(i);
    }
}

namespace {
// Column order of the reference coordinate rows, separate from the slot constants of exp_coords.
constexpr int kTrueN = 0, kTrueCA = 1, kTrueC = 2, kTrueO = 3, kTrueCB = 4, kTrueCT = 5;
void refuseWithoutReference() {
    // Flushing stdout first keeps this message after any pending standard output.
    std::cout.flush();
    std::cerr << "Reference coordinates not set; nothing copied." << std::endl;
}
}  // namespace

void Reconstructor::copycoordsTrueBB2exp_coords() {
    // Without reference coordinates nothing is written.
    if (!referenceCoordsSet) return refuseWithoutReference();
    for (int i = 0; i < size; ++i) {
        copy3(true_coords(i, kTrueN), exp_coords(i, N));
        copy3(true_coords(i, kTrueCA), exp_coords(i, CA));
        copy3(true_coords(i, kTrueC), exp_coords(i, C));
        copy3(true_coords(i, kTrueCT), exp_coords(i, CT));
    }
    // CB, O and H are rebuilt only after all residues are copied, because O reads N(i+1) and H
    // reads C(i−1).
    for (int i = 0; i < size; ++i) {
        addCB(i);
        addO(i);
        addH(i);
    }
}

void Reconstructor::copycoordsTrueCT2exp_coords() {
    if (!referenceCoordsSet) return refuseWithoutReference();
    for (int i = 0; i < size; ++i) {
        copy3(true_coords(i, kTrueN), exp_coords(i, N));
        copy3(true_coords(i, kTrueCA), exp_coords(i, CA));
        copy3(true_coords(i, kTrueC), exp_coords(i, C));
        copy3(true_coords(i, kTrueO), exp_coords(i, O));
        copy3(true_coords(i, kTrueCB), exp_coords(i, CB));
        copy3(true_coords(i, kTrueCT), exp_coords(i, CT));
        // For glycine, the reference CB is replaced by one built from the copied backbone.
        if (aaIndex[static_cast<std::size_t>(i)] == kGlycine) addCB(i);
    }
    for (int i = 0; i < size; ++i) addH(i);
}

void Reconstructor::setPhiPsiExtended() {
    // The columns are phi, psi, cis flag 0 (trans), centroid angle 135, distance 4 and dihedral
    // −150, and type 0. All three sets get the same rows.
    static constexpr double kExtended[kAngleValues] = {180.0, 180.0, 0.0, 135.0, 4.0, -150.0, 0.0};
    for (Grid2<double>* set : {&exp_phipsi, &cur_phipsi, &best_phipsi})
        for (int i = 0; i < size; ++i)
            for (int k = 0; k < kAngleValues; ++k) (*set)(i, k) = kExtended[k];
}

void Reconstructor::setDefaultCentroidValues() {
    for (int i = 0; i < size; ++i) {
        const int t = aaIndex[static_cast<std::size_t>(i)];
        for (int k = 0; k < 3; ++k) exp_phipsi(i, 3 + k) = centroidTable[t][k];
        // Column 6 records which type's defaults fill columns 3–5, which lets placeCentroidInChain
        // skip reloading them.
        exp_phipsi(i, 6) = static_cast<double>(t);
    }
}

double rnorm(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Cosine of the angle between a and b; a zero vector makes the angle 0, so the cosine 1.
double sineca(const double* a, const double* b) {
    const double den = rnorm(a) * rnorm(b);
    if (den == 0.0) return 1.0;
    return (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / den;
}

// Normalised triple product (a × b) · c; zero when any vector vanishes.
double Reconstructor::multprod(const double* a, const double* b, const double* c) const {
    double x[3];
    crossProductPass(a, b, x);
    // Dividing by all three lengths normalises the result: unit orthogonal a and b with c = a × b
    // give 1.
    const double den = rnorm(a) * rnorm(b) * rnorm(c);
    if (den == 0.0) return 0.0;
    return (x[0] * c[0] + x[1] * c[1] + x[2] * c[2]) / den;
}

}  // namespace kestrelon
