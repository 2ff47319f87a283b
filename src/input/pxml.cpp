// PXML: reads the input file's sections in a fixed order, reports each, and keeps them for
// the engine; also the fragment writers and the one-letter residue code lookup.
#include "input/pxml.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "error.h"
#include "output_file.h"
#include "residue_types.h"

namespace kestrelon {

namespace {

constexpr int kMinimumLength = 9;
constexpr int kAtomsPerResidue = 3;              // N, CA, C
constexpr std::size_t kXColumn = 30;             // 0-based start of x in a PDB ATOM line
constexpr std::size_t kFieldWidth = 8;           // x, y and z are 8 characters each
constexpr std::size_t kLastColumn = 54;          // z ends here (1-based)
constexpr std::size_t kPredictedTagLength = 11;  // "<predicted>"
constexpr std::size_t kLongestLengthShown = 40;  // characters of a too-large length quoted

const std::string kExampleLine = "See example pxml file: .../kestrelon1.0/examples/example.pxml.\n\n";

[[noreturn]] void missingSequence() {
    fail(
        "ERROR:\nPrimary sequence not found.\n"
        "Sequence should be between <amino_acids> </amino_acids> tags in pxml file.\n\n");
}
[[noreturn]] void missingSecondaryStructure() {
    fail(
        "ERROR:\nSecondary structure not found.\n"
        "SS should be between <secondary_structure><predicted> </predicted>"
        "</secondary_structure> tags in pxml file.\n\n");
}
[[noreturn]] void missingSolventAcc() {
    fail(
        "ERROR:\nSolvent accessibility not found.\n"
        "SA should be between <solvent_acc><predicted> </predicted></solvent_acc> tags in "
        "pxml file.\n\n");
}

// Engine tables are read for the first L characters of each string, so a shorter one
// cannot describe the protein.
void requireLength(const std::string& what, const std::string& value, int length, const char* unit) {
    if (value.size() < static_cast<std::size_t>(length)) {
        fail("ERROR:\n" + what + " has " + std::to_string(value.size()) + " " + unit +
             ", fewer than the protein length " + std::to_string(length) + ".\n\n");
    }
}

// Text between the first double quote at or after `from` and the next one; empty when
// either quote is missing.
std::string quotedValue(const std::string& text, std::size_t from) {
    const std::size_t open = text.find('"', from);
    if (open == std::string::npos) return {};
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string::npos) return {};
    return text.substr(open + 1, close - open - 1);
}

// A leading number: leading whitespace, an optional sign, then digits up to the first
// non-digit. `written` is the sign and digits as they stand; no digits give 0. The value
// saturates one step beyond int on either side, so a number too large to hold is known as
// such.
std::int64_t parseLeadingNumber(const std::string& s, std::string& written) {
    std::size_t i = 0;
    while (i < s.size() &&
           (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\v' || s[i] == '\f' || s[i] == '\r'))
        ++i;
    const std::size_t start = i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    constexpr std::int64_t beyond = static_cast<std::int64_t>(INT_MAX) + 1;
    std::int64_t value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        if (value > beyond) value = beyond;
    }
    written = s.substr(start, i - start);
    return negative ? -value : value;
}

// Text after `openEnd` up to `close` (or to the end of the text when `close` is missing).
std::string blockUntil(const std::string& text, std::size_t openEnd, const char* close) {
    const std::size_t end = text.find(close, openEnd);
    if (end == std::string::npos) return text.substr(openEnd);
    return text.substr(openEnd, end - openEnd);
}

// The "<predicted>" block at or after `tagPos`; false when there is none.
bool predictedBlock(const std::string& text, std::size_t tagPos, std::string& block) {
    const std::size_t open = text.find("<predicted>", tagPos);
    if (open == std::string::npos) return false;
    block = blockUntil(text, open + kPredictedTagLength, "</predicted>");
    PXML::remove_whitespace(&block);
    return true;
}

// One coordinate field; throws when it is not a complete finite number.
double coordinateField(std::string_view field, std::size_t lineNumber, std::string_view line) {
    std::size_t first = 0, last = field.size();
    while (first < last && (field[first] == ' ' || field[first] == '\t')) ++first;
    while (last > first && (field[last - 1] == ' ' || field[last - 1] == '\t')) --last;
    if (first < last && field[first] == '+' && last - first > 1 && field[first + 1] != '-') ++first;
    double value = 0.0;
    const char* begin = field.data() + first;
    const char* end = field.data() + last;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec == std::errc::result_out_of_range && ptr == end) {
        // Overflow or underflow: take the value the C library gives it (±HUGE_VAL, or a
        // tiny or zero value), so that only an overflow is rejected below.
        const std::string copy(begin, end);
        value = std::strtod(copy.c_str(), nullptr);
        ec = std::errc();
    }
    if (first == last || ec != std::errc() || ptr != end) {
        fail("ERROR:\nModel coordinate line " + std::to_string(lineNumber) +
             " has a coordinate field that is not a number:\n" + std::string(line) + "\n\n");
    }
    if (!std::isfinite(value)) {
        fail("ERROR:\nModel coordinate line " + std::to_string(lineNumber) + " has a coordinate that is not finite:\n" +
             std::string(line) + "\n\n");
    }
    return value;
}

// The <protein> tag's length: at least 9 and within int, else fatal.
int readLength(const std::string& t, std::size_t proteinPos) {
    const std::size_t lengthPos = t.find("length", proteinPos);
    if (lengthPos == std::string::npos) PXML::kill("missing length in <protein> tag");
    std::string lengthAsWritten;
    const std::int64_t lengthValue = parseLeadingNumber(quotedValue(t, lengthPos), lengthAsWritten);
    if (lengthValue > INT_MAX) {
        // Quoted as written: a clamped number would name a length the file never gave.
        if (lengthAsWritten.size() > kLongestLengthShown) PXML::kill("ERROR: protein length is too large");
        PXML::kill("ERROR: protein length " + lengthAsWritten + " is too large");
    }
    if (lengthValue < kMinimumLength) PXML::kill("ERROR: protein length less than 9 residues long");
    return static_cast<int>(lengthValue);
}

std::string readSequence(const std::string& t, int length, std::ostream& out) {
    const std::size_t aaPos = t.find("<amino_acids");
    if (aaPos == std::string::npos) missingSequence();
    const std::size_t aaOpenEnd = t.find('>', aaPos);
    if (aaOpenEnd == std::string::npos) missingSequence();
    std::string sequence = blockUntil(t, aaOpenEnd + 1, "</amino_acids>");
    PXML::remove_whitespace(&sequence);
    out << "Primary sequence: \n" << sequence << "\n\n";
    requireLength("Primary sequence", sequence, length, "residues");
    return sequence;
}

// A per-residue prediction held in a <predicted> block inside its tag.
struct PredictedSection {
    const char* tag;      // "<secondary_structure"
    const char* section;  // "secondary structure", as the progress lines name it
    const char* heading;  // "Secondary structure", before the value and in the length error
    void (*missing)();    // the section's fatal message
};

constexpr PredictedSection kSecondaryStructure = {"<secondary_structure", "secondary structure", "Secondary structure",
                                                  missingSecondaryStructure};
constexpr PredictedSection kSolventAccessibility = {"<solvent_acc", "solvent accessibility", "Solvent accessibility",
                                                    missingSolventAcc};

std::string readPredicted(const PredictedSection& p, const std::string& t, int length, std::ostream& out) {
    out << "Starting " << p.section << " section\n";
    std::string value;
    const std::size_t pos = t.find(p.tag);
    if (pos == std::string::npos || !predictedBlock(t, pos, value)) p.missing();
    out << p.heading << ":\n"
        << value << "\n"
        << "Ending " << p.section << " section\n\n";
    requireLength(p.heading, value, length, "characters");
    return value;
}

// The optional predicted contact map as the file writes it; false when there is none.
bool readContactText(const std::string& t, std::ostream& out, std::string& contacts) {
    out << "Starting contact map section\n";
    const std::size_t cmPos = t.find("<contact_map");
    const bool haveContacts = cmPos != std::string::npos && predictedBlock(t, cmPos, contacts);
    if (haveContacts) {
        out << "Contact map read in.\n";
    } else {
        out << "WARNING:\nContact map not found.\n"
               "Continuing without predicted contacts, E_PRED-CM set to 0.\n";
    }
    out << "Ending contact map section\n\n";
    return haveContacts;
}

// The coordinate lines inside <coords> <bbone> <model>: [first, end) from the first line's
// start (leading blanks skipped) to "</model>" or the end of the text. Each missing tag is fatal.
std::pair<std::size_t, std::size_t> modelBlock(const std::string& t) {
    constexpr auto npos = std::string::npos;
    const std::size_t coordsPos = t.find("<coords");
    if (coordsPos == npos) {
        fail(
            "ERROR:\n<coords> tag is missing\n"
            "Model coordinates must be included in the .pxml file to run KESTRElon\n" +
            kExampleLine);
    }
    const std::size_t bbonePos = t.find("<bbone", coordsPos);
    if (bbonePos == npos) fail("ERROR:\n<coords> tag is present, but <bbone> tag is missing\n" + kExampleLine);
    const std::size_t modelPos = t.find("<model>", bbonePos);
    if (modelPos == npos) {
        fail("ERROR:\n<coords> and <bbone> tags are present, but <model> tag is missing\n" + kExampleLine);
    }
    const std::size_t blockBegin = modelPos + std::string_view("<model>").size();
    std::size_t blockEnd = t.find("</model>", blockBegin);
    if (blockEnd == npos) blockEnd = t.size();
    std::size_t pos = blockBegin;
    while (pos < blockEnd && (t[pos] == ' ' || t[pos] == '\t' || t[pos] == '\n')) ++pos;
    return {pos, blockEnd};
}

// Three lines a residue, counted by their line ends; any other count is fatal.
void requireLineCount(const std::string& t, std::size_t first, std::size_t end, int length, std::ostream& out) {
    std::size_t lineEnds = 0;
    for (std::size_t k = first; k < end; ++k)
        if (t[k] == '\n') ++lineEnds;
    const std::int64_t expectedLines = static_cast<std::int64_t>(kAtomsPerResidue) * length;
    if (static_cast<std::int64_t>(lineEnds) != expectedLines) {
        out << "Backbone coordinates (N,CA,C) are required for each residue.\n"
            << "Coordinates read in do not match 3 * protein length: " << expectedLines << " observed: " << lineEnds
            << "\n"
            << kExampleLine;
        PXML::kill("Kill Process...");
    }
}

// x, y and z of each of the 3·L counted lines starting at `first`, in the reader's layout.
std::vector<double> readCoordinateLines(const std::string& t, std::size_t first, int length) {
    const std::size_t lines = static_cast<std::size_t>(length) * kAtomsPerResidue;
    std::vector<double> coords(lines * 3, 0.0);
    std::size_t pos = first;
    for (std::size_t line = 0; line < lines; ++line) {
        const std::size_t lineEnd = t.find('\n', pos);  // exists: the lines were counted
        const std::string_view lineText(t.data() + pos, lineEnd - pos);
        if (lineText.size() < kLastColumn) {
            fail("ERROR:\nModel coordinate line " + std::to_string(line + 1) + " does not reach column 54:\n" +
                 std::string(lineText) + "\n\n");
        }
        for (std::size_t c = 0; c < 3; ++c) {
            coords[line * 3 + c] =
                coordinateField(lineText.substr(kXColumn + c * kFieldWidth, kFieldWidth), line + 1, lineText);
        }
        pos = lineEnd + 1;
    }
    return coords;
}

}  // namespace

