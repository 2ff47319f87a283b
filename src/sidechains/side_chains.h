// The all-atom side-chain model: per-type templates and atom tables, the rotamer
// library, placement and chi rotation, the all-atom energy terms and rotamer sweeps. What
// it lists, keeps and skips to go fast is its speed layer (speed_layer.h).
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "geometry/vec_operations.h"
#include "parallel.h"
#include "residue_types.h"
#include "sidechains/all_atom_distance_map.h"
#include "sidechains/atom_slots.h"
#include "sidechains/pair_formulas.h"
#include "sidechains/rotamer_library.h"
#include "sidechains/slot_coordinates.h"
#include "sidechains/speed_layer.h"

namespace kestrelon {

class SideChains {
public:
    static constexpr int typeCount = kResidueTypeCount;
    static constexpr int templateSlotCount = 12;
    static constexpr int allAtomSlotCount = kAllAtomSlotCount;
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
    // library path. Prints the library messages. `shortcuts`: how much of the speed layer
    // the model uses; `threads`: how many threads score the rank trials of a sweep (0: one
    // for each CPU left idle, asked again at every sweep, up to the run's setting,
    // KESTRELON_THREADS or by default the usable CPUs; Shortcuts::None always uses one).
    // Every choice gives the same results.
    SideChains(int n, std::span<const int> types, const std::string& rotlibPath, Shortcuts shortcuts = Shortcuts::All,
               int threads = 0);
    // Without a sequence: every residue is taken as alanine and the distance map starts
    // at -1.0.
    SideChains(int n, const std::string& rotlibPath, Shortcuts shortcuts = Shortcuts::All, int threads = 0);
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
    double gccAllAtom() const;
    double gccAllAtomFast() const;
    double scoreSideChains();
    // Keeps the global Lennard-Jones and solvation values of the current map, so that the
    // global sums read them until something they depend on changes. Sweeps do this at
    // their end, and global refreshes once any values are kept.
    void keepGlobalTermValues();

    // The rotamer trials of one residue in the model. prepareTrialRows(res) lists what every
    // trial of res shares (TrialRows: the Lennard-Jones values of its fixed atoms, the
    // solvation of its CB, the partners a trial can reach with their atoms laid out); after
    // it, and while only the atoms of res after CB move, these give the same bits as
    // lccLennardJones and lccAllAtom (they fall back to them for another residue or after
    // a relisting).
    void prepareTrialRows(int res);
    double trialLennardJones(int res) const;
    double lccAllAtomTrial(int res) const;

    // One rank tried in a buffer of its own, nothing shared written, so that ranks can be
    // tried in any order or side by side: placed, scored for the near terms (while
    // listsCoverTrial, which needs prepareTrialRows(res) first), then totalled
    // with the far terms. The total is lccAllAtom(res) of the rank placed in the model.
    void placeRankTrial(int res, int phiBin, int psiBin, int rank, std::span<const double> backbone,
                        RankTrial& trial) const;
    bool listsCoverTrial(int res, const RankTrial& trial) const;
    NearTermEnergies scoreRankTrial(int res, const RankTrial& trial) const;
    double trialTotal(int res, const RankTrial& trial, NearTermEnergies near) const;

    // Rotamer optimisation. `phipsi` is the engine's internal-coordinate set [L][7].
    static float genRand(std::int32_t& seed);
    double optimizeRotamers(std::span<const double> phipsi, std::span<const double> backbone);
    void optimizeSingleRotPos(int res, int phiBin, int psiBin, std::span<const double> backbone);
    void optimizeSingleRotPosFast(int res, int phiBin, int psiBin, std::span<const double> backbone);
    double optimizeRotamersFast(std::span<const double> phipsi, std::span<const double> backbone);

    // The visiting order of the last sweep.
    const std::vector<int>& visitingOrder() const { return order_; }

    Shortcuts shortcuts() const { return shortcuts_; }
    int threads() const { return threads_; }
    // How many times the pairs have been listed since the model was made.
    int pairListings() const { return pairLists_.generation(); }
    // Residues whose ranks all came from kept trials, over all sweeps.
    long reusedResidueCount() const { return keptTrials_.reusedResidues(); }

