// The engine: reduced model, distance maps, strand geometry, energy terms, side-chain driver and writers.
//
// Storage and index conventions that every method file relies on:
//  - Coordinate sets (exp_coords, cur_coords, best_coords) are Grid3<double> [L][7][3]:
//    exp_coords(i, slot) points at x, y, z; slots 0 N, 1 CA, 2 C, 3 O, 4 H, 5 CB, 6 centroid.
//  - Internal-coordinate sets (exp_phipsi, ...) are Grid2<double> [L][7]: exp_phipsi(i, 0) phi,
//    (i, 1) psi, 2 cis flag, 3..5 centroid angle/distance/dihedral, 6 type as a double.
//  - Single-atom maps (dmapCA, dmapCB, dmapCT and backups) are read as map(larger, smaller), the
//    diagonal included; map.sym(p, q) orders the pair. They store no L² entries (see SingleAtomMap):
//    read them through that const read, write them with set. contactMap is read as
//    contactMap(larger, smaller) too (it may hold the file's whole square).
//  - The backbone maps dmapAll / dmapAllBackup are read as dmapAll(i, a, j, b) with j < i strictly;
//    atoms 0 N, 1 CA, 2 C, 3 CB, each atom index staying with its residue. dmapAll stores no L²
//    blocks (see BackbonePairMap); dmapAllBackup is dense.
//  - The four backups are empty until an operation saves or restores them (all zeros before
//    the first save): a scoring run never holds one.
//  - aaIndex holds the type used for every table lookup: an illegal letter (aa2index −1) is alanine 0.
//  - Debug builds (the sanitizer pass) assert every index, so a read above the diagonal is caught.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/contact_map.h"
#include "model/backbone_pair_map.h"
#include "model/fragment_store.h"
#include "model/grid.h"
#include "model/run_parameters.h"
#include "model/single_atom_map.h"
#include "model/strand_arrays.h"
#include "model/translateaa.h"
#include "residue_types.h"

namespace kestrelon {

class PXML;
class PStruct;
class STTS;
class SideChains;

// What the engine takes from the input file: the three per-residue strings (at least L characters
// each; the first L are used) and the predicted contact map (1 contact, 0 none, −1 no map), given
// as the reader's map (shared, not copied) or as row-major L × L values; empty stands for "no map".
struct ModelInput {
    std::string sequence;
    std::string secondaryStructure;
    std::string solventAcc;
    ContactMap contactMap;
};

struct Segment {
    int start = 0;
    int length = 0;
};

class Reconstructor {
public:
    static constexpr int kCoordSlots = 7;   // N, CA, C, O, H, CB, centroid
    static constexpr int kAngleValues = 7;  // phi, psi, cis, centroid angle, distance, dihedral, type
    static constexpr int kTrueSlots = 6;    // N, CA, C, O, CB, centroid
    enum Slot { N = 0, CA = 1, C = 2, O = 3, H = 4, CB = 5, CT = 6 };

    // The run's constructor: reads sequence, predictions and contact map from the input object.
    Reconstructor(int outputFlag, const PXML& input, int length, int seed, const RunParameters& runParameters,
                  std::string inputPath, const std::string& rotlibPath);
    // The same from plain strings (tests, tools).
    Reconstructor(int outputFlag, const ModelInput& input, int length, int seed, const RunParameters& runParameters,
                  std::string inputPath, const std::string& rotlibPath);
    // Out of line, where the table store and the side-chain model are complete types.
    ~Reconstructor();
    Reconstructor(const Reconstructor&) = delete;
    Reconstructor& operator=(const Reconstructor&) = delete;

    // ---- engine state, run parameters and construction ----
    void setParameters(const RunParameters& runParameters, std::string inputPath);
    int getStrandCount() const { return strandCount; }
    int getHelixCount() const { return helixCount; }
    int getSize() const { return size; }
    void initializeDefaultCentroidValues();
    // Type index of sequence[i] (residueType); prints the illegal-letter message and returns −1 for
    // anything else.
    int aa2index(int i) const;
    // The same, with an illegal letter (reported all the same) taken as alanine: the type every
    // table lookup of a residue uses.
    int aa2indexOrAlanine(int i) const;
    // Inputs no operation fills: validated here; throws std::invalid_argument on a wrong shape.
    // [L][6][3]: N, CA, C, O, CB, centroid; also fills trueCA with the reference CAs, centred.
    void setReferenceCoords(const Grid3<double>& coords);
    bool hasReferenceCoords() const { return referenceCoordsSet; }
    void setFragmentStore(FragmentStore store);  // 9-row fragments
    void setTrimerStore(FragmentStore store);    // 3-row fragments
    bool hasFragmentStore() const { return !db_fragments.empty(); }

