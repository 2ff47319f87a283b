// PXML reader in process: the real examples against their PDB files, the exact progress
// transcript, both contact-map layouts, whitespace and line-end handling, and every fatal
// condition with its text and status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "error.h"
#include "input/pxml.h"
#include "input/pxml_fixture.h"
#include "support/files.h"

namespace kestrelon {
namespace {

using testing::contactSection;
using testing::PxmlFixture;
using testing_support::slurp;

// Drives the PXML reader in process on text built by PxmlFixture or read from the example files,
// and checks its getters against values parsed separately. Each fatal condition is thrown as a
// FatalError that carries text, target stream and exit status. Outcome and readExpectingFailure
// gather these together with the standard output written before the failure, so a case can check
// both the message and how far the progress transcript got. Further tests cover both contact-map
// layouts, whitespace and CR handling, the limits of length parsing, the checks on coordinate
// columns, the static text helpers, the amino-acid letter index and the fragment writers.
struct Outcome {
    std::string out;
    std::string error;  // empty when the reading succeeded
    int status = 0;
};

// Any exception other than FatalError propagates and fails the test. The stream is read after the
// catch, so the text printed before the throw is kept.
Outcome readExpectingFailure(const std::string& text) {
    Outcome o;
    std::ostringstream out;
    try {
        PXML p(text, out);
        ADD_FAILURE() << "reading succeeded";
    } catch (const FatalError& e) {
        // Every fatal reading error checked here targets standard error.
        EXPECT_EQ(e.stream(), Stream::Err);
        o.error = e.text();
        o.status = e.status();
    }
    o.out = out.str();
    return o;
}

// Each example's backbone must equal, in order, the N, CA and C coordinates of its PDB file, nine
// doubles per residue.
TEST(PxmlReader, RealExamplesMatchTheirPdbBackbone) {
    for (const char* stem : {"1ubq_A", "1hpv_A", "5eep_A"}) {
        SCOPED_TRACE(stem);
        const std::string base = std::string(KESTRELON_EXAMPLES) + "/" + stem;
        std::ostringstream out;
        PXML p(slurp(base + ".pxml"), out);
        EXPECT_EQ(p.getProteinName(), stem);
        const int L = p.getLength();

        std::vector<double> expected;
        std::istringstream pdb(slurp(base + ".pdb"));
        std::string line;
        while (std::getline(pdb, line)) {
            if (line.rfind("ATOM", 0) != 0) continue;
            // PDB columns are fixed: the atom name sits at offset 12 and takes 4 characters, and
            // x, y and z take 8 characters each from offset 30.
            const std::string name = line.substr(12, 4);
            if (name != " N  " && name != " CA " && name != " C  ") continue;
            for (int c = 0; c < 3; ++c) expected.push_back(std::strtod(line.substr(30 + 8 * c, 8).c_str(), nullptr));
        }
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(9 * L));
        EXPECT_EQ(p.getReadCoords_bbone(), expected);
        // getReadCoord(i, atom) points at three coordinates, so the last residue's C z is the
        // final expected value.
        EXPECT_EQ(p.getReadCoord(L - 1, 2)[2], expected.back());

        EXPECT_EQ(p.getAminoAcids().size(), static_cast<std::size_t>(L));
        EXPECT_EQ(p.getSecondaryStructure().size(), static_cast<std::size_t>(L));
        EXPECT_EQ(p.getSolventAcc().size(), static_cast<std::size_t>(L));
        // No example declares strand pairs, so both slots of each residue stay -1.
        EXPECT_EQ(p.getStrandPairs(), std::vector<int>(2 * L, -1));
        // Only the transcript shows whether a map was read. The 1hpv_A example carries none, so
        // every cell must be -1 there and 0 or 1 elsewhere.
        const bool hasMap = out.str().find("Contact map read in.\n") != std::string::npos;
        EXPECT_EQ(hasMap, std::string(stem) != "1hpv_A");
        for (int i = 0; i < L; ++i)
            for (int j = 0; j < L; ++j) {
                const int v = p.getContact(i, j);
                EXPECT_TRUE(hasMap ? (v == 0 || v == 1) : v == -1);
            }
    }
}

TEST(PxmlReader, TranscriptOfASmallFile) {
    PxmlFixture f;
    // An all-zero 45-cell triangle makes the contact section take its success branch.
    f.contacts = contactSection(std::string(45, '0'));
    std::ostringstream out;
    PXML p(f.text(), out);
    EXPECT_EQ(out.str(),
              "Protein Length: 9\n"
              "Protein Name: tiny\n"
              "Primary sequence: \nMKTAYIAKQ\n\n"
              "Starting secondary structure section\n"
              "Secondary structure:\nCHHHHEEEC\nEnding secondary structure section\n\n"
              "Starting solvent accessibility section\n"
              "Solvent accessibility:\ne--e-e--e\nEnding solvent accessibility section\n\n"
              "Starting contact map section\nContact map read in.\nEnding contact map section\n\n"
              "Starting model backbone coordinates section\n"
              "Model coordinates found and read in\n\n");
    // Fixture coordinates are multiples of 0.125, which print exactly with three decimals, so
    // exact equality holds after the round trip.
    for (int i = 0; i < 9; ++i)
        for (int a = 0; a < 3; ++a)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(p.getReadCoord(i, a)[c], testing::fixtureCoord(i, a, c));
}

TEST(PxmlReader, NoContactMapWarnsAndFillsMinusOne) {
    std::ostringstream out;
    PXML p(PxmlFixture().text(), out);
    EXPECT_NE(out.str().find("Starting contact map section\nWARNING:\nContact map not found.\n"
                             "Continuing without predicted contacts, E_PRED-CM set to 0.\n"
                             "Ending contact map section\n\n"),
              std::string::npos);
    EXPECT_EQ(out.str().find("Contact map read in."), std::string::npos);
    // Without a map, all 9·9 = 81 cells read as -1, unlike the zeros of an empty map.
    EXPECT_EQ(p.getContactMap(), std::vector<int>(81, -1));
}

std::vector<int> contactMapOf(const std::string& body) {
    PxmlFixture f;
    f.contacts = contactSection(body);
    std::ostringstream out;
    return PXML(f.text(), out).getContactMap();
}

// 81 characters is the full 9 × 9 layout, read row by row: cell 3 is (0, 3) and cell 79 is 8·9 +
// 7, i.e. (8, 7).
TEST(PxmlReader, FullContactLayoutIsReadRowByRow) {
    std::string full(81, '0');
    full[0 * 9 + 3] = '1';  // upper half only: kept as given, not mirrored
    full[8 * 9 + 7] = '1';
    full[4 * 9 + 4] = '2';  // anything but '1' is no contact
    const std::vector<int> map = contactMapOf(full);
    for (int k = 0; k < 81; ++k) EXPECT_EQ(map[k], (k == 3 || k == 79) ? 1 : 0) << k;
}

// Triangle row i starts at i(i+1)/2, so cell 6 is (3, 0), cell 44 = 36 + 8 is (8, 8), and cell 10
// is (4, 0). The 'x' there reads as no contact.
TEST(PxmlReader, TriangleContactLayoutIsMirrored) {
    std::string tri(45, '0');
    tri[6] = '1';   // row 3, column 0
    tri[44] = '1';  // row 8, column 8
    tri[10] = 'x';
    const std::vector<int> map = contactMapOf(tri);
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j) {
            const bool on = (i == 3 && j == 0) || (i == 0 && j == 3) || (i == 8 && j == 8);
            EXPECT_EQ(map[i * 9 + j], on ? 1 : 0) << i << "," << j;
        }
    // Spaces and line breaks inside the block change nothing.
    std::string spaced;
    // Each cell is followed by spaces, and each contact also by a newline and a tab.
    for (char c : tri) spaced += std::string(1, c) + (c == '1' ? "  \n\t" : " ");
    EXPECT_EQ(contactMapOf(spaced), map);
}

