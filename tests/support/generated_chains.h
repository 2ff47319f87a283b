// Chains made from the real examples for tests that compare runs: mutated and charge-rich
// sequences, compressed and noisy backbones, stacked copies, windows and joined chains,
// written as a PDB file (every heavy atom, for the side-chain model's fixtures) and as a
// PXML input (N, CA, C, for the real binary). The noise is a fixed pseudo-random sequence,
// so every input is the same on every run.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"

namespace kestrelon::testing_support {

struct GeneratedResidue {
    char letter = 'A';
    char secondary = 'C';
    char accessibility = '-';
    std::vector<std::pair<std::string, std::array<double, 3>>> atoms;  // name, position, in file order
};
using GeneratedChain = std::vector<GeneratedResidue>;

// A fixed pseudo-random sequence in [0, 1).
class FixedNoise {
public:
    explicit FixedNoise(std::uint64_t seed) : state_(seed * 2654435761u + 1) {}
    double next() {
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        return double(state_ >> 11) / 9007199254740992.0;
    }

private:
    std::uint64_t state_;
};

inline const std::map<std::string, char>& threeToOne() {
    static const std::map<std::string, char> map = {
        {"ALA", 'A'}, {"CYS", 'C'}, {"ASP", 'D'}, {"GLU", 'E'}, {"PHE", 'F'}, {"GLY", 'G'}, {"HIS", 'H'},
        {"ILE", 'I'}, {"LYS", 'K'}, {"LEU", 'L'}, {"MET", 'M'}, {"ASN", 'N'}, {"PRO", 'P'}, {"GLN", 'Q'},
        {"ARG", 'R'}, {"SER", 'S'}, {"THR", 'T'}, {"VAL", 'V'}, {"TRP", 'W'}, {"TYR", 'Y'}};
    return map;
}

inline std::string oneToThree(char letter) {
    for (const auto& [three, one] : threeToOne())
        if (one == letter) return three;
    return "ALA";
}

inline std::string sectionOf(const std::string& text, const std::string& from, const std::string& open,
                             const std::string& close) {
    std::size_t a = text.find(open, text.find(from));
    if (a == std::string::npos) return "";
    a += open.size();
    std::string out;
    for (std::size_t i = a; i < text.find(close, a); ++i)
        if (!std::isspace(static_cast<unsigned char>(text[i]))) out += text[i];
    return out;
}

// An example's residues with their heavy atoms (from its PDB file) and its predicted
// secondary structure and accessibility (from its PXML file).
inline GeneratedChain exampleChain(const std::string& stem) {
    GeneratedChain chain;
    std::istringstream pdb(exampleFile(stem + ".pdb"));
    std::string line, lastKey;
    while (std::getline(pdb, line)) {
        if (line.rfind("ATOM", 0) != 0 || line.size() < 54) continue;
        const std::string key = line.substr(17, 10);
        if (key != lastKey) {
            lastKey = key;
            chain.emplace_back();
            chain.back().letter = threeToOne().at(line.substr(17, 3));
        }
        std::string name = line.substr(12, 4);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        chain.back().atoms.push_back(
            {name, {std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)), std::stod(line.substr(46, 8))}});
    }
    const std::string text = exampleFile(stem + ".pxml");
    const std::string secondary = sectionOf(text, "<secondary_structure", "<predicted>", "</predicted>");
    const std::string access = sectionOf(text, "<solvent_acc", "<predicted>", "</predicted>");
    for (std::size_t i = 0; i < chain.size() && i < secondary.size() && i < access.size(); ++i) {
        chain[i].secondary = secondary[i];
        chain[i].accessibility = access[i];
    }
    return chain;
}

// Every `every`-th residue (from `first`) takes the letter that the noise picks from `letters`.
// Atoms beyond CB are dropped where the letter changes: only the backbone and CB are read.
inline GeneratedChain mutated(GeneratedChain chain, const std::string& letters, int first, int every,
                              std::uint64_t seed) {
    FixedNoise noise(seed);
    for (std::size_t i = std::size_t(first); i < chain.size(); i += std::size_t(every)) {
        const char letter = letters[std::size_t(noise.next() * double(letters.size()))];
        if (letter == chain[i].letter) continue;
        chain[i].letter = letter;
        std::erase_if(chain[i].atoms, [](const auto& a) {
            return a.first != "N" && a.first != "CA" && a.first != "C" && a.first != "O" && a.first != "CB";
        });
    }
    return chain;
}

