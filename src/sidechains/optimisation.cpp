// Rotamer optimisation: the model's own random generator, the random visiting order of
// a sweep, and the choice of each residue's lowest-energy rotamer.
#include <cstdint>

#include "error.h"
#include "random_generator.h"
#include "sidechains/side_chains.h"

namespace kestrelon {

namespace {

// A rotamer must beat this local energy to be chosen over rank 0.
constexpr double kStartingThreshold = 10000.0;

}  // namespace

float SideChains::genRand(std::int32_t& seed) { return maskedMinimalStandard(seed); }

namespace {

void checkBin(int bin) {
    if (bin < 0 || bin >= RotamerTable::binCount) fail("SideChains: phi/psi bin out of range\n");
}

}  // namespace

void SideChains::placeRank(int res, int type, int phiBin, int psiBin, int rank,
                           std::span<const double> backbone) {
    std::array<double, maxChiCount> chi{};
    for (int k = 0; k < chiCount[type]; ++k) chi[std::size_t(k)] = rotLib(type, phiBin, psiBin, rank, k + 1);
    placeRef(res, type, backbone);
    setChi(res, type, chi);
    copyExp2All(res);
    localGenerateDM_All(res);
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

double SideChains::optimizeRotamers(std::span<const double> phipsi,
                                    std::span<const double> backbone) {
    if (phipsi.size() < std::size_t(nRes) * internalCoordinateCount) {
        fail("SideChains: the phi/psi set is smaller than the chain\n");
    }
    checkBackbone(backbone);
    globalGenerateDM_All();
    drawVisitingOrder();
    for (int i = 0; i < nRes; ++i) {
        const int res = order_[std::size_t(i)];
        const double* row = &phipsi[std::size_t(res) * internalCoordinateCount];
        optimizeSingleRotPos(res, getPhiPsiBin(row[0]), getPhiPsiBin(row[1]), backbone);
    }
    return gccAllAtom();
}

double SideChains::optimizeRotamersFast(std::span<const double> phipsi,
                                        std::span<const double> backbone) {
    if (phipsi.size() < std::size_t(nRes) * internalCoordinateCount) {
        fail("SideChains: the phi/psi set is smaller than the chain\n");
    }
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

void SideChains::optimizeSingleRotPos(int res, int phiBin, int psiBin,
                                      std::span<const double> backbone) {
    checkResidue(res);
    checkBin(phiBin);
    checkBin(psiBin);
    checkBackbone(backbone);
    const int type = residueTypes[std::size_t(res)];
    const int n = listedRankCount(rotLib, type, phiBin, psiBin);
    int best = 0;
    double lowest = kStartingThreshold;
    // Only the side chain beyond CB moves between trials: its fixed contributions are
    // listed once when there is more than one trial.
    if (n > 1) prepareLennardJonesTrials(res);
    for (int k = 0; k < n; ++k) {
        placeRank(res, type, phiBin, psiBin, k, backbone);
        const double e = n > 1 ? lccAllAtomTrial(res) : lccAllAtom(res);
        if (e < lowest) {
            lowest = e;
            best = k;
        }
    }
    // Placing is deterministic, so the last rank tried needs no second placement.
    if (best != n - 1) placeRank(res, type, phiBin, psiBin, best, backbone);
}

void SideChains::optimizeSingleRotPosFast(int res, int phiBin, int psiBin,
                                          std::span<const double> backbone) {
    checkResidue(res);
    checkBin(phiBin);
    checkBin(psiBin);
    checkBackbone(backbone);
    const int type = residueTypes[std::size_t(res)];
    const int n = fastRankCount(rotLib, type, phiBin, psiBin);
    int best = 0;
    double lowest = kStartingThreshold;
    for (int k = 0; k < n; ++k) {
        placeRank(res, type, phiBin, psiBin, k, backbone);
        const double e = lccAllAtom(res);
        if (e < lowest) {
            lowest = e;
            best = k;
        }
    }
    // Placing is deterministic, so the last rank tried needs no second placement.
    if (best != n - 1) placeRank(res, type, phiBin, psiBin, best, backbone);
}

}  // namespace kestrelon