TEST(PxmlReader, ShortTriangleReadsMissingCellsAsNoContact) {
    // 10 characters: rows 0 to 3 of the triangle; the rest is missing.
    const std::vector<int> map = contactMapOf("1000000001");
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j) {
            const bool on = (i == 0 && j == 0) || (i == 3 && j == 3);
            EXPECT_EQ(map[i * 9 + j], on ? 1 : 0) << i << "," << j;
        }
    // An empty but present block gives zeros, not the -1 used when the section is missing.
    EXPECT_EQ(contactMapOf(""), std::vector<int>(81, 0));
}

TEST(PxmlReader, WhitespaceInsideSectionsIsDropped) {
    PxmlFixture f;
    // Spaces, tabs, CR and LF anywhere in the block are all removed before the length is checked.
    f.sequence = "<amino_acids>  M K\tT  A\n Y I\r\n A K Q \n</amino_acids>\n";
    f.secondary = "<secondary_structure><predicted>C H H H H\nE E E C</predicted></secondary_structure>";
    std::ostringstream out;
    PXML p(f.text(), out);
    EXPECT_EQ(p.getAminoAcids(), "MKTAYIAKQ");
    EXPECT_EQ(p.getSecondaryStructure(), "CHHHHEEEC");
}

TEST(PxmlReader, CrLfReadsLikeLf) {
    PxmlFixture f;
    // The 45 triangle cells are split over two lines to test a line break inside the block too.
    f.contacts = contactSection(std::string(20, '1') + "\n" + std::string(25, '0'));
    const std::string lf = f.text();
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::ostringstream outLf, outCrLf;
    PXML a(lf, outLf), b(crlf, outCrLf);
    EXPECT_EQ(outLf.str(), outCrLf.str());
    EXPECT_EQ(a.getReadCoords_bbone(), b.getReadCoords_bbone());
    EXPECT_EQ(a.getContactMap(), b.getContactMap());
    // The converted input text is the same after reading, so every later search sees LF only.
    EXPECT_EQ(a.getText(), b.getText());
}

