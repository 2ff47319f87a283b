// The engine's simulated-annealing searches over phi/psi, its CA-RMSD score against the
// reference set, the cooling curve and the timing diagnostic.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <iostream>
#include <string>

#include "geometry/pstruct.h"
#include "model/reconstructor.h"
#include "random_generator.h"

namespace kestrelon {

namespace {

constexpr int kFragmentWindow = 9;          // longest insertion; draws of a start cover 0 .. L - 10
constexpr double kTemperatureScale = 50.0;  // kT = L · T / 50
constexpr double kSearchStartTemperature = 5.0;
// adaptationBBtrue cools from a lower start in each later phase; from phase 2 on the lowest.
constexpr double kTrueStartTemperature[] = {0.25, 0.05, 1e-5};
constexpr int kLastTruePhase = 2;
constexpr int kProgressInterval = 500;
constexpr double kCoilStepSd = 10.0;
constexpr double kFragmentMoveBelow = 0.8;  // adaptationQuick: a draw below this inserts a fragment,
constexpr double kTurnMoveBelow = 0.9;      // below this a turn, else a coil tweak
constexpr int kCoil = 2;
constexpr int kRmsdSearchSlots = 6;        // N, CA, C, O, H, CB: the RMSD search leaves the centroid alone
constexpr double kLocalTemperature = 5.0;  // adaptationBBlocal does not cool
constexpr int kTimingRepeats = 500;
constexpr int kTimingFirst = 10;
constexpr int kTimingLast = 18;
constexpr double kScheduleStart = 0.1;
constexpr double kScheduleEnd = 1.0;
constexpr double kScheduleRate = 0.75;  // per residue

// The seed and the phase counter wrap in 32 bits instead of overflowing.
void advancePhase(int& stage) { stage = static_cast<int>(static_cast<std::uint32_t>(stage) + 1u); }

// Increment, then one draw.
float nextDraw(std::int32_t& s) {
    incrementSeed(s);
    return Reconstructor::generateRand(s);
}

// trunc(n · r) with the product exact, so r < 1 keeps the index below n.
int scaledIndex(int n, float r) { return static_cast<int>(static_cast<double>(n) * r); }

void refuse(const std::string& what) {
    std::cout.flush();
    std::cerr << what << "; nothing changed." << std::endl;
}

void copySlots(const Grid3<double>& from, Grid3<double>& to, int L, int slots) {
    for (int i = 0; i < L; ++i)
        for (int a = 0; a < slots; ++a)
            for (int k = 0; k < 3; ++k) to(i, a, k) = from(i, a, k);
}

// The residues whose angles a move changed; first < 0 when the move found nothing to change.
struct MoveRange {
    int first = 0;
    int last = 0;
};

// Start positions are drawn as trunc((L - 9) · r): residues 0 .. L - 10 (only 0 when L is 9).
int lastDrawnStart(int L) { return std::max(L - kFragmentWindow - 1, 0); }

bool fragmentStartExists(const Reconstructor& e) {
    if (e.db_fragments.empty() || e.size < kFragmentWindow) return false;
    for (int i = 0; i <= lastDrawnStart(e.size); ++i)
        if (e.db_fragments.count(i) > 0) return true;
    return false;
}

// Increment, draw, i := trunc((L - 9) · r), until a fragment starts at i; fragmentStartExists first.
int redrawFragmentStart(Reconstructor& e, int i) {
    while (e.db_fragments.count(i) == 0) i = scaledIndex(e.size - kFragmentWindow, nextDraw(e.seed));
    return i;
}

int drawFragmentStart(Reconstructor& e) {
    return redrawFragmentStart(e, scaledIndex(e.size - kFragmentWindow, nextDraw(e.seed)));
}

std::string noFragmentMessage(const char* who, int L) {
    return std::string(who) + ": no fragment starts at residues 0 to " + std::to_string(lastDrawnStart(L));
}

// The common course of the four annealing searches. Search supplies the move, the rebuild, the
// trial energy, the map restore of a rejected move and the messages.
template <class Search>
double anneal(Reconstructor& e, Search& search, int n, double startTemperature, double startEnergy) {
    double current = startEnergy;
    double best = startEnergy;
    double T = startTemperature;
    bool accepted = true;
    MoveRange previous;
    for (int s = 0; s < n; ++s) {
        search.stepStarts(s);
        // Rounding can take the last step just below 0, where a negative kT would accept any
        // worse trial.
        T = std::max(0.0, T - startTemperature / n);
        if (!accepted) {
            e.copyCurPhiPsi2Exp();
            search.restoreMaps(previous);
        }
        const MoveRange range = search.move();
        if (range.first < 0) {
            // The move said on stderr why it changed nothing; the accepted state is in place.
            accepted = true;
            continue;
        }
        previous = range;
        search.rebuild();
        const double trial = search.energy(range);
        const double kT = e.size * T / kTemperatureScale;
        if (trial < current) {
            current = trial;
            e.copyExpPhiPsi2Cur();
            if (trial < best) {
                best = trial;
                e.copycoordsExp2Best();
                e.copyExpPhiPsi2Best();
                search.bestImproved(s, current);
            }
            search.improved(s, current);
            accepted = true;
        } else {
            const float r = Reconstructor::generateRand(e.seed);  // no increment before this draw
            accepted = kT > 0.0 && std::exp(-(trial - current) / kT) > r;
            if (accepted) {
                current = trial;
                e.copyExpPhiPsi2Cur();
                search.worseAccepted(current);
            }
        }
    }
    return best;
}

// Step 1 of the course for every search but adaptationBBtrue's first phase: coordinates and
// angles from the best state.
void startFromBest(Reconstructor& e) {
    copySlots(e.best_coords, e.exp_coords, e.size, Reconstructor::kCoordSlots);
    copySlots(e.best_coords, e.cur_coords, e.size, Reconstructor::kCoordSlots);
    e.copyBestPhiPsi2Exp();
    e.copyExpPhiPsi2Cur();
}

void finishSearch(Reconstructor& e, double best) {
    copySlots(e.best_coords, e.exp_coords, e.size, Reconstructor::kCoordSlots);
    e.bestEnergy = best;
    advancePhase(e.stage);
}

void restoreAllMaps(Reconstructor& e, MoveRange r) {
    e.restoreDmapAllBackup2Cur(r.first, r.last);
    e.restoreDmapCABackup2Cur(r.first, r.last);
    e.restoreDmapCBBackup2Cur(r.first, r.last);
    e.restoreDmapCTBackup2Cur(r.first, r.last);
}

void printProgress(int s) {
    if (s % kProgressInterval == 0) std::cout << s << std::endl;
}

// Fragment insertion scored by the CA RMSD to the reference.
struct TrueSearch {
    Reconstructor& e;
    int position = 0;

