// The reader of rotamer library text: records of thirteen numbers into the table, on one
// thread or split over several.
#include "sidechains/rotamer_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parallel.h"
#include "sidechains/huge_page_block.h"

namespace kestrelon {

namespace {

constexpr int kRecordIntegers = 4;
constexpr int kRecordReals = 9;

constexpr int kStoredReals = RotamerTable::fieldCount;  // the reals after these are only checked

// Blank, tab, line feed, vertical tab, form feed, carriage return.
bool isBlank(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') < 5; }

// Where the first byte from pos on that is not a blank stands; the end of the text when none does.
std::size_t skipBlanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    return pos;
}

// The next whitespace-delimited token from pos on; empty at the end of the text.
std::string_view nextToken(std::string_view text, std::size_t& pos) {
    pos = skipBlanks(text, pos);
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
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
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
        if (mantissa > kLargestExactMantissa || scale > kLargestExactPower || scale < -kLargestExactPower) {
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
const char* scanFixedPoint(const char* p, const char* end, std::uint64_t& digits, int& fraction, bool& negative) {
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

// The token at pos, which a scan of its plain form stopped at `stop` (null where the form
// is not plain): taken when the scan reached its end, else read whole by the general
// parser, so every path accepts and rejects the same tokens and gives the same bits.
template <class Number>
bool finishToken(std::string_view text, std::size_t& pos, const char* stop, Number& value,
                 bool (*parse)(std::string_view, Number&)) {
    const char* const end = text.data() + text.size();
    if (stop != nullptr && (stop == end || isBlank(*stop))) {
        pos = std::size_t(stop - text.data());
        return true;
    }
    std::size_t after = pos;
    if (!parse(nextToken(text, after), value)) return false;
    pos = after;
    return true;
}

// The next token as a number of each kind, the common plain forms scanned in place. On
// failure pos is left at the start of the token that is not a number (the end of the text
// when there is none), so the caller can say where reading stopped.
bool readInteger(std::string_view text, std::size_t& pos, long& value) {
    pos = skipBlanks(text, pos);
    return finishToken(text, pos, scanPlainInteger(text.data() + pos, text.data() + text.size(), value), value,
                       parseInteger);
}

bool readReal(std::string_view text, std::size_t& pos, double& value) {
    pos = skipBlanks(text, pos);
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
    return finishToken(text, pos, scanPlainDecimal(begin, end, value), value, parseReal);
}

// A real that is only checked: any fixed-point token of at most 19 digits is a finite
// number whatever its value, so only other forms need the parser.
bool skipReal(std::string_view text, std::size_t& pos) {
    pos = skipBlanks(text, pos);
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

// The window of text whose bytes are classified at once. A library line nearly always
// fits in one; a record that runs past it goes on in a window from its first unfinished
// field. A window is used only where kWindowReach bytes remain: a field is read as the
// eight bytes from its first digit or point, which is at most byte 63.
constexpr std::size_t kWindowBytes = 64;
constexpr std::size_t kWindowReach = kWindowBytes + 8;

// Bit k of each mask says what byte k of a window is.
struct WindowClasses {
    std::uint64_t blank = 0;
    std::uint64_t digit = 0;
    std::uint64_t point = 0;
    std::uint64_t minus = 0;
};

#if defined(__SSE2__)
// Sixteen bytes a compare, with no branch on any of them.
[[gnu::always_inline]] inline WindowClasses classifyWindow(const char* p) {
    WindowClasses c;
#pragma GCC unroll 4
    for (std::size_t k = 0; k < kWindowBytes / 16; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        // Bytes from low to low + span: v - low, wrapping, is at most span, so the
        // saturating subtraction of span leaves zero.
        const auto within = [v](char low, char span) {
            const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8(low));
            return _mm_cmpeq_epi8(_mm_subs_epu8(offset, _mm_set1_epi8(span)), _mm_setzero_si128());
        };
        const auto bits = [k](__m128i bytes) { return std::uint64_t(unsigned(_mm_movemask_epi8(bytes))) << (16 * k); };
        c.blank |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), within('\t', 4)));
        c.digit |= bits(within('0', 9));
        c.point |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('.')));
        c.minus |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')));
    }
    return c;
}
#else
WindowClasses classifyWindow(const char* p) {
    WindowClasses c;
    for (std::size_t k = 0; k < kWindowBytes; ++k) {
        const std::uint64_t bit = std::uint64_t(1) << k;
        if (isBlank(p[k])) c.blank |= bit;
        if (unsigned(p[k] - '0') < 10u) c.digit |= bit;
        if (p[k] == '.') c.point |= bit;
        if (p[k] == '-') c.minus |= bit;
    }
    return c;
}
#endif

