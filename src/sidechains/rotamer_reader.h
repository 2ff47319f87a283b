// The reader of rotamer library text: records of thirteen numbers into the table, on one
// thread or split over several, and what a reading found.
#pragma once

#include <cstddef>
#include <string_view>

#include "sidechains/rotamer_library.h"

namespace kestrelon {

// A real library is about 10 MB; anything past this is refused (a fatal error), having
// read at most this much.
inline constexpr std::size_t kMaxRotamerLibraryBytes = std::size_t(1) << 30;

// How reading ended: at the end of the text after a whole record (or with no record at
// all); at a token that is not a number; in a whole-number field (type, bins, rank), at a
// number not written as a whole number (1.0, 1e0) or at a whole number too large to hold;
// or inside a record that the text ends before.
enum class RotamerReadEnd { Complete, NotANumber, NotAWholeNumber, WholeNumberTooLarge, CutShort };

// What one pass over library text found.
struct RotamerReadCounts {
    std::size_t stored = 0;   // records written into the table
    std::size_t skipped = 0;  // complete records whose type, bin or rank lies outside it
    RotamerReadEnd end = RotamerReadEnd::Complete;
    // Unless Complete: the line (from 1) of the token that stopped reading, or the line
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