// Every coordinate scaled about the chain's centre.
inline GeneratedChain scaled(GeneratedChain chain, double factor) {
    std::array<double, 3> centre{};
    int count = 0;
    for (const GeneratedResidue& r : chain)
        for (const auto& a : r.atoms) {
            for (int k = 0; k < 3; ++k) centre[std::size_t(k)] += a.second[std::size_t(k)];
            ++count;
        }
    for (double& c : centre) c /= double(count);
    for (GeneratedResidue& r : chain)
        for (auto& a : r.atoms)
            for (int k = 0; k < 3; ++k)
                a.second[std::size_t(k)] =
                    centre[std::size_t(k)] + factor * (a.second[std::size_t(k)] - centre[std::size_t(k)]);
    return chain;
}

// Every coordinate moved by up to `amplitude` Å each way.
inline GeneratedChain noisy(GeneratedChain chain, double amplitude, std::uint64_t seed) {
    FixedNoise noise(seed);
    for (GeneratedResidue& r : chain)
        for (auto& a : r.atoms)
            for (double& c : a.second) c += amplitude * (2.0 * noise.next() - 1.0);
    return chain;
}

inline GeneratedChain window(const GeneratedChain& chain, int first, int count) {
    return GeneratedChain(chain.begin() + first, chain.begin() + first + count);
}

// b moved by `shift` and put after a, as one chain.
inline GeneratedChain joined(GeneratedChain a, GeneratedChain b, std::array<double, 3> shift) {
    for (GeneratedResidue& r : b)
        for (auto& atom : r.atoms)
            for (int k = 0; k < 3; ++k) atom.second[std::size_t(k)] += shift[std::size_t(k)];
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline void writePdb(const GeneratedChain& chain, const std::string& path) {
    std::ofstream out(path);
    char line[96];
    int serial = 0;
    for (std::size_t i = 0; i < chain.size(); ++i)
        for (const auto& [name, p] : chain[i].atoms) {
            std::snprintf(line, sizeof line, "ATOM  %5d  %-3s %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00\n", ++serial,
                          name.c_str(), oneToThree(chain[i].letter).c_str(), int(i + 1), p[0], p[1], p[2]);
            out << line;
        }
}

inline std::string pxmlText(const GeneratedChain& chain, const std::string& name) {
    std::string sequence, secondary, access;
    for (const GeneratedResidue& r : chain) {
        sequence += r.letter;
        secondary += r.secondary;
        access += r.accessibility;
    }
    std::ostringstream out;
    out << "<protein length=\"" << chain.size() << "\" name=\"" << name << "\">\n<amino_acids>\n"
        << sequence << "\n</amino_acids>\n<secondary_structure>\n<predicted>\n"
        << secondary << "\n</predicted>\n</secondary_structure>\n<solvent_acc>\n<predicted>\n"
        << access << "\n</predicted>\n</solvent_acc>\n<coords>\n<bbone>\n<model>\n";
    char line[96];
    int serial = 0;
    for (std::size_t i = 0; i < chain.size(); ++i)
        for (const char* atom : {"N", "CA", "C"})
            for (const auto& [n, p] : chain[i].atoms)
                if (n == atom) {
                    std::snprintf(line, sizeof line,
                                  "ATOM  %5d  %-3s %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00           %c\n", ++serial,
                                  atom, oneToThree(chain[i].letter).c_str(), int(i + 1), p[0], p[1], p[2], atom[0]);
                    out << line;
                }
    out << "</model>\n</bbone>\n</coords>\n</protein>\n";
    return out.str();
}

// The generated set the comparing tests run: name and chain.
inline std::vector<std::pair<std::string, GeneratedChain>> generatedChains() {
    const GeneratedChain ubiquitin = exampleChain("1ubq_A");
    const GeneratedChain large = exampleChain("4ZHL_U");
    const std::string charged = "DEKRDEKRH";
    return {
        {"mutated", mutated(ubiquitin, "ACDEFGHIKLMNPQRSTVWY", 1, 2, 7)},
        {"charge_rich", mutated(window(large, 20, 40), charged, 0, 1, 11)},
        {"compressed", scaled(window(ubiquitin, 5, 40), 0.8)},
        {"noisy", noisy(window(large, 100, 30), 0.6, 3)},
        {"stacked", joined(window(ubiquitin, 0, 20), window(ubiquitin, 0, 20), {0.0, 0.0, 7.5})},
        {"window_9", window(large, 200, 9)},
        {"window_23", mutated(window(large, 60, 23), "FWYRKL", 2, 3, 5)},
    };
}

// The generated set plus one chain long enough that the pairs are listed again as the sweeps try
// wider rotamers: the largest example with ubiquitin beside it.
inline std::vector<std::pair<std::string, GeneratedChain>> generatedChainsWithLong() {
    auto inputs = generatedChains();
    inputs.emplace_back("long", joined(exampleChain("4ZHL_U"), exampleChain("1ubq_A"), {9.0, 6.0, 0.0}));
    return inputs;
}

}  // namespace kestrelon::testing_support