TEST(PxmlReader, SectionTagWithoutItsOwnBlockTakesTheNextOne) {
    PxmlFixture f;
    // With no predicted block between its own tags, the secondary section takes the next predicted
    // block in the text, the accessibility one, so both read the same string.
    f.secondary = "<secondary_structure></secondary_structure>\n";
    std::ostringstream out;
    PXML p(f.text(), out);
    EXPECT_EQ(p.getSecondaryStructure(), "e--e-e--e");  // the accessibility block
    EXPECT_EQ(p.getSolventAcc(), "e--e-e--e");
}

TEST(PxmlReader, SectionsMayStandInAnyOrderAndClosingTagsMayBeMissing) {
    PxmlFixture f;
    f.sequence = "";
    // The sequence section stands after the protein's closing tag and has no closing tag of its
    // own, so it runs to the end of the text. Its 11 residues pass, because only fewer than the
    // length fail.
    f.closing = "</protein>\n<amino_acids>MKTAYIAKQ WW\n";  // runs to the end of the text
    std::ostringstream out;
    const PXML p(f.text(), out);
    EXPECT_EQ(p.getAminoAcids(), "MKTAYIAKQWW");
}

TEST(PxmlReader, LengthAttribute) {
    struct Case {
        const char* tag;
        int length;  // 0: must fail with the length message
    };
    // Leading spaces, a plus sign and trailing letters are accepted around the digits, as " +9abc"
    // → 9. Any value below 9, a non-number, a negative value or an unquoted attribute gives the
    // same message.
    const Case cases[] = {
        {"<protein length=\"9\" name=\"x\">", 9},   {"<protein name=\"x\" length=\" +9abc\">", 9},
        {"<protein length=\"8\" name=\"x\">", 0},   {"<protein length=\"nine\" name=\"x\">", 0},
        {"<protein length=\"-12\" name=\"x\">", 0}, {"<protein length=9 name=x>", 0},  // no quotes at all: length 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        PxmlFixture f;
        f.proteinTag = std::string(c.tag) + "\n";
        if (c.length) {
            std::ostringstream out;
            EXPECT_EQ(PXML(f.text(), out).getLength(), c.length);
        } else {
            const Outcome o = readExpectingFailure(f.text());
            EXPECT_EQ(o.error, "ERROR: protein length less than 9 residues long\n");
            EXPECT_EQ(o.status, 1);
            // Length is checked before anything is printed, so the transcript is empty.
            EXPECT_EQ(o.out, "");
        }
    }
}

TEST(PxmlReader, NameWithoutQuotesIsEmpty) {
    PxmlFixture f;
    f.proteinTag = "<protein length=\"9\">\n";  // no "name" anywhere
    std::ostringstream out;
    EXPECT_EQ(PXML(f.text(), out).getProteinName(), "");
    EXPECT_NE(out.str().find("Protein Name: \n"), std::string::npos);
}

