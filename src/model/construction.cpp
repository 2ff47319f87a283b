// Engine construction: run parameters, per-residue arrays, residue classes, segments and per-type tables.
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "geometry/pstruct.h"
#include "input/pxml.h"
#include "model/reconstructor.h"
#include "residue_types.h"
#include "sidechains/side_chains.h"
#include "tables/stts.h"

namespace kestrelon {

namespace {

// Classes read from the secondary structure are 0, 1 or 2. Starting from 99 therefore makes the
// first residue of class k open a new run.
constexpr int kNoClass = 99;  // previous class before the first residue: matches no class
constexpr int kMinSegmentLength = 4;
// Expected radius of gyration is kRgPrefactor·L^kRgExponent (see build).
constexpr double kRgPrefactor = 2.2;
constexpr double kRgExponent = 0.38;
constexpr double kInitialBestEnergy = 1e7;

// Linear scan of a NUL-terminated list. A NUL c is never found, because the loop stops before
// comparing the terminator.
bool letterIn(char c, const char* letters) {
    for (const char* p = letters; *p != '\0'; ++p)
        if (*p == c) return true;
    return false;
}

// Hydrophobicity by one-letter code; 0.0 for anything that is not one of the twenty standard letters.
double hydrophobicityOfLetter(char c, const std::array<double, kResidueTypeCount>& byType) {
    const int t = standardResidueType(c);
    return t < 0 ? 0.0 : byType[static_cast<std::size_t>(t)];
}

// Maximal runs of at least four residues of class k, in ascending order of start.
std::vector<Segment> findSegments(const std::vector<int>& ssClass, int k) {
    // A run is pushed when the class changes away from k, and once more after the loop. For
    // classes 0,0,0,0,2,0,0,0 and k = 0, the run 0..3 (length 4) is kept at i = 4, while the final
    // run 5..7 (length 3) is dropped.
    std::vector<Segment> segments;
    int previous = kNoClass;
    Segment run;
    const int n = static_cast<int>(ssClass.size());
    for (int i = 0; i < n; ++i) {
        const int c = ssClass[static_cast<std::size_t>(i)];
        if (c == k) {
            if (previous != k) {
                run.start = i;
                run.length = 1;
            } else {
                ++run.length;
            }
        } else if (previous == k && run.length >= kMinSegmentLength) {
            segments.push_back(run);
        }
        previous = c;
    }
    // Closes a run that reaches the last residue, since the loop never sees it followed by another
    // class.
    if (previous == k && run.length >= kMinSegmentLength) segments.push_back(run);
    return segments;
}

}  // namespace

// Copies the four input fields into a ModelInput and delegates. The PXML's address is stored in
// pxml only after the delegated build has finished, so the PXML has to stay alive for as long as
// pxml is read.
Reconstructor::Reconstructor(int outputFlag_, const PXML& input, int length, int seed_,
                             const RunParameters& runParameters, std::string inputPath, const std::string& rotlibPath)
    : Reconstructor(
          outputFlag_,
          ModelInput{input.getAminoAcids(), input.getSecondaryStructure(), input.getSolventAcc(), input.getContacts()},
          length, seed_, runParameters, std::move(inputPath), rotlibPath) {
    pxml = &input;
}

Reconstructor::Reconstructor(int outputFlag_, const ModelInput& input, int length, int seed_,
                             const RunParameters& runParameters, std::string inputPath, const std::string& rotlibPath) {
    // All checks run before any member is set, so a rejected input throws std::invalid_argument
    // with nothing built. The residue strings may be longer than L; only their first L characters
    // are used.
    const auto L = static_cast<std::size_t>(length);
    if (length < 2) throw std::invalid_argument("Reconstructor: protein length below 2");
    if (input.sequence.size() < L || input.secondaryStructure.size() < L || input.solventAcc.size() < L)
        throw std::invalid_argument("Reconstructor: a residue string is shorter than the protein length");
    // An absent contact map is accepted whatever its size; a present one must have side L.
    if (input.contactMap.present() && input.contactMap.length() != length)
        throw std::invalid_argument("Reconstructor: contact map is not L x L");
    // Parameters are set before build, because build may switch off strand weights in params and a
    // later assignment would undo that.
    setParameters(runParameters, std::move(inputPath));
    helixCount = 0;
    strandCount = 0;
    size = length;
    stage = 0;
    seed = seed_;
    outputFlag = outputFlag_;
    build(input, rotlibPath);
}

Reconstructor::~Reconstructor() = default;

void Reconstructor::setParameters(const RunParameters& runParameters, std::string inputPath) {
    params = runParameters;
    inputName = std::move(inputPath);
}

void Reconstructor::build(const ModelInput& input, const std::string& rotlibPath) {
    const int L = size;
    // Example: L = 100 gives 100^0.38 ≈ 5.754 and an expected Rg of about 2.2·5.754 ≈ 12.66.
    expectedRg = std::pow(static_cast<double>(L), kRgExponent) * kRgPrefactor;
    stts = std::make_unique<STTS>();
    initializeDefaultCentroidValues();
    bestEnergy = kInitialBestEnergy;
    allocateCoordinateSets();
    // readResidues fills sequence and ssClass, which buildResidueClasses, buildSegments and the
    // hydrophobicity loop below read. buildSegments in turn must precede buildStrandArrays and
    // buildLoops, which use its segments and per-residue indices.
    readResidues(input);
    buildResidueClasses();
    createSideChainModel(rotlibPath);

    neighborsCB.assign(static_cast<std::size_t>(L), 0);
    neighborsCT.assign(static_cast<std::size_t>(L), 0);
    hydrophobicity.assign(static_cast<std::size_t>(L), 0.0);

    buildSegments();
    // Fewer than two kept strands means no pair of strands. The strand terms are turned off in the
    // model's own copy of the parameters, not in the caller's RunParameters.
    if (strandCount < 2) params.switchOffStrandWeights();
    buildStrandArrays();
    buildLoops();
    allocateDistanceMaps(input.contactMap);

    // fillTypeTables must run before the loop below, which reads hydrophobicityByType. A letter
    // outside the twenty standard ones gets 0.0 here, not the alanine value that aaIndex falls
    // back to.
    fillTypeTables();
    for (int i = 0; i < L; ++i)
        hydrophobicity[static_cast<std::size_t>(i)] =
            hydrophobicityOfLetter(sequence[static_cast<std::size_t>(i)], hydrophobicityByType);
}

void Reconstructor::allocateCoordinateSets() {
    const int L = size;
    trueCA = std::make_unique<PStruct>(L);
    expCA = std::make_unique<PStruct>(L);
    exp_coords = Grid3<double>(L, kCoordSlots, 3);
    cur_coords = Grid3<double>(L, kCoordSlots, 3);
    best_coords = Grid3<double>(L, kCoordSlots, 3);
    exp_phipsi = Grid2<double>(L, kAngleValues);
    cur_phipsi = Grid2<double>(L, kAngleValues);
    best_phipsi = Grid2<double>(L, kAngleValues);
    true_coords = Grid3<double>(L, kTrueSlots, 3);
}

void Reconstructor::readResidues(const ModelInput& input) {
    const int L = size;
    // Only the first L characters are kept; the secondary structure string is read in place and
    // not stored.
    sequence = input.sequence.substr(0, static_cast<std::size_t>(L));
    solventAcc = input.solventAcc.substr(0, static_cast<std::size_t>(L));
    aaIndex.assign(static_cast<std::size_t>(L), 0);
    ssClass.assign(static_cast<std::size_t>(L), 2);
    for (int i = 0; i < L; ++i) {
        const auto u = static_cast<std::size_t>(i);
        // An illegal letter is reported here and then treated as alanine by every lookup.
        aaIndex[u] = aa2indexOrAlanine(i);
        const char ss = input.secondaryStructure[u];
        // Only an exact 'H' gives class 0 and an exact 'E' class 1; every other character, lower
        // case included, is class 2.
        ssClass[u] = ss == 'H' ? 0 : (ss == 'E' ? 1 : 2);
    }
}

void Reconstructor::buildResidueClasses() {
    const int L = size;
    donorFlag.assign(static_cast<std::size_t>(L), 0);
    acceptorFlag.assign(static_cast<std::size_t>(L), 0);
    // A residue can enter several lists: D, for example, is negative, acceptor and polar. The
    // lists grow in ascending residue order, and donorFlag and acceptorFlag mirror donorList and
    // acceptorList per residue.
    for (int i = 0; i < L; ++i) {
        const char c = sequence[static_cast<std::size_t>(i)];
        if (letterIn(c, "RK")) positiveList.push_back(i);
        if (letterIn(c, "ED")) negativeList.push_back(i);
        if (letterIn(c, "RHKWNQSTY")) {
            donorList.push_back(i);
            donorFlag[static_cast<std::size_t>(i)] = 1;
        }
        if (letterIn(c, "DENQSTY")) {
            acceptorList.push_back(i);
            acceptorFlag[static_cast<std::size_t>(i)] = 1;
        }
        if (letterIn(c, "AFILV")) hydrophobicList.push_back(i);
        if (letterIn(c, "DERHKWNQSTY")) polarList.push_back(i);
    }
}

void Reconstructor::allocateDistanceMaps(const ContactMap& inputMap) {
    const int L = size;
    // The input's map is shared, not copied; the backups are made by the first save.
    contactMap = inputMap.present() ? inputMap : ContactMap(L);
    // Until its first global refresh or block write, dmapAll reads 0 for every entry.
    dmapCA = SingleAtomMap(L);
    dmapCB = SingleAtomMap(L);
    dmapCT = SingleAtomMap(L);
    dmapAll = BackbonePairMap(L);
}

// An unknown letter prints its residue number to standard output and yields -1.
int Reconstructor::aa2index(int i) const {
    const int t = residueType(sequence[static_cast<std::size_t>(i)]);
    if (t >= 0) return t;
    std::cout << "Error: Residue number " << i << " is not a legal amino acid. " << std::endl;
    return -1;
}

// Falls back to kAlanine on -1, so aaIndex never holds a negative type; the error line from
// aa2index is still printed.
int Reconstructor::aa2indexOrAlanine(int i) const {
    const int t = aa2index(i);
    return t < 0 ? kAlanine : t;
}

void Reconstructor::buildSegments() {
    const int L = size;
    helixSegments = findSegments(ssClass, 0);
    strandSegments = findSegments(ssClass, 1);
    helixCount = static_cast<int>(helixSegments.size());
    strandCount = static_cast<int>(strandSegments.size());
    // helixIndex[r] and strandIndex[r] hold the number of the segment covering residue r, or -1. A
    // residue in a run shorter than four keeps -1.
    helixIndex.assign(static_cast<std::size_t>(L), -1);
    strandIndex.assign(static_cast<std::size_t>(L), -1);
    for (int s = 0; s < helixCount; ++s) {
        const Segment& g = helixSegments[static_cast<std::size_t>(s)];
        for (int r = g.start; r < g.start + g.length; ++r) helixIndex[static_cast<std::size_t>(r)] = s;
    }
    for (int s = 0; s < strandCount; ++s) {
        const Segment& g = strandSegments[static_cast<std::size_t>(s)];
        for (int r = g.start; r < g.start + g.length; ++r) strandIndex[static_cast<std::size_t>(r)] = s;
    }
}

void Reconstructor::buildStrandArrays() {
    const int nS = strandCount;
    strandGap = Grid2<int>(nS, nS, 0);
    for (int s = 0; s < nS; ++s)
        for (int t = 0; t < nS; ++t) {
            if (s == t) continue;
            const Segment& earlier = strandSegments[static_cast<std::size_t>(s < t ? s : t)];
            const Segment& later = strandSegments[static_cast<std::size_t>(s < t ? t : s)];
            // Number of residues strictly between the two strands, the same for (s, t) and (t, s);
            // the diagonal stays 0. Strands at 2..6 and 10..13 give 10 − 6 − 1 = 3.
            strandGap(s, t) = later.start - (earlier.start + earlier.length - 1) - 1;
        }
    std::vector<int> steps;
    // One step count per strand, its length minus one. The StrandSteps layout built from these
    // sizes both strandVectors and strandPairvals.
    for (const Segment& g : strandSegments) steps.push_back(g.length - 1);
    const StrandSteps layout(steps);
    strandVectors = StrandFrames(layout);
    strandPairvals = StrandPairValues(layout);
    strandHighLevel = Grid3<double>(nS, nS, 3);
}

void Reconstructor::buildLoops() {
    const int L = size;
    // A loop residue is one in no kept helix or strand segment, so an H or E run shorter than four
    // counts as loop.
    loopFlag.assign(static_cast<std::size_t>(L), 0);
    for (int i = 0; i < L; ++i) {
        const auto u = static_cast<std::size_t>(i);
        loopFlag[u] = (helixIndex[u] < 0 && strandIndex[u] < 0) ? 1 : 0;
    }
    loopSegments.clear();
    loopResidues.clear();
    for (int i = 0; i < L; ++i) {
        if (loopFlag[static_cast<std::size_t>(i)] != 1) continue;
        // A loop segment opens at residue 0 or after a non-loop residue, then grows one residue at
        // a time. Flags 1,1,0,1 give segments {0,2} and {3,1} and loopResidues 0, 1, 3.
        if (i == 0 || loopFlag[static_cast<std::size_t>(i - 1)] == 0) loopSegments.push_back(Segment{i, 0});
        ++loopSegments.back().length;
        loopResidues.push_back(i);
    }
    loopSegmentCount = static_cast<int>(loopSegments.size());
    loopResidueCount = static_cast<int>(loopResidues.size());
}

void Reconstructor::initializeDefaultCentroidValues() {
    static constexpr double kCentroids[kResidueTypeCount][3] = {
        {110.261, 1.524, -122.318}, {107.28, 2.388, -133.502},  {110.592, 2.554, -135.975},
        {113.136, 3.202, -130.901}, {113.672, 3.406, -139.362}, {0.0, 0.0, 0.0},
        {110.227, 3.186, -142.042}, {110.464, 2.329, -136.317}, {114.411, 3.576, -131.315},
        {113.843, 2.609, -143.64},  {113.197, 3.163, -135.497}, {108.504, 2.536, -138.398},
        {64.015, 1.871, -121.536},  {112.203, 3.196, -135.012}, {112.517, 4.206, -113.16},
        {107.112, 1.966, -118.3},   {107.002, 1.958, -126.607}, {114.996, 1.956, -131.007},
        {114.679, 3.879, -115.643}, {114.818, 3.885, -140.697}};
    for (int t = 0; t < kResidueTypeCount; ++t)
        for (int k = 0; k < 3; ++k) centroidTable[t][k] = kCentroids[t][k];
}

void Reconstructor::fillTypeTables() {
    static constexpr double kHydrophobicity[kResidueTypeCount] = {0.06,  0.51,  -0.45, -0.47, 0.6,   -0.16, 0.03,
                                                                  0.58,  -0.79, 0.45,  0.14,  -0.56, -0.33, -0.56,
                                                                  -0.64, -0.33, -0.29, 0.42,  0.41,  -0.13};
    // V (Å³), ΔG_free, λ (Å), ΔG_ref per type.
    static constexpr double kSolvation[kResidueTypeCount][4] = {
        {30.0, 1.5, 3.5, 1.089},      {37.1, -3.58, 3.5, -2.868},   {52.3, -17.58, 6.0, -16.438},
        {74.7, -17.06, 6.0, -16.066}, {132.8, 1.0, 3.5, 0.714},     {20.0, 1.0, 3.5, 0.726},
        {76.3, -13.62, 3.5, -10.174}, {106.1, 3.27, 3.5, 2.363},    {100.8, -17.92, 6.0, -18.512},
        {106.1, 3.27, 3.5, 2.363},    {89.5, -1.56, 3.5, -1.407},   {52.3, -13.13, 3.5, -10.408},
        {67.2, 1.56, 3.5, 1.116},     {74.7, -12.61, 3.5, -10.036}, {95.5, -26.54, 6.0, -21.174},
        {33.2, -6.18, 3.5, -5.548},   {64.5, -5.45, 3.5, -5.018},   {83.7, 2.75, 3.5, 1.991},
        {174.0, -7.74, 3.5, -5.122},  {143.6, -5.7, 3.5, -5.206}};
    static constexpr double kWellDepth[kResidueTypeCount] = {0.1811, 0.2742, 0.6033, 0.7175, 0.8342, 0.0,    0.951,
                                                             0.525,  0.6952, 0.525,  0.5695, 0.6317, 0.3426, 0.7459,
                                                             1.1778, 0.2733, 0.3888, 0.4108, 1.3126, 0.9933};
    // Each table has one entry or row per residue type and is copied into the member indexed by
    // the same type. The solvation rows keep the column order named in the comment above.
    for (int t = 0; t < kResidueTypeCount; ++t) {
        hydrophobicityByType[static_cast<std::size_t>(t)] = kHydrophobicity[t];
        for (int k = 0; k < 4; ++k) solvationParams[t][k] = kSolvation[t][k];
        wellDepthByType[t] = kWellDepth[t];
    }
}

void Reconstructor::setReferenceCoords(const Grid3<double>& coords) {
    // Shape and finiteness are both checked before anything is assigned, so a rejected set leaves
    // true_coords, trueCA and referenceCoordsSet as they were.
    if (coords.dim0() != size || coords.dim1() != kTrueSlots || coords.dim2() != 3)
        throw std::invalid_argument("reference coordinates must be L x 6 x 3");
    for (double v : coords.values())
        if (!std::isfinite(v)) throw std::invalid_argument("reference coordinates must be finite");
    true_coords = coords;
    // The reference CA set of the RMSD score, centred once here.
    for (int i = 0; i < size; ++i)
        for (int k = 0; k < 3; ++k) trueCA->setxyz(i, k, true_coords(i, 1, k));
    // Centring runs after all L CA positions are loaded, so the centre is that of the whole
    // reference.
    trueCA->massCenter();
    referenceCoordsSet = true;
}

namespace {

// Checks a fragment store against the chain and indexes its fragments; throws on any fault.
void validateStore(FragmentStore& store, int L, int rowsPerFragment) {
    if (store.rowsPerFragment != rowsPerFragment)
        throw std::invalid_argument("fragment store has the wrong number of rows per fragment");
    if (static_cast<int>(store.counts.size()) != L)
        throw std::invalid_argument("fragment store needs one count per residue");
    std::size_t total = 0;
    // firstFragment[start] is the number of fragments at all earlier starts, a running prefix sum:
    // counts 2, 0, 3 give 0, 2, 2 and a total of 5.
    store.firstFragment.assign(store.counts.size(), 0);
    // With L = 20 and nine rows, start 11 covers residues 11..19 and passes. A nonzero count at
    // start 12 would need residue 20 and throws.
    for (int start = 0; start < L; ++start) {
        const int n = store.counts[static_cast<std::size_t>(start)];
        if (n < 0) throw std::invalid_argument("fragment count below 0");
        // A fragment that would run past the last residue could be inserted out of the chain.
        if (n > 0 && start + rowsPerFragment > L)
            throw std::invalid_argument("fragment runs past the end of the chain");
        store.firstFragment[static_cast<std::size_t>(start)] = total;
        total += static_cast<std::size_t>(n);
    }
    // rows holds total × rowsPerFragment × kRowValues doubles, with the fragments of each start
    // back to back in start order.
    if (store.rows.size() != total * static_cast<std::size_t>(rowsPerFragment) * FragmentStore::kRowValues)
        throw std::invalid_argument("fragment rows do not match the fragment counts");
    for (double v : store.rows)
        if (!std::isfinite(v)) throw std::invalid_argument("fragment rows must be finite");
}

constexpr int kFragmentRows = 9;
constexpr int kTrimerRows = 3;

}  // namespace

void Reconstructor::setFragmentStore(FragmentStore store) {
    // The store is taken by value and moved in only after validation. A store that throws
    // therefore leaves db_fragments unchanged, even though validateStore has already filled the
    // copy's firstFragment.
    validateStore(store, size, kFragmentRows);
    db_fragments = std::move(store);
}

void Reconstructor::setTrimerStore(FragmentStore store) {
    // Same checks with three rows per fragment; on failure db_trimers keeps its earlier store.
    validateStore(store, size, kTrimerRows);
    db_trimers = std::move(store);
}

}  // namespace kestrelon