void PXML::dos2unix(std::string& out, const std::string& in) {
    out.clear();
    out.reserve(in.size());
    for (char c : in)
        if (c != '\r') out.push_back(c);
}

void PXML::remove_whitespace(std::string* s) {
    for (char c : {'\n', '\r', ' ', '\t'}) std::erase(*s, c);
}

void PXML::kill(const std::string& message) { fail(message + "\n", Stream::Err, 1); }

void PXML::kill() { kill("PXML file not formatted properly"); }

PXML::PXML(std::string text, std::ostream& out) {
    dos2unix(pxmlText, text);
    text = std::string();  // the carriage-return-free copy is the one kept
    const std::string& t = pxmlText;

    const std::size_t proteinPos = t.find("<protein");
    if (proteinPos == std::string::npos) kill("missing <protein> tag");
    length = readLength(t, proteinPos);
    out << "Protein Length: " << length << "\n";
    const std::size_t namePos = t.find("name", proteinPos);
    if (namePos != std::string::npos) proteinName = quotedValue(t, namePos);
    out << "Protein Name: " << proteinName << "\n";

    aminoAcids = readSequence(t, length, out);
    secondaryStructure = readPredicted(kSecondaryStructure, t, length, out);
    solventAcc = readPredicted(kSolventAccessibility, t, length, out);
    // The L × L map itself is filled only once the coordinates have confirmed L.
    std::string contacts;
    const bool haveContacts = readContactText(t, out, contacts);

    out << "Starting model backbone coordinates section\n";
    const auto [first, end] = modelBlock(t);
    requireLineCount(t, first, end, length, out);
    // L is now bounded by the file size (three lines of at least 54 characters per
    // residue), so the per-residue and L × L arrays are safe to allocate.
    readCoords_bbone = readCoordinateLines(t, first, length);
    strandPairs.assign(static_cast<std::size_t>(length) * 2, -1);
    contactMap = haveContacts ? ContactMap::fromText(length, std::move(contacts)) : ContactMap(length);
    out << "Model coordinates found and read in\n\n";
}

