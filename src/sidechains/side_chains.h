// The all-atom side-chain model: per-type templates and atom tables, the rotamer
// library, placement and chi rotation, the all-atom energy terms and rotamer sweeps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "geometry/vec_operations.h"
#include "residue_types.h"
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

// All-atom distances of the residue pairs whose atoms can come within the largest cut-off
// of any term: one block of 15 x 15 cells per listed pair, rows the larger residue's
// slots, columns the smaller's (the triangle the terms read). Every residue lists its
// partners in ascending order with their CA distance and block; pairs not listed have no
// cells. Memory grows with the number of residue pairs in reach, not with L squared.
class AllAtomDistanceMap {
public:
    static constexpr int slotCount = 15;
    static constexpr int blockCells = slotCount * slotCount;

    struct Partner {
        int res;
        int block;
        double caDistance;  // as the builders measure it: larger residue's CA first
    };

    AllAtomDistanceMap() = default;
    AllAtomDistanceMap(const AllAtomDistanceMap&) = delete;
    AllAtomDistanceMap& operator=(const AllAtomDistanceMap&) = delete;

    // `residues` residues and no listed pair; cells read before any pair is listed give `fill`.
    void assign(int residues, double fill);
    // Lists exactly these pairs (each {larger, smaller, CA distance}, in any order) with
    // their blocks set to the fill value. Throws std::bad_alloc when they do not fit.
    struct PairEntry {
        int larger;
        int smaller;
        double caDistance;
    };
    void list(const std::vector<PairEntry>& pairs);
    int residues() const { return residues_; }
    bool listed() const { return listed_; }
    std::size_t pairCount() const { return cells_.size() / blockCells; }

    std::span<const Partner> partners(int res) const {
        return {partners_.data() + start_[std::size_t(res)], partners_.data() + start_[std::size_t(res) + 1]};
    }
    double* block(int b) { return cells_.data() + std::size_t(b) * blockCells; }
    const double* block(int b) const { return cells_.data() + std::size_t(b) * blockCells; }

    // Cell (i, a, j, b) with i > j: the block's cell when the pair is listed, else the fill.
    double operator()(int i, int a, int j, int b) const;
    // The same in either order.
    double between(int r1, int s1, int r2, int s2) const {
        return r1 > r2 ? (*this)(r1, s1, r2, s2) : (*this)(r2, s2, r1, s1);
    }

private:
    int residues_ = 0;
    double fill_ = 0.0;
    bool listed_ = false;
    std::vector<std::size_t> start_;  // residues_ + 1 offsets into partners_
    std::vector<Partner> partners_;
    std::vector<double> cells_;
};

class SideChains {
public:
    static constexpr int typeCount = kResidueTypeCount;
    static constexpr int templateSlotCount = 12;
    static constexpr int allAtomSlotCount = 15;
    static constexpr int elementCount = 5;
    static constexpr int solvationTypeCount = 22;
    static constexpr int maxChiCount = 4;
    // Residue pairs are culled beyond a term's cut-off plus this margin (Å), far above
    // any rounding of the distances compared.
    static constexpr double nearPairMargin = 0.5;
    // Layouts of the engine's sets handed in: reduced coordinates [L][7][3] (slots 0 N,
    // 1 CA, 2 C, 3 O, 4 H, 5 CB, 6 centroid), internal coordinates [L][7] (0 phi, 1 psi),
    // and a set of heavy atoms read from a structure [L][14][3].
    static constexpr int reducedSlotCount = 7;
    static constexpr int internalCoordinateCount = 7;
    static constexpr int readSlotCount = 14;
    // Residue types with special rules.
    static constexpr int typeAlanine = kAlanine;
    static constexpr int typeAspartate = kAspartate;
    static constexpr int typeGlutamate = kGlutamate;
    static constexpr int typeIsoleucine = kIsoleucine;
    static constexpr int typeLysine = kLysine;
    static constexpr int typeProline = kProline;
    static constexpr int typeArginine = kArginine;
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
    // The distance two atoms of different residues have for the terms: the map cell of a
    // pair near enough for a cut-off term, else measured directly (same arithmetic).
    double atomDistance(int r1, int s1, int r2, int s2) const;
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
    // The rotamer trials of one residue: after prepareLennardJonesTrials(res), and while
    // only the atoms of res after CB move, these give the same bits as lccLennardJones and
    // lccAllAtom (they fall back to them for another residue or after a relisting).
    void prepareLennardJonesTrials(int res);
    double trialLennardJones(int res) const;
    double lccAllAtomTrial(int res) const;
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

