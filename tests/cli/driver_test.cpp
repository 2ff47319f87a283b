// The real binary on the input side of a run: usage text, unreadable inputs, every reader
// error with its stream, text and status and no output file, and inputs that must read.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "input/pxml.h"
#include "input/pxml_fixture.h"
#include "support/run_binary.h"
#include "support/sanitizers.h"

namespace kestrelon {
namespace {

namespace fs = std::filesystem;
using testing::contactSection;
using testing::freshDir;
using testing::PxmlFixture;
using testing::runKestrelon;
using testing::RunResult;
using testing::slurp;
using testing::writeText;

// Runs the built binary against inputs that fail or succeed at reading, and checks the exact
// standard output, standard error and exit status of each run, plus that a failed run leaves
// neither output file. Each test makes its own scratch directory with freshDir and runs the binary
// there, so relative input names resolve inside it. Most inputs come from PxmlFixture: a default
// test edits one field and writes fixture text. Successful reads are also checked against
// readerTranscript, which runs the PXML reader in process on the same text, so the binary's output
// must start with exactly what the reader prints. kUsage is the exact usage text for a wrong
// argument count.
const std::string kUsage =
    "Usage: ./kestrelon pxml_file rotamer_library\n\n"
    "       OR\n\n"
    "       ./kestrelon pxml_file\n\n";
// kCannotOpen goes to standard output, not standard error. kExample is the pointer to the example
// file that follows several coordinate errors.
const std::string kCannotOpen = "ERROR: \nPXML file is missing or could not be opened.\n";
const std::string kExample = "See example pxml file: .../kestrelon1.0/examples/example.pxml.\n\n";

// Output names are the input path as given with ".en" and ".pdb" appended, so this checks beside
// the input itself.
void expectNoOutputFiles(const fs::path& input) {
    EXPECT_FALSE(fs::exists(input.string() + ".en"));
    EXPECT_FALSE(fs::exists(input.string() + ".pdb"));
}

// What the reader prints for `text`, taken in process.
std::string readerTranscript(const std::string& text) {
    std::ostringstream out;
    // Constructing the reader parses all of text and writes its section messages into out, so the
    // transcript is complete once the constructor returns.
    PXML p(text, out);
    return out.str();
}

// Arguments exclude the program name, so zero, three and four arguments are tried; one and two are
// the valid forms in the usage text. Usage goes to standard output with status 255.
TEST(Driver, WrongArgumentCountPrintsUsage) {
    const fs::path dir = freshDir("driver_usage");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"a.pxml", "lib", "extra"},
          std::vector<std::string>{"a", "b", "c", "d"}}) {
        const RunResult r = runKestrelon(args, dir);
        EXPECT_EQ(r.out, kUsage);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 255);
    }
}

TEST(Driver, UnopenableInputs) {
    const fs::path dir = freshDir("driver_unopenable");
    // A directory named like an input exists but cannot be read as a file, and it takes the same
    // message as a missing file.
    fs::create_directory(dir / "a_directory.pxml");
    // The empty name and a path through missing directories must also fail to open, not crash.
    for (const std::string& path : {std::string("missing.pxml"), std::string("a_directory.pxml"), std::string(""),
                                    std::string("no/such/dir/x.pxml")}) {
        SCOPED_TRACE(path);
        const RunResult r = runKestrelon({path}, dir);
        EXPECT_EQ(r.out, kCannotOpen);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 1);
        // For the empty name, dir / "" ends in a separator, so the checked names are ".en" and
        // ".pdb" inside dir.
        expectNoOutputFiles(dir / path);
    }
}

// An empty file opens fine, so the failure comes from the reader on standard error, unlike the
// unopenable case, which reports on standard output.
TEST(Driver, EmptyFileIsMissingTheProteinTag) {
    const fs::path dir = freshDir("driver_empty");
    writeText(dir / "empty.pxml", "");
    const RunResult r = runKestrelon({"empty.pxml"}, dir);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "missing <protein> tag\n");
    EXPECT_EQ(r.status, 1);
    expectNoOutputFiles(dir / "empty.pxml");
}

