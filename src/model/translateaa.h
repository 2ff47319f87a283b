// Three-letter residue names by one-letter code, as written into PDB files.
#pragma once

#include <cstddef>
#include <cstring>

#include "residue_types.h"

namespace kestrelon {

class translateaa {
public:
    static constexpr int kNames = 26;

    // k is the one-letter code minus 'A'. Codes that are no standard residue (B, J, O, U, X, Z)
    // read as ALA, and so does anything outside A..Z, so no caller can address outside the table.
    const char* aa123(int k) const {
        if (k < 0 || k >= kNames) return kResidueTypeNames[kAlanine];
        const int t = standardResidueType(static_cast<char>('A' + k));
        return kResidueTypeNames[static_cast<std::size_t>(t < 0 ? kAlanine : t)];
    }
    // Copies name k with its terminator into out (at least 4 characters) and returns out.
    char* aa123(int k, char* out) const {
        std::memcpy(out, aa123(k), 4);
        return out;
    }
};

}  // namespace kestrelon
