// Three-letter residue names by one-letter code, as written into PDB files.
#pragma once

#include <array>
#include <cstring>

namespace kestrelon {

class translateaa {
public:
    static constexpr int kNames = 26;

    // k is the one-letter code minus 'A'. Codes that are no standard residue (B, J, O, U, X, Z)
    // read as ALA, and so does anything outside A..Z, so no caller can address outside the table.
    const char* aa123(int k) const {
        if (k < 0 || k >= kNames) return kNames_[0];
        return kNames_[static_cast<std::size_t>(k)];
    }
    // Copies name k with its terminator into out (at least 4 characters) and returns out.
    char* aa123(int k, char* out) const {
        std::memcpy(out, aa123(k), 4);
        return out;
    }

private:
    static constexpr std::array<const char*, kNames> kNames_ = {
        "ALA", "ALA", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE", "ALA", "LYS", "LEU", "MET",
        "ASN", "ALA", "PRO", "GLN", "ARG", "SER", "THR", "ALA", "VAL", "TRP", "ALA", "TYR", "ALA"};
};

}  // namespace kestrelon