TEST(Driver, ReaderErrorsThroughTheBinary) {
    // edit breaks one part of the default fixture. err is the exact standard error. outTail is the
    // last progress text printed before the reader stops; an empty tail checks nothing.
    struct Case {
        const char* name;
        void (*edit)(PxmlFixture&);
        std::string err;
        std::string outTail;  // standard output ends with this
    };
    const std::string ssHelp =
        "SS should be between <secondary_structure><predicted> </predicted>"
        "</secondary_structure> tags in pxml file.\n\n";
    // The default fixture has length 9 and 27 coordinate lines. 2147483648 is one past the largest
    // 32-bit int. "MK T" loses its space, giving 3 residues. The secondary and accessibility
    // strings are shorter than 9 characters. The three coords cases each drop one of the coords,
    // bbone and model tags. Setting residues to 8 writes 24 coordinate lines against the 27 = 3 ×
    // 9 expected.
    const Case cases[] = {
        {"protein", [](PxmlFixture& f) { f.proteinTag = "<prot>"; }, "missing <protein> tag\n", ""},
        {"length", [](PxmlFixture& f) { f.proteinTag = "<protein name=\"q\">"; }, "missing length in <protein> tag\n",
         ""},
        {"length8", [](PxmlFixture& f) { f.proteinTag = "<protein length=\"8\">"; },
         "ERROR: protein length less than 9 residues long\n", ""},
        {"length2e31", [](PxmlFixture& f) { f.proteinTag = "<protein length=\"2147483648\">"; },
         "ERROR: protein length 2147483648 is too large\n", ""},
        {"sequence", [](PxmlFixture& f) { f.sequence = ""; },
         "ERROR:\nPrimary sequence not found.\n"
         "Sequence should be between <amino_acids> </amino_acids> tags in pxml file.\n\n",
         "Protein Name: tiny\n"},
        {"shortsequence", [](PxmlFixture& f) { f.sequence = "<amino_acids>MK T</amino_acids>"; },
         "ERROR:\nPrimary sequence has 3 residues, fewer than the protein length 9.\n\n",
         "Primary sequence: \nMKT\n\n"},
        {"secondary", [](PxmlFixture& f) { f.secondary = ""; }, "ERROR:\nSecondary structure not found.\n" + ssHelp,
         "Starting secondary structure section\n"},
        {"secondarynoblock",
         [](PxmlFixture& f) {
             // With the secondary section gone and an opening tag with no predicted block put in
             // its place, the reader still reports the section as not found.
             f.secondary = "";
             f.closing = "<secondary_structure>";
         },
         "ERROR:\nSecondary structure not found.\n" + ssHelp, "Starting secondary structure section\n"},
        {"shortsecondary", [](PxmlFixture& f) { f.secondary = "<secondary_structure><predicted>HHHHEEEE</predicted>"; },
         "ERROR:\nSecondary structure has 8 characters, fewer than the protein length 9.\n\n",
         "Ending secondary structure section\n\n"},
        {"accessibility", [](PxmlFixture& f) { f.accessibility = ""; },
         "ERROR:\nSolvent accessibility not found.\n"
         "SA should be between <solvent_acc><predicted> </predicted></solvent_acc> tags in "
         "pxml file.\n\n",
         "Starting solvent accessibility section\n"},
        {"shortaccessibility", [](PxmlFixture& f) { f.accessibility = "<solvent_acc><predicted>ee</predicted>"; },
         "ERROR:\nSolvent accessibility has 2 characters, fewer than the protein length 9.\n\n",
         "Ending solvent accessibility section\n\n"},
        {"coords", [](PxmlFixture& f) { f.coordsOpen = "<bbone><model>\n"; },
         "ERROR:\n<coords> tag is missing\n"
         "Model coordinates must be included in the .pxml file to run KESTRElon\n" +
             kExample,
         "Starting model backbone coordinates section\n"},
        {"bbone", [](PxmlFixture& f) { f.coordsOpen = "<coords><model>\n"; },
         "ERROR:\n<coords> tag is present, but <bbone> tag is missing\n" + kExample,
         "Starting model backbone coordinates section\n"},
        {"model", [](PxmlFixture& f) { f.coordsOpen = "<coords><bbone>\n"; },
         "ERROR:\n<coords> and <bbone> tags are present, but <model> tag is missing\n" + kExample,
         "Starting model backbone coordinates section\n"},
        {"count", [](PxmlFixture& f) { f.residues = 8; }, "Kill Process...\n",
         "Backbone coordinates (N,CA,C) are required for each residue.\n"
         "Coordinates read in do not match 3 * protein length: 27 observed: 24\n" +
             kExample},
    };
    // Every case writes its own file, named after the case, into one shared directory.
    const fs::path dir = freshDir("driver_reader_errors");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PxmlFixture f;
        c.edit(f);
        const fs::path input = dir / (std::string(c.name) + ".pxml");
        writeText(input, f.text());
        // Only the file name is passed, so the binary resolves it inside dir.
        const RunResult r = runKestrelon({input.filename().string()}, dir);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
        // The size check keeps substr in range. It stops this case, not the whole test, since each
        // loop pass is its own trace.
        ASSERT_GE(r.out.size(), c.outTail.size());
        EXPECT_EQ(r.out.substr(r.out.size() - c.outTail.size()), c.outTail);
        expectNoOutputFiles(input);
    }
}

