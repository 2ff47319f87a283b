// The all-atom side-chain model: per-type templates and atom tables, the rotamer
// library, placement and chi rotation, the all-atom energy terms and rotamer sweeps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sidechains/rotamer_library.h"

namespace kestrelon {

// Coordinates [residue][slot][x, y, z] in one block; a point is three doubles.
template <int Slots>
class SlotCoordinates {
public:
    static constexpr int slotCount = Slots;

    SlotCoordinates() = default;
    SlotCoordinates(const SlotCoordinates&) = delete;
    SlotCoordinates& operator=(const SlotCoordinates&) = delete;

    void assign(int residues, double value) {
        residues_ = residues;
        data_.assign(std::size_t(residues) * Slots * 3, value);
    }
    int residues() const { return residues_; }

    double* operator()(int res, int slot) { return &data_[(std::size_t(res) * Slots + slot) * 3]; }
    const double* operator()(int res, int slot) const {
        return &data_[(std::size_t(res) * Slots + slot) * 3];
    }

private:
    int residues_ = 0;
    std::vector<double> data_;
};

// All-atom distance map, read only as [larger residue][its slot][smaller residue][its
// slot], so only that triangle is stored: residue i owns a block of 15 x i x 15 cells.
class AllAtomDistanceMap {
public:
    static constexpr int slotCount = 15;

    AllAtomDistanceMap() = default;
    AllAtomDistanceMap(const AllAtomDistanceMap&) = delete;
    AllAtomDistanceMap& operator=(const AllAtomDistanceMap&) = delete;

    // Sizes the map for `residues` residues, every cell set to value. Throws
    // std::bad_alloc when the size does not fit in memory or in size_t.
    void assign(int residues, double value);
    int residues() const { return residues_; }

    // Requires i > j.
    double& operator()(int i, int a, int j, int b) { return cells_[index(i, a, j, b)]; }
    double operator()(int i, int a, int j, int b) const { return cells_[index(i, a, j, b)]; }

    // Distance between two atoms on different residues, in either order.
    double between(int r1, int s1, int r2, int s2) const {
        return r1 > r2 ? cells_[index(r1, s1, r2, s2)] : cells_[index(r2, s2, r1, s1)];
    }

private:
    static std::size_t index(int i, int a, int j, int b) {
        const std::size_t row = std::size_t(i);
        const std::size_t base = row * (row - 1) / 2 * slotCount * slotCount;
        return base + (std::size_t(a) * row + std::size_t(j)) * slotCount + std::size_t(b);
    }

    int residues_ = 0;
    std::vector<double> cells_;
};

class SideChains {
public:
    static constexpr int typeCount = 20;
    static constexpr int templateSlotCount = 12;
    static constexpr int allAtomSlotCount = 15;
    static constexpr int elementCount = 5;
    static constexpr int solvationTypeCount = 22;
    static constexpr int maxChiCount = 4;
    // Layouts of the engine's sets handed in: reduced coordinates [L][7][3] (slots 0 N,
    // 1 CA, 2 C, 3 O, 4 H, 5 CB, 6 centroid), internal coordinates [L][7] (0 phi, 1 psi),
    // and a set of heavy atoms read from a structure [L][14][3].
    static constexpr int reducedSlotCount = 7;
    static constexpr int internalCoordinateCount = 7;
    static constexpr int readSlotCount = 14;
    // Residue types with special rules.
    static constexpr int typeAlanine = 0;
    static constexpr int typeAspartate = 2;
    static constexpr int typeGlutamate = 3;
    static constexpr int typeIsoleucine = 7;
    static constexpr int typeLysine = 8;
    static constexpr int typeProline = 12;
    static constexpr int typeArginine = 14;
    // Elements of `atomElement`.
    static constexpr int elementNone = -1;
    static constexpr int elementN = 0;
    static constexpr int elementC = 1;
    static constexpr int elementO = 2;
    static constexpr int elementH = 3;
    static constexpr int elementS = 4;

    struct AtomRef {
        int res;
        int slot;
    };

    // The run's constructor: n residues with their type indices (types must hold at
    // least n entries; an index outside 0..19 is taken as alanine) and the rotamer
    // library path. Prints the library messages.
    SideChains(int n, std::span<const int> types, const std::string& rotlibPath);
    // Without a sequence: every residue is taken as alanine and the distance map starts
    // at -1.0.
    SideChains(int n, const std::string& rotlibPath);
    SideChains(const SideChains&) = delete;
    SideChains& operator=(const SideChains&) = delete;

    // Per-type tables and per-residue lists.
    void setAtomCounts();
    void setRefSideChains();
    void setSingleMostCommon();
    bool isHydrogenAcceptorOxygen(int res, int slot) const;
    bool isHydrogenDonor(int res, int slot) const;

    // Rotamer library.
    void setRotLib(const std::string& path);
    // record: type, phi bin, psi bin, rank; a record outside the table is ignored.
    void setSR(const std::array<int, 4>& record, const std::array<double, 9>& values);
    static int getPhiPsiBin(double angle);

    // Placement and coordinate sets. `backbone` is the engine's reduced set [L][7][3].
    void placeRef(int res, int type, std::span<const double> backbone);
    void setChi(int res, int type, const std::array<double, maxChiCount>& chi);
    void placeRefRotMat(int res, int type, std::span<const double> backbone);
    void copyExp2All(int res);
    void copyBB2AllAtom(std::span<const double> backbone);
    void copySC2AllAtom();
    void copyBest2AllAtom();
    void copyAllAtom2Best();
    void copyRead2AllAtom(std::span<const double> read);  // [L][14][3]