// A length int cannot hold is quoted as written, never as a clamped number; the
// largest it can hold reads as itself (and fails later for want of residues).
TEST(PxmlReader, LengthTooLargeToHoldIsQuotedAsWritten) {
    struct Case {
        std::string value;
        std::string error;
    };
    const Case cases[] = {
        {"2147483648", "ERROR: protein length 2147483648 is too large\n"},
        {"1000000000000", "ERROR: protein length 1000000000000 is too large\n"},
        {" +099999999999999999999x", "ERROR: protein length +099999999999999999999 is too large\n"},
        {std::string(41, '9'), "ERROR: protein length is too large\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        PxmlFixture f;
        f.proteinTag = "<protein length=\"" + c.value + "\" name=\"x\">\n";
        const Outcome o = readExpectingFailure(f.text());
        EXPECT_EQ(o.error, c.error);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.status, 1);
    }
    // The largest int is accepted and printed, and reading then fails at the sequence, which has
    // only 9 residues.
    PxmlFixture f;
    f.proteinTag = "<protein length=\"2147483647\" name=\"x\">\n";
    const Outcome o = readExpectingFailure(f.text());
    EXPECT_EQ(o.out.rfind("Protein Length: 2147483647\n", 0), 0u);
    EXPECT_EQ(o.error,
              "ERROR:\nPrimary sequence has 9 residues, fewer than the protein length "
              "2147483647.\n\n");
}

// Every coordinate-section failure ends with this pointer to the example file.
const std::string kExample = "See example pxml file: .../kestrelon1.0/examples/example.pxml.\n\n";

