// Rotamer library: the table and the reader of its text records.
#include "sidechains/rotamer_library.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "parallel.h"

namespace kestrelon {

namespace {

constexpr int kRecordIntegers = 4;
constexpr int kRecordReals = 9;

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

// Exact powers of ten: every one up to 1e22 is a double without rounding.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLargestExactPower = 22;
constexpr std::uint64_t kLargestExactMantissa = std::uint64_t(1) << 53;
constexpr int kMantissaDigits = 19;  // any 19 decimal digits fit in 64 bits

// Scans a plain decimal ([-]digits[.digits][(e|E)[+-]digits]) from p on and returns where it
// stops, or null when the text there is not plain or its value is not exact this way: the
// digits must make an integer m of at most 2^53 and the scale a power 10^k with |k| <= 22.
// Then m and 10^|k| are exact doubles, so one correctly rounded multiplication or division
// gives the correctly rounded value: the same bits as the general parser.
const char* scanPlainDecimal(const char* p, const char* end, double& value) {
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    std::uint64_t mantissa = 0;
    int significant = 0;
    int scale = 0;
    int digits = 0;
    auto takeDigit = [&](char c) {
        if (mantissa == 0 && c == '0') return true;
        if (++significant > kMantissaDigits) return false;
        mantissa = mantissa * 10 + std::uint64_t(c - '0');
        return true;
    };
    for (; p != end && *p >= '0' && *p <= '9'; ++p, ++digits) {
        if (!takeDigit(*p)) return nullptr;
    }
    if (p != end && *p == '.') {
        for (++p; p != end && *p >= '0' && *p <= '9'; ++p, ++digits) {
            if (!takeDigit(*p)) return nullptr;
            --scale;
        }
    }
    if (digits == 0) return nullptr;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negativeExponent = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+')) ++p;
        int exponent = 0;
        int exponentDigits = 0;
        for (; p != end && *p >= '0' && *p <= '9'; ++p, ++exponentDigits) {
            if (exponent > 1000) return nullptr;
            exponent = exponent * 10 + (*p - '0');
        }
        if (exponentDigits == 0) return nullptr;
        scale += negativeExponent ? -exponent : exponent;
    }
    double magnitude = 0.0;
    if (mantissa != 0) {
        if (mantissa > kLargestExactMantissa || scale > kLargestExactPower ||
            scale < -kLargestExactPower) {
            return nullptr;
        }
        magnitude = double(mantissa);
        if (scale > 0) magnitude *= kExactPowersOfTen[scale];
        if (scale < 0) magnitude /= kExactPowersOfTen[-scale];
    }
    value = negative ? -magnitude : magnitude;
    return p;
}

// Scans [-]digits (at most 18, so no overflow) from p on; null when the text is not that.
const char* scanPlainInteger(const char* p, const char* end, long& value) {
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    long magnitude = 0;
    int digits = 0;
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
        if (++digits > 18) return nullptr;
        magnitude = magnitude * 10 + (*p - '0');
    }
    if (digits == 0) return nullptr;
    value = negative ? -magnitude : magnitude;
    return p;
}

bool parseReal(std::string_view token, double& value) {
    token = dropPlus(token);
    const char* end = token.data() + token.size();
    auto [ptr, ec] = std::from_chars(token.data(), end, value, std::chars_format::general);
    return ec == std::errc() && ptr == end && !token.empty() && std::isfinite(value);
}

// The next token as a number of each kind. The common plain form is scanned in place
// (a number must end at a blank or the end of the text); anything else goes through the
// general parser on the whole token, so both paths accept and reject the same tokens.
// On failure pos is left at the start of the token that is not a number (the end of the
// text when there is none), so the caller can say where reading stopped.
bool readInteger(std::string_view text, std::size_t& pos, long& value) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    const char* const begin = text.data() + pos;
    const char* const end = text.data() + text.size();
    const char* stop = scanPlainInteger(begin, end, value);
    if (stop != nullptr && (stop == end || isBlank(*stop))) {
        pos += std::size_t(stop - begin);
        return true;
    }
    std::size_t after = pos;
    if (!parseInteger(nextToken(text, after), value)) return false;
    pos = after;
    return true;
}