// The fields of a window that starts at a field's first byte: where each starts and
// where each ends (the blank after it), and the bytes that no short field holds.
struct WindowFields {
    std::uint64_t starts = 0;
    std::uint64_t ends = 0;
    std::uint64_t bad = 0;
    std::uint64_t digit = 0;
};

// A short field is a minus or none, then digits and points with one point at most and
// one digit at least. Every field of the window is checked at once: its bytes, that it
// has a digit (its first one stands after a minus, a point, or both at most) and that
// it has no second point. Only lengths are left to check field by field.
[[gnu::always_inline]] inline WindowFields windowFields(const WindowClasses& c) {
    WindowFields w;
    w.digit = c.digit;
    const std::uint64_t inField = ~c.blank;
    w.starts = inField & ((c.blank << 1) | 1u);  // the byte before the window counts as a blank
    w.ends = c.blank & ~(c.blank << 1) & ~std::uint64_t(1);
    w.bad = inField & ~(c.digit | c.point | (c.minus & w.starts));
    const std::uint64_t lead = c.digit | (c.point & (c.digit >> 1));
    w.bad |= w.starts & ~(lead | (c.minus & (lead >> 1)));
    // A carry from each field's first byte runs through the bytes that are not points and
    // stops at the field's first point (or at the blank after it); a field may start
    // with its point. Every point not reached so is a field's second.
    const std::uint64_t notPoint = inField & ~c.point;
    const std::uint64_t firstPoints = ((notPoint + (w.starts & notPoint)) | w.starts) & c.point;
    w.bad |= c.point & ~firstPoints;
    return w;
}

// The fields of the window at p, out of line for the rare record that runs past its first.
[[gnu::noinline]] WindowFields fieldsOfLaterWindow(const char* p) { return windowFields(classifyWindow(p)); }

constexpr std::uint64_t kOnes = 0x0101010101010101u;

// The high bit of each byte of x that is zero, and of no other (no carry crosses a byte).
constexpr std::uint64_t zeroBytes(std::uint64_t x) {
    const std::uint64_t lowSeven = kOnes * 0x7f;
    return ~(((x & lowSeven) + lowSeven) | x) & kOnes * 0x80;
}

// Eight digit values, the most significant in byte 0, to their number: combined
// pairwise, 2, 4, then 8 digits, with no carry from one lane into the next.
constexpr std::uint64_t eightDigits(std::uint64_t w) {
    w = (w * 10 + (w >> 8)) & 0x00ff00ff00ff00ffu;
    w = (w * 100 + (w >> 16)) & 0x0000ffff0000ffffu;
    return (w * 10000 + (w >> 32)) & 0xffffffffu;
}

// How a short field's word is closed up around its point: indexed by the point's byte,
// 8 for none, the bytes before it (moved up one byte into its place), the bytes after it
// (left where they are) and how many digits stand after it.
struct PointSplit {
    std::uint64_t before;
    std::uint64_t after;
    int fraction;
};

constexpr std::array<PointSplit, 9> kPointSplits = [] {
    std::array<PointSplit, 9> splits{};
    for (int k = 0; k < 8; ++k) {
        const std::uint64_t upToPoint = (std::uint64_t(1) << (8 * k)) - 1;  // bytes [0, k)
        const std::uint64_t throughPoint = k == 7 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * k + 8)) - 1;
        splits[std::size_t(k)] = {upToPoint, ~throughPoint, 7 - k};
    }
    splits[8] = {0, ~std::uint64_t(0), 0};
    return splits;
}();