// Cases follow the reader's checking order. Each edit breaks one section of an otherwise valid
// fixture, and lastOut shows how far the transcript got before the throw. The first two messages
// carry no "ERROR:" prefix.
TEST(PxmlReader, FatalConditionsInCheckingOrder) {
    struct Case {
        const char* name;
        void (*edit)(PxmlFixture&);
        std::string error;
        std::string lastOut;  // the standard output ends with this
    };
    const Case cases[] = {
        {"no protein tag", [](PxmlFixture& f) { f.proteinTag = "<prot length=\"9\">\n"; }, "missing <protein> tag\n",
         ""},
        {"no length", [](PxmlFixture& f) { f.proteinTag = "<protein name=\"x\">\n"; },
         "missing length in <protein> tag\n", ""},
        {"no sequence",
         [](PxmlFixture& f) {
             // The coordinate opening tags go too, so no other section can stand in for the
             // sequence.
             f.sequence = "";
             f.coordsOpen = "";
         },
         "ERROR:\nPrimary sequence not found.\n"
         "Sequence should be between <amino_acids> </amino_acids> tags in pxml file.\n\n",
         "Protein Name: tiny\n"},
        {"sequence tag without >",
         [](PxmlFixture& f) {
             f.sequence = "";
             // A sequence tag cut off before its '>' counts as no sequence.
             f.closing = "<amino_acids";
         },
         "ERROR:\nPrimary sequence not found.\n"
         "Sequence should be between <amino_acids> </amino_acids> tags in pxml file.\n\n",
         "Protein Name: tiny\n"},
        {"short sequence", [](PxmlFixture& f) { f.sequence = "<amino_acids>MKTAYIAK</amino_acids>"; },
         "ERROR:\nPrimary sequence has 8 residues, fewer than the protein length 9.\n\n",
         "Primary sequence: \nMKTAYIAK\n\n"},
        {"no secondary structure", [](PxmlFixture& f) { f.secondary = ""; },
         "ERROR:\nSecondary structure not found.\n"
         "SS should be between <secondary_structure><predicted> </predicted>"
         "</secondary_structure> tags in pxml file.\n\n",
         "Starting secondary structure section\n"},
        {"secondary structure without any later block",
         [](PxmlFixture& f) {
             f.secondary = "";
             // The tag is present but no predicted block follows it anywhere, so the secondary
             // structure is not found.
             f.closing = "<secondary_structure>CCCCCCCCC";
         },
         "ERROR:\nSecondary structure not found.\n"
         "SS should be between <secondary_structure><predicted> </predicted>"
         "</secondary_structure> tags in pxml file.\n\n",
         "Starting secondary structure section\n"},
        {"short secondary structure",
         [](PxmlFixture& f) { f.secondary = "<secondary_structure><predicted>CCC</predicted></secondary_structure>"; },
         "ERROR:\nSecondary structure has 3 characters, fewer than the protein length 9.\n\n",
         "Ending secondary structure section\n\n"},
        {"no accessibility", [](PxmlFixture& f) { f.accessibility = ""; },
         "ERROR:\nSolvent accessibility not found.\n"
         "SA should be between <solvent_acc><predicted> </predicted></solvent_acc> tags in "
         "pxml file.\n\n",
         "Starting solvent accessibility section\n"},
        {"short accessibility", [](PxmlFixture& f) { f.accessibility = "<solvent_acc><predicted></predicted>"; },
         "ERROR:\nSolvent accessibility has 0 characters, fewer than the protein length 9.\n\n",
         "Ending solvent accessibility section\n\n"},
        {"no coords", [](PxmlFixture& f) { f.coordsOpen = "<bbone>\n<model>\n"; },
         "ERROR:\n<coords> tag is missing\n"
         "Model coordinates must be included in the .pxml file to run KESTRElon\n" +
             kExample,
         "Starting model backbone coordinates section\n"},
        {"no bbone after coords", [](PxmlFixture& f) { f.coordsOpen = "<bbone>\n<coords>\n<model>\n"; },
         "ERROR:\n<coords> tag is present, but <bbone> tag is missing\n" + kExample,
         "Starting model backbone coordinates section\n"},
        {"no model after bbone", [](PxmlFixture& f) { f.coordsOpen = "<model>\n<coords>\n<bbone>\n"; },
         "ERROR:\n<coords> and <bbone> tags are present, but <model> tag is missing\n" + kExample,
         "Starting model backbone coordinates section\n"},
        {"closing tag on the last coordinate line",
         [](PxmlFixture& f) { f.coordsClose = "</model></bbone></coords>\n"; }, "Kill Process...\n",
         "Backbone coordinates (N,CA,C) are required for each residue.\n"
         "Coordinates read in do not match 3 * protein length: 27 observed: 26\n" +
             kExample},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PxmlFixture f;
        c.edit(f);
        std::string text = f.text();
        // This case needs its own coordinate block, which an edit of the fixture's fields cannot
        // supply.
        if (std::string(c.name) == "closing tag on the last coordinate line") {
            std::string lines = f.coordinateLines();
            // Dropping the last newline joins the final ATOM line to the closing tags. That line
            // is not counted, so 26 lines are found instead of 27, the details go to standard
            // output, and the error text is "Kill Process...".
            lines.pop_back();
            text = f.text(&lines);
        }
        const Outcome o = readExpectingFailure(text);
        EXPECT_EQ(o.error, c.error);
        EXPECT_EQ(o.status, 1);
        ASSERT_GE(o.out.size(), c.lastOut.size());
        EXPECT_EQ(o.out.substr(o.out.size() - c.lastOut.size()), c.lastOut);
    }
}

