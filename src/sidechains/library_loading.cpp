// The side-chain model's rotamer library at construction: reading the file with its
// messages, or the fallback rotamers when there is none.
#include <array>
#include <iostream>
#include <string>

#include "bounded_read.h"
#include "error.h"
#include "sidechains/rotamer_reader.h"
#include "sidechains/side_chains.h"

namespace kestrelon {

namespace {

// The fallback rotamer of every bin.
constexpr double kFallbackProbability = 0.99;

std::string storedText(std::size_t stored) {
    if (stored == 0) return "no records stored";
    return std::to_string(stored) + (stored == 1 ? " record stored" : " records stored");
}

// Where reading stopped, as the warning says it; empty for a reading that was not stopped.
std::string stopText(RotamerReadEnd end) {
    switch (end) {
        case RotamerReadEnd::NotANumber:
            return "at a token that is not a number";
        case RotamerReadEnd::NotAWholeNumber:
            return "at a token that is not a whole number";
        case RotamerReadEnd::WholeNumberTooLarge:
            return "at a whole number too large to read";
        case RotamerReadEnd::CutShort:
            return "in a record cut short by the end of the file";
        case RotamerReadEnd::Complete:
            break;
    }
    return "";
}

// The one stderr line for a library that stored no record or whose reading stopped before
// the end of the file (line end included); empty otherwise. It follows the skip count, which
// says why a file of records outside the table stored none.
std::string libraryReadWarning(const std::string& path, const RotamerReadCounts& counts) {
    const std::string head = "Warning: rotamer library " + path + ": ";
    if (counts.end != RotamerReadEnd::Complete) {
        return head + "reading stopped at line " + std::to_string(counts.stopLine) + ", " + stopText(counts.end) +
               "; " + storedText(counts.stored) + ".\n";
    }
    if (counts.stored + counts.skipped == 0) return head + "the file holds no records; no records stored.\n";
    if (counts.stored == 0) return head + "every record lies outside the table; no records stored.\n";
    return "";
}

}  // namespace

void SideChains::setRotLib(const std::string& path) {
    std::cout << "Start reading rotamer library." << std::endl;

    FileBytes text;
    const ReadOutcome outcome =
        path == kNoRotamerLibrary ? ReadOutcome::CannotOpen : readBounded(path, kMaxRotamerLibraryBytes, text);
    if (outcome == ReadOutcome::TooLarge) {
        fail("ERROR: \nRotamer library file is larger than " + sizeLimitText(kMaxRotamerLibraryBytes) +
             ", the most kestrelon reads.\n");
    }
    const bool opened = outcome == ReadOutcome::Read;
    if (!opened) {
        std::cout << "WARNING: " << std::endl
                  << "Rotamer library file could not be opened." << std::endl
                  << "Continuing using single most common rotamer for side chain placement." << std::endl;
        // Rank 0 of every bin answers with its type's record: nothing of the 11 MB block
        // of cells is made or touched for a run without a library.
        for (int t = 0; t < typeCount; ++t) {
            const std::array<double, RotamerTable::fieldCount> values = {kFallbackProbability, singleMostCommon[t][0],
                                                                         singleMostCommon[t][1], singleMostCommon[t][2],
                                                                         singleMostCommon[t][3]};
            rotLib.setEveryBinRecord(t, values.data());
        }
    } else {
        const RotamerReadCounts counts = readRotamerRecords(text.view(), rotLib, threads_);
        if (counts.skipped > 0) {
            std::cout.flush();
            const bool one = counts.skipped == 1;
            std::cerr << "WARNING: " << counts.skipped << (one ? " rotamer library record" : " rotamer library records")
                      << " with a type, bin or rank outside the table " << (one ? "was" : "were") << " skipped."
                      << std::endl;
        }
        // A wrong file, or one cut short, would otherwise give chi angles of 0 and
        // plausible energies without a word.
        const std::string warning = libraryReadWarning(path, counts);
        if (!warning.empty()) {
            std::cout.flush();
            std::cerr << warning << std::flush;
        }
    }
    std::cout << "End reading rotamer library file." << std::endl << std::endl;
}

void SideChains::setSR(const std::array<int, 4>& record, const std::array<double, 9>& values) {
    if (!RotamerTable::contains(record[0], record[1], record[2], record[3])) return;
    // The table keeps the fields a run reads: the probability and the four chi angles.
    rotLib.set(record[0], record[1], record[2], record[3], values.data());
}

}  // namespace kestrelon
