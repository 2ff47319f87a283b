// Test fixture: a real chain read from a PDB file, in the layouts the side-chain model
// takes from the engine (reduced coordinates [L][7][3], phi/psi rows [L][7]).
#pragma once

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/vec_operations.h"
#include "sidechains/side_chains.h"
#include "support/files.h"

namespace kestrelon::testing_support {

// A type index is the letter's position in this string. For example, 'A' is 0, 'P' is 12 and 'Q'
// is 13. These are the indices passed to SideChains.
inline constexpr const char* kOneLetterOrder = "ACDEFGHIKLMNPQRSTVWY";

// Returns -1 for any letter not in the list.
inline int typeIndex(char letter) {
    const std::string order(kOneLetterOrder);
    const auto at = order.find(letter);
    return at == std::string::npos ? -1 : int(at);
}

// Letters outside the list become -1 entries.
inline std::vector<int> typesOf(const std::string& sequence) {
    std::vector<int> types;
    for (char c : sequence) types.push_back(typeIndex(c));
    return types;
}

struct Point {
    double x[3];
};

// Backbone slots per residue are 0 N, 1 CA, 2 C, 3 O, 4 amide H, 5 CB and 6 a copy of CB. Each
// phipsi row holds phi, psi and, in column 6, the type; the other columns stay 0.
struct RealChain {
    std::string sequence;
    std::vector<int> types;
    std::vector<double> backbone;  // [L][7][3]
    std::vector<double> phipsi;    // [L][7]
    // Observed heavy atoms by residue and trimmed atom name.
    std::vector<std::map<std::string, Point>> atoms;

    int length() const { return int(sequence.size()); }
    // Slot s of residue res starts at (res × 7 + s) × 3. For example, residue 2, slot 5 starts at
    // 57.
    double* slot(int res, int s) { return &backbone[(std::size_t(res) * 7 + std::size_t(s)) * 3]; }
};

// Strips spaces only. An all-blank string gives "".
inline std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    const auto e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Reads the ATOM records of a one-chain PDB file; residues in file order.
inline RealChain readRealChain(const std::string& path) {
    // at() throws std::out_of_range for any residue name not in this table.
    static const std::map<std::string, char> kThreeToOne = {
        {"ALA", 'A'}, {"CYS", 'C'}, {"ASP", 'D'}, {"GLU", 'E'}, {"PHE", 'F'}, {"GLY", 'G'}, {"HIS", 'H'},
        {"ILE", 'I'}, {"LYS", 'K'}, {"LEU", 'L'}, {"MET", 'M'}, {"ASN", 'N'}, {"PRO", 'P'}, {"GLN", 'Q'},
        {"ARG", 'R'}, {"SER", 'S'}, {"THR", 'T'}, {"VAL", 'V'}, {"TRP", 'W'}, {"TYR", 'Y'}};
    RealChain chain;
    std::istringstream in(slurp(path));
    std::string line;
    std::string lastKey;
    while (std::getline(in, line)) {
        // 54 characters are needed to hold the z field, which ends at column 53.
        if (line.rfind("ATOM", 0) != 0 || line.size() < 54) continue;
        // Columns 17–26 cover residue name, chain, residue number and insertion code. A change in
        // any of them starts a new residue. The alternate-location column is not part of the key.
        const std::string key = line.substr(17, 10);
        if (key != lastKey) {
            lastKey = key;
            chain.sequence += kThreeToOne.at(line.substr(17, 3));
            chain.atoms.emplace_back();
        }
        Point p{{std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)), std::stod(line.substr(46, 8))}};
        // A repeated atom name within a residue overwrites the earlier entry, so the last one read
        // wins.
        chain.atoms.back()[trim(line.substr(12, 4))] = p;
    }
    const int n = chain.length();
    chain.types = typesOf(chain.sequence);
    chain.backbone.assign(std::size_t(n) * 7 * 3, 0.0);
    chain.phipsi.assign(std::size_t(n) * 7, 0.0);
    for (int i = 0; i < n; ++i) {
        auto& a = chain.atoms[std::size_t(i)];
        const char* names[] = {"N", "CA", "C", "O"};
        for (int s = 0; s < 4; ++s) {
            // at() throws if a residue lacks N, CA, C or O.
            for (int k = 0; k < 3; ++k) chain.slot(i, s)[k] = a.at(names[s]).x[k];
        }
        const double* n0 = chain.slot(i, 0);
        const double* ca = chain.slot(i, 1);
        const double* c = chain.slot(i, 2);
        // Amide H 1.0 Å from N, away from the previous C and from CA.
        double away[3] = {0, 0, 0};
        double u[3];
        double v[3];
        for (int k = 0; k < 3; ++k) v[k] = n0[k] - ca[k];
        unitVectorPass(v, u);
        for (int k = 0; k < 3; ++k) away[k] += u[k];
        // The first residue has no preceding C, so H lies only along CA->N. For the others, H lies
        // along the normalized sum of the two unit vectors pointing away from CA and from the
        // previous C.
        if (i > 0) {
            const double* prevC = chain.slot(i - 1, 2);
            for (int k = 0; k < 3; ++k) v[k] = n0[k] - prevC[k];
            unitVectorPass(v, u);
            for (int k = 0; k < 3; ++k) away[k] += u[k];
        }
        unitVectorPass(away, u);
        for (int k = 0; k < 3; ++k) chain.slot(i, 4)[k] = n0[k] + u[k];
        // CB: observed, or ideal for glycine.
        if (a.count("CB") != 0) {
            for (int k = 0; k < 3; ++k) chain.slot(i, 5)[k] = a.at("CB").x[k];
        } else {
            double b[3];
            double cc[3];
            double nn[3];
            for (int k = 0; k < 3; ++k) {
                b[k] = ca[k] - n0[k];
                cc[k] = c[k] - ca[k];
            }
            crossProductPass(b, cc, nn);
            for (int k = 0; k < 3; ++k) {
                // Without an observed CB, one is built from CA as a fixed combination of N->CA,
                // CA->C and their cross product.
                chain.slot(i, 5)[k] = -0.58273431 * nn[k] + 0.56802827 * b[k] - 0.54067466 * cc[k] + ca[k];
            }
        }
        // Slot 6 holds a copy of CB.
        for (int k = 0; k < 3; ++k) chain.slot(i, 6)[k] = chain.slot(i, 5)[k];
    }
    for (int i = 0; i < n; ++i) {
        double* row = &chain.phipsi[std::size_t(i) * 7];
        // phi is the dihedral C(i-1), N, CA, C. It is set to 180 for the first residue, which has
        // no preceding C.
        row[0] =
            i == 0 ? 180.0 : calcDihedral(chain.slot(i - 1, 2), chain.slot(i, 0), chain.slot(i, 1), chain.slot(i, 2));
        // psi is the dihedral N, CA, C, N(i+1). It is set to 180 for the last residue.
        row[1] = i == n - 1 ? 180.0
                            : calcDihedral(chain.slot(i, 0), chain.slot(i, 1), chain.slot(i, 2), chain.slot(i + 1, 0));
        row[6] = double(chain.types[std::size_t(i)]);
    }
    return chain;
}

}  // namespace kestrelon::testing_support
