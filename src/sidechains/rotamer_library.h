// The backbone-dependent rotamer table and the reader of rotamer library text.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace kestrelon {

// The library name that opens no file: the side-chain model then places the single most
// common rotamer of each residue type. A run without a library argument passes it; a file
// really called "none" is named as "./none".
inline constexpr std::string_view kNoRotamerLibrary = "none";

// A real library is about 10 MB; anything past this is refused (a fatal error), having
// read at most this much.
inline constexpr std::size_t kMaxRotamerLibraryBytes = std::size_t(1) << 30;

// [residue type][phi bin][psi bin][rank][field] in one zero-initialised block.
// Field 0 is the probability (below 0 ends a bin's list), fields 1..4 chi1..chi4 in
// degrees, fields 5..8 four further values that nothing reads.
class RotamerTable {
public:
    static constexpr int typeCount = 20;
    static constexpr int binCount = 37;
    static constexpr int rankCount = 10;
    static constexpr int fieldCount = 9;
    static constexpr std::size_t cellCount =
        std::size_t{typeCount} * binCount * binCount * rankCount * fieldCount;

    RotamerTable() : cells_(cellCount, 0.0) {}
    RotamerTable(const RotamerTable&) = delete;
    RotamerTable& operator=(const RotamerTable&) = delete;

    double& operator()(int type, int phiBin, int psiBin, int rank, int field) {
        return cells_[index(type, phiBin, psiBin, rank, field)];
    }
    double operator()(int type, int phiBin, int psiBin, int rank, int field) const {
        return cells_[index(type, phiBin, psiBin, rank, field)];
    }

    // True when every index lies inside the table.
    static bool contains(long type, long phiBin, long psiBin, long rank) {
        return type >= 0 && type < typeCount && phiBin >= 0 && phiBin < binCount &&
               psiBin >= 0 && psiBin < binCount && rank >= 0 && rank < rankCount;
    }

private:
    static std::size_t index(int type, int phiBin, int psiBin, int rank, int field) {
        return ((((std::size_t(type) * binCount + phiBin) * binCount + psiBin) * rankCount + rank) *
                fieldCount) +
               field;
    }

    std::vector<double> cells_;
};

// Ranks of a bin that the sweeps try: those before the first empty one.
int listedRankCount(const RotamerTable& table, int type, int phiBin, int psiBin);
// Ranks the fast sweeps try: walking from rank 0, at most five, stopping at an empty
// rank (not tried) or once the probabilities taken reach 0.9 (that rank tried).
int fastRankCount(const RotamerTable& table, int type, int phiBin, int psiBin);

// What one pass over library text found.
struct RotamerReadCounts {
    std::size_t stored = 0;   // records written into the table
    std::size_t skipped = 0;  // complete records whose type, bin or rank lies outside it
};

// Reads records of thirteen whitespace-separated numbers (type, phi bin, psi bin and
// rank as integers, then nine reals) and stores each complete one, a later record
// replacing an earlier one with the same key. Reading stops at the first token that is
// not a number of the expected kind (non-finite values included); an incomplete
// trailing record is dropped. Prints nothing.
RotamerReadCounts readRotamerRecords(std::string_view text, RotamerTable& table);

}  // namespace kestrelon