    void stepStarts(int) {}
    void restoreMaps(MoveRange) {}
    MoveRange move() {
        position = drawFragmentStart(e);
        const int k = scaledIndex(e.db_fragments.count(position), nextDraw(e.seed));
        const int len = static_cast<int>(kFragmentWindow * static_cast<double>(nextDraw(e.seed)) + 1.0);
        e.copyDBPhiPsi2Exp(position, k, len);
        return {position, position + len - 1};
    }
    void rebuild() {
        e.setDefaultCentroidValues();
        e.phipsi2coordinatesAll();
    }
    double energy(MoveRange) { return e.caRMSDvsTrue(); }
    void bestImproved(int s, double current) {
        std::cout << "BEST IMPROVE: " << s << "\t" << current << std::endl;
        std::cout << "position: " << position << " " << 0 << " " << e.stage << std::endl;
    }
    void improved(int, double) {}
    void worseAccepted(double) {}
};

// Fragment insertion (on loop residues), turn insertion or a coil tweak, scored by the quick
// total without the backbone map.
struct QuickSearch {
    Reconstructor& e;

    void stepStarts(int s) { printProgress(s); }
    void restoreMaps(MoveRange r) {
        e.restoreDmapCABackup2Cur(r.first, r.last);
        e.restoreDmapCBBackup2Cur(r.first, r.last);
        e.restoreDmapCTBackup2Cur(r.first, r.last);
    }
    MoveRange move() {
        int j = scaledIndex(e.loopResidueCount, nextDraw(e.seed));
        int i = e.loopResidues[static_cast<std::size_t>(j)];
        const float type = nextDraw(e.seed);
        if (type < kFragmentMoveBelow) {
            const int lastStart = e.size - kFragmentWindow;
            while (i > lastStart || e.db_fragments.count(i) == 0) {
                j = scaledIndex(e.loopResidueCount, nextDraw(e.seed));
                i = e.loopResidues[static_cast<std::size_t>(j)];
            }
            const int k = scaledIndex(e.db_fragments.count(i), nextDraw(e.seed));
            int len = static_cast<int>(kFragmentWindow * static_cast<double>(nextDraw(e.seed)) + 1.0);
            // A fragment stays inside its run of consecutive loop residues.
            int run = 1;
            while (j + run < e.loopResidueCount && e.loopResidues[static_cast<std::size_t>(j + run)] == i + run) ++run;
            len = std::min(len, run);
            e.copyDBPhiPsi2Exp(i, k, len);
            return {i, i + len - 1};
        }
        if (type < kTurnMoveBelow) {
            const int t = e.insertTurn2PhiPsi(i);
            return t < 0 ? MoveRange{-1, -1} : MoveRange{t, t + 1};
        }
        const int t = e.tweekCoil(i, kCoilStepSd);
        return {t, t};
    }
    void rebuild() {
        e.setDefaultCentroidValues();
        e.phipsi2coordinatesAll();
    }
    double energy(MoveRange r) { return e.globalCalcCostQuick(r.first, r.last); }
    void bestImproved(int, double) {}
    void improved(int s, double current) { std::cout << "IMPROVE: " << s << "\t" << current << std::endl; }
    void worseAccepted(double current) { std::cout << "WORSE: " << current << std::endl; }
};

// A Gaussian phi and psi step on one coil residue, scored by the backbone total.
struct SmallSearch {
    Reconstructor& e;