    // State, read directly by the engine.
    std::int32_t seed = 109;
    int nRes = 0;
    std::vector<int> residueTypes;
    SlotCoordinates<templateSlotCount> expSC;
    SlotCoordinates<templateSlotCount> bestSC;
    AllAtomCoordinates allAtom;
    // Current for every atom pair of residues near enough for a cut-off term; the terms
    // measure the farther pairs they read (acceptor to donor, charge to charge) directly.
    // Cells of listed pairs that are not near are stale.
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
    // The columns of lkParams: volume, dG_free, lambda, dG_ref.
    enum LkColumn { kVolume = 0, kFreeEnergy = 1, kLambda = 2, kReference = 3 };
    double lkParams[solvationTypeCount][4]{};
    RotamerTable rotLib;
    double ljRadius[elementCount]{};
    double ljWellDepth[elementCount]{};
    double solvRadius[solvationTypeCount]{};

    // Atoms a residue uses in the all-atom set (refAtomCount + 3 of its type).
    int allAtomCount(int res) const { return refAtomCount[residueTypes[res]] + 3; }

private:
    // Construction and argument checks.
    void construct(int n, std::span<const int> types, const std::string& rotlibPath, double mapFill,
                   Shortcuts shortcuts, int threads);
    void setTypeAtoms();
    void setTermParameters();
    void listPolarAndChargedAtoms();
    void checkResidue(int res) const;
    static void checkBins(int phiBin, int psiBin);
    static int safeType(int type);
    void checkBackbone(std::span<const double> backbone) const;
    void checkPhiPsi(std::span<const double> phipsi) const;

    // Placement into a template buffer [templateSlotCount][3].
    void placeTemplate(int res, int type, std::span<const double> backbone, double* templ) const;
    void turnChiAngles(int type, const std::array<double, maxChiCount>& chi, double* templ) const;
    using PlacedTemplate = std::array<double, templateSlotCount * 3>;
    void turnRankTrial(int res, int phiBin, int psiBin, int rank, PlacedTemplate templ, RankTrial& trial) const;
    ResidueAtoms atomsOf(int res) const { return residueAtoms(allAtom, res); }
    ResidueAtoms trialAtoms(int res, const RankTrial& trial) const { return {allAtom(res, 0), trial.moving.data()}; }

    // Map refreshes.
    void refreshAllPairs();
    void measurePair(int i, int j, double caDistance, int block);  // i > j
    double* takePairToMeasure(int i, int j, double caDistance, int block);
    void measureCells(int i, int j, double* cells) const;

    // Terms. A distance is read from the map, or measured from the atoms given for the
    // residue scored and the model's for the others: the same bits either way.
    enum class Distances { FromMap, Measured };
    static double measuredDistance(int r1, const double* p1, int r2, const double* p2) {
        return r1 > r2 ? calcDistanceVO(p1, p2) : calcDistanceVO(p2, p1);
    }
    double directDistance(int r1, int s1, int r2, int s2) const {
        return measuredDistance(r1, allAtom(r1, s1), r2, allAtom(r2, s2));
    }
    template <Distances D>
    double pairDistance(int i, const double* atomA, int j, int b, const double* row, int step) const;
    // The loop of the near terms over a pair's block (near_term_loops.h).
    template <Distances D, class Visit>
    void forEachPairWithin(int res, ResidueAtoms atoms, const AllAtomDistanceMap::Partner& partner, int firstRow,
                           int endRow, double cutoff, Visit&& visit) const;

    // Lennard-Jones.
    enum class PairSelection { All, Packed };
    struct LennardJonesParts {
        double attract;  // the negative values
        double total;
    };
    double lennardJonesPair(int elemI, int elemJ, double r) const {
        return lennardJonesValue(ljContact_[elemI][elemJ], ljEpsilon_[elemI][elemJ], r);
    }
    // A peptide bond to or from a proline carries no Lennard-Jones contacts at all.
    bool prolinePeptideBond(int i, int j) const {
        return (i - j == 1 || j - i == 1) &&
               (residueTypes[std::size_t(i)] == typeProline || residueTypes[std::size_t(j)] == typeProline);
    }
    template <Distances D, class Sink>
    Sink lennardJonesValues(int i, ResidueAtoms atomsI, const ResidueSphere& sphereI,
                            const AllAtomDistanceMap::Partner& partner, int firstRow, Sink sink) const;
    // Adds the pair's values to a sum in two parts, the negative values and the others.
    template <Distances D>
    void addLennardJonesPair(int i, ResidueAtoms atomsI, const ResidueSphere& sphereI,
                             const AllAtomDistanceMap::Partner& partner, int firstRow, double& negative,
                             double& other) const;
    LennardJonesParts lennardJonesSums(PairSelection selection, std::span<const int> counts) const;
    template <Distances D>
    double trialLennardJonesFrom(int res, ResidueAtoms atoms, const ResidueSphere& sphere) const;

