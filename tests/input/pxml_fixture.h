// Builds small PXML texts section by section, so that tests can drop, break or reorder one
// section of an otherwise valid file.
#pragma once

#include <cstdio>
#include <string>

namespace kestrelon::testing {

// Backbone atom `atom` (0 N, 1 CA, 2 C) of residue `i` as a PDB ATOM line, on a
// straight extended chain with distinct coordinates.
inline double fixtureCoord(int i, int atom, int c) {
    static const double offsets[3][3] = {{-1.125, 0.5, 0.25}, {0.0, 0.0, 0.0}, {1.25, 0.375, -0.5}};
    return (c == 0 ? 3.75 * i : 0.125 * i * c) + offsets[atom][c];
}

inline std::string atomLine(int i, int atom) {
    static const char* names[3] = {" N  ", " CA ", " C  "};
    char buf[128];
    std::snprintf(buf, sizeof buf, "ATOM  %5d %-4s ALA A%4d    %8.3f%8.3f%8.3f  1.00  0.00           %c",
                  3 * i + atom + 1, names[atom], i + 1, fixtureCoord(i, atom, 0), fixtureCoord(i, atom, 1),
                  fixtureCoord(i, atom, 2), names[atom][1]);
    return buf;
}

struct PxmlFixture {
    int residues = 9;
    std::string proteinTag = "<protein length=\"9\" name=\"tiny\">\n";
    std::string sequence = "<amino_acids>\nMKTAYIAKQ\n</amino_acids>\n";
    std::string secondary = "<secondary_structure>\n<predicted>\nCHHHHEEEC\n</predicted>\n</secondary_structure>\n";
    std::string accessibility = "<solvent_acc>\n<predicted>\ne--e-e--e\n</predicted>\n</solvent_acc>\n";
    std::string contacts;  // no contact map unless a test sets one
    std::string coordsOpen = "<coords>\n<bbone>\n<model>\n";
    std::string coordsClose = "</model>\n</bbone>\n</coords>\n";
    std::string closing = "</protein>\n";

    std::string coordinateLines() const {
        std::string lines;
        for (int i = 0; i < residues; ++i)
            for (int a = 0; a < 3; ++a) lines += atomLine(i, a) + "\n";
        return lines;
    }

    // `coordinates` replaces the generated block when set.
    std::string text(const std::string* coordinates = nullptr) const {
        return proteinTag + sequence + secondary + accessibility + contacts + coordsOpen +
               (coordinates ? *coordinates : coordinateLines()) + coordsClose + closing;
    }
};

inline std::string contactSection(const std::string& body) {
    return "<contact_map>\n<predicted>\n" + body + "\n</predicted>\n</contact_map>\n";
}

}  // namespace kestrelon::testing
