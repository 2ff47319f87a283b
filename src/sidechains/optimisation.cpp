// Rotamer optimisation: the model's own random generator, the random visiting order of
// a sweep, and the choice of each residue's lowest-energy rotamer.
#include <atomic>
#include <cstdint>
#include <thread>

#include "error.h"
#include "random_generator.h"
#include "sidechains/side_chains.h"

namespace kestrelon {

namespace {

// A rotamer must beat this local energy to be chosen over rank 0.
constexpr double kStartingThreshold = 10000.0;

}  // namespace

float SideChains::genRand(std::int32_t& seed) { return maskedMinimalStandard(seed); }

void SideChains::placeRank(int res, int type, int phiBin, int psiBin, int rank, std::span<const double> backbone) {
    std::array<double, maxChiCount> chi{};
    for (int k = 0; k < chiCount[type]; ++k) chi[std::size_t(k)] = rotLib(type, phiBin, psiBin, rank, k + 1);
    placeRef(res, type, backbone);
    setChi(res, type, chi);
    copyExp2All(res);
    localGenerateDM_All(res);
}

// Ranks 0 .. n-1 placed in the model in turn and scored by score(); the lowest, strictly
// below the starting threshold and every earlier rank, is left placed (rank 0 if none).
template <class Score>
void SideChains::placeLowestRank(int res, int type, int phiBin, int psiBin, int n, std::span<const double> backbone,
                                 Score score) {
    int best = 0;
    double lowest = kStartingThreshold;
    for (int k = 0; k < n; ++k) {
        placeRank(res, type, phiBin, psiBin, k, backbone);
        const double e = score();
        if (e < lowest) {
            lowest = e;
            best = k;
        }
    }
    // Placing is deterministic, so the last rank tried needs no second placement.
    if (best != n - 1) placeRank(res, type, phiBin, psiBin, best, backbone);
}

void SideChains::drawVisitingOrder() {
    for (char& t : taken_) t = 0;
    for (int i = 0; i < nRes; ++i) {
        incrementSeed(seed);
        const float r = genRand(seed);
        // Exact in double: r < 1, so k < nRes.
        int k = int(double(nRes) * double(r));
        if (k < 0 || k >= nRes) k = 0;
        while (taken_[std::size_t(k)] != 0) {
            ++k;
            if (k == nRes) k = 0;
        }
        order_[std::size_t(i)] = k;
        taken_[std::size_t(k)] = 1;
    }
}

double SideChains::optimizeRotamers(std::span<const double> phipsi, std::span<const double> backbone) {
    checkPhiPsi(phipsi);
    checkBackbone(backbone);
    if (followIdleCpus_) threads_ = runThreadsNow();
    globalGenerateDM_All();
    drawVisitingOrder();
    const bool keptTrials = shortcuts_ == Shortcuts::All;
    if (keptTrials) prepareTrialReuse(phipsi, backbone);
    sweepAngles_ = phipsi;
    for (int i = 0; i < nRes; ++i) {
        const int res = order_[std::size_t(i)];
        const double* row = &phipsi[std::size_t(res) * internalCoordinateCount];
        if (keptTrials) {
            optimizeWithReuse(i, getPhiPsiBin(row[0]), getPhiPsiBin(row[1]), backbone);
        } else {
            optimizeSingleRotPos(res, getPhiPsiBin(row[0]), getPhiPsiBin(row[1]), backbone);
        }
    }
    sweepAngles_ = {};
    keepGlobalTermValues();
    return gccAllAtom();
}

void SideChains::noteResidueAtoms(int res, bool self) {
    keptTrials_.noteResidueAtoms(res, atomsOf(res), allAtomCount(res), self, dmapAllAtom.partners(res), allAtom);
}

// Before a sweep: a new backbone, a new layout or a moved fixed atom (a CA above all, which
// could take a residue out of the lists the drops walk) drops every kept trial; a residue
// whose atoms changed since the trials were kept drops its own and those near its atoms.
void SideChains::prepareTrialReuse(std::span<const double> phipsi, std::span<const double> backbone) {
    bool fresh = !keptTrials_.placedOn(nRes, backbone);
    for (int res = 0; !fresh && res < nRes; ++res)
        fresh = !keptTrials_.sameFixedAtoms(res, atomsOf(res), allAtomCount(res));
    if (fresh) keptTrials_.startAfresh(nRes, backbone);
    for (int res = 0; res < nRes; ++res) {
        const double* row = &phipsi[std::size_t(res) * internalCoordinateCount];
        keptTrials_.checkKeys(res, residueTypes[std::size_t(res)], getPhiPsiBin(row[0]), getPhiPsiBin(row[1]));
    }
    for (int res = 0; res < nRes; ++res) noteResidueAtoms(res, true);
}

// The same choice as optimizeSingleRotPos for the residue at `position` in the visiting
// order. A rank whose near environment has not moved since it was scored (at an earlier
// sweep, or ahead of its turn in this one) takes its kept near-term energies and atoms;
// every other rank is placed and scored in its own buffer and kept. The far terms are
// scored for every rank.
void SideChains::optimizeWithReuse(int position, int phiBin, int psiBin, std::span<const double> backbone) {
    const int res = order_[std::size_t(position)];
    checkResidue(res);
    checkBins(phiBin, psiBin);
    checkBackbone(backbone);
    const int type = residueTypes[std::size_t(res)];
    const int n = listedRankCount(rotLib, type, phiBin, psiBin);
    if (n <= 1) {
        optimizeSingleRotPos(res, phiBin, psiBin, backbone);
        noteResidueAtoms(res, false);
        return;
    }
    const std::span<KeptRank> ranks = keptTrials_.open(res, type, phiBin, psiBin, n, rotLib, chiCount[type]);
    if (scoreRanks(position, phiBin, psiBin, backbone, ranks) == 0) keptTrials_.countReused();
    // Places the chosen rank as the plain path leaves it (coordinates and map).
    placeRank(res, type, phiBin, psiBin, lowestTotalRank(n), backbone);
    noteResidueAtoms(res, false);
}

// Every rank of the residue at `position` is totalled into rankScores_, and each rank not
// kept is first placed and scored in its own buffer; returns how many were scored. Those
// steps write only the rank's own buffer and score, so they run side by side on the pool,
// one piece a rank. A residue's batch alone is too short to pay for the threads, so with
// more than one thread the ranks of the next residues in the visiting order that hold no
// valid kept trial are scored in the same batch, ahead of their turn, and kept: the kept
// trials' own checks drop those that a residue placed before their turn disturbs. A trial
// the lists do not cover goes through the model afterwards, in rank order as one thread
// would take them: the first relists, after which the lists cover none of the later ones.
int SideChains::scoreRanks(int position, int phiBin, int psiBin, std::span<const double> backbone,
                           std::span<KeptRank> ranks) {
    const int res = order_[std::size_t(position)];
    int scored = 0;
    for (std::size_t k = 0; k < ranks.size(); ++k) {
        rankScores_[k].fresh = !ranks[k].valid;
        scored += rankScores_[k].fresh ? 1 : 0;
    }
    // Residues tried in one batch take distinct slots for their rows: positions a window apart.
    trialRowSlot_[std::size_t(res)] = position % kBatchResidues;
    batch_[0] = {res, phiBin, psiBin, ranks, {}};
    batchResidues_ = 1;
    const int ahead = threads_ > 1 ? addResiduesAhead(position, threads_ * kRanksAheadPerThread - scored) : 0;
    int pieces = 0;
    // Every residue's rows before any rank, so that a rank waits only for rows already taken.
    for (int b = 0; b < batchResidues_; ++b) {
        const bool rows = b > 0 || scored > 0;
        rowsReady_[std::size_t(b)].store(!rows, std::memory_order_relaxed);
        if (rows) pieces_[std::size_t(pieces++)] = {b, -1, Piece::Rows};
    }
    for (std::size_t k = 0; k < ranks.size(); ++k) pieces_[std::size_t(pieces++)] = {0, int(k), Piece::Current};
    for (int b = 1; b < batchResidues_; ++b) {
        const std::span<KeptRank> later = batch_[std::size_t(b)].ranks;
        for (std::size_t k = 0; k < later.size(); ++k)
            if (!later[k].valid) pieces_[std::size_t(pieces++)] = {b, int(k), Piece::Ahead};
    }
    // With no trial to place, only the far terms are left: too little to wake threads for.
    runParts(pieces, scored > 0 || ahead > 0 ? threads_ : 1,
             [&](int p) { runBatchPiece(pieces_[std::size_t(p)], backbone); });
    for (int b = 1; b < batchResidues_; ++b) {
        BatchResidue& later = batch_[std::size_t(b)];
        for (std::size_t k = 0; k < later.ranks.size(); ++k)
            if (!later.ranks[k].valid && later.covered[k]) keptTrials_.keep(later.res, later.ranks[k]);
    }
    bool throughModel = false;
    for (std::size_t k = 0; k < ranks.size(); ++k) {
        KeptRank& rank = ranks[k];
        RankScore& score = rankScores_[k];
        if (!score.fresh) continue;
        if (score.covered && listsCoverTrial(res, rank.trial)) {
            rank.near = score.near;
        } else {
            rank.near = scoreTrialInModel(res, rank.trial);
            throughModel = true;
        }
        keptTrials_.keep(res, rank);
    }
    for (std::size_t k = 0; k < ranks.size(); ++k) {
        // The far terms give the same bits whatever the lists hold; still, after a relisting
        // they are taken again from the state one thread would total them in (rare).
        if (throughModel) rankScores_[k].far = farTermsOf(res, trialAtoms(res, ranks[k].trial));
        rankScores_[k].total = weightedTotal(ranks[k].near, rankScores_[k].far);
    }
    return scored;
}

// The residues after `position` in the visiting order, up to kResiduesAhead of them, whose
// ranks hold no valid kept trial, joined to the batch until about `budget` ranks are to be
// scored ahead; returns how many are.
int SideChains::addResiduesAhead(int position, int budget) {
    int ranksAhead = 0;
    for (int d = 1; d <= kResiduesAhead && position + d < nRes && ranksAhead < budget; ++d) {
        const int res = order_[std::size_t(position + d)];
        const double* row = &sweepAngles_[std::size_t(res) * internalCoordinateCount];
        const int phiBin = getPhiPsiBin(row[0]);
        const int psiBin = getPhiPsiBin(row[1]);
        const int type = residueTypes[std::size_t(res)];
        const int n = listedRankCount(rotLib, type, phiBin, psiBin);
        if (n <= 1) continue;
        // Opened now as at its turn: the same keys, so what is kept now still counts then.
        const std::span<KeptRank> ranks = keptTrials_.open(res, type, phiBin, psiBin, n, rotLib, chiCount[type]);
        int invalid = 0;
        for (const KeptRank& r : ranks) invalid += r.valid ? 0 : 1;
        if (invalid == 0) continue;
        trialRowSlot_[std::size_t(res)] = (position + d) % kBatchResidues;
        batch_[std::size_t(batchResidues_++)] = {res, phiBin, psiBin, ranks, {}};
        ranksAhead += invalid;
    }
    return ranksAhead;
}

// One piece of a batch. It writes only its own rank's buffer and score (or its residue's
// rows slot); everything it reads stays put while the batch runs.
void SideChains::runBatchPiece(const SweepPiece& piece, std::span<const double> backbone) {
    BatchResidue& b = batch_[std::size_t(piece.residue)];
    switch (piece.piece) {
        case Piece::Rows: {
            // Ready even when listing fails, so no piece waits for ever; the pool rethrows.
            struct Ready {
                std::atomic<bool>& flag;
                ~Ready() { flag.store(true, std::memory_order_release); }
            } ready{rowsReady_[std::size_t(piece.residue)]};
            // The template on the backbone, the same for every rank, comes with the rows.
            placeTemplate(b.res, residueTypes[std::size_t(b.res)], backbone,
                          placedTemplates_[std::size_t(trialRowSlot_[std::size_t(b.res)])].data());
            prepareTrialRows(b.res);
            break;
        }
        case Piece::Current: {
            KeptRank& rank = b.ranks[std::size_t(piece.rank)];
            RankScore& score = rankScores_[std::size_t(piece.rank)];
            if (score.fresh) {
                awaitRows(piece.residue);
                turnRankTrial(b.res, b.phiBin, b.psiBin, piece.rank, placedTemplateOf(b.res), rank.trial);
                score.covered = listsCoverTrial(b.res, rank.trial);
                if (score.covered) score.near = scoreRankTrial(b.res, rank.trial);
            }
            score.far = farTermsOf(b.res, trialAtoms(b.res, rank.trial));
            break;
        }
        case Piece::Ahead: {
            KeptRank& rank = b.ranks[std::size_t(piece.rank)];
            awaitRows(piece.residue);
            turnRankTrial(b.res, b.phiBin, b.psiBin, piece.rank, placedTemplateOf(b.res), rank.trial);
            const bool covered = listsCoverTrial(b.res, rank.trial);
            if (covered) rank.near = scoreRankTrial(b.res, rank.trial);
            b.covered[std::size_t(piece.rank)] = covered;
            break;
        }
    }
}

// The rows piece of the residue was handed out before any rank piece, so it is under way.
void SideChains::awaitRows(int residue) const {
    for (int round = 1; !rowsReady_[std::size_t(residue)].load(std::memory_order_acquire); ++round) {
        if (round % 256 == 0) std::this_thread::yield();
    }
}

// A trial reaching beyond what the lists hold: placed in the model and the map refreshed,
// which lists the pairs again, then scored from the map.
NearTermEnergies SideChains::scoreTrialInModel(int res, const RankTrial& trial) {
    const int moving = allAtomCount(res) - kFirstMovingSlot;
    for (int s = 0; s < moving; ++s)
        for (int c = 0; c < 3; ++c) allAtom(res, kFirstMovingSlot + s)[c] = trial.moving[std::size_t(s * 3 + c)];
    localGenerateDM_All(res);
    const double lennardJones = trialLennardJones(res);
    return {lennardJones, trialSolvation(res)};
}

// Ranks in order, each total from its near terms and the far terms of its atoms; a later
// rank is chosen only when strictly lower.
int SideChains::lowestTotalRank(int count) const {
    int best = 0;
    double lowest = kStartingThreshold;
    for (int k = 0; k < count; ++k) {
        const double e = rankScores_[std::size_t(k)].total;
        if (e < lowest) {
            lowest = e;
            best = k;
        }
    }
    return best;
}

double SideChains::optimizeRotamersFast(std::span<const double> phipsi, std::span<const double> backbone) {
    checkPhiPsi(phipsi);
    checkBackbone(backbone);
    globalGenerateDM_All();
    // The draws are made all the same, so the seed advances as in a full sweep.
    drawVisitingOrder();
    for (int res = 0; res < nRes; ++res) {
        const double* row = &phipsi[std::size_t(res) * internalCoordinateCount];
        optimizeSingleRotPosFast(res, getPhiPsiBin(row[0]), getPhiPsiBin(row[1]), backbone);
    }
    return gccAllAtom();
}

void SideChains::optimizeSingleRotPos(int res, int phiBin, int psiBin, std::span<const double> backbone) {
    checkResidue(res);
    checkBins(phiBin, psiBin);
    checkBackbone(backbone);
    const int type = residueTypes[std::size_t(res)];
    const int n = listedRankCount(rotLib, type, phiBin, psiBin);
    // A single rank is chosen whatever its energy.
    if (n == 1) {
        placeRank(res, type, phiBin, psiBin, 0, backbone);
        return;
    }
    // Only the side chain beyond CB moves between trials: its fixed contributions are
    // listed once when there is more than one trial.
    const bool fixedRows = n > 1 && shortcuts_ != Shortcuts::None;
    if (fixedRows) prepareTrialRows(res);
    placeLowestRank(res, type, phiBin, psiBin, n, backbone,
                    [&] { return fixedRows ? lccAllAtomTrial(res) : lccAllAtom(res); });
}

void SideChains::optimizeSingleRotPosFast(int res, int phiBin, int psiBin, std::span<const double> backbone) {
    checkResidue(res);
    checkBins(phiBin, psiBin);
    checkBackbone(backbone);
    const int type = residueTypes[std::size_t(res)];
    const int n = fastRankCount(rotLib, type, phiBin, psiBin);
    placeLowestRank(res, type, phiBin, psiBin, n, backbone, [&] { return lccAllAtom(res); });
}

}  // namespace kestrelon