    // Solvation.
    struct SolvationSums {
        double energy;
        double reference;  // the reference free energies of the atoms
        double solvation;  // the neighbour sums of the atoms
    };
    // The factors of the solvation pair term of an atom of this solvation type.
    SolvationAtom solvationAtomOf(int type) const {
        return solvationAtom(solvRadius[type], lkParams[type][kFreeEnergy], lkParams[type][kLambda]);
    }
    double lazaridisKarplusPair(int typeI, int typeJ, double r) const;
    template <Distances D>
    SolvationSums solvationOf(int res, ResidueAtoms atoms, const ResidueSphere& sphere, double cutoff,
                              std::optional<double> cbSum) const;
    // The energy and parts from each atom's neighbour sum (CB's from cbSum when given).
    SolvationSums solvationTotals(int t, const std::array<double, allAtomSlotCount>& sums,
                                  std::optional<double> cbSum) const;
    SolvationSums solvationFromMap(int res, double cutoff) const;
    double trialSolvation(int res) const;

    // Far terms and totals.
    double nearestDonorDistance(int res, const double* acceptor) const;
    double hydrogenBondingOf(int res, ResidueAtoms atoms) const;
    double chargesOf(int res, ResidueAtoms atoms) const;
    struct FarTerms {
        double hydrogenBonds;
        double charges;
    };
    FarTerms farTermsOf(int res, ResidueAtoms atoms) const;
    // The four all-atom terms of one total, unweighted.
    struct AllAtomTerms {
        double lennardJones;  // the attractive part alone in the fast total
        double solvation;
        double hydrogenBonds;
        double charges;
    };
    enum class Total { Full, Fast };
    static double weightedAllAtom(const AllAtomTerms& terms, Total total = Total::Full);
    // The weighted total from the near terms given, adding the far terms in the order of lccAllAtom.
    double weightedTotal(int res, ResidueAtoms atoms, NearTermEnergies near) const;
    static double weightedTotal(NearTermEnergies near, FarTerms far);
    // The two near terms of a trial the lists cover, each on its own (scoreRankTrial).
    double trialLennardJonesOf(int res, const RankTrial& trial) const;
    double trialSolvationOf(int res, const RankTrial& trial) const;
    NearTermEnergies trialNearTerms(int res, const RankTrial& trial) const;
    // The loop of the kernels over one partner's distance block (term_kernels.cpp).
    struct BlockRows;
    template <int FirstSlot, class Sink>
    Sink addPartnerBlock(int ti, BlockRows& rows, int j, const PartnerLanes& partner, bool ljNear, bool lkNear,
                         DistanceBlock& block, Sink lj) const;

    // Sweeps.
    void placeRank(int res, int type, int phiBin, int psiBin, int rank, std::span<const double> backbone);
    template <class Score>
    void placeLowestRank(int res, int type, int phiBin, int psiBin, int n, std::span<const double> backbone,
                         Score score);
    void drawVisitingOrder();
    void prepareTrialReuse(std::span<const double> phipsi, std::span<const double> backbone);
    void optimizeWithReuse(int position, int phiBin, int psiBin, std::span<const double> backbone);
    int scoreRanks(int position, int phiBin, int psiBin, std::span<const double> backbone, std::span<KeptRank> ranks);
    int addResiduesAhead(int position, int budget);
    NearTermEnergies scoreTrialInModel(int res, const RankTrial& trial);
    int lowestTotalRank(int count) const;
    void noteResidueAtoms(int res, bool self);

