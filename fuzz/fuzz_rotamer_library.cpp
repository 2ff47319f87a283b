// libFuzzer target for the rotamer library reader: any text stores only in-table records
// of finite values, never reads or writes outside the table, counts consistently, the
// reader split over threads (forced here on small inputs) gives the one-thread result,
// and both equal a plain token-by-token reading with the general parsers, with and
// without trailing blanks that let the whole-record fast path reach the last records.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "sidechains/rotamer_reader.h"
#include "sidechains/side_chains.h"

#include "../tests/support/rotamer_reference.h"

namespace {

constexpr std::size_t kRecordNumbers = 13;
constexpr int kSplitThreads = 3;
constexpr std::size_t kBytesPerPart = 1;   // split every input of three bytes or more
constexpr std::size_t kPaddingBytes = 80;  // more than the fast path's window needs

bool sameCounts(const kestrelon::RotamerReadCounts& a, const kestrelon::RotamerReadCounts& b) {
    return a.stored == b.stored && a.skipped == b.skipped && a.end == b.end && a.stopLine == b.stopLine;
}

std::size_t countTokens(std::string_view text) {
    std::size_t tokens = 0;
    bool inToken = false;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        if (!blank && !inToken) ++tokens;
        inToken = !blank;
    }
    return tokens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kestrelon::RotamerTable table;
    static kestrelon::RotamerTable splitTable;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kestrelon::RotamerReadCounts counts = kestrelon::readRotamerRecords(text, table);
    if ((counts.stored + counts.skipped) * kRecordNumbers > countTokens(text)) std::abort();
    const bool complete = counts.end == kestrelon::RotamerReadEnd::Complete;
    if (complete != (counts.stopLine == 0)) std::abort();

    // Both tables have seen the same inputs, so they stay equal while the readers agree.
    const kestrelon::RotamerReadCounts split =
        kestrelon::readRotamerRecords(text, splitTable, kSplitThreads, kBytesPerPart);
    if (split.stored != counts.stored || split.skipped != counts.skipped || split.end != counts.end ||
        split.stopLine != counts.stopLine || !(splitTable == table)) {
        std::abort();
    }

    // The plain reading gives the same counts, and into fresh tables the same table.
    const kestrelon::testing_support::ReferenceReading reference = kestrelon::testing_support::referenceRead(text);
    if (!sameCounts(reference.counts, counts)) std::abort();
    {
        kestrelon::RotamerTable expected;
        kestrelon::testing_support::storeReference(reference, expected);
        kestrelon::RotamerTable padded;
        const std::string paddedText = std::string(text) + std::string(kPaddingBytes, ' ');
        if (!sameCounts(kestrelon::readRotamerRecords(paddedText, padded), counts) || !(padded == expected)) {
            std::abort();
        }
    }

    // Every bin the reader may have touched still gives rank lists within the table.
    for (int t = 0; t < kestrelon::RotamerTable::typeCount; t += 7) {
        const int listed = kestrelon::listedRankCount(table, t, 0, 0);
        const int fast = kestrelon::fastRankCount(table, t, 0, 0);
        if (listed < 0 || listed > 10 || fast < 0 || fast > 5) std::abort();
        for (int f = 0; f < kestrelon::RotamerTable::fieldCount; ++f) {
            if (!std::isfinite(table(t, 0, 0, 0, f))) std::abort();
        }
    }

    // Any angle the bytes spell falls in a bin of the table.
    if (size >= sizeof(double)) {
        double angle;
        std::memcpy(&angle, data, sizeof angle);
        const int bin = kestrelon::SideChains::getPhiPsiBin(angle);
        if (bin < 0 || bin >= kestrelon::RotamerTable::binCount) std::abort();
    }
    return 0;
}
