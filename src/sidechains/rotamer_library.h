// The backbone-dependent rotamer table and the rank rules the sweeps read it by.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "residue_types.h"
#include "rotamer_library_name.h"
#include "sidechains/huge_page_block.h"

namespace kestrelon {

// [residue type][phi bin][psi bin][rank][field]. Field 0 is the probability (below 0
// ends a bin's list), fields 1..4 chi1..chi4 in degrees; a record's four further values
// are read by nothing, so they are not kept. A rank never written reads as empty:
// probability −1, every other field 0. A bit per rank of each bin says which cells hold
// a record, so only the cells of stored records are ever written, and the 11 MB block
// of cells is not even allocated until the first record is stored; it is asked for in
// huge pages, so a full library faults in a handful of pages instead of thousands. The fallback
// rotamers are one record per type that rank 0 of every bin of that type answers with
// (a record stored there replaces it), so they fill no cells at all.
class RotamerTable {
public:
    static constexpr int typeCount = kResidueTypeCount;
    static constexpr int binCount = 37;
    static constexpr int rankCount = 10;
    static constexpr int fieldCount = 5;
    static constexpr std::size_t binTotal = std::size_t{typeCount} * binCount * binCount;
    static constexpr std::size_t cellCount = binTotal * rankCount * fieldCount;
    static constexpr double emptyProbability = -1.0;

    RotamerTable() : filledRanks_(binTotal, 0) {}
    RotamerTable(const RotamerTable&) = delete;
    RotamerTable& operator=(const RotamerTable&) = delete;

    double operator()(int type, int phiBin, int psiBin, int rank, int field) const {
        const std::size_t b = bin(type, phiBin, psiBin);
        if (filledRanks_[b] >> rank & 1u) {
            return cells_[(b * rankCount + std::size_t(rank)) * fieldCount + std::size_t(field)];
        }
        if (rank == 0 && hasEveryBinRecord_[std::size_t(type)]) {
            return everyBinRecord_[std::size_t(type)][std::size_t(field)];
        }
        return field == 0 ? emptyProbability : 0.0;
    }

    // Stores one record (its first fieldCount values), replacing whatever the rank held.
    // Not safe beside another set() on the first store; the split reader allocates first.
    void set(int type, int phiBin, int psiBin, int rank, const double* values) {
        if (!cells_) allocateCells();
        const std::size_t b = bin(type, phiBin, psiBin);
        double* cell = &cells_[(b * rankCount + std::size_t(rank)) * fieldCount];
        for (int f = 0; f < fieldCount; ++f) cell[f] = values[f];
        filledRanks_[b] = std::uint16_t(filledRanks_[b] | (1u << rank));
    }

    // Rank 0 of every bin of `type` without a record of its own reads as this record.
    void setEveryBinRecord(int type, const double* values) {
        for (int f = 0; f < fieldCount; ++f) everyBinRecord_[std::size_t(type)][std::size_t(f)] = values[f];
        hasEveryBinRecord_[std::size_t(type)] = true;
    }

    // Makes the block of cells, so that workers storing disjoint bins can then set() side by side.
    void allocateCells();

    // True when every index lies inside the table.
    static bool contains(long type, long phiBin, long psiBin, long rank) {
        return type >= 0 && type < typeCount && phiBin >= 0 && phiBin < binCount && psiBin >= 0 && psiBin < binCount &&
               rank >= 0 && rank < rankCount;
    }

    // Every lookup gives the same bits.
    friend bool operator==(const RotamerTable& a, const RotamerTable& b);

private:
    static std::size_t bin(int type, int phiBin, int psiBin) {
        return (std::size_t(type) * binCount + std::size_t(phiBin)) * binCount + std::size_t(psiBin);
    }

    std::unique_ptr<double[], FreeHugePageBlock> cells_;  // null until the first record is stored
    std::vector<std::uint16_t> filledRanks_;              // bit r set: rank r holds a record
    std::array<std::array<double, fieldCount>, typeCount> everyBinRecord_{};
    std::array<bool, typeCount> hasEveryBinRecord_{};
    static_assert(rankCount <= 16, "one 16-bit mask per bin");
};

// Ranks of a bin that the sweeps try: those before the first empty one.
int listedRankCount(const RotamerTable& table, int type, int phiBin, int psiBin);
// Ranks the fast sweeps try: walking from rank 0, at most five, stopping at an empty
// rank (not tried) or once the probabilities taken reach 0.9 (that rank tried).
int fastRankCount(const RotamerTable& table, int type, int phiBin, int psiBin);

}  // namespace kestrelon