    // ---- reduced model building ----
    // read: the input backbone, L residues × 3 atoms (N, CA, C) × x, y, z, contiguous.
    void copycoordsRead2Exp(const double* read);
    void copycoordsExp2Best();
    void copycoordsExp2Cur();
    void copycoordsExp2BestUseBBonly();
    void copycoordsTrueBB2exp_coords();
    void copycoordsTrueCT2exp_coords();
    void calcPhiPsiExpAll();
    void copyExpPhiPsi2Best();
    void copyExpPhiPsi2Cur();
    void copyCurPhiPsi2Exp();
    void copyBestPhiPsi2Exp();
    void addO(int i);
    void addH(int i);
    void addCB(int i);
    void addCentroid(int i, double angle, double distance, double dihedral);
    void addN(int i);
    void addCA(int i);
    void addC(int i);
    void phipsi2coordinatesAll();
    void phipsi2coordinates(int k);
    void setPhiPsiExtended();
    void setDefaultCentroidValues();
    double multprod(const double* a, const double* b, const double* c) const;

    // ---- distance maps and neighbour counts ----
    void globalGenerateDM_CA();
    void globalGenerateDM_CB();
    void globalGenerateDM_CT();
    void globalGenerateDM_All();
    void localGenerateDM_CA(int i, int j);
    void localGenerateDM_CB(int i, int j);
    void localGenerateDM_CT(int i, int j);
    void localGenerateDM_All(int i, int j);
    void modifyDM_CA(int first, int last);
    void modifyDM_CB(int first, int last);
    void modifyDM_CT(int first, int last);
    void modifyDM_All(int first, int last);
    void backupDmapCACur2Backup(int first, int last);
    void restoreDmapCABackup2Cur(int first, int last);
    void backupDmapCBCur2Backup(int first, int last);
    void restoreDmapCBBackup2Cur(int first, int last);
    void backupDmapCTCur2Backup(int first, int last);
    void restoreDmapCTBackup2Cur(int first, int last);
    void backupDmapAllCur2Backup(int first, int last);
    void restoreDmapAllBackup2Cur(int first, int last);
    PairBlockMap<double>& dmapAllBackupAllocated();
    void repairDmapAllCur2Temp(int first, int last);
    void copyDmapAllTemp2Cur(int first, int last);
    void countNeighborsAll_CB(double cut);
    void countNeighborsAll_CT(double cut);
    int countNeighbors_CT(int i, double cut) const;
    int countNeighbors_CB(int i, double cut) const;
    double coordinationNumberCB() const;
    double coordinationNumberCT() const;

    // ---- side-chain placement driver ----
    double predictSideChains();
    double predictSideChainsFast();

    // ---- secondary-structure and accessibility terms ----
    // Read exp_phipsi, the neighbour counts and the predictions; all read-only.
    double helixMatch() const;
    double strandMatch() const;
    int helixMatchBinary() const;
    int strandMatchBinary() const;
    double gccSAsquare() const;
    double gccSAdif() const;
    double gccSA() const;
    double gccSAcounts() const;
    double gccExposedAliphatic() const;
    double gccHydro() const;
    bool isPolar(int residue) const;
    int polarMatch() const;
    double polarScore() const;
    double lccUnallowedPhiPsi(int residue) const;
    double gccUnallowedPhiPsi() const;

    // ---- contact-map, steric and compactness terms ----
    // Read the current distance maps (and exp_coords); calcRGcost also stores caCentre.
    double globalCalcCostMapFN_CA() const;
    double globalCalcCostMapFP_CA() const;
    double globalCalcCostVDW_All() const;
    double gccCloseApproach() const;
    double calcRGcost();
    double globalCalcCostHcore_CA() const;
    double globalCalcCostHcore_All() const;
    double gccVDW_CA() const;
    double gccCloseApproachCA() const;

