// Rotamer library: reading the text records, the fallback table and the phi/psi bins.
#include "sidechains/rotamer_library.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <string>

#include "bounded_read.h"
#include "error.h"
#include "sidechains/side_chains.h"

namespace kestrelon {

namespace {

constexpr int kRecordIntegers = 4;
constexpr int kRecordReals = 9;
constexpr double kEmptySlot = -1.0;
constexpr double kFallbackProbability = 0.99;
constexpr int kLastBin = 36;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The next whitespace-delimited token from pos on; empty at the end of the text.
std::string_view nextToken(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !isBlank(text[pos])) ++pos;
    return text.substr(start, pos - start);
}

// A leading '+' is accepted as formatted stream input accepts it.
std::string_view dropPlus(std::string_view token) {
    if (token.size() > 1 && token[0] == '+' && token[1] != '+' && token[1] != '-') {
        token.remove_prefix(1);
    }
    return token;
}

bool parseInteger(std::string_view token, long& value) {
    token = dropPlus(token);
    const char* end = token.data() + token.size();
    auto [ptr, ec] = std::from_chars(token.data(), end, value);
    return ec == std::errc() && ptr == end && !token.empty();
}

bool parseReal(std::string_view token, double& value) {
    token = dropPlus(token);
    const char* end = token.data() + token.size();
    auto [ptr, ec] = std::from_chars(token.data(), end, value, std::chars_format::general);
    return ec == std::errc() && ptr == end && !token.empty() && std::isfinite(value);
}

// The fast sweeps try at most this many ranks, and stop once their probabilities
// reach the cover.
constexpr int kFastMaxRanks = 5;
constexpr double kFastCover = 0.9;

}  // namespace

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
        if (!(cover < kFastCover)) break;
    }
    return n;
}

RotamerReadCounts readRotamerRecords(std::string_view text, RotamerTable& table) {
    RotamerReadCounts counts;
    std::size_t pos = 0;
    long key[kRecordIntegers];
    double values[kRecordReals];
    for (;;) {
        for (long& k : key) {
            if (!parseInteger(nextToken(text, pos), k)) return counts;
        }
        for (double& v : values) {
            if (!parseReal(nextToken(text, pos), v)) return counts;
        }
        if (!RotamerTable::contains(key[0], key[1], key[2], key[3])) {
            ++counts.skipped;
            continue;
        }
        for (int f = 0; f < kRecordReals; ++f) {
            table(int(key[0]), int(key[1]), int(key[2]), int(key[3]), f) = values[f];
        }
        ++counts.stored;
    }
}

void SideChains::setRotLib(const std::string& path) {
    for (int t = 0; t < RotamerTable::typeCount; ++t) {
        for (int p = 0; p < RotamerTable::binCount; ++p) {
            for (int q = 0; q < RotamerTable::binCount; ++q) {
                for (int r = 0; r < RotamerTable::rankCount; ++r) rotLib(t, p, q, r, 0) = kEmptySlot;
            }
        }
    }
    std::cout << "Start reading rotamer library." << std::endl;

    std::string text;
    const ReadOutcome outcome = path == kNoRotamerLibrary
                                    ? ReadOutcome::CannotOpen
                                    : readBounded(path, kMaxRotamerLibraryBytes, text);
    if (outcome == ReadOutcome::TooLarge) {
        fail("ERROR: \nRotamer library file is larger than " + sizeLimitText(kMaxRotamerLibraryBytes) +
             ", the most kestrelon reads.\n");
    }
    const bool opened = outcome == ReadOutcome::Read;

    if (!opened) {
        std::cout << "WARNING: " << std::endl
                  << "Rotamer library file could not be opened." << std::endl
                  << "Continuing using single most common rotamer for side chain placement."
                  << std::endl;
        for (int t = 0; t < typeCount; ++t) {
            const std::array<double, 9> values = {kFallbackProbability, singleMostCommon[t][0],
                                                  singleMostCommon[t][1], singleMostCommon[t][2],
                                                  singleMostCommon[t][3], 0.0, 0.0, 0.0, 0.0};
            for (int p = 0; p < RotamerTable::binCount; ++p) {
                for (int q = 0; q < RotamerTable::binCount; ++q) setSR({t, p, q, 0}, values);
            }
        }
    } else {
        const RotamerReadCounts counts = readRotamerRecords(text, rotLib);
        if (counts.skipped > 0) {
            std::cout.flush();
            std::cerr << "WARNING: " << counts.skipped
                      << " rotamer library records with a type, bin or rank outside the table "
                         "were skipped."
                      << std::endl;
        }
    }
    std::cout << "End reading rotamer library file." << std::endl << std::endl;
}

void SideChains::setSR(const std::array<int, 4>& record, const std::array<double, 9>& values) {
    if (!RotamerTable::contains(record[0], record[1], record[2], record[3])) return;
    for (int k = 0; k < RotamerTable::fieldCount; ++k) {
        rotLib(record[0], record[1], record[2], record[3], k) = values[std::size_t(k)];
    }
}

int SideChains::getPhiPsiBin(double angle) {
    // Clamped in floating point before the conversion, so no angle can overflow the
    // integer; a NaN falls in bin 0.
    const double scaled = (angle + 185.0) / 10.0;
    if (std::isnan(scaled)) return 0;
    if (scaled < 1.0) return 0;
    if (scaled < double(kLastBin)) return int(scaled);
    return kLastBin;
}

}  // namespace kestrelon