// One coordinate line at a time is replaced by a malformed one. The error must give its 1-based
// line number and repeat the line text.
TEST(Driver, BadCoordinateLinesNameTheLine) {
    const fs::path dir = freshDir("driver_bad_lines");
    PxmlFixture f;
    // atomLine(r, a) is used as residue r, atom a. Its (0, 2) line is the third line of the block,
    // where the bad line goes.
    const std::string good = testing::atomLine(0, 2);
    struct Case {
        std::string line;
        std::string what;
    };
    // The first case cuts the line to 50 columns, short of the 54 the three fields need. The
    // second puts "12,50" in columns 38-46. The third puts "-inf" in columns 30-38.
    const Case cases[] = {
        {good.substr(0, 50), " does not reach column 54:\n"},
        {good.substr(0, 38) + "   12,50" + good.substr(46), " has a coordinate field that is not a number:\n"},
        {good.substr(0, 30) + "    -inf" + good.substr(38), " has a coordinate that is not finite:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string block;
        for (int i = 0; i < 27; ++i) block += (i == 2 ? c.line : testing::atomLine(i / 3, i % 3)) + "\n";
        writeText(dir / "bad.pxml", f.text(&block));
        const RunResult r = runKestrelon({"bad.pxml"}, dir);
        EXPECT_EQ(r.err, "ERROR:\nModel coordinate line 3" + c.what + c.line + "\n\n");
        EXPECT_EQ(r.status, 1);
        // 44 is the length of "Starting model backbone coordinates section\n". It is the last line
        // before the coordinate error.
        EXPECT_EQ(r.out.substr(r.out.size() - 44), "Starting model backbone coordinates section\n");
        expectNoOutputFiles(dir / "bad.pxml");
    }
}

// Each bundled example must read and run. 1hpv_A alone has no contact map, so it gets the warning
// instead of the read message.
TEST(Driver, RealExamplesReadWithTheirSectionMessages) {
    const fs::path dir = freshDir("driver_examples");
    for (const char* stem : {"1ubq_A", "1hpv_A", "5eep_A"}) {
        SCOPED_TRACE(stem);
        const fs::path input = dir / (std::string(stem) + ".pxml");
        fs::copy_file(fs::path(KESTRELON_EXAMPLES) / input.filename(), input);
        const RunResult r = runKestrelon({input.filename().string()}, dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // The binary's standard output must begin with the in-process reader transcript byte for
        // byte. Later run messages follow it.
        const std::string transcript = readerTranscript(testing::slurp(input));
        EXPECT_EQ(r.out.substr(0, transcript.size()), transcript);
        EXPECT_NE(r.out.find(std::string("Protein Name: ") + stem + "\n"), std::string::npos);
        const bool hasMap = std::string(stem) != "1hpv_A";
        EXPECT_EQ(r.out.find("Contact map read in.\n") != std::string::npos, hasMap);
        EXPECT_EQ(r.out.find("WARNING:\nContact map not found.\n") != std::string::npos, !hasMap);
        EXPECT_NE(r.out.find("Model coordinates found and read in\n\n"), std::string::npos);
    }
}

TEST(Driver, CrLfFileReadsLikeItsLfTwin) {
    const fs::path dir = freshDir("driver_crlf");
    const std::string lf = testing::slurp(fs::path(KESTRELON_EXAMPLES) / "1ubq_A.pxml");
    std::string crlf;
    // Every LF becomes CRLF, and no other byte changes.
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    writeText(dir / "lf.pxml", lf);
    writeText(dir / "crlf.pxml", crlf);
    const RunResult a = runKestrelon({"lf.pxml"}, dir);
    const RunResult b = runKestrelon({"crlf.pxml"}, dir);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(b.status, 0);
    // The two inputs have different names, yet the outputs must be identical. So standard output
    // must not depend on the input name, and the CRs must not change anything printed.
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, b.err);
}

TEST(Driver, InputsThatRead) {
    struct Case {
        const char* name;
        void (*edit)(PxmlFixture&);
        std::string expectedInOut;
    };
    // 81 = 9 × 9 is a full contact map. 45 = 9 × 10 / 2 is a triangle including the diagonal. In
    // the spaced sequence, tabs, spaces and newlines are all dropped. With only an opening tag in
    // the secondary section, the reader must still find the predicted block that follows it in the
    // fixture text.
    const Case cases[] = {
        {"fulllayout", [](PxmlFixture& f) { f.contacts = contactSection(std::string(81, '1')); },
         "Contact map read in.\n"},
        {"trianglelayout", [](PxmlFixture& f) { f.contacts = contactSection(std::string(45, '1')); },
         "Contact map read in.\n"},
        {"spacedsequence", [](PxmlFixture& f) { f.sequence = "<amino_acids>\n M  K T\tA\n YIAKQ\n</amino_acids>"; },
         "Primary sequence: \nMKTAYIAKQ\n\n"},
        {"laterblock", [](PxmlFixture& f) { f.secondary = "<secondary_structure>\n"; },
         "Secondary structure:\ne--e-e--e\n"},
        {"rotamerlibrary", [](PxmlFixture&) {}, "Model coordinates found and read in\n\n"},
    };
    const fs::path dir = freshDir("driver_inputs_that_read");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PxmlFixture f;
        c.edit(f);
        const std::string name = std::string(c.name) + ".pxml";
        writeText(dir / name, f.text());
        std::vector<std::string> args{name};
        // A second argument naming no file must not stop the run. The fixture is unchanged for
        // this case.
        if (std::string(c.name) == "rotamerlibrary") args.push_back("no-such-library.txt");
        const RunResult r = runKestrelon(args, dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // The binary's output must begin with the in-process transcript of the same text, as in
        // the real-example test.
        EXPECT_EQ(r.out.substr(0, readerTranscript(f.text()).size()), readerTranscript(f.text()));
        EXPECT_NE(r.out.find(c.expectedInOut), std::string::npos);
    }
}

// B, Z and X are scored as D, Q and Y and written as ALA with those residues' atoms, with no
// message; J, O, U and any other character get the illegal-residue message and stand in as
// alanine everywhere but in the exposed-aliphatic part of the third column, whose list is
// made of letters. Each run is compared with the run on the letter it stands for.
TEST(Driver, AmbiguousAndIllegalResidueLetters) {
    // letter is the first residue of the test run, and scoredAs is the first residue of its
    // reference run. illegal says whether the message is expected.
    struct Case {
        char letter;
        char scoredAs;
        bool illegal;
    };
    // A lower-case letter and a digit are illegal just like J, O and U.
    const Case cases[] = {{'B', 'D', false}, {'Z', 'Q', false}, {'X', 'Y', false}, {'J', 'A', true},
                          {'O', 'A', true},  {'U', 'A', true},  {'m', 'A', true},  {'1', 'A', true}};
    const fs::path dir = freshDir("driver_residue_letters");
    // Puts c first in a 9-residue sequence (c followed by KTAYIAKQ) and runs it. Status 0 is
    // expected even for illegal letters, and the message is printed if the run fails.
    const auto run = [&](char first, const std::string& stem) {
        PxmlFixture f;
        f.sequence = std::string("<amino_acids>\n") + first + "KTAYIAKQ\n</amino_acids>\n";
        writeText(dir / (stem + ".pxml"), f.text());
        const RunResult r = runKestrelon({stem + ".pxml"}, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    };
    // Splits on one separator. getline does not return an empty final element after a trailing
    // separator.
    const auto lines = [](const std::string& text, char separator) {
        std::vector<std::string> parts;
        std::istringstream in(text);
        for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
        return parts;
    };
    const std::string message = "Error: Residue number 0 is not a legal amino acid.";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter));
        // Using the character code keeps names distinct and valid, for example 'm' gives letter109
        // and '1' gives letter49.
        const std::string stem = std::string("letter") + std::to_string(int(c.letter));
        const RunResult r = run(c.letter, stem);
        // The reference run uses the letter this one is scored as. Its result is read back only
        // through its output files.
        run(c.scoredAs, stem + "ref");
        EXPECT_EQ(r.out.find(message) != std::string::npos, c.illegal);
        // The energies line split on tabs gives 16 fields. The last one keeps the trailing
        // newline, in both files alike.
        std::vector<std::string> en = lines(slurp(dir / (stem + ".pxml.en")), '\t');
        std::vector<std::string> expectedEn = lines(slurp(dir / (stem + "ref.pxml.en")), '\t');
        std::vector<std::string> pdb = lines(slurp(dir / (stem + ".pxml.pdb")), '\n');
        std::vector<std::string> expectedPdb = lines(slurp(dir / (stem + "ref.pxml.pdb")), '\n');
        // Fails at once if the run wrote a different number of fields or lines, since the indexing
        // below needs them.
        ASSERT_EQ(en.size(), 16u);
        ASSERT_EQ(pdb.size(), expectedPdb.size());
        if (c.illegal) {
            // Alanine is aliphatic, the stand-in is not; the total moves with that column.
            EXPECT_NE(en[2], expectedEn[2]);
            // After the third field and the PDB REMARK total line are copied from the reference,
            // every other byte must already agree.
            en[2] = expectedEn[2];
            pdb[0] = expectedPdb[0];
        } else {
            // The model differs only in the first residue's name: the lines whose serial
            // field (columns 7-11) holds residue 1.
            for (std::string& line : expectedPdb)
                if (line.compare(0, 12, "ATOM      1 ") == 0) line.replace(17, 3, "ALA");
        }
        EXPECT_EQ(en, expectedEn);
        EXPECT_EQ(pdb, expectedPdb);
    }
}