    // ---- statistical pair and environment terms ----
    // Read the distance maps, neighbour counts, exp_coords and the STTS tables; read-only.
    double globalCalcCostPenv_CB() const;
    double globalCalcCostPenv_CT() const;
    double globalCalcCostPpair_CT() const;
    double gccKolinskiPairwise() const;
    double gccOrientPenv_CB() const;
    double globalCalcCost_pp_sep_6_rat() const;
    double globalCalcCostPpair_six_CT() const;
    double globalCalcCostPpair_CB() const;
    double gccCentroSymmetric() const;  // needs caCentre from calcRGcost on the same coordinates
    // Unit CA->CB vector of residue r in exp_coords (zero for a zero vector).
    void sideChainDirection(int r, double* out) const;
    // 0 when the CA atoms either side of r are closer than 6.0 A (dmapCA), else 1.
    int localConformationFlag(int r) const;

    // ---- approximate side-chain-centroid terms ----
    // The centroid stands for the whole side chain. Read dmapCT, the neighbour counts, exp_coords
    // and the per-type tables; read-only. The unpaired-hydrogen terms and gccBuriedPolarNoPartner
    // also write diagnostic lines to standard output.
    bool isAcceptorBonded(int residue) const;  // a donor's centroid within 8.0 A
    bool isDonorBonded(int residue) const;     // an acceptor's centroid within 8.0 A
    double gccBuriedPolar() const;
    double gccBuriedPolarNoPartner() const;
    double gccUnpairedHydrogenDonorsBB() const;
    double gccUnpairedHydrogenAcceptorsBB() const;
    double gccUnpairedHydrogenDonors() const;
    double gccUnpairedHydrogenAcceptors() const;
    double lccChargeCharge(int a, int b) const;
    double lccPositiveCharge(int k) const;  // k-th residue of positiveList
    double lccNegativeCharge(int k) const;  // k-th residue of negativeList
    double gccChargeCharge() const;
    double gccChargeChargeAll() const;
    double LKapproxCalc(int typeA, int typeB, double d) const;
    double lccApproxLK(int residue) const;
    double gccApproxLK() const;
    double LKapproxCalcPercent(int typeA, int typeB, double d) const;
    double lccApproxLKpercent(int residue) const;
    double LJapproxCalc(int typeA, int typeB, double d) const;
    double lccApproxLJ(int residue) const;
    double lccApproxLJattract(int residue) const;
    double lccApproxLJ_PackedAttract(int residue) const;
    double gccApproxLJ() const;
    double gccApproxLJ_Attract() const;
    double gccApproxLJ_PackedAttract() const;
    double scoreAllAtoms() const;  // all-atom map of the side-chain model must be current

    // ---- strand geometry ----
    void calculateStrandVectorsAll();
    void globalCalcStrandPairvals();
    void localCalcStrandPairvals(int s, int k, int t, int l);
    // r, hb, phi, sigma, theta of step k of strand s against step l of strand t, from the
    // current strand frames (what localCalcStrandPairvals stores).
    std::array<double, 5> strandStepPairValues(int s, int k, int t, int l) const;
    // The same from any frames.
    static std::array<double, 5> stepPairValues(const StrandFrames& frames, int s, int k, int t, int l);
    void globalCalcStrandHighLevel();
    double scoreStrandPair(int s, int t) const;
    double scoreExteriorStrand(int s) const;
    double scoreInteriorStrand(int s) const;  // prints every pair score
    double gccSheetFormation() const;

    // ---- strand-pair probability terms ----
    // Arguments (s, k, t, l): strand, its step, other strand, its step. Read strandPairvals (and
    // strandVectors for calccostStrandPairs) as the last refresh left them; read-only.
    double lccStrandR(int s, int k, int t, int l) const;
    double lccStrandSigma(int s, int k, int t, int l) const;
    double lccStrandPhiTheta(int s, int k, int t, int l) const;
    double lccStrandHb(int s, int k, int t, int l) const;
    double gccStrandPairs_dist() const;
    double gccStrandPairs_dist_out() const;  // the same value, printed pair by pair
    double gccStrandPairs_sigma() const;
    double gccStrandPairs_hb() const;
    double gccStrandPairs_phitheta() const;
    double gccStrandPairsAll() const;
    double calccostStrandPairs() const;

    // ---- strand hydrogen-bond terms ----
    double lccStrandHydrogenDV_generic(int i, int j) const;  // carbonyl of i, amide of j
    double lccStrandHydrogenDV(int i, int j) const;
    double lccStrandHydrogenDV_generic_pseudo(int i, int j) const;
    double lccStrandHydrogenDV_anti(int s, int a, int t, int b) const;
    double lccStrandHydrogenDV_para(int s, int a, int t, int b) const;
    double scoreStrandStrandHydrogenDVtest(int s, int t) const;
    double scoreStrandStrandHydrogenDV(int s, int t) const;  // prints the table
    double gccStrandHydrogenDVstrandwise();                  // refreshes strandHighLevel
    double gccStrandHydrogenDV();                            // refreshes strandHighLevel
    double gccPredictedStrandPairs() const;

