// Benchmark inputs: real example chains read from PXML, and longer inputs tiled from them.
#pragma once

#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace kestrelon::bench {

// One chain as the reader takes it: per-residue strings and the 3·L backbone ATOM lines.
struct Chain {
    std::string sequence;
    std::string secondary;
    std::string accessibility;
    std::vector<std::string> atoms;  // N, CA, C of every residue
};

inline std::string between(const std::string& text, std::size_t from, const std::string& open,
                           const std::string& close) {
    std::size_t a = text.find(open, from);
    if (a == std::string::npos) return "";
    a += open.size();
    const std::size_t b = text.find(close, a);
    return b == std::string::npos ? "" : text.substr(a, b - a);
}

inline std::string withoutBlanks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

// The sections of a complete example file (no error checks: the examples are known good).
inline Chain readChain(const std::string& text) {
    Chain c;
    c.sequence = withoutBlanks(between(text, 0, "<amino_acids>", "</amino_acids>"));
    c.secondary = withoutBlanks(between(text, text.find("<secondary_structure"), "<predicted>", "</predicted>"));
    c.accessibility = withoutBlanks(between(text, text.find("<solvent_acc"), "<predicted>", "</predicted>"));
    std::istringstream lines(between(text, 0, "<model>", "</model>"));
    for (std::string l; std::getline(lines, l);)
        if (l.rfind("ATOM", 0) == 0) c.atoms.push_back(l);
    return c;
}

// Copies of the chains, taken in turn, each centred on its own cell of a cubic lattice
// `spacing` Å apart (far beyond every cut-off), joined into one chain of exactly
// `length` residues (the last copy cut short); no contact map.
inline std::string tiledInput(const std::vector<Chain>& chains, int length, double spacing = 80.0,
                              const std::string& name = "tiled") {
    std::string seq, ss, sa;
    std::vector<std::string> atoms;
    int copies = 0;
    for (int total = 0; total < length; ++copies)
        total += int(chains[std::size_t(copies) % chains.size()].sequence.size());
    int side = 1;
    while (side * side * side < copies) ++side;

    char field[3][16];
    for (int k = 0; int(seq.size()) < length; ++k) {
        const Chain& c = chains[std::size_t(k) % chains.size()];
        const int take = std::min(int(c.sequence.size()), length - int(seq.size()));
        double centre[3] = {0.0, 0.0, 0.0};
        for (const std::string& l : c.atoms)
            for (int x = 0; x < 3; ++x) centre[x] += std::stod(l.substr(30 + 8 * std::size_t(x), 8));
        for (double& v : centre) v /= double(c.atoms.size());
        const double cell[3] = {spacing * (k % side), spacing * ((k / side) % side), spacing * (k / (side * side))};
        seq += c.sequence.substr(0, std::size_t(take));
        ss += c.secondary.substr(0, std::size_t(take));
        sa += c.accessibility.substr(0, std::size_t(take));
        for (int a = 0; a < 3 * take; ++a) {
            const std::string& l = c.atoms[std::size_t(a)];
            for (int x = 0; x < 3; ++x) {
                const double v = std::stod(l.substr(30 + 8 * std::size_t(x), 8)) - centre[x] + cell[x];
                std::snprintf(field[x], sizeof field[x], "%8.3f", v);
            }
            atoms.push_back(l.substr(0, 30) + field[0] + field[1] + field[2] + l.substr(54));
        }
    }
    std::ostringstream out;
    out << "<protein length=\"" << length << "\" name=\"" << name << length << "\">\n<amino_acids>\n"
        << seq << "\n</amino_acids>\n<secondary_structure>\n<predicted>\n"
        << ss << "\n</predicted>\n</secondary_structure>\n<solvent_acc>\n<predicted>\n"
        << sa << "\n</predicted>\n</solvent_acc>\n<coords>\n<bbone>\n<model>\n";
    for (const std::string& l : atoms) out << l << "\n";
    out << "</model>\n</bbone>\n</coords>\n</protein>\n";
    return out.str();
}

// Copies of one chain at the same place, every copy on top of the others: each residue has
// every copy of every residue near it, the worst case for what grows with near pairs.
inline std::string stackedInput(const Chain& chain, int length) { return tiledInput({chain}, length, 0.0, "stacked"); }

}  // namespace kestrelon::bench