bool readReal(std::string_view text, std::size_t& pos, double& value) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    const char* const begin = text.data() + pos;
    const char* const end = text.data() + text.size();
    const char* stop = scanPlainDecimal(begin, end, value);
    if (stop != nullptr && (stop == end || isBlank(*stop))) {
        pos += std::size_t(stop - begin);
        return true;
    }
    std::size_t after = pos;
    if (!parseReal(nextToken(text, after), value)) return false;
    pos = after;
    return true;
}

// Reads one whole record from pos on. On failure pos is where reading stopped.
bool readRecord(std::string_view text, std::size_t& pos, long (&key)[kRecordIntegers],
                double (&values)[kRecordReals]) {
    for (long& k : key) {
        if (!readInteger(text, pos, k)) return false;
    }
    for (double& v : values) {
        if (!readReal(text, pos, v)) return false;
    }
    return true;
}

// Where and why reading ended early: a record cut short by the end of the text is
// placed at the line where it starts, a token that is not a number at its own line.
void noteStop(std::string_view text, std::size_t recordStart, std::size_t failedAt,
              RotamerReadCounts& counts) {
    const bool cutShort = failedAt >= text.size();
    const std::size_t at = cutShort ? recordStart : failedAt;
    counts.end = cutShort ? RotamerReadEnd::CutShort : RotamerReadEnd::NotANumber;
    counts.stopLine = 1 + std::size_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n'));
}

// The fast sweeps try at most this many ranks, and stop once their probabilities
// reach the cover.
constexpr int kFastMaxRanks = 5;
constexpr double kFastCover = 0.9;

}  // namespace

