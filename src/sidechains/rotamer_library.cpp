// The backbone-dependent rotamer table and the rank rules the sweeps read it by.
#include "sidechains/rotamer_library.h"

#include <bit>
#include <cstddef>

#include "same_bits.h"

namespace kestrelon {

namespace {

// The fast sweeps try at most this many ranks, and stop once their probabilities
// reach the cover.
constexpr int kFastMaxRanks = 5;
constexpr double kFastCover = 0.9;

}  // namespace

// Allocates only while the block is null, so a later call keeps the records already stored.
void RotamerTable::allocateCells() {
    if (!cells_) cells_.reset(static_cast<double*>(allocateHugePageBlock(cellCount * sizeof(double))));
}

bool operator==(const RotamerTable& a, const RotamerTable& b) {
    // Equal masks mean both tables read their stored cells at the same places, and cells never
    // written are never read, so only those places are compared.
    if (a.filledRanks_ != b.filledRanks_ || a.hasEveryBinRecord_ != b.hasEveryBinRecord_) return false;
    for (int t = 0; t < RotamerTable::typeCount; ++t) {
        const auto& x = a.everyBinRecord_[std::size_t(t)];
        const auto& y = b.everyBinRecord_[std::size_t(t)];
        // A fallback record whose flag is clear is never read, so its values are ignored.
        if (a.hasEveryBinRecord_[std::size_t(t)] && !sameBits(x, y)) return false;
    }
    for (std::size_t bin = 0; bin < RotamerTable::binTotal; ++bin) {
        // Clearing the lowest set bit each pass visits each filled rank once: a mask of 0b101
        // visits ranks 0 then 2.
        for (unsigned filled = a.filledRanks_[bin]; filled != 0; filled &= filled - 1) {
            const int rank = std::countr_zero(filled);
            const std::size_t cell = (bin * RotamerTable::rankCount + std::size_t(rank)) * RotamerTable::fieldCount;
            for (std::size_t f = 0; f < std::size_t(RotamerTable::fieldCount); ++f) {
                if (!sameBits(a.cells_[cell + f], b.cells_[cell + f])) return false;
            }
        }
    }
    return true;
}

int listedRankCount(const RotamerTable& table, int type, int phiBin, int psiBin) {
    int n = 0;
    while (n < RotamerTable::rankCount && !(table(type, phiBin, psiBin, n, 0) < 0.0)) ++n;
    return n;
}

int fastRankCount(const RotamerTable& table, int type, int phiBin, int psiBin) {
    int n = 0;
    double cover = 0.0;
    while (n < kFastMaxRanks && n < RotamerTable::rankCount) {
        const double probability = table(type, phiBin, psiBin, n, 0);
        if (probability < 0.0) break;
        cover += probability;
        ++n;
        // With probabilities 0.6 then 0.35, the cover reaches 0.95 after rank 1, so two ranks are
        // tried.
        if (!(cover < kFastCover)) break;
    }
    return n;
}

}  // namespace kestrelon
