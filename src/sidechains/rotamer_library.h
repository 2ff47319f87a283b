// The backbone-dependent rotamer table and the reader of rotamer library text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "residue_types.h"

namespace kestrelon {

// The library name that opens no file: the side-chain model then places the single most
// common rotamer of each residue type. A run without a library argument passes it; a file
// really called "none" is named as "./none".
inline constexpr std::string_view kNoRotamerLibrary = "none";

// A real library is about 10 MB; anything past this is refused (a fatal error), having
// read at most this much.
inline constexpr std::size_t kMaxRotamerLibraryBytes = std::size_t(1) << 30;

// [residue type][phi bin][psi bin][rank][field]. Field 0 is the probability (below 0
// ends a bin's list), fields 1..4 chi1..chi4 in degrees, fields 5..8 four further values
// that nothing reads. A rank never written reads as empty: probability −1, every other
// field 0. The cells are left uninitialised and a bit per rank of each bin says which
// hold a record, so a library load touches only the records it stores (no fill pass
// over the 20 MB block).
class RotamerTable {
public:
    static constexpr int typeCount = kResidueTypeCount;
    static constexpr int binCount = 37;
    static constexpr int rankCount = 10;
    static constexpr int fieldCount = 9;
    static constexpr std::size_t binTotal = std::size_t{typeCount} * binCount * binCount;
    static constexpr std::size_t cellCount = binTotal * rankCount * fieldCount;
    static constexpr double emptyProbability = -1.0;

    RotamerTable()
        : cells_(std::make_unique_for_overwrite<double[]>(cellCount)), filledRanks_(binTotal, 0) {}
    RotamerTable(const RotamerTable&) = delete;
    RotamerTable& operator=(const RotamerTable&) = delete;

    double operator()(int type, int phiBin, int psiBin, int rank, int field) const {
        const std::size_t b = bin(type, phiBin, psiBin);
        if (!(filledRanks_[b] >> rank & 1u)) return field == 0 ? emptyProbability : 0.0;
        return cells_[(b * rankCount + std::size_t(rank)) * fieldCount + std::size_t(field)];
    }

    // Stores one record (all nine fields), replacing whatever the rank held.
    void set(int type, int phiBin, int psiBin, int rank, const double* values) {
        const std::size_t b = bin(type, phiBin, psiBin);
        double* cell = &cells_[(b * rankCount + std::size_t(rank)) * fieldCount];
        for (int f = 0; f < fieldCount; ++f) cell[f] = values[f];
        filledRanks_[b] = std::uint16_t(filledRanks_[b] | (1u << rank));
    }

    // True when every index lies inside the table.
    static bool contains(long type, long phiBin, long psiBin, long rank) {
        return type >= 0 && type < typeCount && phiBin >= 0 && phiBin < binCount &&
               psiBin >= 0 && psiBin < binCount && rank >= 0 && rank < rankCount;
    }

    // Same records in the same slots, compared bit for bit.
    friend bool operator==(const RotamerTable& a, const RotamerTable& b);

private:
    static std::size_t bin(int type, int phiBin, int psiBin) {
        return (std::size_t(type) * binCount + std::size_t(phiBin)) * binCount + std::size_t(psiBin);
    }

    std::unique_ptr<double[]> cells_;
    std::vector<std::uint16_t> filledRanks_;  // bit r set: rank r holds a record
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

// Text below this size is read on one thread: starting workers would cost more.
inline constexpr std::size_t kSmallestSplitRotamerText = std::size_t(1) << 20;

// Reads records of thirteen whitespace-separated numbers (type, phi bin, psi bin and
// rank as integers, then nine reals) and stores each complete one, a later record
// replacing an earlier one with the same key. Reading stops at the first token that is
// not a number of the expected kind (non-finite values included); an incomplete
// trailing record is dropped. Prints nothing.
RotamerReadCounts readRotamerRecords(std::string_view text, RotamerTable& table);
// The same, split over up to `threads` threads for a text of at least `smallestSplit`
// bytes (same table, same counts, same stop). Runs keep the default; the fuzz target
// lowers it to drive the split on small inputs.
RotamerReadCounts readRotamerRecords(std::string_view text, RotamerTable& table, int threads,
                                     std::size_t smallestSplit = kSmallestSplitRotamerText);

}  // namespace kestrelon
