// Construction of the side-chain model: per-type atom tables, templates, fallback chi
// angles, per-residue donor/acceptor/charge lists and the coordinate sets.
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "error.h"
#include "parallel.h"
#include "sidechains/side_chains.h"

namespace kestrelon {

namespace {

// One side-chain atom of the per-type table: name, element, solvation type.
struct AtomSpec {
    const char* name;
    int element;
    int solvation;
};

constexpr int N = SideChains::elementN;
constexpr int C = SideChains::elementC;
constexpr int O = SideChains::elementO;
constexpr int H = SideChains::elementH;
constexpr int S = SideChains::elementS;

struct TypeSpec {
    int templateAtoms;
    int chis;
    int cbSolvation;        // solvation type of CB (unused for glycine)
    int nSolvation;         // solvation type of the backbone N
    AtomSpec sideChain[9];  // all-atom slots 6.. in order
};

// Residue types in index order A C D E F G H I K L M N P Q R S T V W Y.
const TypeSpec kTypeSpecs[SideChains::typeCount] = {
    {3, 0, 4, 17, {}},
    {4, 1, 3, 17, {{" SG ", S, 15}}},
    {6, 2, 3, 17, {{" CG ", C, 1}, {" OD1", O, 14}, {" OD2", O, 12}}},
    {7, 3, 3, 17, {{" CG ", C, 3}, {" CD ", C, 1}, {" OE1", O, 14}, {" OE2", O, 12}}},
    {9, 2, 3, 17, {{" CG ", C, 5}, {" CD1", C, 5}, {" CD2", C, 5}, {" CE1", C, 5}, {" CE2", C, 5}, {" CZ ", C, 5}}},
    {2, 0, 3, 17, {}},
    {8, 2, 3, 17, {{" CG ", C, 1}, {" ND1", N, 7}, {" CD2", C, 5}, {" CE1", C, 5}, {" NE2", N, 6}}},
    {6, 2, 2, 17, {{" CG1", C, 3}, {" CG2", C, 4}, {" CD1", C, 4}}},
    {7, 4, 3, 17, {{" CG ", C, 3}, {" CD ", C, 3}, {" CE ", C, 3}, {" NZ ", N, 9}}},
    {6, 2, 3, 17, {{" CG ", C, 2}, {" CD1", C, 4}, {" CD2", C, 4}}},
    {6, 3, 3, 17, {{" CG ", C, 3}, {" SD ", S, 15}, {" CE ", C, 4}}},
    {6, 2, 3, 17, {{" CG ", C, 0}, {" OD1", O, 13}, {" ND2", N, 8}}},
    {5, 2, 3, 11, {{" CG ", C, 3}, {" CD ", C, 3}}},
    {7, 3, 3, 17, {{" CG ", C, 3}, {" CD ", C, 0}, {" NE2", N, 8}, {" OE1", O, 13}}},
    {9, 4, 3, 17, {{" CG ", C, 3}, {" CD ", C, 3}, {" NE ", N, 6}, {" CZ ", C, 1}, {" NH1", N, 10}, {" NH2", N, 8}}},
    {4, 1, 3, 17, {{" OG ", O, 12}}},
    {5, 1, 2, 17, {{" OG1", O, 12}, {" CG2", C, 4}}},
    {5, 1, 2, 17, {{" CG1", C, 4}, {" CG2", C, 4}}},
    {12,
     2,
     3,
     17,
     {{" CG ", C, 5},
      {" CD1", C, 5},
      {" CD2", C, 5},
      {" NE1", N, 6},
      {" CE2", C, 5},
      {" CE3", C, 5},
      {" CZ2", C, 5},
      {" CZ3", C, 5},
      {" CH2", C, 5}}},
    {10,
     2,
     3,
     17,
     {{" CG ", C, 5}, {" CD1", C, 5}, {" CD2", C, 5}, {" CE1", C, 5}, {" CE2", C, 5}, {" CZ ", C, 5}, {" OH ", O, 12}}},
};

// Lennard-Jones radius (Å) and well depth by element N, C, O, H, S.
constexpr double kLjRadius[SideChains::elementCount] = {1.52, 1.995, 1.52, 0.76, 1.7955};
constexpr double kLjWellDepth[SideChains::elementCount] = {0.238, 0.1591, 0.1591, 0.0498, 0.043};

// Solvation parameters by type: volume, dG_free, lambda, dG_ref, then the radius.
constexpr double kSolvation[SideChains::solvationTypeCount][5] = {
    {14.7, 0.0, 3.5, 0.0, 2.0},      {8.3, -1.4, 3.5, -0.89, 2.0},    {23.7, -0.25, 3.5, -0.187, 2.0},
    {22.4, 0.52, 3.5, 0.372, 2.0},   {30.0, 1.5, 3.5, 1.089, 2.0},    {18.4, 0.08, 3.5, 0.057, 2.0},
    {4.4, -8.9, 3.5, -5.95, 1.75},   {4.4, -4.0, 3.5, -3.82, 1.75},   {4.4, -7.8, 3.5, -5.45, 1.75},
    {11.2, -20.0, 6.0, -20.0, 1.75}, {11.2, -10.0, 6.0, -10.0, 1.75}, {0.0, -1.55, 3.5, -1.0, 1.75},
    {10.8, -6.7, 3.5, -5.92, 1.55},  {10.8, -5.85, 3.5, -5.33, 1.55}, {10.8, -10.0, 6.0, -10.0, 1.55},
    {14.7, -4.1, 3.5, -3.24, 1.9},   {21.4, -2.7, 3.5, -2.05, 1.9},   {4.4, -5.0, 3.5, -5.0, 1.75},
    {23.7, 1.0, 3.5, 1.0, 2.0},      {14.7, 1.0, 3.5, 1.0, 2.0},      {10.8, -5.0, 3.5, -5.0, 1.55},
    {0.0, 0.0, 3.5, 0.0, 1.2},
};

// Backbone atoms in all-atom slots 1..4 (slot 0 N and slot 5 CB vary by type).
constexpr AtomSpec kBackbone[4] = {{" CA ", C, 18}, {" C  ", C, 19}, {" O  ", O, 20}, {" H  ", H, 21}};

// Most common chi angles (degrees) per type; unlisted entries stay 180.
struct ChiSpec {
    int type;
    double chi[SideChains::maxChiCount];
    int count;
};
constexpr ChiSpec kMostCommon[] = {
    {1, {-64.3}, 1},
    {2, {-72.1, -12.7}, 2},
    {3, {-67.7, 177.8, -2.2}, 3},
    {4, {-66.9, 97.7}, 2},
    {6, {-63.7, -72.9}, 2},
    {7, {-63.8, 170.1}, 2},
    {8, {-67.1, -179.4, -179.4, 179.5}, 4},
    {9, {-64.7, 174.5}, 2},
    {10, {-65.8, -61.8, -69.4}, 3},
    {11, {-70.4, -23.2}, 2},
    {12, {27.0, -34.6}, 2},
    {13, {-67.5, 177.6, -1.1}, 3},
    {14, {-67.7, 179.1, -179.0, 176.3}, 4},
    {15, {65.3}, 1},
    {16, {61.1}, 1},
    {17, {175.9}, 1},
    {18, {-67.4, 100.3}, 2},
    {19, {-65.8, 97.8}, 2},
};

// Template atoms after N (which is at the origin), per type, in template-slot order;
// every chi angle stands at 180 degrees, measured by the atoms rotamer libraries use
// (glutamine chi3 by OE1, so OE1 stands trans and NE2 cis). Isoleucine's CG2 makes the
// L-isoleucine branch: 1.53 Å from CB, 108.7 degrees from both CA and CG1, and
// N-CA-CB-CG2 = chi1 - 122. Proline's CD closes the ring at the library's puckers:
// CB-CG-CD is 104.5 degrees, as in a pyrrolidine ring, not the open-chain 111.
constexpr double kTemplates[SideChains::typeCount][11][3] = {
    {{0.826, -1.032, 0.645}, {1.407, -0.49, 1.964}},
    {{0.826, -1.032, 0.645}, {1.407, -0.49, 1.964}, {2.443, -1.665, 2.853}},
    {{0.449, -1.33, -0.446},
     {1.52, -1.837, 0.504},
     {2.0, -3.222, 0.055},
     {2.889, -3.848, 0.689},
     {1.477, -3.633, -0.995}},
    {{0.104, 1.448, 0.085},
     {-0.733, 2.044, -1.05},
     {-0.728, 3.551, -1.099},
     {-1.562, 4.107, -2.228},
     {-1.63, 5.346, -2.364},
     {-2.166, 3.316, -2.98}},
    {{-0.605, -0.311, -1.283},
     {-1.151, -1.736, -1.299},
     {-1.793, -2.117, -2.61},
     {-2.347, -3.382, -2.806},
     {-1.821, -1.204, -3.644},
     {-2.946, -3.729, -4.004},
     {-2.366, -1.542, -4.867},
     {-2.932, -2.797, -5.022}},
    {{0.826, -1.032, 0.645}},
    {{-0.573, -0.458, -1.247},
     {0.051, 0.229, -2.462},
     {-0.563, -0.265, -3.748},
     {-0.177, 0.196, -4.988},
     {-1.524, -1.19, -3.957},
     {-0.892, -0.421, -5.916},
     {-1.695, -1.306, -5.326}},
    {{1.471, 0.204, -0.045},
     {1.868, 1.529, 0.606},
     {3.368, 1.825, 0.606},
     {1.368, 1.533, 2.052},
     {3.851, 3.105, 1.225}},
    {{-0.236, -1.434, -0.027},
     {0.174, -2.053, 1.312},
     {-0.061, -3.573, 1.324},
     {0.381, -4.053, 2.69},
     {0.243, -5.518, 2.936},
     {0.706, -5.874, 4.306}},
    {{1.137, -0.945, 0.022},
     {0.652, -2.305, 0.542},
     {1.753, -3.375, 0.61},
     {1.297, -4.738, 1.124},
     {2.422, -3.473, -0.766}},
    {{-0.84, 0.063, -1.183},
     {-1.385, 1.462, -1.418},
     {-2.27, 1.54, -2.659},
     {-2.934, 3.183, -2.969},
     {-3.891, 2.891, -4.459}},
    {{0.172, -1.231, -0.804},
     {-1.2, -1.8, -1.097},
     {-1.247, -3.074, -1.917},
     {-2.337, -3.579, -2.184},
     {-0.081, -3.586, -2.299}},
    {{0.837, 0.42, -1.117}, {2.171, -0.325, -0.957}, {2.978, 0.145, -2.123}, {4.298, -0.577, -1.985}},
    {{-0.186, -1.361, -0.493},
     {0.797, -2.32, 0.199},
     {0.641, -3.757, -0.284},
     {1.603, -4.715, 0.389},
     {2.451, -4.244, 1.287},
     {1.579, -5.915, 0.085}},
    {{1.04, -0.443, -0.918},
     {2.328, -0.715, -0.121},
     {3.455, -1.181, -1.017},
     {4.777, -1.477, -0.316},
     {5.751, -1.913, -1.326},
     {7.009, -2.258, -1.106},
     {7.491, -2.247, 0.126},
     {7.751, -2.624, -2.15}},
    {{-1.071, 0.988, -0.151}, {-1.195, 1.8, 1.152}, {-2.225, 2.771, 1.046}},
    {{-0.276, -1.195, -0.8}, {-0.449, -0.86, -2.283}, {-0.717, -2.069, -3.013}, {0.854, -0.247, -2.805}},
    {{0.035, -1.24, -0.802}, {-0.433, -0.953, -2.239}, {-0.421, -2.19, -3.12}, {-1.821, -0.282, -2.27}},
    {{0.737, -0.86, 0.882},
     {0.336, -2.32, 0.677},
     {1.092, -3.256, 1.59},
     {0.982, -4.616, 1.671},
     {2.057, -2.868, 2.594},
     {1.856, -5.122, 2.596},
     {2.514, -4.052, 3.179},
     {2.572, -1.633, 3.007},
     {3.495, -4.037, 4.19},
     {3.534, -1.623, 4.009},
     {3.994, -2.83, 4.581}},
    {{-1.199, -0.819, 0.023},
     {-1.897, -0.601, 1.367},
     {-3.171, -1.341, 1.641},
     {-3.886, -1.218, 2.825},
     {-3.679, -2.197, 0.658},
     {-5.077, -1.91, 2.998},
     {-4.865, -2.898, 0.83},
     {-5.544, -2.738, 2.007},
     {-6.732, -3.396, 2.225}},
};

void setName(char (&dst)[4], const char* name) { std::memcpy(dst, name, 4); }

}  // namespace

SideChains::SideChains(int n, std::span<const int> types, const std::string& rotlibPath, Shortcuts shortcuts,
                       int threads) {
    construct(n, types, rotlibPath, 0.0, shortcuts, threads);
}

SideChains::SideChains(int n, const std::string& rotlibPath, Shortcuts shortcuts, int threads) {
    construct(n, {}, rotlibPath, -1.0, shortcuts, threads);
}

void SideChains::construct(int n, std::span<const int> types, const std::string& rotlibPath, double mapFill,
                           Shortcuts shortcuts, int threads) {
    if (n < 1) fail("SideChains: the residue count must be at least 1\n");
    if (!types.empty() && types.size() < std::size_t(n)) {
        fail("SideChains: fewer residue types than residues\n");
    }
    seed = 109;
    nRes = n;
    // Without a sequence every residue counts as alanine, so the lists hold only the
    // chain-end charges; an index outside the table is taken as alanine too.
    residueTypes.assign(std::size_t(n), typeAlanine);
    for (std::size_t i = 0; i < types.size() && i < std::size_t(n); ++i) {
        residueTypes[i] = safeType(types[i]);
    }
    // The library loader splits its work over the same threads. The run's own count, set or
    // default, follows the idle CPUs up to that count, asked again at every sweep.
    followIdleCpus_ = shortcuts != Shortcuts::None && threads <= 0;
    threads_ = shortcuts == Shortcuts::None ? 1 : followIdleCpus_ ? runThreadsNow() : threads;
    setAtomCounts();
    setRefSideChains();
    setSingleMostCommon();
    setRotLib(rotlibPath);
    expSC.assign(n, 0.0);
    bestSC.assign(n, 0.0);
    allAtom.assign(n, 0.0);
    std::vector<int> atomCounts(std::size_t(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) atomCounts[std::size_t(i)] = allAtomCount(i);
    dmapAllAtom.assign(std::move(atomCounts), mapFill);
    taken_.assign(std::size_t(n), 0);
    order_.assign(std::size_t(n), 0);
    residueMoved_.assign(std::size_t(n), 0);
    trialRowSlot_.assign(std::size_t(n), 0);
    shortcuts_ = shortcuts;
    pairLists_.reset(n, typeCount, shortcuts != Shortcuts::None);
}

int SideChains::safeType(int type) { return type >= 0 && type < typeCount ? type : typeAlanine; }

void SideChains::setAtomCounts() {
    setTypeAtoms();
    setTermParameters();
    listPolarAndChargedAtoms();
}

// Per type: atom counts, chi counts, and each slot's name, element and solvation type.
void SideChains::setTypeAtoms() {
    for (int t = 0; t < typeCount; ++t) {
        const TypeSpec& spec = kTypeSpecs[t];
        refAtomCount[t] = spec.templateAtoms;
        chiCount[t] = spec.chis;
        for (int s = 0; s < allAtomSlotCount; ++s) {
            setName(atomNames[t][s], "    ");
            atomElement[t][s] = elementNone;
            solvType[t][s] = 0;
        }
        setName(atomNames[t][0], " N  ");
        atomElement[t][0] = N;
        solvType[t][0] = spec.nSolvation;
        for (int s = 1; s <= 4; ++s) {
            setName(atomNames[t][s], kBackbone[s - 1].name);
            atomElement[t][s] = kBackbone[s - 1].element;
            solvType[t][s] = kBackbone[s - 1].solvation;
        }
        if (t != kGlycine) {
            setName(atomNames[t][5], " CB ");
            atomElement[t][5] = C;
            solvType[t][5] = spec.cbSolvation;
        }
        for (int k = 0; k + 6 < spec.templateAtoms + 3; ++k) {
            setName(atomNames[t][6 + k], spec.sideChain[k].name);
            atomElement[t][6 + k] = spec.sideChain[k].element;
            solvType[t][6 + k] = spec.sideChain[k].solvation;
        }
    }
}

void SideChains::setTermParameters() {
    for (int e = 0; e < elementCount; ++e) {
        ljRadius[e] = kLjRadius[e];
        ljWellDepth[e] = kLjWellDepth[e];
    }
    for (int e = 0; e < elementCount; ++e) {
        for (int f = 0; f < elementCount; ++f) {
            ljEpsilon_[e][f] = std::sqrt(ljWellDepth[e] * ljWellDepth[f]);
            ljContact_[e][f] = ljRadius[e] + ljRadius[f];
        }
    }
    for (int t = 0; t < solvationTypeCount; ++t) {
        for (int k = 0; k < 4; ++k) lkParams[t][k] = kSolvation[t][k];
        solvRadius[t] = kSolvation[t][4];
    }
}

// Per residue: acceptors, donors and charges, listed in residue and slot order.
void SideChains::listPolarAndChargedAtoms() {
    const std::size_t n = std::size_t(nRes);
    acceptors.clear();
    donors.clear();
    positives.clear();
    negatives.clear();
    std::array<bool, allAtomSlotCount> none{};
    isAcceptor.assign(n, none);
    isDonor.assign(n, none);
    isPositive.assign(n, none);
    isNegative.assign(n, none);
    for (int i = 0; i < nRes; ++i) {
        for (int s = 6; s < allAtomSlotCount; ++s) {
            if (isHydrogenAcceptorOxygen(i, s)) {
                acceptors.push_back({i, s});
                isAcceptor[i][s] = true;
            }
            if (isHydrogenDonor(i, s)) {
                donors.push_back({i, s});
                isDonor[i][s] = true;
            }
        }
        const int t = residueTypes[i];
        // The charge sits on one carbon of the charged group: Lys CE, Arg CZ, Asp CG,
        // Glu CD.
        int positiveSlot = -1;
        int negativeSlot = -1;
        if (t == typeLysine) positiveSlot = 8;
        if (t == typeArginine) positiveSlot = 9;
        if (t == typeAspartate) negativeSlot = 6;
        if (t == typeGlutamate) negativeSlot = 7;
        if (positiveSlot >= 0) {
            positives.push_back({i, positiveSlot});
            isPositive[i][positiveSlot] = true;
        }
        if (negativeSlot >= 0) {
            negatives.push_back({i, negativeSlot});
            isNegative[i][negativeSlot] = true;
        }
    }
    // The chain ends carry one charge each on their CA.
    positives.push_back({0, 1});
    isPositive[0][1] = true;
    negatives.push_back({nRes - 1, 1});
    isNegative[std::size_t(nRes - 1)][1] = true;
    donorSlots_.assign(n, std::array<int, allAtomSlotCount>{});
    donorSlotCount_.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        for (int s = 0; s < allAtomSlotCount; ++s) {
            if (isDonor[i][s]) donorSlots_[i][std::size_t(donorSlotCount_[i]++)] = s;
        }
    }
    nAcceptors = int(acceptors.size());
    nDonors = int(donors.size());
    nPositives = int(positives.size());
    nNegatives = int(negatives.size());
}

void SideChains::setRefSideChains() {
    for (auto& type : refSideChains) {
        for (auto& slot : type) {
            for (double& v : slot) v = 0.0;
        }
    }
    for (int t = 0; t < typeCount; ++t) {
        for (int j = 1; j < refAtomCount[t]; ++j) {
            for (int k = 0; k < 3; ++k) refSideChains[t][j][k] = kTemplates[t][j - 1][k];
        }
    }
}

void SideChains::setSingleMostCommon() {
    for (auto& type : singleMostCommon) {
        for (double& chi : type) chi = 180.0;
    }
    for (const ChiSpec& spec : kMostCommon) {
        for (int k = 0; k < spec.count; ++k) singleMostCommon[spec.type][k] = spec.chi[k];
    }
}

bool SideChains::isHydrogenAcceptorOxygen(int res, int slot) const {
    checkResidue(res);
    if (slot < 0 || slot >= allAtomSlotCount) return false;
    return atomElement[residueTypes[std::size_t(res)]][slot] == elementO;
}

bool SideChains::isHydrogenDonor(int res, int slot) const {
    checkResidue(res);
    if (slot < 0 || slot >= allAtomSlotCount) return false;
    return atomElement[residueTypes[std::size_t(res)]][slot] == elementN;
}

void SideChains::checkResidue(int res) const {
    if (res < 0 || res >= nRes) fail("SideChains: residue index out of range\n");
}

void SideChains::checkBins(int phiBin, int psiBin) {
    if (phiBin < 0 || phiBin >= RotamerTable::binCount || psiBin < 0 || psiBin >= RotamerTable::binCount) {
        fail("SideChains: phi/psi bin out of range\n");
    }
}

void SideChains::checkBackbone(std::span<const double> backbone) const {
    if (backbone.size() < std::size_t(nRes) * reducedSlotCount * 3) {
        fail("SideChains: the backbone set is smaller than the chain\n");
    }
}

void SideChains::checkPhiPsi(std::span<const double> phipsi) const {
    if (phipsi.size() < std::size_t(nRes) * internalCoordinateCount) {
        fail("SideChains: the phi/psi set is smaller than the chain\n");
    }
}

}  // namespace kestrelon