    // Sweeps keep each residue's trial energies of the fixed-environment terms
    // (Lennard-Jones, solvation) and the trial coordinates, and use them again in a later
    // sweep while no atom those terms can reach has moved; hydrogen bonds and charges,
    // which read far atoms, are computed afresh. The choice is the same either way; off,
    // every trial is placed and scored afresh.
    void setTrialReuse(bool on);
    bool trialReuse() const { return trialReuse_; }
    // Residues whose trials were scored from kept values, and afresh, over all sweeps.
    long reusedResidueCount() const { return reusedResidues_; }
    long scoredResidueCount() const { return scoredResidues_; }

    // State, read directly by the engine.
    std::int32_t seed = 109;
    int nRes = 0;
    std::vector<int> residueTypes;
    SlotCoordinates<templateSlotCount> expSC;
    SlotCoordinates<templateSlotCount> bestSC;
    SlotCoordinates<allAtomSlotCount> allAtom;
    // Current for every atom pair of residues near enough for a cut-off term (see
    // nearPair); the terms measure the farther pairs they read (acceptor to donor,
    // charge to charge) directly. Cells of listed pairs that are not near are stale.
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
    void checkPhiPsi(std::span<const double> phipsi) const;
    double lennardJonesPair(int elemI, int elemJ, double r) const;
    double lazaridisKarplusPair(int typeI, int typeJ, double r) const;
    // firstAtomSum: the solvation sum of CB when it is known already.
    double lazaridisKarplusResidue(int res, double cutoff, double* refSum, double* solvSum,
                                   const double* firstAtomSum = nullptr) const;
    double lennardJonesSums(const int* counts, double* attract) const;
    void addLennardJonesPair(int i, const AllAtomDistanceMap::Partner& partner, double& negative,
                             double& other, int firstRow = 0) const;
    void placeRank(int res, int type, int phiBin, int psiBin, int rank,
                   std::span<const double> backbone);
    void drawVisitingOrder();
    void placeTrial(int res, int type, int phiBin, int psiBin, int rank, std::span<const double> backbone);
    // The trial energy from its Lennard-Jones and solvation parts, adding the far terms
    // in the order of lccAllAtom.
    double trialSolvation(int res) const;
    // The same values measuring the moving atoms of the trial residue directly, while the
    // map still holds an earlier placement; only while the trial list is current.
    double trialLennardJonesDirect(int res) const;
    double trialSolvationDirect(int res) const;
    template <bool Direct>
    double trialLennardJonesFrom(int res) const;
    template <bool Direct>
    double lazaridisKarplusResidueFrom(int res, double cutoff, double* refSum, double* solvSum,
                                       const double* firstAtomSum) const;
    template <bool Direct>
    void addLennardJonesPairFrom(int i, const AllAtomDistanceMap::Partner& partner, double& negative,
                                 double& other, int firstRow, std::vector<double>* record = nullptr) const;
    double trialTotal(int res, double lennardJones, double solvation) const;
    void prepareTrialReuse(std::span<const double> phipsi, std::span<const double> backbone);
    void optimizeWithReuse(int res, int phiBin, int psiBin, std::span<const double> backbone);
    // Compares the atoms of res with those the kept trials assume; when they differ, the
    // kept trials of every residue in reach of res (and of res itself when `self`) are dropped.
    void noteResidueAtoms(int res, bool self);

    // Products of the per-element Lennard-Jones parameters, kept so that the pair
    // energy in the inner loops does no square root (same bits as computing it).
    double ljEpsilon_[elementCount][elementCount]{};
    double ljContact_[elementCount][elementCount]{};
    // Scratch of one sweep, sized once so that sweeps allocate nothing.
    std::vector<char> taken_;
    std::vector<int> order_;