// What a record does with each of its fields.
enum class FieldUse { Key, Kept, Checked };

// The checked-only fields of at most this many bytes are finite numbers (19 digits at
// most), so the scalar paths accept them whatever their value.
constexpr unsigned kLongestCheckedField = 19;

// The short field of window bytes [s, e), which windowFields has passed. A key or kept
// field of at most eight digits and point is read to the same value as the scalar paths
// read it: its digits make an integer below 10^8, an exact double, and 10^k for k <= 7
// is exact too, so one correctly rounded division gives the correctly rounded value.
// False for anything else, which the scalar paths then read.
template <FieldUse use>
[[gnu::always_inline]] inline bool readShortField(const char* window, const WindowFields& fields, unsigned s,
                                                  unsigned e, long& key, double& value) {
    const char* t = window + s;
    if constexpr (use == FieldUse::Checked) {
        return e - s <= kLongestCheckedField;
    } else if constexpr (use == FieldUse::Key) {
        // Nearly every key is one or two digits: those are read without the word below.
        if (e - s == 1) {  // a field of one byte has a digit
            key = t[0] - '0';
            return true;
        }
        if (e - s == 2 && (fields.digit >> s & 3u) == 3u) {
            key = (t[0] - '0') * 10 + (t[1] - '0');
            return true;
        }
    }
    if constexpr (use != FieldUse::Checked) {
        const unsigned negative = *t == '-' ? 1u : 0u;
        const unsigned length = e - s - negative;  // digits and point
        if (length - 1u >= 8u) return false;       // a lone minus too, before the window's checks
        std::uint64_t word;                        // t[negative] in the low byte
        std::memcpy(&word, t + negative, sizeof word);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        // Digits to 0..9 and the field's last byte to byte 7: the bytes past the field
        // leave at the top, zero bytes (leading zeros) come in below its first.
        word = (word ^ kOnes * '0') << (8 * (8 - length));
        const std::uint64_t points = zeroBytes(word ^ kOnes * ('.' ^ '0'));
        if constexpr (use == FieldUse::Key) {
            if (points != 0) return false;
            const long digits = long(eightDigits(word));
            key = negative ? -digits : digits;
        } else {
            const PointSplit& split = kPointSplits[std::size_t(std::countr_zero(points)) / 8];
            word = ((word & split.before) << 8) | (word & split.after);
            const double magnitude = double(eightDigits(word)) / kExactPowersOfTen[split.fraction];
            value = negative ? -magnitude : magnitude;
        }
        return true;
    }
}

// Reads a whole record of short fields that starts at p (not a blank), up to end. Each
// window's bytes are classified at once, so the fields are found from masks with no
// branch per byte and checked together. False when any field is not short, a window
// would pass the end, or a field is longer than a window: the caller then reads the
// record again on the scalar paths, which give short fields the same values, so nothing
// is lost but time.
bool readShortRecord(const char*& p, const char* end, long (&key)[kRecordIntegers], double (&values)[kStoredReals]) {
    const char* window = p;
    if (std::size_t(end - window) < kWindowReach) return false;
    WindowFields fields = windowFields(classifyWindow(window));
    unsigned lastEnd = 0;  // the blank after the last field taken from this window
    long ignoredKey = 0;
    double ignoredValue = 0.0;
#pragma GCC unroll 13
    for (int i = 0; i < kRecordIntegers + kRecordReals; ++i) {
        if (fields.ends == 0) [[unlikely]] {
            // Starts and ends alternate, so at most the field in hand is unfinished; the
            // next window starts at its first byte.
            if (fields.starts == 0 || (fields.bad & ((std::uint64_t(1) << lastEnd) - 1)) != 0) return false;
            window += std::countr_zero(fields.starts);
            if (std::size_t(end - window) < kWindowReach) return false;
            fields = fieldsOfLaterWindow(window);
            lastEnd = 0;
            if (fields.ends == 0) return false;
        }
        // Neither mask is empty: an end follows each start.
        const unsigned s = unsigned(__builtin_ctzll(fields.starts));
        const unsigned e = unsigned(__builtin_ctzll(fields.ends));
        fields.starts &= fields.starts - 1;
        fields.ends &= fields.ends - 1;
        lastEnd = e;
        bool read;
        if (i < kRecordIntegers) {
            read = readShortField<FieldUse::Key>(window, fields, s, e, key[i], ignoredValue);
        } else if (i < kRecordIntegers + kStoredReals) {
            read = readShortField<FieldUse::Kept>(window, fields, s, e, ignoredKey, values[i - kRecordIntegers]);
        } else {
            read = readShortField<FieldUse::Checked>(window, fields, s, e, ignoredKey, ignoredValue);
        }
        if (!read) return false;
    }
    if ((fields.bad & ((std::uint64_t(1) << lastEnd) - 1)) != 0) return false;
    p = window + lastEnd;
    return true;
}