void PXML::writeStartPXML(const std::string& path) const {
    std::size_t count = pxmlText.size();
    const std::size_t closing = pxmlText.find("</protein>");
    if (closing != std::string::npos) count = closing == 0 ? 0 : closing - 1;
    OutputFile file(path, "Could not open output file: " + path + "\n");
    file.stream().write(pxmlText.data(), static_cast<std::streamsize>(count));
    file.stream() << "<coords>\n"
                  << "<c_alpha>\n"
                  << "<predicted>\n";
    file.commit();
}

void PXML::writeEndPXML(const std::string& path) const {
    std::error_code ec;
    const bool existed = std::filesystem::exists(path, ec);
    const auto oldSize = existed ? std::filesystem::file_size(path, ec) : 0;
    std::ofstream file(path, std::ios::out | std::ios::app | std::ios::binary);
    if (!file.is_open()) fail("Could not open output file: " + path + "\n");
    file << "</predicted>\n"
         << "</c_alpha>\n"
         << "</coords>\n"
         << "\n</protein>\n";
    file.flush();
    bool ok = file.good();
    file.close();
    ok = ok && !file.fail();
    if (!ok) {
        // Put the file back as it was: an appended fragment is all or nothing.
        std::error_code ignored;
        if (existed && !ec && std::filesystem::is_regular_file(path, ignored))
            std::filesystem::resize_file(path, oldSize, ignored);
        else if (!existed && std::filesystem::is_regular_file(path, ignored))
            std::filesystem::remove(path, ignored);
        fail(writeFailureText(path));
    }
}

double aaletter2index(char c, std::ostream& out) {
    const int type = residueType(c);
    if (type < 0) {
        out << "Error: Residue " << c << " is not a legal amino acid. ";
        return -1.0;
    }
    return type;
}

}  // namespace kestrelon