    // Residue pairs are listed in the map when their CA atoms lie within the largest
    // cut-off plus the reach bounds of both residues' types; a residue whose reach
    // outgrows its bound, or a moved CA, relists the pairs. Bounds only grow.
    // markChanges: a change marks the kept term values of res's pairs stale; rotamer trials
    // measure without marking and put the values back before the chosen rank is placed.
    void measureReach(int res, bool markChanges = true);
    // No atom of i comes within `cutoff` of an atom of j when their CA atoms are farther
    // apart than both reaches plus the cut-off (plus a margin far above rounding), or their
    // atom spheres are farther apart than both radii plus the cut-off, so such pairs add
    // nothing to a term with that cut-off and are skipped whole. Both tests take the
    // larger residue first, so every caller takes the same decision for a pair; a sphere
    // test that cannot decide (NaN) keeps the pair.
    bool nearPair(double caDistance, int i, int j, double cutoff) const {
        const std::size_t hi = std::size_t(i > j ? i : j), lo = std::size_t(i > j ? j : i);
        if (!(caDistance - reach_[hi] - reach_[lo] < cutoff + nearPairMargin)) return false;
        const double centres = calcDistanceVO(&centre_[hi * 3], &centre_[lo * 3]);
        return !(centres - radius_[hi] - radius_[lo] >= cutoff + nearPairMargin);
    }
    void listPairs();
    bool listsCurrent() const;
    void measurePair(int i, int j, double caDistance, int block);  // i > j
    int takeMeasuredCoordinates(int res, std::array<int, allAtomSlotCount>& moved);
    // Distance between atoms of two residues computed from the coordinates, larger residue
    // first: the same bits as a map cell measured from the same coordinates.
    double directDistance(int r1, int s1, int r2, int s2) const {
        return r1 > r2 ? calcDistanceVO(allAtom(r1, s1), allAtom(r2, s2))
                       : calcDistanceVO(allAtom(r2, s2), allAtom(r1, s1));
    }
    // Per residue: the largest distance of its atoms from its CA, as last measured by a
    // map builder, and its donor slots.
    std::vector<double> reach_;
    std::vector<double> centre_;  // [L][3] mean of the atoms a residue uses
    std::vector<double> radius_;  // largest distance of those atoms from their mean
    std::array<double, typeCount> typeReach_{};
    double reachBound(int res) const { return typeReach_[std::size_t(residueTypes[std::size_t(res)])]; }
    std::vector<double> listedCA_;  // CA coordinates the pair lists were built from
    // Atoms as the map last measured them [L][15][3], and per block whether all its cells
    // were measured from those atoms (the pair was near).
    std::vector<double> measuredCoords_;
    int listGeneration_ = 0;  // counts listings, so a trial list knows it is stale
    // Lennard-Jones contributions of the fixed rows of trialResidue_, per partner.
    int trialResidue_ = -1;
    int trialListGeneration_ = -1;
    std::vector<std::size_t> trialStart_;
    std::vector<double> trialEnergies_;
    bool trialHasCB_ = false;
    double trialCBSolvation_ = 0.0;
    // Near flags of one residue's partners inside a solvation sum (scratch).
    mutable std::vector<unsigned char> nearFlags_;
    std::vector<char> blockComplete_;
    std::vector<char> residueMoved_;  // scratch of the global refresh
    // Kept trials, [L][RotamerTable::rankCount]: the two near-term energies, the chi
    // angles placed and the atoms placed (slots kFirstMovingSlot on).
    struct KeptTrial {
        double lennardJones = 0.0;
        double solvation = 0.0;
        std::array<double, maxChiCount> chi{};
        std::array<double, (allAtomSlotCount - 6) * 3> atoms{};
        std::array<double, 3> centre{};  // sphere about all the trial's atoms
        double radius = 0.0;
        bool valid = false;
    };
    struct KeptResidue {
        bool valid = false;  // the trials' keys; each trial says whether its values hold
        int type = -1;
        int phiBin = -1;
        int psiBin = -1;
        int count = 0;
        double reach = 0.0;  // largest distance of any trial's atom from the CA
    };
    bool trialReuse_ = true;
    long reusedResidues_ = 0;
    long scoredResidues_ = 0;
    std::vector<KeptResidue> kept_;
    std::vector<KeptTrial> keptTrials_;
    std::vector<double> keptAtoms_;     // [L][15][3] atoms the kept trials assume
    std::vector<double> keptBackbone_;  // the backbone set they were placed on
    // Kept values of the global near terms: per block the Lennard-Jones pair energies in
    // the order they are added, per residue its solvation energy. A block is marked
    // changed when its cells are written, a residue when its reach or sphere changes
    // (with its partners' blocks and solvation); a new listing marks everything.
    void markBlockChanged(int block, int i, int j);
    void markResidueGeometryChanged(int res, double oldReach, const double* oldCentre, double oldRadius);
    void resetTermCaches();
    mutable std::vector<unsigned char> ljBlockChanged_;
    mutable std::vector<std::size_t> ljStart_;
    mutable std::vector<std::size_t> ljCount_;
    mutable std::vector<double> ljValues_;
    mutable std::vector<double> ljNextValues_;
    mutable std::vector<unsigned char> lkResidueChanged_;
    mutable std::vector<double> lkResidueEnergy_;
    std::vector<std::array<int, allAtomSlotCount>> donorSlots_;
    std::vector<int> donorSlotCount_;
};

}  // namespace kestrelon