// Reads one whole record from pos on, keeping the key and the stored reals. On failure
// pos is where reading stopped.
bool readRecord(std::string_view text, std::size_t& pos, long (&key)[kRecordIntegers], double (&values)[kStoredReals]) {
    const char* p = text.data() + pos;
    if (readShortRecord(p, text.data() + text.size(), key, values)) {
        pos = std::size_t(p - text.data());
        return true;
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

// Digits with an optional sign: how a whole number is written.
bool wholeNumberForm(std::string_view token) {
    token = dropPlus(token);
    if (!token.empty() && token[0] == '-') token.remove_prefix(1);
    return !token.empty() && std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Why reading stopped at the token at failedAt, in the record that starts at recordStart.
// In a whole-number field, a token written as a whole number stopped reading only by being
// too large to hold: asked first, since past the double range the general parser refuses
// it too. Any other token the general parser takes as a finite number is written in another
// form (1.0, 1e0). Worked out only once reading has stopped, so the record loop never pays
// for it.
RotamerReadEnd stopReason(std::string_view text, std::size_t recordStart, std::size_t failedAt) {
    int field = 0;
    for (std::size_t pos = recordStart; skipBlanks(text, pos) < failedAt; ++field) nextToken(text, pos);
    if (field >= kRecordIntegers) return RotamerReadEnd::NotANumber;
    std::size_t pos = failedAt;
    const std::string_view token = nextToken(text, pos);
    if (wholeNumberForm(token)) return RotamerReadEnd::WholeNumberTooLarge;
    double value = 0.0;
    return parseReal(token, value) ? RotamerReadEnd::NotAWholeNumber : RotamerReadEnd::NotANumber;
}

// Where and why reading ended early: a record cut short by the end of the text is
// placed at the line where it starts, a token that stopped reading at its own line.
void noteStop(std::string_view text, std::size_t recordStart, std::size_t failedAt, RotamerReadCounts& counts) {
    const bool cutShort = failedAt >= text.size();
    const std::size_t at = cutShort ? recordStart : failedAt;
    counts.end = cutShort ? RotamerReadEnd::CutShort : stopReason(text, recordStart, failedAt);
    counts.stopLine = 1 + std::size_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n'));
}

}  // namespace

namespace {

// Thirteen one-digit numbers and their blanks.
constexpr std::size_t kShortestRecord = 2 * (kRecordIntegers + kRecordReals);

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
    std::size_t finish = 0;           // just after the last record read
    ParsedRecord* records = nullptr;  // in-table records, in text order, in the shared block
    std::size_t count = 0;
    std::size_t skipped = 0;
    bool stopped = false;         // reading ended in this stretch before the end of the text
    std::size_t recordStart = 0;  // of the record being read when reading stopped
    std::size_t failedAt = 0;     // where that record failed
    int lowestType = RotamerTable::typeCount;
    int highestType = -1;
};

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
    const std::unique_ptr<ParsedRecord[], FreeHugePageBlock> block(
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
