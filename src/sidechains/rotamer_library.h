// The backbone-dependent rotamer table and the reader of rotamer library text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "residue_types.h"
#include "rotamer_library_name.h"

namespace kestrelon {

// A real library is about 10 MB; anything past this is refused (a fatal error), having
// read at most this much.
inline constexpr std::size_t kMaxRotamerLibraryBytes = std::size_t(1) << 30;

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

    struct FreeCells {
        void operator()(double* cells) const;
    };
    std::unique_ptr<double[], FreeCells> cells_;  // null until the first record is stored
    std::vector<std::uint16_t> filledRanks_;      // bit r set: rank r holds a record
    std::array<std::array<double, fieldCount>, typeCount> everyBinRecord_{};
    std::array<bool, typeCount> hasEveryBinRecord_{};
    static_assert(rankCount <= 16, "one 16-bit mask per bin");
};

// Ranks of a bin that the sweeps try: those before the first empty one.
int listedRankCount(const RotamerTable& table, int type, int phiBin, int psiBin);
// Ranks the fast sweeps try: walking from rank 0, at most five, stopping at an empty
// rank (not tried) or once the probabilities taken reach 0.9 (that rank tried).
int fastRankCount(const RotamerTable& table, int type, int phiBin, int psiBin);

// How reading ended: at the end of the text after a whole record (or with no record at
// all), at a token that is not a number, or inside a record that the text ends before.
enum class RotamerReadEnd { Complete, NotANumber, CutShort };

// What one pass over library text found.
struct RotamerReadCounts {
    std::size_t stored = 0;   // records written into the table
    std::size_t skipped = 0;  // complete records whose type, bin or rank lies outside it
    RotamerReadEnd end = RotamerReadEnd::Complete;
    // Unless Complete: the line (from 1) of the token that is not a number, or the line
    // where the cut-short record starts.
    std::size_t stopLine = 0;
};

// The split reader gives each thread at least this much text (a part's reading then
// costs far more than starting its thread), and splits only into this many parts or more:
// merging the parts costs about as much as reading one, so two do not pay.
inline constexpr std::size_t kRotamerBytesPerPart = std::size_t(1) << 20;
inline constexpr int kFewestRotamerParts = 3;

// Reads records of thirteen whitespace-separated numbers (type, phi bin, psi bin and
// rank as integers, then nine reals) and stores each complete one, a later record
// replacing an earlier one with the same key. Reading stops at the first token that is
// not a number of the expected kind (non-finite values included); an incomplete
// trailing record is dropped. Prints nothing.
RotamerReadCounts readRotamerRecords(std::string_view text, RotamerTable& table);
// The same (same table, same counts, same stop), split over as many of `threads` threads
// as the text has parts of `bytesPerPart` bytes, or read on this thread when that is
// fewer than kFewestRotamerParts. Runs keep the default; the fuzz target and the tests
// lower it to drive the split on small inputs.
RotamerReadCounts readRotamerRecords(std::string_view text, RotamerTable& table, int threads,
                                     std::size_t bytesPerPart = kRotamerBytesPerPart);

}  // namespace kestrelon