    // ---- energy totals and energies file ----
    // Every derived array of the working set from scratch: the four maps, both
    // neighbour counts within kNeighbourRange, strand frames and strand-pair values.
    void refreshGeometryGlobal();
    // The same for the pair range R(first, last) of a move: each map's range is
    // saved to its backup first, so a rejected move can be put back.
    void refreshGeometryRange(int first, int last);
    // Shared steps of the refreshes: the CA, CB and centroid maps over a pair range (each
    // saved to its backup first), and the counts and strand values derived from the maps.
    void refreshSingleAtomMapsRange(int first, int last);
    void refreshDerivedGeometry();
    // Refresh, then the weight-gated total.
    double globalCalcCostBbone();
    double globalCalcCostBbone(int first, int last);
    // The total the searches minimise; a term whose weight is not above 0 is not computed.
    double scoreExpCoords();
    // Prints the progress lines, refreshes the geometry and computes the sixteen
    // energies-line values in file order (all-atom columns from the side-chain
    // model as its driver left it). The columns, their terms and the order the terms
    // are called in are the list in model/energy_columns.h, which also defines these
    // methods; the array is its EnergyColumns, spelled out so that this header need
    // not include that one.
    std::array<double, 16> computeEnergyColumns();
    // The two groups of columns without progress lines: the refresh and the reduced
    // columns, then the all-atom columns.
    void computeReducedColumns(std::array<double, 16>& columns);
    void computeAllAtomColumns(std::array<double, 16>& columns);
    // Computes the columns and writes them to `path` (complete or not at all);
    // returns their left-to-right total. A non-finite column is fatal and
    // nothing is written.
    double createEnergiesFile(const std::string& path);

    // The two result files of a run, complete or not at all: computes the sixteen
    // values (printing the progress lines), checks that every value is finite and that
    // every ATOM line keeps its columns before any file is opened, writes both files
    // to temporaries and then renames them over energiesPath and pdbPath, in that order.
    void writeResultFiles(const std::string& energiesPath, const std::string& pdbPath);

    // ---- PDB output and coordinate dumps ----
    // The rebuilt model from the side-chain model's all-atom set, headed by the
    // energy in a REMARK line. Complete or not at all; checked by requirePdbWritable
    // before the file is opened.
    void createPDBfile(const std::string& path, double energy);
    // Throws FatalError (standard error, status 1) unless the model file can be written
    // as it stands: a finite energy, finite coordinates inside the PDB's 8.3 fields and
    // residue numbers its fields can hold. Prints nothing.
    void requirePdbWritable(double energy) const;
    // The REMARK line and the ATOM lines of the model file.
    void writePdbLines(std::ostream& os, double energy) const;
    // Dumps at name + ".pdb": the all-atom set; the reduced backbone with the
    // placed side chains; the seven reduced-model atoms. With outputFlag set
    // (above 0 for the first, not 0 for the others) the energy is recomputed.
    void outputDataSC_All(const std::string& name, double energy);
    void outputDataSC(const std::string& name, double energy);
    void outputDataBB(const std::string& name, double energy);

    // ---- random numbers and backbone moves ----
    // Moves write only exp_phipsi rows; rebuilding, scoring and undoing are the caller's.
    // "increment" below means seed += 1 (wrapping in 32 bits) before a draw.
    // A redraw loop with no qualifying residue or segment changes nothing, draws nothing,
    // prints one stderr line and returns -1 (range {-1, -1}).

