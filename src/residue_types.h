// Residue types: the twenty standard amino acids in the order every per-type table uses, the
// one mapping from one-letter codes to types, and the types that rules name.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kestrelon {

inline constexpr int kResidueTypeCount = 20;

// One-letter code of each type, in type order: type t is kResidueTypeLetters[t].
inline constexpr std::string_view kResidueTypeLetters = "ACDEFGHIKLMNPQRSTVWY";
static_assert(kResidueTypeLetters.size() == kResidueTypeCount);

// Three-letter name of each type, in type order, as written into PDB files.
inline constexpr std::array<const char*, kResidueTypeCount> kResidueTypeNames = {
    "ALA", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE", "LYS", "LEU",
    "MET", "ASN", "PRO", "GLN", "ARG", "SER", "THR", "VAL", "TRP", "TYR"};

namespace residue_types_detail {

constexpr int kNoType = -1;

// Type by character code, built once from the letter order so that no second table can
// disagree with it. `ambiguous` adds the three codes the sequence reader accepts for a
// residue it cannot tell apart: B (D or N) as D, Z (E or Q) as Q, X (unknown) as Y.
constexpr std::array<signed char, 256> typeByCode(bool ambiguous) {
    std::array<signed char, 256> table{};
    for (auto& t : table) t = kNoType;
    for (int t = 0; t < kResidueTypeCount; ++t)
        table[static_cast<unsigned char>(kResidueTypeLetters[static_cast<std::size_t>(t)])] =
            static_cast<signed char>(t);
    if (ambiguous) {
        table['B'] = table['D'];
        table['Z'] = table['Q'];
        table['X'] = table['Y'];
    }
    return table;
}

inline constexpr std::array<signed char, 256> kStandardTypes = typeByCode(false);
inline constexpr std::array<signed char, 256> kReadTypes = typeByCode(true);

}  // namespace residue_types_detail

// Type of one of the twenty standard one-letter codes; -1 for any other character,
// B, Z and X included.
constexpr int standardResidueType(char c) {
    return residue_types_detail::kStandardTypes[static_cast<unsigned char>(c)];
}

// Type of a one-letter code as a sequence is read: the twenty standard codes, and B as D,
// Z as Q, X as Y; -1 for any other character.
constexpr int residueType(char c) { return residue_types_detail::kReadTypes[static_cast<unsigned char>(c)]; }

// Types that rules name.
inline constexpr int kAlanine = standardResidueType('A');
inline constexpr int kAspartate = standardResidueType('D');
inline constexpr int kGlutamate = standardResidueType('E');
inline constexpr int kGlycine = standardResidueType('G');
inline constexpr int kIsoleucine = standardResidueType('I');
inline constexpr int kLysine = standardResidueType('K');
inline constexpr int kAsparagine = standardResidueType('N');
inline constexpr int kProline = standardResidueType('P');
inline constexpr int kGlutamine = standardResidueType('Q');
inline constexpr int kArginine = standardResidueType('R');

}  // namespace kestrelon
