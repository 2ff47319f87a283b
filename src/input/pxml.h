// PXML: reader of the one input file of a run (length, name, sequence, predicted secondary
// structure and accessibility, optional predicted contact map, backbone N/CA/C coordinates),
// plus the PXML fragment writers and the one-letter residue code lookup.
//
// Sections are found by plain, case-sensitive substring search, not XML parsing. The
// constructor writes each section to `out` as it finds it and throws FatalError (standard
// error, status 1) on anything it cannot read; messages printed before a failure stay
// printed. The object is read-only after construction.
#pragma once

#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

#include "input/contact_map.h"

namespace kestrelon {

class PXML {
public:
    // Parses the whole input text. Progress and the no-contact-map warning go to `out`.
    explicit PXML(std::string text, std::ostream& out = std::cout);

    PXML(const PXML&) = delete;
    PXML& operator=(const PXML&) = delete;

    // Protein length L, at least 9.
    int getLength() const { return length; }

    // One character per residue, whitespace removed; each holds at least L characters
    // (only the first L describe residues). Letters are not validated here.
    std::string getAminoAcids() const { return aminoAcids; }
    std::string getSecondaryStructure() const { return secondaryStructure; }
    std::string getSolventAcc() const { return solventAcc; }
    const std::string& getProteinName() const { return proteinName; }

    // Backbone [L][3][3], contiguous: residue i, atom a (0 N, 1 CA, 2 C), coordinate c
    // (0 x, 1 y, 2 z) is at [(3·i + a)·3 + c], in Å.
    const std::vector<double>& getReadCoords_bbone() const { return readCoords_bbone; }
    // x, y, z of atom a of residue i.
    const double* getReadCoord(int i, int a) const {
        return &readCoords_bbone[(3 * static_cast<std::size_t>(i) + a) * 3];
    }

    // Predicted contact map: 1 for a predicted contact, 0 for none, and -1 everywhere when
    // the file has no contact map. Held in the file's layout (no cells without a map); the
    // engine shares it.
    const ContactMap& getContacts() const { return contactMap; }
    int getContact(int i, int j) const { return contactMap(i, j); }
    // The same as [L][L], row-major ([i·L + j]), made on each call (tests and tools).
    std::vector<int> getContactMap() const { return contactMap.rowMajor(); }

    // Predicted strand pairs [L][2], row-major ([i·2 + k]); no section fills it, so every
    // entry is -1.
    const std::vector<int>& getStrandPairs() const { return strandPairs; }

    // The whole input text with every carriage return removed.
    const std::string& getText() const { return pxmlText; }

    // Writes the text up to the line end before the first "</protein>" (all of it when
    // there is none), then opens a coordinate block: "<coords>\n<c_alpha>\n<predicted>\n".
    // Replaces the file. A failed open or write is fatal and leaves no file.
    void writeStartPXML(const std::string& path) const;
    // Appends "</predicted>\n</c_alpha>\n</coords>\n\n</protein>\n". A failed open or
    // write is fatal and leaves the file as it was.
    void writeEndPXML(const std::string& path) const;

    // out = in with every carriage return removed.
    static void dos2unix(std::string& out, const std::string& in);
    // Removes every newline, carriage return, space and tab, in place.
    static void remove_whitespace(std::string* s);
    // Ends the reading: throws FatalError(message + "\n", standard error, status 1).
    [[noreturn]] static void kill(const std::string& message);
    // As kill, with "PXML file not formatted properly".
    [[noreturn]] static void kill();

private:
    std::string aminoAcids;
    std::string secondaryStructure;
    std::string solventAcc;
    std::string proteinName;
    std::vector<double> readCoords_bbone;
    std::vector<int> strandPairs;
    ContactMap contactMap;
    int length = 0;
    std::string pxmlText;
};

// Residue type of a one-letter code as a double (residueType in residue_types.h: the
// twenty standard codes in type order, B as D, Z as Q, X as Y). Any other character writes
// "Error: Residue <c> is not a legal amino acid. " (no line end) to `out` and returns -1.0.
double aaletter2index(char c, std::ostream& out = std::cout);

}  // namespace kestrelon