    // One step of the masked minimal-standard generator on s: a float in [0, 1).
    static float generateRand(std::int32_t& s);
    // Polar normal deviate; draws without increments; the second of a pair is cached
    // (iset, gset) as a unit deviate for the next call of any engine.
    static double gaussian(std::int32_t& s, double mean, double sd);
    // Clears the engine sampler's cache (tests start from a known state).
    static void resetGaussianCache();
    // Increment, draw, trunc(n·r): a fragment index below n (0 when n <= 0).
    int selectFragment(int n);
    // Rows 0..len-1 of fragment k at start into exp_phipsi; gap rows (phi or psi outside
    // [-180, 180]) are skipped. An empty store or a missing fragment: stderr, no change.
    void copyDBPhiPsi2Exp(int start, int k, int len);
    void copyDBPhiPsi2ExpTrimers(int start, int k);
    // A random start i with residues i, i+1 coil and i+2 not helix.
    int getTrimerCoil(int = 0);
    // phi (psi) of residue += delta or -delta by one draw; not wrapped.
    void tweekSTPhi(int residue, double delta);
    void tweekSTPsi(int residue, double delta);
    // The same on residue if it is coil, else on a random coil residue; returns it.
    int tweekSTPhiCoil(int residue, double delta);
    int tweekSTPsiCoil(int residue, double delta);
    // phi (psi) of residue := a normal deviate about its value.
    void tweekPhi(int residue, double sd);
    void tweekPsi(int residue, double sd);
    // Gaussian phi and psi steps on a random coil residue; returns it.
    int tweekCoil(int, double sd);
    void tweekCoilStrand(int = 0);  // does nothing
    // Redraws ideal angles over a random helix (strand) segment; range := its first, last.
    void idealisizeHelix(int, std::array<int, 2>& range);
    void idealisizeStrand(int, std::array<int, 2>& range);
    // A type I, II or I' turn on a random coil pair; returns its first residue.
    int insertTurn2PhiPsi(int = 0);
    // Starting models: ideal helix / extended angles, or stored fragments along the chain.
    void growIdealSS();
    void growInitial();

    // ---- searches and diagnostics ----
    // Simulated annealing over exp_phipsi (trial), cur_phipsi (accepted) and best_phipsi (best),
    // each move rescored over its residue range. A search leaves the best state in best_phipsi and
    // best_coords, a copy of best_coords in exp_coords, its best energy in bestEnergy, and raises
    // stage by one (adaptationBBlocal leaves both alone). The temperature never goes below 0, and
    // at kT <= 0 a trial that does not lower the energy is rejected (its draw is still taken).
    // A search whose redraw loop has no candidate (no reference set, no fragment at any start it
    // may draw, no coil residue) changes nothing and says so on standard error.
    void adaptationBBtrue(int n);   // minimises caRMSDvsTrue; fragment insertion
    void adaptationQuick(int n);    // globalCalcCostQuick; fragment, turn or coil-tweak moves
    void adaptationBBsmall(int n);  // globalCalcCostBbone; Gaussian phi/psi step of a coil residue
    void adaptationBB(int n);       // globalCalcCostBbone; fragment insertion
    void adaptationBBlocal(int n);  // re-scores the unmoved model n times at a fixed temperature
    // CA RMSD (Å) of exp_coords to the reference after superposition (no mirror image); fills
    // expCA. Without a reference set: -1.0 and one line on standard error.
    double caRMSDvsTrue();
    // Cooling curve rising from 0.1 at s = 0 towards 1.0; no search uses it.
    double schedule(int s) const;
    // Times nine refresh and term sections, 500 repetitions each, on standard output.
    void timeTest();

    // ---- alternative totals and energy reports ----
    // Report files are written completely or not at all; a failed open is "Could not open output
    // file" on standard error with status 1, after the refresh and the terms computed before it.
    double globalCalcCostScoreModel();
    double globalCalcCostQuick();
    double globalCalcCostQuick(int first, int last);
    double scoreExpCoordsModel();
    void outputEnergiesTotalAndIndividual(const std::string& path);
    void outputEnergiesProduction(const std::string& path);
    void outputEnergiesBBandAll(const std::string& path);
    void outputEnergiesBB(const std::string& path);
    void outputEnergiesToScreen() const;
    void printStatus() const;
    // The global and partial refreshes without the backbone map.
    void refreshGeometryQuick();
    void refreshGeometryQuick(int first, int last);

    // ================= state =================
    // Fields are public so that tests and tools can inspect and prepare the model directly;
    // only the engine's own operations write them in a run.

    const PXML* pxml = nullptr;  // not owned; null when built from a ModelInput
    ContactMap contactMap;       // (i, j), j <= i: 1 contact, 0 none, −1 no map
    std::vector<int> ssClass;    // 0 helix 'H', 1 strand 'E', 2 coil
    std::string sequence;        // one-letter codes, exactly L
    std::string solventAcc;      // 'e' exposed, '-' buried, exactly L
    std::vector<int> aaIndex;    // type per residue; an illegal letter is alanine (0)
    translateaa aaNames;