bool operator==(const RotamerTable& a, const RotamerTable& b) {
    if (a.filledRanks_ != b.filledRanks_) return false;
    for (std::size_t bin = 0; bin < RotamerTable::binTotal; ++bin) {
        for (int rank = 0; rank < RotamerTable::rankCount; ++rank) {
            if (!(a.filledRanks_[bin] >> rank & 1u)) continue;
            const std::size_t cell = (bin * RotamerTable::rankCount + std::size_t(rank)) * RotamerTable::fieldCount;
            if (std::memcmp(&a.cells_[cell], &b.cells_[cell], RotamerTable::fieldCount * sizeof(double)) != 0) {
                return false;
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
        if (!(cover < kFastCover)) break;
    }
    return n;
}

namespace {

struct ParsedRecord {
    int key[kRecordIntegers];
    double values[kRecordReals];
};

// One stretch of the text. It owns the records whose first token starts before its
// limit (the next stretch's first guess); its last record may read on past the limit.
// Where its first record starts is guessed at a line start, since a library holds one
// record a line, and checked against where the stretch before ended.
struct Stretch {
    std::size_t begin = 0;
    std::size_t limit = 0;
    std::size_t finish = 0;  // just after the last record read
    std::vector<ParsedRecord> records;  // in-table records, in text order
    std::size_t skipped = 0;
    bool stopped = false;  // reading ended in this stretch before the end of the text
    std::size_t recordStart = 0;  // of the record being read when reading stopped
    std::size_t failedAt = 0;     // where that record failed
    int lowestType = RotamerTable::typeCount;
    int highestType = -1;
};

std::size_t skipBlanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    return pos;
}

void parseStretch(std::string_view text, Stretch& s) {
    s.records.clear();
    s.skipped = 0;
    s.stopped = false;
    s.lowestType = RotamerTable::typeCount;
    s.highestType = -1;
    s.finish = s.begin;
    std::size_t pos = s.begin;
    long key[kRecordIntegers];
    double values[kRecordReals];
    for (;;) {
        pos = skipBlanks(text, pos);
        if (pos >= s.limit) return;
        s.recordStart = pos;
        if (!readRecord(text, pos, key, values)) {
            s.stopped = true;
            s.failedAt = pos;
            return;
        }
        s.finish = pos;
        if (!RotamerTable::contains(key[0], key[1], key[2], key[3])) {
            ++s.skipped;
            continue;
        }
        ParsedRecord& r = s.records.emplace_back();
        for (int i = 0; i < kRecordIntegers; ++i) r.key[i] = int(key[i]);
        std::copy(values, values + kRecordReals, r.values);
        s.lowestType = std::min(s.lowestType, r.key[0]);
        s.highestType = std::max(s.highestType, r.key[0]);
    }
}

}  // namespace

RotamerReadCounts readRotamerRecords(std::string_view text, RotamerTable& table, int threads,
                                     std::size_t smallestSplit) {
    if (threads <= 1 || text.size() < smallestSplit) return readRotamerRecords(text, table);
    const int parts = threads;
    std::vector<Stretch> stretches(static_cast<std::size_t>(parts));
    for (int i = 1; i < parts; ++i) {
        const std::size_t nominal = text.size() / std::size_t(parts) * std::size_t(i);
        const std::size_t lineEnd = text.find('\n', nominal);
        stretches[std::size_t(i)].begin =
            lineEnd == std::string_view::npos ? text.size() : skipBlanks(text, lineEnd + 1);
    }
    for (int i = 0; i < parts; ++i) {
        Stretch& s = stretches[std::size_t(i)];
        s.limit = i + 1 < parts ? stretches[std::size_t(i + 1)].begin : text.size();
        s.records.reserve((s.limit - std::min(s.limit, s.begin)) / 48 + 1);  // about 56 bytes a record
    }
    runParts(parts, threads, [&](int i) { parseStretch(text, stretches[std::size_t(i)]); });

    // Each guess is checked in order: a stretch whose first record does not start where
    // the one before ended is read again from there. Records up to the first stop count,
    // in text order.
    std::size_t used = 0;
    RotamerReadCounts counts;
    while (used < stretches.size()) {
        Stretch& s = stretches[used];
        if (used > 0) {
            const std::size_t start = skipBlanks(text, stretches[used - 1].finish);
            if (start != s.begin) {
                s.begin = start;
                parseStretch(text, s);
            }
        }
        ++used;
        counts.stored += s.records.size();
        counts.skipped += s.skipped;
        if (s.stopped) {
            noteStop(text, s.recordStart, s.failedAt, counts);
            break;
        }
    }
    // A later record of the same key wins: each worker stores its own range of residue
    // types, taking the stretches in text order, so no two write one bin.
    const int storers = std::min(threads, RotamerTable::typeCount);
    runParts(storers, storers, [&](int w) {
        const int low = RotamerTable::typeCount * w / storers;
        const int high = RotamerTable::typeCount * (w + 1) / storers;  // exclusive
        for (std::size_t i = 0; i < used; ++i) {
            const Stretch& s = stretches[i];
            if (s.highestType < low || s.lowestType >= high) continue;
            for (const ParsedRecord& r : s.records) {
                if (r.key[0] < low || r.key[0] >= high) continue;
                table.set(r.key[0], r.key[1], r.key[2], r.key[3], r.values);
            }
        }
    });
    return counts;
}

RotamerReadCounts readRotamerRecords(std::string_view text, RotamerTable& table) {
    RotamerReadCounts counts;
    std::size_t pos = 0;
    long key[kRecordIntegers];
    double values[kRecordReals];
    for (;;) {
        pos = skipBlanks(text, pos);
        if (pos >= text.size()) return counts;
        const std::size_t recordStart = pos;
        if (!readRecord(text, pos, key, values)) {
            noteStop(text, recordStart, pos, counts);
            return counts;
        }
        if (!RotamerTable::contains(key[0], key[1], key[2], key[3])) {
            ++counts.skipped;
            continue;
        }
        table.set(int(key[0]), int(key[1]), int(key[2]), int(key[3]), values);
        ++counts.stored;
    }
}

}  // namespace kestrelon