    // Products of the per-element Lennard-Jones parameters, kept so that the pair
    // energy in the inner loops does no square root (same bits as computing it).
    double ljEpsilon_[elementCount][elementCount]{};
    double ljContact_[elementCount][elementCount]{};
    // Per residue its donor slots, so that the nearest-donor search reads only partners'.
    std::vector<std::array<int, allAtomSlotCount>> donorSlots_;
    std::vector<int> donorSlotCount_;
    // Per rank of the residue being tried, what its scoring found (written by one thread each).
    struct RankScore {
        bool fresh = false;    // not kept: placed and scored now
        bool covered = false;  // scored from its buffer, the lists covering it
        NearTermEnergies near;
        FarTerms far{};
        double total = 0.0;
    };
    std::array<RankScore, RotamerTable::rankCount> rankScores_{};
    // A sweep's batch: the residue whose turn it is (first), then the next ones in the visiting
    // order whose ranks are scored ahead of their turn, each with its ranks, its trial rows in
    // a slot of its own, and whether its rows are ready; the pieces of work, in the order
    // they are handed out (every residue's rows first, then the ranks).
    static constexpr int kResiduesAhead = 8;
    static constexpr int kBatchResidues = kResiduesAhead + 1;
    // Ranks scored ahead per thread and batch: enough to keep the threads busy between the
    // model updates of two turns, few enough that most are still valid when their turn comes.
    static constexpr int kRanksAheadPerThread = 4;
    struct BatchResidue {
        int res = 0;
        int phiBin = 0;
        int psiBin = 0;
        std::span<KeptRank> ranks;
        std::array<bool, RotamerTable::rankCount> covered{};  // of the ranks scored ahead
    };
    enum class Piece : std::uint8_t { Rows, Current, Ahead };
    struct SweepPiece {
        int residue;  // in batch_
        int rank;
        Piece piece;
    };
    std::array<BatchResidue, kBatchResidues> batch_{};
    int batchResidues_ = 0;
    std::array<std::atomic<bool>, kBatchResidues> rowsReady_{};
    std::array<SweepPiece, kBatchResidues*(RotamerTable::rankCount + 1)> pieces_{};
    std::span<const double> sweepAngles_;  // the internal coordinates of the sweep under way
    void runBatchPiece(const SweepPiece& piece, std::span<const double> backbone);
    void awaitRows(int residue) const;
    // The trial rows of the residues tried side by side, one slot each, and per residue its slot.
    std::array<TrialRows, kBatchResidues> trialRows_{};
    // And in the same slots the template of each placed on the backbone, which every rank turns.
    std::array<PlacedTemplate, kBatchResidues> placedTemplates_{};
    std::vector<int> trialRowSlot_;
    const PlacedTemplate& placedTemplateOf(int res) const {
        return placedTemplates_[std::size_t(trialRowSlot_[std::size_t(res)])];
    }
    TrialRows& trialRowsOf(int res) { return trialRows_[std::size_t(trialRowSlot_[std::size_t(res)])]; }
    const TrialRows& trialRowsOf(int res) const { return trialRows_[std::size_t(trialRowSlot_[std::size_t(res)])]; }
    // How many threads (of the process's pool) score rank trials side by side, and whether
    // the run's own count sets them, following the idle CPUs (runThreadsNow).
    int threads_ = 1;
    bool followIdleCpus_ = false;
    // Runs f(res) for every residue, residues side by side in runs of a few.
    template <class F>
    void forEachResidue(const F& f) {
        constexpr int kRun = 8;
        runParts((nRes + kRun - 1) / kRun, threads_, [&](int part) {
            for (int res = part * kRun; res < std::min(nRes, (part + 1) * kRun); ++res) f(res);
        });
    }
    // Scratch of the keeping of global values: per residue its Lennard-Jones values not
    // current, per block how many it has, per residue its solvation.
    std::vector<std::vector<double>> keptValues_;
    std::vector<std::size_t> keptBlockCounts_;
    std::vector<double> keptSolvation_;
    // Scratch of one sweep and of one global refresh, sized once so that they allocate nothing.
    std::vector<char> taken_;
    std::vector<int> order_;
    std::vector<char> residueMoved_;
    struct PairToMeasure {
        int i;
        int j;
        double* cells;
    };
    std::vector<PairToMeasure> pairsToMeasure_;
    // Blocks a part of the global refresh measures: enough to pay for handing them out.
    static constexpr int kPairsPerPart = 32;

    // The speed layer (speed_layer.h).
    Shortcuts shortcuts_ = Shortcuts::All;
    PairLists pairLists_;
    KeptSums keptSums_;
    KeptTrials keptTrials_;
};

}  // namespace kestrelon
