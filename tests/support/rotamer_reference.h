// A plain reading of rotamer library text, token by token with the general parsers, that
// the reader and its fast paths are checked against (by the tests and the fuzz target).
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

#include "sidechains/rotamer_reader.h"

namespace kestrelon::testing_support {

struct ReferenceReading {
    RotamerReadCounts counts;
    // The in-table records in text order: key, then the kept fields.
    std::vector<std::array<long, 4>> keys;
    std::vector<std::array<double, RotamerTable::fieldCount>> values;
};

inline bool referenceBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A leading '+' is taken as formatted stream input takes it.
inline std::string_view referenceDropPlus(std::string_view token) {
    if (token.size() > 1 && token[0] == '+' && token[1] != '+' && token[1] != '-') token.remove_prefix(1);
    return token;
}

inline bool referenceInteger(std::string_view token, long& value) {
    token = referenceDropPlus(token);
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, value);
    return !token.empty() && ec == std::errc() && ptr == end;
}

inline bool referenceReal(std::string_view token, double& value) {
    token = referenceDropPlus(token);
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, value, std::chars_format::general);
    return !token.empty() && ec == std::errc() && ptr == end && std::isfinite(value);
}

// Why a token that was not read as a whole number ends reading in a whole-number field:
// one sign at most and then digits alone is a whole number too large to hold, however many
// digits; a finite number otherwise written (a point, an exponent) is of the wrong kind;
// anything else is not a number.
inline RotamerReadEnd referenceWholeFieldEnd(std::string_view token) {
    std::string_view digits = referenceDropPlus(token);
    if (!digits.empty() && digits[0] == '-') digits.remove_prefix(1);
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos)
        return RotamerReadEnd::WholeNumberTooLarge;
    double value = 0.0;
    return referenceReal(token, value) ? RotamerReadEnd::NotAWholeNumber : RotamerReadEnd::NotANumber;
}

inline ReferenceReading referenceRead(std::string_view text) {
    struct Token {
        std::string_view text;
        std::size_t at;
    };
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < text.size();) {
        if (referenceBlank(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && !referenceBlank(text[j])) ++j;
        tokens.push_back({text.substr(i, j - i), i});
        i = j;
    }
    const auto lineOf = [&](std::size_t at) {
        return 1 + std::size_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n'));
    };
    ReferenceReading r;
    for (std::size_t first = 0; first < tokens.size(); first += 13) {
        std::array<long, 4> key{};
        std::array<double, RotamerTable::fieldCount> kept{};
        for (std::size_t f = 0; f < 13; ++f) {
            if (first + f == tokens.size()) {
                r.counts.end = RotamerReadEnd::CutShort;
                r.counts.stopLine = lineOf(tokens[first].at);
                return r;
            }
            const Token& t = tokens[first + f];
            double real = 0.0;
            const bool number = f < 4 ? referenceInteger(t.text, key[f]) : referenceReal(t.text, real);
            if (!number) {
                r.counts.end = f < 4 ? referenceWholeFieldEnd(t.text) : RotamerReadEnd::NotANumber;
                r.counts.stopLine = lineOf(t.at);
                return r;
            }
            if (f >= 4 && f - 4 < kept.size()) kept[f - 4] = real;
        }
        if (!RotamerTable::contains(key[0], key[1], key[2], key[3])) {
            ++r.counts.skipped;
            continue;
        }
        ++r.counts.stored;
        r.keys.push_back(key);
        r.values.push_back(kept);
    }
    return r;
}

// The table the reference records make, stored in text order.
inline void storeReference(const ReferenceReading& r, RotamerTable& table) {
    for (std::size_t i = 0; i < r.keys.size(); ++i) {
        const auto& k = r.keys[i];
        table.set(int(k[0]), int(k[1]), int(k[2]), int(k[3]), r.values[i].data());
    }
}

}  // namespace kestrelon::testing_support
