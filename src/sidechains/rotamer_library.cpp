// Rotamer library: the table and the reader of its text records.
#include "sidechains/rotamer_library.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <bit>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include <sys/mman.h>

#include "parallel.h"

namespace kestrelon {

namespace {

constexpr int kRecordIntegers = 4;
constexpr int kRecordReals = 9;

constexpr int kStoredReals = RotamerTable::fieldCount;  // the reals after these are only checked

// Blank, tab, line feed, vertical tab, form feed, carriage return.
bool isBlank(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') < 5; }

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

// [-]digits[.digits] with 1 to 19 digits, ending at a blank or the end of the text: the
// form nearly every library number has. Returns where it ends, with the digits as one
// integer and how many stand after the point; null for anything else.
const char* scanFixedPoint(const char* p, const char* end, std::uint64_t& digits, int& fraction,
                           bool& negative) {
    negative = p != end && *p == '-';
    if (negative) ++p;
    std::uint64_t m = 0;
    const char* const first = p;
    for (; p != end && unsigned(*p - '0') < 10u; ++p) m = m * 10 + unsigned(*p - '0');
    std::ptrdiff_t count = p - first;
    fraction = 0;
    if (p != end && *p == '.') {
        const char* const point = ++p;
        for (; p != end && unsigned(*p - '0') < 10u; ++p) m = m * 10 + unsigned(*p - '0');
        fraction = int(p - point);
        count += fraction;
    }
    if (count == 0 || count > kMantissaDigits || (p != end && !isBlank(*p))) return nullptr;
    digits = m;  // no overflow in 19 digits
    return p;
}

// The next token as a number of each kind. The common plain forms are scanned in place
// (a number must end at a blank or the end of the text); anything else goes through the
// general parser on the whole token, so every path accepts and rejects the same tokens
// and gives the same bits. On failure pos is left at the start of the token that is not
// a number (the end of the text when there is none), so the caller can say where
// reading stopped.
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
    std::uint64_t digits = 0;
    int fraction = 0;
    bool negative = false;
    const char* stop = scanFixedPoint(begin, end, digits, fraction, negative);
    if (stop != nullptr && digits <= kLargestExactMantissa) {
        // Both operands exact, so one correctly rounded division (19 digits after the
        // point at most) gives the correctly rounded value.
        double magnitude = double(digits);
        if (fraction > 0) magnitude /= kExactPowersOfTen[fraction];
        value = negative ? -magnitude : magnitude;
        pos += std::size_t(stop - begin);
        return true;
    }
    stop = scanPlainDecimal(begin, end, value);
    if (stop != nullptr && (stop == end || isBlank(*stop))) {
        pos += std::size_t(stop - begin);
        return true;
    }
    std::size_t after = pos;
    if (!parseReal(nextToken(text, after), value)) return false;
    pos = after;
    return true;
}

// A real that is only checked: any fixed-point token of at most 19 digits is a finite
// number whatever its value, so only other forms need the parser.
bool skipReal(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    const char* const begin = text.data() + pos;
    std::uint64_t digits = 0;
    int fraction = 0;
    bool negative = false;
    if (const char* stop = scanFixedPoint(begin, text.data() + text.size(), digits, fraction, negative)) {
        pos += std::size_t(stop - begin);
        return true;
    }
    double ignored = 0.0;
    return readReal(text, pos, ignored);
}

// The short-token reader looks at most this many bytes from a token's first byte on (a
// sign, eight bytes of digits and point, the byte after them).
constexpr std::size_t kShortTokenReach = 10;

constexpr std::uint64_t kOnes = 0x0101010101010101u;

// Bytes [0, n) of a word, n from 0 to 8.
constexpr std::array<std::uint64_t, 9> kLowBytes = {
    0x0u, 0xffu, 0xffffu, 0xffffffu, 0xffffffffu, 0xffffffffffu, 0xffffffffffffu, 0xffffffffffffffu,
    0xffffffffffffffffu};

// A short fixed-point token: [-]digits[.digits] with 1 to 7 digits, number and point in
// at most 8 bytes, then a blank: the form nearly every library number has. It is read
// eight bytes at a time with no branch on its length, so token lengths that vary from
// one number to the next cost no mispredictions. Needs kShortTokenReach bytes from p.
// Returns where the token ends, or null for anything else (which the scalar paths then
// read: they give the same bits).
[[gnu::always_inline]] inline const char* scanShortToken(const char* p, std::uint64_t& digits, int& fraction,
                                                        bool& point, bool& negative) {
    negative = *p == '-';
    p += negative ? 1 : 0;
    std::uint64_t word;  // p[0] in the low byte
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const std::uint64_t x = word ^ (kOnes * '0');  // digits become 0..9
    // High bit of each byte that is not a digit: its low seven bits plus 0x76 pass 0x7f
    // exactly when they exceed 9, and no byte carries into the next. The same with 0x7f
    // marks the bytes that are not zero, here after the point has been made zero.
    const std::uint64_t lowSeven = kOnes * 0x7f;
    const std::uint64_t high = kOnes * 0x80;
    const std::uint64_t notDigit = (((x & lowSeven) + kOnes * 0x76) | x) & high;
    const std::uint64_t y = word ^ (kOnes * '.');
    const std::uint64_t isPoint = ~(((y & lowSeven) + lowSeven) | y) & high;
    const std::uint64_t ends = notDigit & ~isPoint;
    const unsigned length = ends == 0 ? 8u : unsigned(std::countr_zero(ends)) / 8;
    const std::uint64_t points = isPoint & kLowBytes[length];
    point = points != 0;
    const unsigned at = point ? unsigned(std::countr_zero(points)) / 8 : length;  // the point's byte
    const unsigned count = length - (point ? 1u : 0u);
    if (count == 0 || count > 7 || (points & (points - 1)) != 0 || !isBlank(p[length])) return nullptr;
    fraction = int(count - at);
    // The digits with the point taken out, first in byte 0, moved to the top so that
    // leading zero bytes pad them, then combined pairwise: 2, 4, then 8 digits.
    std::uint64_t packed = ((x & kLowBytes[at]) | ((x >> 8) & ~kLowBytes[at])) & kLowBytes[count];
    packed <<= 8 * (8 - count);
    packed = (packed * 10 + (packed >> 8)) & 0x00ff00ff00ff00ffu;
    packed = (packed * 100 + (packed >> 16)) & 0x0000ffff0000ffffu;
    digits = (packed * 10000 + (packed >> 32)) & 0xffffffffu;
    return p + length;
}

// The window of text a record of short tokens is looked for in: wider than nearly every
// library line, and a record that does not fit is read on the scalar paths.
constexpr std::size_t kRecordWindow = 64;

// Bit k set when p[k] is a blank, for the kRecordWindow bytes from p on: eight words
// tested a byte at a time in parallel, with no load waiting on another.
std::uint64_t blankBits(const char* p) {
    const std::uint64_t lowSeven = kOnes * 0x7f;
    const std::uint64_t high = kOnes * 0x80;
    std::uint64_t bits = 0;
    for (std::size_t w = 0; w < kRecordWindow / 8; ++w) {
        std::uint64_t word;
        std::memcpy(&word, p + 8 * w, sizeof word);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        const std::uint64_t y = word ^ (kOnes * ' ');
        const std::uint64_t space = ~(((y & lowSeven) + lowSeven) | y) & high;
        // Tab to carriage return are 9..13: at least 9 and not at least 14, below 0x80.
        const std::uint64_t t = word & lowSeven;
        const std::uint64_t control = (t + kOnes * 0x77) & ~(t + kOnes * 0x72) & ~word & high;
        // The high bit of byte k to bit k of one byte.
        bits |= (((space | control) >> 7) * 0x0102040810204080u >> 56) << (8 * w);
    }
    return bits;
}

// Reads a whole record of short tokens that starts at p, where at least kRecordWindow +
// kShortTokenReach bytes remain. The tokens are found from one mask of the blanks in
// the window, so each is read independently of where the one before it ended. False
// when any token is not short or the record does not fit the window: the caller then
// reads the record again on the scalar paths, which read short tokens to the same
// values, so nothing is lost but time.
bool readShortRecord(const char*& p, long (&key)[kRecordIntegers], double (&values)[kStoredReals]) {
    const std::uint64_t blanks = blankBits(p);
    std::uint64_t starts = ~blanks & ((blanks << 1) | 1u);  // p[0] is not blank
    std::uint64_t digits = 0;
    int fraction = 0;
    bool point = false;
    bool negative = false;
    const char* end = nullptr;
    // Unrolled, so each field's kind is known where it is read and the checked-only
    // fields skip the arithmetic.
#pragma GCC unroll 13
    for (int i = 0; i < kRecordIntegers + kRecordReals; ++i) {
        if (starts == 0) return false;
        end = scanShortToken(p + std::countr_zero(starts), digits, fraction, point, negative);
        starts &= starts - 1;
        if (end == nullptr) return false;
        if (i < kRecordIntegers) {
            if (point) return false;
            key[i] = negative ? -long(digits) : long(digits);
        } else if (i < kRecordIntegers + kStoredReals) {
            const double magnitude = double(digits) / kExactPowersOfTen[fraction];  // both exact
            values[i - kRecordIntegers] = negative ? -magnitude : magnitude;
        }
    }
    p = end;
    return true;
}

// Reads one whole record from pos on, keeping the key and the stored reals. On failure
// pos is where reading stopped.
bool readRecord(std::string_view text, std::size_t& pos, long (&key)[kRecordIntegers],
                double (&values)[kStoredReals]) {
    if (text.size() - pos >= kRecordWindow + kShortTokenReach) {
        const char* p = text.data() + pos;
        if (readShortRecord(p, key, values)) {
            pos = std::size_t(p - text.data());
            return true;
        }
    }
    for (long& k : key) {
        if (!readInteger(text, pos, k)) return false;
    }
    for (double& v : values) {
        if (!readReal(text, pos, v)) return false;
    }
    for (int i = kStoredReals; i < kRecordReals; ++i) {
        if (!skipReal(text, pos)) return false;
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

namespace {

// The size of a huge page on the machines kestrelon runs on; elsewhere the advice is
// only advice, and a block works the same in ordinary pages.
constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

// A block of at least `bytes` that the kernel is asked to back with huge pages: a large
// block written once then faults in a handful of pages instead of thousands. Freed with
// std::free; nothing in it is initialised.
void* allocateHugePageBlock(std::size_t bytes) {
    bytes = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void* block = std::aligned_alloc(kHugePageBytes, bytes);
    if (block == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(block, bytes, MADV_HUGEPAGE);
#endif
    return block;
}

}  // namespace

void RotamerTable::allocateCells() {
    if (!cells_) cells_.reset(static_cast<double*>(allocateHugePageBlock(cellCount * sizeof(double))));
}

void RotamerTable::FreeCells::operator()(double* cells) const { std::free(cells); }

bool operator==(const RotamerTable& a, const RotamerTable& b) {
    if (a.filledRanks_ != b.filledRanks_ || a.hasEveryBinRecord_ != b.hasEveryBinRecord_) return false;
    for (int t = 0; t < RotamerTable::typeCount; ++t) {
        const auto& x = a.everyBinRecord_[std::size_t(t)];
        const auto& y = b.everyBinRecord_[std::size_t(t)];
        if (a.hasEveryBinRecord_[std::size_t(t)] && std::memcmp(x.data(), y.data(), sizeof x) != 0) return false;
    }
    constexpr std::size_t recordBytes = RotamerTable::fieldCount * sizeof(double);
    for (std::size_t bin = 0; bin < RotamerTable::binTotal; ++bin) {
        for (int rank = 0; rank < RotamerTable::rankCount; ++rank) {
            if (!(a.filledRanks_[bin] >> rank & 1u)) continue;
            const std::size_t cell = (bin * RotamerTable::rankCount + std::size_t(rank)) * RotamerTable::fieldCount;
            if (std::memcmp(&a.cells_[cell], &b.cells_[cell], recordBytes) != 0) return false;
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

// Thirteen one-digit numbers and their blanks.
constexpr std::size_t kShortestRecord = 2 * (kRecordIntegers + kRecordReals);

struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};

struct ParsedRecord {
    int key[kRecordIntegers];
    double values[kStoredReals];
};

// One stretch of the text. It owns the records whose first token starts before its
// limit (the next stretch's first guess); its last record may read on past the limit.
// Where its first record starts is guessed at a line start, since a library holds one
// record a line, and checked against where the stretch before ended.
struct Stretch {
    std::size_t begin = 0;
    std::size_t limit = 0;
    std::size_t finish = 0;  // just after the last record read
    ParsedRecord* records = nullptr;  // in-table records, in text order, in the shared block
    std::size_t count = 0;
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
    s.count = 0;
    s.skipped = 0;
    s.stopped = false;
    s.lowestType = RotamerTable::typeCount;
    s.highestType = -1;
    s.finish = s.begin;
    std::size_t pos = s.begin;
    long key[kRecordIntegers];
    double values[kStoredReals];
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
        ParsedRecord& r = s.records[s.count++];
        for (int i = 0; i < kRecordIntegers; ++i) r.key[i] = int(key[i]);
        std::copy(values, values + kStoredReals, r.values);
        s.lowestType = std::min(s.lowestType, r.key[0]);
        s.highestType = std::max(s.highestType, r.key[0]);
    }
}

}  // namespace

RotamerReadCounts readRotamerRecords(std::string_view text, RotamerTable& table, int threads,
                                     std::size_t bytesPerPart) {
    const std::size_t byteParts = text.size() / std::max<std::size_t>(bytesPerPart, 1);
    const int parts = int(std::min<std::size_t>(std::size_t(std::max(threads, 1)), byteParts));
    if (parts < kFewestRotamerParts) return readRotamerRecords(text, table);
    std::vector<Stretch> stretches(static_cast<std::size_t>(parts));
    for (int i = 1; i < parts; ++i) {
        const std::size_t nominal = text.size() / std::size_t(parts) * std::size_t(i);
        const std::size_t lineEnd = text.find('\n', nominal);
        stretches[std::size_t(i)].begin =
            lineEnd == std::string_view::npos ? text.size() : skipBlanks(text, lineEnd + 1);
    }
    // Every record takes at least kShortestRecord bytes, so a stretch holds at most its
    // length over that, plus the one that runs past its limit; it may later start further
    // on, never earlier.
    std::size_t capacity = 0;
    for (int i = 0; i < parts; ++i) {
        Stretch& s = stretches[std::size_t(i)];
        s.limit = i + 1 < parts ? stretches[std::size_t(i + 1)].begin : text.size();
        capacity += (s.limit - std::min(s.limit, s.begin)) / kShortestRecord + 1;
    }
    const std::unique_ptr<ParsedRecord[], FreeBlock> block(
        static_cast<ParsedRecord*>(allocateHugePageBlock(capacity * sizeof(ParsedRecord))));
    ParsedRecord* next = block.get();
    for (Stretch& s : stretches) {
        s.records = next;
        next += (s.limit - std::min(s.limit, s.begin)) / kShortestRecord + 1;
    }
    runParts(parts, parts, [&](int i) { parseStretch(text, stretches[std::size_t(i)]); });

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
        counts.stored += s.count;
        counts.skipped += s.skipped;
        if (s.stopped) {
            noteStop(text, s.recordStart, s.failedAt, counts);
            break;
        }
    }
    // A later record of the same key wins: each worker stores its own range of residue
    // types, taking the stretches in text order, so no two write one bin.
    if (counts.stored > 0) table.allocateCells();
    const int storers = std::min(parts, RotamerTable::typeCount);
    runParts(storers, storers, [&](int w) {
        const int low = RotamerTable::typeCount * w / storers;
        const int high = RotamerTable::typeCount * (w + 1) / storers;  // exclusive
        for (std::size_t i = 0; i < used; ++i) {
            const Stretch& s = stretches[i];
            if (s.highestType < low || s.lowestType >= high) continue;
            for (const ParsedRecord& r : std::span(s.records, s.count)) {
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
    double values[kStoredReals];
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