    void stepStarts(int s) { printProgress(s); }
    void restoreMaps(MoveRange r) { restoreAllMaps(e, r); }
    MoveRange move() {
        int i;
        do {
            i = scaledIndex(e.size - 1, nextDraw(e.seed));
        } while (e.ssClass[static_cast<std::size_t>(i)] != kCoil);
        nextDraw(e.seed);  // drawn and not used: keeps the generator's sequence
        e.tweekPhi(i, kCoilStepSd);
        e.tweekPsi(i, kCoilStepSd);
        return {i, i};
    }
    void rebuild() {
        e.setDefaultCentroidValues();
        e.phipsi2coordinatesAll();
    }
    double energy(MoveRange r) { return e.globalCalcCostBbone(r.first, r.first); }
    void bestImproved(int, double) {}
    void improved(int, double) {}
    void worseAccepted(double) {}
};

// Fragment insertion with the fragments' own centroid values, scored by the backbone total.
struct FragmentSearch {
    Reconstructor& e;

    void stepStarts(int s) { printProgress(s); }
    void restoreMaps(MoveRange r) { restoreAllMaps(e, r); }
    MoveRange move() {
        int i = scaledIndex(e.size - kFragmentWindow, nextDraw(e.seed));
        nextDraw(e.seed);  // drawn and not used: keeps the generator's sequence
        i = redrawFragmentStart(e, i);
        const int k = e.selectFragment(e.db_fragments.count(i));
        const int len = static_cast<int>(kFragmentWindow * static_cast<double>(nextDraw(e.seed))) + 1;
        e.copyDBPhiPsi2Exp(i, k, len);
        return {i, i + len - 1};
    }
    void rebuild() { e.phipsi2coordinatesAll(); }
    double energy(MoveRange r) { return e.globalCalcCostBbone(r.first, r.last); }
    void bestImproved(int, double) {}
    void improved(int s, double current) {
        std::cout << "IMPROVE: " << s << "\t" << current << " move " << 0 << std::endl;
    }
    void worseAccepted(double) {}
};

}  // namespace

void Reconstructor::adaptationBBtrue(int n) {
    if (!referenceCoordsSet) return refuse("adaptationBBtrue: no reference coordinates");
    if (!fragmentStartExists(*this)) return refuse(noFragmentMessage("adaptationBBtrue", size));
    copySlots(best_coords, exp_coords, size, kRmsdSearchSlots);
    copySlots(best_coords, cur_coords, size, kRmsdSearchSlots);
    if (stage > 0) {
        copyBestPhiPsi2Exp();
        copyExpPhiPsi2Cur();
    }
    const double start = caRMSDvsTrue();
    const double T0 = kTrueStartTemperature[std::clamp(stage, 0, kLastTruePhase)];
    TrueSearch search{*this};
    finishSearch(*this, anneal(*this, search, n, T0, start));
}

void Reconstructor::adaptationQuick(int n) {
    bool candidate = false;
    if (!db_fragments.empty())
        for (int j = 0; j < loopResidueCount && !candidate; ++j) {
            const int i = loopResidues[static_cast<std::size_t>(j)];
            candidate = i <= size - kFragmentWindow && db_fragments.count(i) > 0;
        }
    if (!candidate) return refuse("adaptationQuick: no fragment starts at a loop residue");
    startFromBest(*this);
    const double start = globalCalcCostQuick();
    std::cout << "starting energy: " << start << std::endl;
    QuickSearch search{*this};
    finishSearch(*this, anneal(*this, search, n, kSearchStartTemperature, start));
}

void Reconstructor::adaptationBBsmall(int n) {
    bool candidate = false;
    for (int i = 0; i <= std::max(size - 2, 0) && i < size && !candidate; ++i)
        candidate = ssClass[static_cast<std::size_t>(i)] == kCoil;
    if (!candidate) return refuse("adaptationBBsmall: no coil residue before the last");
    startFromBest(*this);
    const double start = globalCalcCostBbone();
    SmallSearch search{*this};
    finishSearch(*this, anneal(*this, search, n, kSearchStartTemperature, start));
}

void Reconstructor::adaptationBB(int n) {
    if (!fragmentStartExists(*this)) return refuse(noFragmentMessage("adaptationBB", size));
    startFromBest(*this);
    std::cout << "Phase: " << stage << std::endl;
    const double start = globalCalcCostBbone();
    std::cout << "starting energy: " << start << std::endl;
    FragmentSearch search{*this};
    finishSearch(*this, anneal(*this, search, n, kSearchStartTemperature, start));
}

void Reconstructor::adaptationBBlocal(int n) {
    if (!fragmentStartExists(*this)) return refuse(noFragmentMessage("adaptationBBlocal", size));
    copySlots(best_coords, exp_coords, size, kCoordSlots);
    copySlots(best_coords, cur_coords, size, kCoordSlots);
    const double kT = size * kLocalTemperature / kTemperatureScale;
    bool accepted = true;
    double current = 0.0;
    double best = 0.0;
    for (int s = 0; s < n; ++s) {
        // A fragment position and index are drawn but nothing is inserted: every step
        // re-scores the unmoved model.
        drawFragmentStart(*this);
        nextDraw(seed);
        if (!accepted) copyCurPhiPsi2Exp();
        phipsi2coordinatesAll();
        if (s == 0) globalGenerateDM_All();
        globalGenerateDM_CT();
        globalGenerateDM_All();
        countNeighborsAll_CB(kNeighbourRange);
        calculateStrandVectorsAll();
        globalCalcStrandPairvals();
        std::cout << s << std::endl;
        const double trial = globalCalcCostBbone();
        if (s == 0) current = best = trial;
        std::cout << "ENERGY: exp: " << trial << " cur: " << current << std::endl;
        if (trial < current) {
            current = trial;
            copyExpPhiPsi2Cur();
            if (trial < best) {
                best = trial;
                copycoordsExp2Best();
            }
            std::cout << "IMPROVE: " << trial << std::endl;
            accepted = true;
        } else {
            const float r = generateRand(seed);  // no increment before this draw
            accepted = kT > 0.0 && std::exp(-(trial - current) / kT) > r;
            if (accepted) {
                current = trial;
                copyExpPhiPsi2Cur();
                std::cout << "WORSE: " << trial << std::endl;
            }
        }
    }
    copySlots(best_coords, exp_coords, size, kCoordSlots);
    calculateStrandVectorsAll();
    globalCalcCostBbone();
}

double Reconstructor::caRMSDvsTrue() {
    if (!referenceCoordsSet) {
        std::cout.flush();
        std::cerr << "caRMSDvsTrue: no reference coordinates" << std::endl;
        return -1.0;
    }
    for (int i = 0; i < size; ++i)
        for (int k = 0; k < 3; ++k) expCA->setxyz(i, k, exp_coords(i, CA, k));
    expCA->massCenter();
    return trueCA->rmsdist(*expCA, false);
}

double Reconstructor::schedule(int s) const {
    const double c = kScheduleRate / size;
    return (kScheduleEnd - kScheduleStart) * (2.0 / (1.0 + std::exp(-c * s)) - 1.0) + kScheduleStart;
}

void Reconstructor::timeTest() {
    globalGenerateDM_All();
    globalGenerateDM_CT();
    const auto elapsed = [](std::time_t from, std::time_t to) { return std::difftime(to, from); };
    std::time_t start;
    std::time_t end;

    std::cout << "modify dm all" << std::endl;
    start = std::time(nullptr);
    for (int rep = 0; rep < kTimingRepeats; ++rep) {
        backupDmapCACur2Backup(kTimingFirst, kTimingLast);
        modifyDM_CA(kTimingFirst, kTimingLast);
        backupDmapCBCur2Backup(kTimingFirst, kTimingLast);
        modifyDM_CB(kTimingFirst, kTimingLast);
        backupDmapCTCur2Backup(kTimingFirst, kTimingLast);
        modifyDM_CT(kTimingFirst, kTimingLast);
        backupDmapAllCur2Backup(kTimingFirst, kTimingLast);
        modifyDM_All(kTimingFirst, kTimingLast);
    }
    end = std::time(nullptr);
    std::cout << "Elapsed " << elapsed(start, end) << std::endl << std::endl;

    std::cout << "modify dm ca / ct" << std::endl;
    start = std::time(nullptr);
    for (int rep = 0; rep < kTimingRepeats; ++rep) {
        globalGenerateDM_CA();
        globalGenerateDM_CT();
    }
    end = std::time(nullptr);
    std::cout << "Elapsed " << elapsed(start, end) << std::endl << std::endl;

    std::cout << "calc Strand Vectors all" << std::endl;
    start = std::time(nullptr);
    for (int rep = 0; rep < kTimingRepeats; ++rep) calculateStrandVectorsAll();
    end = std::time(nullptr);
    std::cout << "calc strand vecs" << std::endl;
    std::cout << "Elapsed " << elapsed(start, end) << std::endl;

    std::cout << "calc Strand pairvals " << std::endl;
    start = std::time(nullptr);
    for (int rep = 0; rep < kTimingRepeats; ++rep) globalCalcStrandPairvals();
    end = std::time(nullptr);
    std::cout << "calc strand pairvals" << std::endl;
    std::cout << "Elapsed " << elapsed(start, end) << std::endl;

    std::cout << "map fn CA " << std::endl;
    start = std::time(nullptr);
    for (int rep = 0; rep < kTimingRepeats; ++rep) globalCalcCostMapFN_CA();
    end = std::time(nullptr);
    std::cout << "Elapsed " << elapsed(start, end) << std::endl << std::endl;

    std::cout << "gcc VDW all " << std::endl;
    start = std::time(nullptr);
    double vdw = 0.0;
    for (int rep = 0; rep < kTimingRepeats; ++rep) vdw = globalCalcCostVDW_All();
    end = std::time(nullptr);
    std::cout << "VDW cost: " << vdw << std::endl;
    std::cout << "Elapsed " << elapsed(start, end) << std::endl << std::endl;

    std::cout << "close approach " << std::endl;
    start = std::time(nullptr);
    for (int rep = 0; rep < kTimingRepeats; ++rep) gccCloseApproach();
    end = std::time(nullptr);
    std::cout << "Elapsed " << elapsed(start, end) << std::endl << std::endl;

    std::cout << "strand pairs all " << std::endl;
    start = std::time(nullptr);
    for (int rep = 0; rep < kTimingRepeats; ++rep) gccStrandPairsAll();
    end = std::time(nullptr);
    std::cout << "Elapsed " << elapsed(start, end) << std::endl << std::endl;

    std::cout << "strand hydrogen " << std::endl;
    start = std::time(nullptr);
    for (int rep = 0; rep < kTimingRepeats; ++rep) gccStrandHydrogenDV();
    end = std::time(nullptr);
    std::cout << "Elapsed " << elapsed(start, end) << std::endl << std::endl;
}

}  // namespace kestrelon
