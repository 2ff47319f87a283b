// The engine's random numbers and backbone moves: the masked minimal-standard generator,
// its normal-deviate sampler, fragment and turn insertion, torsion steps, ideal segments
// and the two starting-model builders.
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>

#include "error.h"
#include "model/reconstructor.h"
#include "random_generator.h"

namespace kestrelon {

namespace {

// Phi/psi rows outside this range mark gaps in a stored fragment.
constexpr double kAngleLimit = 180.0;
// This is the longest piece growInitial inserts. Starts past L − 9 are moved back to L − 9 so that
// a full piece always fits.
constexpr int kLongestInsertion = 9;
// A trimer insert covers three rows.
constexpr int kTrimerRows = 3;

// Ideal helix and strand angles (mean, sd) of the segment moves.
constexpr double kHelixPhiMean = -65.3, kHelixPhiSd = 11.9;
constexpr double kHelixPsiMean = -39.4, kHelixPsiSd = 11.3;
constexpr double kStrandPhiMean = -120.0, kStrandPhiSd = 10.0;
constexpr double kStrandPsiMean = 120.0, kStrandPsiSd = 10.0;

// Starting-model angles.
constexpr double kIdealHelixPhi = -60.0, kIdealHelixPsi = -40.0;
constexpr double kExtendedAngle = 180.0;

// Turn types: cumulative probability and centres of phi(i), psi(i), phi(i+1), psi(i+1).
struct TurnType {
    // upTo is cumulative: r < 0.65 gives type I, 0.65 ≤ r < 0.9 gives II, and the bound 2.0
    // catches every other draw below 1.
    double upTo;
    double centre[4];
};
constexpr TurnType kTurnTypes[] = {
    {0.65, {-60.0, -30.0, -90.0, 0.0}},  // I
    {0.9, {-60.0, 120.0, 80.0, 0.0}},    // II
    {2.0, {60.0, 30.0, 90.0, 0.0}},      // I' (the rest)
};
// All four turn angles use the same 5° deviation.
constexpr double kTurnSd = 5.0;

// In ssClass, 2 marks coil and 0 helix.
constexpr int kCoil = 2;
constexpr int kHelix = 0;

// trunc(n · r) with the product exact, so r < 1 keeps the index below n.
int scaledIndex(int n, float r) { return static_cast<int>(static_cast<double>(n) * r); }

void reportNothingChanged(const std::string& what) {
    std::cout.flush();
    std::cerr << what << "; nothing changed." << std::endl;
}

bool withinAngleLimits(const double* row) {
    return row[0] >= -kAngleLimit && row[0] <= kAngleLimit && row[1] >= -kAngleLimit && row[1] <= kAngleLimit;
}

}  // namespace

float Reconstructor::generateRand(std::int32_t& s) { return maskedMinimalStandard(s); }

double Reconstructor::gaussian(std::int32_t& s, double mean, double sd) {
    // Each accepted point gives two deviates. The second is cached in gset and returned on the
    // next call, with that call's mean and sd, without touching s.
    if (iset != 0) {
        iset = 0;
        return mean + sd * gset;
    }
    float x;
    float y;
    float rho;
    // Points are drawn in the square [−1, 1]² until one lies strictly inside the unit circle and
    // off its centre, where log(rho) would be infinite.
    for (;;) {
        // The mask value is the generator's fixed point (every draw 0.0, rejected
        // forever): step off it before the next attempt.
        if (s == kRandomSeedMask) incrementSeed(s);
        const float r1 = generateRand(s);
        const float r2 = generateRand(s);
        x = 2.0f * r1 - 1.0f;
        y = 2.0f * r2 - 1.0f;
        rho = x * x + y * y;
        if (rho < 1.0f && rho != 0.0f) break;
    }
    // Logarithm and root in double precision, rounded once to single.
    const auto f = static_cast<float>(std::sqrt(-2.0 * std::log(static_cast<double>(rho)) / rho));
    gset = x * f;
    iset = 1;
    return mean + sd * y * f;
}

// Clearing the cache makes the next gaussian call start from the seed.
void Reconstructor::resetGaussianCache() {
    iset = 0;
    gset = 0.0f;
}

int Reconstructor::selectFragment(int n) {
    // One increment and one draw are consumed even when n ≤ 0, which returns 0.
    incrementSeed(seed);
    const float r = generateRand(seed);
    return n > 0 ? scaledIndex(n, r) : 0;
}

namespace {

// Copies up to len rows of fragment k at start into exp_phipsi, skipping gap rows and
// stopping at the chain end; refuses (stderr) a missing store, start or fragment.
void insertFragment(const FragmentStore& store, Grid2<double>& exp_phipsi, int L, int start, int k, int len,
                    const char* who) {
    // An empty store, a start outside the chain or a fragment index outside the start's count
    // leaves exp_phipsi untouched.
    if (store.empty() || start < 0 || start >= L || k < 0 || k >= store.count(start)) {
        reportNothingChanged(std::string(who) + ": no fragment " + std::to_string(k) + " at residue " +
                             std::to_string(start));
        return;
    }
    // Copying stops at len, at the stored rows and at the chain end; start L−2 with len 5 copies
    // at most two rows.
    for (int t = 0; t < len && t < store.rowsPerFragment && start + t < L; ++t) {
        const double* row = store.row(start, k, t);
        // A gap row is skipped, and that residue keeps its current values.
        if (!withinAngleLimits(row)) continue;
        for (int c = 0; c < FragmentStore::kRowValues; ++c) exp_phipsi(start + t, c) = row[c];
    }
}

}  // namespace

void Reconstructor::copyDBPhiPsi2Exp(int start, int k, int len) {
    insertFragment(db_fragments, exp_phipsi, size, start, k, len, "copyDBPhiPsi2Exp");
}

void Reconstructor::copyDBPhiPsi2ExpTrimers(int start, int k) {
    insertFragment(db_trimers, exp_phipsi, size, start, k, kTrimerRows, "copyDBPhiPsi2ExpTrimers");
}

int Reconstructor::getTrimerCoil(int) {
    // Start i qualifies when residues i and i+1 are coil and i+2 is not helix. The residue
    // argument is ignored.
    const auto qualifies = [this](int i) {
        return ssClass[i] == kCoil && ssClass[i + 1] == kCoil && ssClass[i + 2] != kHelix;
    };
    bool any = false;
    // The scan first checks that some start qualifies, so the redraw loop below can end.
    for (int i = 0; i + 2 < size && !any; ++i) any = qualifies(i);
    if (!any) {
        reportNothingChanged("getTrimerCoil: no two coil residues followed by a non-helix residue");
        return -1;
    }
    int i;
    do {
        incrementSeed(seed);
        // The draw lies in [0, L−2), which keeps i+2 inside the chain.
        i = scaledIndex(size - 2, generateRand(seed));
    } while (!qualifies(i));
    return i;
}

namespace {

void requireResidue(int residue, int L, const char* who) {
    if (residue < 0 || residue >= L) {
        // Any residue outside [0, L) goes to fail.
        fail(std::string(who) + ": residue " + std::to_string(residue) + " outside a chain of " + std::to_string(L) +
             "\n");
    }
}

}  // namespace

void Reconstructor::tweekSTPhi(int residue, double delta) {
    requireResidue(residue, size, "tweekSTPhi");
    incrementSeed(seed);
    const float r = generateRand(seed);
    // A draw above 0.5 subtracts delta and any other draw adds it. The angle is not wrapped.
    exp_phipsi(residue, 0) += r > 0.5 ? -delta : delta;
}

void Reconstructor::tweekSTPsi(int residue, double delta) {
    requireResidue(residue, size, "tweekSTPsi");
    incrementSeed(seed);
    const float r = generateRand(seed);
    exp_phipsi(residue, 1) += r > 0.5 ? -delta : delta;
}

namespace {

// A random coil residue by redrawing (at least one draw); -1 without any coil residue.
int drawCoilResidue(const std::vector<int>& ssClass, int L, std::int32_t& seed, const char* who) {
    bool any = false;
    for (int i = 0; i < L && !any; ++i) any = ssClass[i] == kCoil;
    if (!any) {
        reportNothingChanged(std::string(who) + ": no coil residue");
        return -1;
    }
    int i;
    do {
        incrementSeed(seed);
        i = scaledIndex(L, Reconstructor::generateRand(seed));
    } while (ssClass[i] != kCoil);
    return i;
}

}  // namespace

int Reconstructor::tweekSTPhiCoil(int residue, double delta) {
    // A residue that is out of range or not coil is replaced by a random coil residue. The return
    // tells the caller which residue moved, or −1 when the chain has none.
    if (residue < 0 || residue >= size || ssClass[residue] != kCoil) {
        residue = drawCoilResidue(ssClass, size, seed, "tweekSTPhiCoil");
        if (residue < 0) return -1;
    }
    tweekSTPhi(residue, delta);
    return residue;
}

int Reconstructor::tweekSTPsiCoil(int residue, double delta) {
    if (residue < 0 || residue >= size || ssClass[residue] != kCoil) {
        residue = drawCoilResidue(ssClass, size, seed, "tweekSTPsiCoil");
        if (residue < 0) return -1;
    }
    tweekSTPsi(residue, delta);
    return residue;
}

void Reconstructor::tweekPhi(int residue, double sd) {
    requireResidue(residue, size, "tweekPhi");
    incrementSeed(seed);
    // The new phi is a normal draw centred on the old one. When gaussian holds a cached deviate,
    // that deviate is used, and the increment is the only change to seed.
    exp_phipsi(residue, 0) = gaussian(seed, exp_phipsi(residue, 0), sd);
}

void Reconstructor::tweekPsi(int residue, double sd) {
    requireResidue(residue, size, "tweekPsi");
    incrementSeed(seed);
    exp_phipsi(residue, 1) = gaussian(seed, exp_phipsi(residue, 1), sd);
}

int Reconstructor::tweekCoil(int, double sd) {
    // The residue argument is ignored. Unless a deviate was already cached, psi takes the one
    // cached by the phi draw.
    const int residue = drawCoilResidue(ssClass, size, seed, "tweekCoil");
    if (residue < 0) return -1;
    tweekPhi(residue, sd);
    tweekPsi(residue, sd);
    return residue;
}

void Reconstructor::tweekCoilStrand(int) {}

namespace {

struct IdealAngles {
    double phiMean, phiSd, psiMean, psiSd;
};

// One draw picks the segment; each residue then draws phi and psi, each after an increment.
void idealiseSegment(Reconstructor& e, const std::vector<Segment>& segments, const IdealAngles& ideal,
                     std::array<int, 2>& range, const char* who) {
    // With no segments the range becomes {−1, −1}, which tells callers that nothing changed.
    if (segments.empty()) {
        range = {-1, -1};
        reportNothingChanged(std::string(who) + ": no segment");
        return;
    }
    incrementSeed(e.seed);
    const int h = scaledIndex(static_cast<int>(segments.size()), Reconstructor::generateRand(e.seed));
    const Segment& segment = segments[static_cast<std::size_t>(h)];
    const int first = segment.start;
    const int last = first + segment.length - 1;
    // No bound is checked here, so every stored segment must lie inside the chain. Psi usually
    // takes the deviate cached by the preceding phi draw.
    for (int i = first; i <= last; ++i) {
        incrementSeed(e.seed);
        e.exp_phipsi(i, 0) = Reconstructor::gaussian(e.seed, ideal.phiMean, ideal.phiSd);
        incrementSeed(e.seed);
        e.exp_phipsi(i, 1) = Reconstructor::gaussian(e.seed, ideal.psiMean, ideal.psiSd);
    }
    range = {first, last};
}

}  // namespace

// The residue argument is ignored; a random helix segment is chosen instead.
void Reconstructor::idealisizeHelix(int, std::array<int, 2>& range) {
    idealiseSegment(*this, helixSegments, {kHelixPhiMean, kHelixPhiSd, kHelixPsiMean, kHelixPsiSd}, range,
                    "idealisizeHelix");
}

void Reconstructor::idealisizeStrand(int, std::array<int, 2>& range) {
    idealiseSegment(*this, strandSegments, {kStrandPhiMean, kStrandPhiSd, kStrandPsiMean, kStrandPsiSd}, range,
                    "idealisizeStrand");
}

int Reconstructor::insertTurn2PhiPsi(int) {
    // A turn needs residues i and i+1 both coil. The residue argument is ignored.
    const auto qualifies = [this](int i) { return ssClass[i] == kCoil && ssClass[i + 1] == kCoil; };
    bool any = false;
    for (int i = 0; i + 1 < size && !any; ++i) any = qualifies(i);
    if (!any) {
        reportNothingChanged("insertTurn2PhiPsi: no two adjacent coil residues");
        return -1;
    }
    int i;
    do {
        incrementSeed(seed);
        // The draw lies in [0, L−1), so i+1 exists.
        i = scaledIndex(size - 1, generateRand(seed));
    } while (!qualifies(i));

    // The turn type is drawn without an increment; each angle is followed by one.
    const float r = generateRand(seed);
    // For example, r = 0.7 passes type I (0.7 ≥ 0.65) and stops at II (0.7 < 0.9).
    const TurnType* type = &kTurnTypes[0];
    while (!(r < type->upTo)) ++type;
    double* const targets[4] = {&exp_phipsi(i, 0), &exp_phipsi(i, 1), &exp_phipsi(i + 1, 0), &exp_phipsi(i + 1, 1)};
    // The four angles are set in centre order phi(i), psi(i), phi(i+1), psi(i+1), with fresh and
    // cached deviates alternating.
    for (int a = 0; a < 4; ++a) {
        *targets[a] = gaussian(seed, type->centre[a], kTurnSd);
        incrementSeed(seed);
    }
    return i;
}

void Reconstructor::growIdealSS() {
    setDefaultCentroidValues();
    for (Grid2<double>* set : {&exp_phipsi, &cur_phipsi, &best_phipsi}) {
        for (int i = 0; i < size; ++i) {
            // Helix residues get −60/−40 and all others 180/180, with the cis flag cleared and the
            // type defaults written in every set.
            const bool helix = ssClass[i] == kHelix;
            const int t = aaIndex[static_cast<std::size_t>(i)];
            (*set)(i, 0) = helix ? kIdealHelixPhi : kExtendedAngle;
            (*set)(i, 1) = helix ? kIdealHelixPsi : kExtendedAngle;
            (*set)(i, 2) = 0.0;
            for (int k = 0; k < 3; ++k) (*set)(i, 3 + k) = centroidTable[t][k];
            (*set)(i, 6) = static_cast<double>(t);
        }
    }
}

void Reconstructor::growInitial() {
    // The pieces are placed by draws, so any start up to L - 9 may be asked for a fragment.
    if (size < kLongestInsertion) {
        reportNothingChanged("growInitial: a chain of " + std::to_string(size) +
                             " residues is shorter than one fragment");
        return;
    }
    if (db_fragments.empty()) {
        reportNothingChanged("growInitial: no fragment store");
        return;
    }
    // Every start that can be asked for, 0 through L−9, must have at least one fragment. This is
    // checked before anything changes.
    for (int start = 0; start <= size - kLongestInsertion; ++start) {
        if (db_fragments.count(start) <= 0) {
            reportNothingChanged("growInitial: no fragment starts at residue " + std::to_string(start));
            return;
        }
    }

    setDefaultCentroidValues();
    int i = 0;
    while (i < size) {
        int start = i;
        // The fragment index is drawn before the length, so the seed is consumed in that order.
        int k = selectFragment(db_fragments.count(start));
        incrementSeed(seed);
        const float r = generateRand(seed);
        // len = trunc(9r + 1) lies in 1..9 for r < 1; r = 0.5 gives 5.
        int len = static_cast<int>(static_cast<double>(kLongestInsertion) * r + 1.0);
        if (start + len > size) len = size - start;
        // Once start reaches L − 9, the last piece is a full nine rows ending at the chain end,
        // and its fragment is redrawn for the new start. For L = 20 and i = 12, start becomes 11
        // and covers 11..19.
        if (start >= size - kLongestInsertion) {
            start = size - kLongestInsertion;
            k = selectFragment(db_fragments.count(start));
            len = kLongestInsertion;
            i = size;
        } else {
            i = start + len;
        }
        std::cout << start << ' ' << k << ' ' << len << std::endl;
        copyDBPhiPsi2Exp(start, k, len);
        std::cout << start << ' ' << k << ' ' << len << std::endl;
    }

    for (int res = 0; res < size; ++res) {
        // Helix residues are overwritten after insertion, so fragments shape only non-helix
        // residues. Every cis flag is cleared.
        if (ssClass[res] == kHelix) {
            const int t = aaIndex[static_cast<std::size_t>(res)];
            exp_phipsi(res, 0) = kIdealHelixPhi;
            exp_phipsi(res, 1) = kIdealHelixPsi;
            for (int k = 0; k < 3; ++k) exp_phipsi(res, 3 + k) = centroidTable[t][k];
            exp_phipsi(res, 6) = static_cast<double>(t);
        }
        exp_phipsi(res, 2) = 0.0;
    }
    // cur and best start as copies of exp across all kAngleValues columns.
    for (int res = 0; res < size; ++res) {
        for (int c = 0; c < kAngleValues; ++c) {
            cur_phipsi(res, c) = exp_phipsi(res, c);
            best_phipsi(res, c) = exp_phipsi(res, c);
        }
    }
}

}  // namespace kestrelon