// The input path is 6 × 201 + 10 = 1216 characters. The rotamer library argument is 1500
// characters and names no file. Neither may be cut short or stop the run.
TEST(Driver, PathsLongerThanOneKilobyte) {
    fs::path dir = freshDir("driver_long_path");
    std::string relative;
    for (int i = 0; i < 6; ++i) relative += std::string(200, static_cast<char>('a' + i)) + "/";
    fs::create_directories(dir / relative);
    const std::string input = relative + "model.pxml";
    // Confirms the path really crosses the 1 KB mark the test is named for.
    ASSERT_GT(input.size(), 1100u);
    writeText(dir / input, PxmlFixture().text());
    const RunResult r = runKestrelon({input, std::string(1500, 'r')}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Model coordinates found and read in\n\n"), std::string::npos);
}

TEST(Driver, RunningOutOfMemoryIsAFatalError) {
    // The test is skipped when the sanitizer build reserves address space, because the 1 GiB limit
    // below could not be applied.
    if (testing::kSanitizerReservesAddressSpace) GTEST_SKIP() << testing::kSanitizerAddressSpaceReason;
    // A valid 20000-residue input whose L × L contact map (1.6 GB) cannot fit in 1 GB.
    const fs::path dir = freshDir("driver_out_of_memory");
    PxmlFixture f;
    f.residues = 20000;
    f.proteinTag = "<protein length=\"20000\" name=\"big\">\n";
    f.sequence = "<amino_acids>" + std::string(20000, 'A') + "</amino_acids>\n";
    f.secondary = "<secondary_structure><predicted>" + std::string(20000, 'C') + "</predicted>\n";
    f.accessibility = "<solvent_acc><predicted>" + std::string(20000, 'e') + "</predicted>\n";
    std::string block;  // coordinates need not differ for this
    // 20000 residues × 3 atoms gives 60000 lines, all copies of the residue-0 lines.
    for (int i = 0; i < f.residues; ++i)
        for (int a = 0; a < 3; ++a) block += testing::atomLine(0, a) + "\n";
    writeText(dir / "big.pxml", f.text(&block));
    // 1ull << 30 is a 1 GiB limit, below the 1.6 GB contact map. The reader must finish, and the
    // failure must come after coordinates are reached.
    const RunResult r = testing::runBinaryWithMemoryLimit(KESTRELON_BINARY, {"big.pxml"}, dir, 1ull << 30);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: not enough memory to run.\n");
    EXPECT_NE(r.out.find("Starting model backbone coordinates section\n"), std::string::npos);
    expectNoOutputFiles(dir / "big.pxml");
    // The large input is removed so it does not stay in the work directory.
    fs::remove(dir / "big.pxml");
}

}  // namespace
}  // namespace kestrelon