    // All-atom distance map and energy terms; every term reads the current map.
    void globalGenerateDM_All();
    void localGenerateDM_All(int res);
    double lccLennardJones126(int elemI, int elemJ, double r) const;
    double gccLennardJones() const;
    double gccLennardJonesAttract() const;
    double gccLennardJonesPacked(std::span<const int> counts) const;
    double lccLennardJones(int res) const;
    double lccLazaridisKarplusCalc(int typeI, int typeJ, double r) const;
    double lccLazaridisKarplus(int res) const;
    double gccLazaridisKarplus() const;
    double lccLazaridisKarplusTest(int res) const;
    double gccLazaridisKarplusShow() const;
    double lccLazaridisKarplusCalcPercent(int typeI, int typeJ, double r) const;
    double lccLazaridisKarplusPercent(int res) const;
    static double hydrogenBondDistancePenalty(double d);
    double hydrogenAcceptorMinDonorDist(int res, int slot) const;
    double gccHydrogenAcceptorBonding() const;
    double lccHydrogenAcceptorBonding(int res) const;
    double gccChargeChargeAll() const;
    double lccChargeChargeAll(int res) const;
    double lccAllAtom(int res) const;
    double gccAllAtom() const;
    double gccAllAtomFast() const;
    double scoreSideChains();

    // Rotamer optimisation. `phipsi` is the engine's internal-coordinate set [L][7].
    static float genRand(std::int32_t& seed);
    double optimizeRotamers(std::span<const double> phipsi, std::span<const double> backbone);
    void optimizeSingleRotPos(int res, int phiBin, int psiBin, std::span<const double> backbone);
    void optimizeSingleRotPosFast(int res, int phiBin, int psiBin,
                                  std::span<const double> backbone);
    double optimizeRotamersFast(std::span<const double> phipsi, std::span<const double> backbone);

    // The visiting order of the last sweep.
    const std::vector<int>& visitingOrder() const { return order_; }

    // State, read directly by the engine.
    std::int32_t seed = 109;
    int nRes = 0;
    std::vector<int> residueTypes;
    SlotCoordinates<templateSlotCount> expSC;
    SlotCoordinates<templateSlotCount> bestSC;
    SlotCoordinates<allAtomSlotCount> allAtom;
    // Current for every pair of atoms that some term reads: all atom pairs of residues
    // near enough for a cut-off term, and between acceptors, donors and charged atoms of
    // every residue pair. Other cells of far pairs are left as they were.
    AllAtomDistanceMap dmapAllAtom;
    std::vector<AtomRef> acceptors;
    std::vector<AtomRef> donors;
    int nDonors = 0;
    int nAcceptors = 0;
    std::vector<AtomRef> positives;
    std::vector<AtomRef> negatives;
    int nPositives = 0;
    int nNegatives = 0;
    std::vector<std::array<bool, allAtomSlotCount>> isAcceptor;
    std::vector<std::array<bool, allAtomSlotCount>> isDonor;
    std::vector<std::array<bool, allAtomSlotCount>> isPositive;
    std::vector<std::array<bool, allAtomSlotCount>> isNegative;
    int refAtomCount[typeCount]{};
    int chiCount[typeCount]{};
    double singleMostCommon[typeCount][maxChiCount]{};
    double refSideChains[typeCount][templateSlotCount][3]{};
    char atomNames[typeCount][allAtomSlotCount][4]{};  // four characters, no terminator
    int atomElement[typeCount][allAtomSlotCount]{};
    int solvType[typeCount][allAtomSlotCount]{};
    double lkParams[solvationTypeCount][4]{};  // volume, dG_free, lambda, dG_ref
    RotamerTable rotLib;
    double ljRadius[elementCount]{};
    double ljWellDepth[elementCount]{};
    double solvRadius[solvationTypeCount]{};

    // Atoms a residue uses in the all-atom set (refAtomCount + 3 of its type).
    int allAtomCount(int res) const { return refAtomCount[residueTypes[res]] + 3; }

private:
    void construct(int n, std::span<const int> types, const std::string& rotlibPath,
                   double mapFill);
    void checkResidue(int res) const;
    static int safeType(int type);
    void checkBackbone(std::span<const double> backbone) const;
    double lennardJonesPair(int elemI, int elemJ, double r) const;
    double lazaridisKarplusPair(int typeI, int typeJ, double r) const;
    double lazaridisKarplusResidue(int res, double cutoff, double* refSum, double* solvSum) const;
    double lennardJonesSums(const int* counts, double* attract) const;
    void addLennardJonesPair(int i, int j, double& negative, double& other) const;
    void placeRank(int res, int type, int phiBin, int psiBin, int rank,
                   std::span<const double> backbone);
    void drawVisitingOrder();

    // Products of the per-element Lennard-Jones parameters, kept so that the pair
    // energy in the inner loops does no square root (same bits as computing it).
    double ljEpsilon_[elementCount][elementCount]{};
    double ljContact_[elementCount][elementCount]{};
    // Scratch of one sweep, sized once so that sweeps allocate nothing.
    std::vector<char> taken_;
    std::vector<int> order_;

    // Residue pairs too far apart for any cut-off term (see nearPair) are measured only
    // between the atoms the cut-off-free terms read: acceptors, donors and charges.
    void measureReach(int res);
    bool nearPair(int i, int j, double cutoff) const;
    void measurePair(int i, int j);  // i > j
    // Per residue: the largest distance of its atoms from its CA, as last measured by a
    // map builder, and its acceptor, donor and charged slots.
    std::vector<double> reach_;
    std::vector<std::array<int, allAtomSlotCount>> polarSlots_;
    std::vector<int> polarSlotCount_;
};

}  // namespace kestrelon