TEST(PxmlReader, CoordinateBlock) {
    PxmlFixture f;
    // Indentation before the first line only is skipped.
    std::string lines = " \t\n   " + f.coordinateLines();
    std::ostringstream out;
    EXPECT_EQ(PXML(f.text(&lines), out).getReadCoord(0, 0)[0], testing::fixtureCoord(0, 0, 0));

    struct Case {
        const char* name;
        int line;  // 0-based line to replace
        std::string replacement;
        std::string message;
    };
    const std::string good = testing::atomLine(1, 1);
    const Case cases[] = {
        {"short line", 4, good.substr(0, 53), " does not reach column 54:\n"},
        {"indented later line", 4, "  " + good, " has a coordinate field that is not a number:\n"},
        {"blank field", 4, good.substr(0, 38) + "        " + good.substr(46),
         " has a coordinate field that is not a number:\n"},
        {"letters in a field", 4, good.substr(0, 30) + "  12.5ab" + good.substr(38),
         " has a coordinate field that is not a number:\n"},
        {"nan", 4, good.substr(0, 46) + "     nan" + good.substr(54), " has a coordinate that is not finite:\n"},
        {"overflow", 4, good.substr(0, 30) + "   1e999" + good.substr(38), " has a coordinate that is not finite:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string block;
        for (int i = 0; i < 27; ++i) block += (i == c.line ? c.replacement : testing::atomLine(i / 3, i % 3)) + "\n";
        const Outcome o = readExpectingFailure(f.text(&block));
        EXPECT_EQ(o.error, "ERROR:\nModel coordinate line 5" + c.message + c.replacement + "\n\n");
        EXPECT_EQ(o.status, 1);
    }

    // Signs, tiny values and short fields that are still numbers read as numbers.
    std::string block;
    for (int i = 0; i < 27; ++i) {
        std::string line = testing::atomLine(i / 3, i % 3);
        if (i == 7) line = line.substr(0, 30) + "  +1.500  -0.000  1e-999" + line.substr(54);
        block += line + "\n";
    }
    std::ostringstream out2;
    const PXML p(f.text(&block), out2);
    EXPECT_EQ(p.getReadCoord(2, 1)[0], 1.5);
    EXPECT_EQ(p.getReadCoord(2, 1)[1], 0.0);
    EXPECT_EQ(p.getReadCoord(2, 1)[2], 0.0);
}

TEST(PxmlHelpers, TextCleaning) {
    std::string out = "old";
    // CRLF becomes LF and a lone CR is dropped. The output string is overwritten, not appended to.
    PXML::dos2unix(out, "a\r\nb\r\rc");
    EXPECT_EQ(out, "a\nbc");
    PXML::dos2unix(out, "plain");
    EXPECT_EQ(out, "plain");
    std::string s = " a \t\tb\r\n\n c\v\fd  ";
    PXML::remove_whitespace(&s);
    // Space, tab, CR and LF are removed, while vertical tab and form feed stay.
    EXPECT_EQ(s, "abc\v\fd");
}

TEST(PxmlHelpers, KillThrowsWithStatusOne) {
    try {
        PXML::kill();
        FAIL();
    } catch (const FatalError& e) {
        EXPECT_EQ(e.text(), "PXML file not formatted properly\n");
        EXPECT_EQ(e.stream(), Stream::Err);
        EXPECT_EQ(e.status(), 1);
    }
}

TEST(PxmlHelpers, LetterToIndex) {
    const std::string letters = "ACDEFGHIKLMNPQRSTVWYBZX";
    // The 20 standard letters map to 0–19 in this order, and B, Z and X reuse the indices of D, Q
    // and Y. The result is a double.
    const double expected[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 2, 13, 19};
    std::ostringstream out;
    for (std::size_t k = 0; k < letters.size(); ++k)
        EXPECT_EQ(aaletter2index(letters[k], out), expected[k]) << letters[k];
    EXPECT_EQ(out.str(), "");
    // Lowercase, digits, space and J, O, U give -1 and write one message per letter to the given
    // stream.
    for (char c : std::string("JOUa1 ")) {
        std::ostringstream bad;
        EXPECT_EQ(aaletter2index(c, bad), -1.0);
        EXPECT_EQ(bad.str(), std::string("Error: Residue ") + c + " is not a legal amino acid. ");
    }
}

TEST(PxmlWriters, FragmentStartAndEnd) {
    const std::filesystem::path dir = std::filesystem::path(KESTRELON_WORK_DIR) / "pxml_writers";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "fragment.pxml").string();
    PxmlFixture f;
    std::ostringstream out;
    const PXML p(f.text(), out);
    p.writeStartPXML(path);
    p.writeEndPXML(path);
    const std::string text = f.text();
    const std::size_t closing = text.find("</protein>");
    // The two writers together give the input text up to the newline before its closing protein
    // tag, then an empty c_alpha block and a new closing tag. The end writer therefore appends
    // after the start writer.
    EXPECT_EQ(slurp(path), text.substr(0, closing - 1) +
                               "<coords>\n<c_alpha>\n<predicted>\n</predicted>\n</c_alpha>\n"
                               "</coords>\n\n</protein>\n");

    // A path inside a missing directory makes each writer throw, and no file is left behind.
    const std::string missingDir = (dir / "no-such-dir" / "x.pxml").string();
    for (int which = 0; which < 2; ++which) {
        try {
            which == 0 ? p.writeStartPXML(missingDir) : p.writeEndPXML(missingDir);
            ADD_FAILURE() << "writer " << which << " did not fail";
        } catch (const FatalError& e) {
            EXPECT_EQ(e.text(), "Could not open output file: " + missingDir + "\n");
            EXPECT_EQ(e.status(), 1);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(missingDir));
}

}  // namespace
}  // namespace kestrelon