    SingleAtomMap dmapCT, dmapCTBackup;
    SingleAtomMap dmapCA, dmapCABackup;
    SingleAtomMap dmapCB, dmapCBBackup;
    BackbonePairMap dmapAll;
    PairBlockMap<double> dmapAllBackup;

    std::vector<double> hydrophobicity;  // per residue, from its letter (0.0 for non-standard)
    std::array<double, kResidueTypeCount> hydrophobicityByType{};
    double solvationParams[kResidueTypeCount][4]{};  // V, dG_free, lambda, dG_ref
    double wellDepthByType[kResidueTypeCount]{};
    double expectedRg = 0.0;

    // Run parameters, as the constructor or setParameters gave them (with the five strand weights
    // at 0 when the constructor found fewer than two strands).
    RunParameters params;

    std::string inputName;
    std::unique_ptr<STTS> stts;
    std::unique_ptr<SideChains> sideChains;

    Grid3<double> true_coords;  // [L][6][3] reference set; zero until setReferenceCoords
    bool referenceCoordsSet = false;
    std::unique_ptr<PStruct> trueCA, expCA;  // L points each
    int outputFlag = 0;

    std::vector<Segment> helixSegments, strandSegments, loopSegments;
    std::vector<int> helixIndex, strandIndex;  // segment number per residue, −1 for none
    std::vector<int> loopFlag;                 // 1 when in no helix and no strand segment
    std::vector<int> loopResidues;             // all loop residues in segment order (loopResidueCount used)

    // Residue class lists: positions in ascending order (size() is the count).
    std::vector<int> positiveList, negativeList, donorList, acceptorList, hydrophobicList, polarList;
    std::vector<int> donorFlag, acceptorFlag;

    Grid3<double> exp_coords, cur_coords, best_coords;  // [L][7][3]

    StrandFrames strandVectors;       // strandVectors(s, k, row) -> 3 doubles
    Grid2<int> strandGap;             // [nS][nS]
    StrandPairValues strandPairvals;  // strandPairvals(s, k, t, l) -> 5 doubles
    Grid3<double> strandHighLevel;    // [nS][nS][3]: distance, cosine, paired flag

    // Fragment stores: db_fragments.count(i) is the number of fragments starting at i,
    // db_fragments.row(i, k, t) row t of fragment k. Empty until set.
    FragmentStore db_fragments;
    FragmentStore db_trimers;

    Grid2<double> exp_phipsi, cur_phipsi, best_phipsi;  // [L][7]
    std::vector<int> neighborsCB, neighborsCT;

    double centroidTable[kResidueTypeCount][3]{};  // angle, distance, dihedral per type
    double bestEnergy = 0.0;
    int stage = 0;
    int size = 0;
    double caCentre[3]{};
    std::int32_t seed = 0;
    int missingContactCount = 0;
    int falsePositiveCount = 0;
    int helixCount = 0;
    int strandCount = 0;
    int loopSegmentCount = 0;
    int loopResidueCount = 0;

    // Cache of the engine's normal-deviate sampler, shared by every engine object.
    static inline int iset = 0;
    static inline float gset = 0.0f;

private:
    // Construction in its fixed order (the illegal-letter messages come before any from the
    // side-chain model).
    void build(const ModelInput& input, const std::string& rotlibPath);
    void allocateCoordinateSets();
    void readResidues(const ModelInput& input);  // sequence, accessibility, types, secondary classes
    void buildResidueClasses();                  // charge, donor, acceptor, hydrophobic and polar lists
    void allocateDistanceMaps(const ContactMap& inputMap);
    void buildSegments();
    void buildStrandArrays();
    void buildLoops();
    void fillTypeTables();
    void createSideChainModel(const std::string& rotlibPath);
    void placeStartingRotamers(const Grid3<double>& coords, const Grid2<double>& phipsi);
    void placeAtom(int i, int slot, const double* a, const double* b, const double* c, double d, double angle,
                   double dihedral, const double* p0);
    void placeChainAtom(int i, int slot, const double* a, const double* b, const double* c, double d, double angle,
                        double torsion, int cisSign);
    void placeCentroidInChain(int r);
    // The two stages of globalCalcStrandHighLevel: midline distance and axis cosine of every
    // ordered pair of strands, then the pairing of strands into sheets.
    void measureStrandPairs();
    void pairStrandsIntoSheets();
};

// Vector length and cosine of the angle between two vectors (reduced-model helpers).
double rnorm(const double* v);
double sineca(const double* a, const double* b);

}  // namespace kestrelon
