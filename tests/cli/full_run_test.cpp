// Whole command-line runs on the bundled examples: both output files, their formats, golden copies,
// determinism, outside readers (gemmi, mkdssp) and every output failure path.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/rotamer_library.h"
#include "support/run_binary.h"
#include "support/unprivileged_place.h"

namespace fs = std::filesystem;
using kestrelon::testing::freshDir;
using kestrelon::testing::runBinary;
using kestrelon::testing::runKestrelon;
using kestrelon::testing::RunResult;
using kestrelon::testing::slurp;
using kestrelon::testing::UnprivilegedPlace;
using kestrelon::testing::writeText;
using kestrelon::testing_support::kRealLibrarySkip;
using kestrelon::testing_support::realRotamerLibrary;

namespace {

// Runs the binary end to end on the bundled examples and checks both output files: the one-line,
// 16-field energies file and the PDB model. It also checks the output files against each other,
// against the input sequence, against golden copies and against external tools. runExample copies
// an example into a fresh directory, runs it and collects standard output, both files and whether
// each exists. checkOutputs holds the format rules for a successful run. The failure tests build a
// directory with stage or stageIn, make one output step impossible, and check the message, the
// status, and which files exist afterwards.
const std::vector<std::string> kExamples = {"1ubq_A", "1hpv_A", "5eep_A"};

// The progress lines every successful run ends with.
const std::string kRunTail =
    "Predicting side-chain conformations using all-atom energy function...\n"
    "Side-chain placement finished.\n\n"
    "Calculating reduced representation energy terms (E_REDUCED)...\n"
    "Finished calculating E_REDUCED.\n\n"
    "Calculating all heavy-atom energy terms (E_ALL-ATOM)...\n"
    "Finished calculating E_ALL-ATOM.\n\n";

// Lines a residue writes: N CA C O H, CB unless glycine, then its side chain.
int linesForResidue(char letter) {
    // Backbone N CA C O H counts 5, glycine adds nothing, and every other residue adds CB plus its
    // side-chain heavy atoms. B, Z and X count as D, Q and Y.
    static const std::map<char, int> lines = {{'A', 6},  {'C', 7},  {'D', 9},  {'E', 10}, {'F', 12}, {'G', 5},
                                              {'H', 11}, {'I', 9},  {'K', 10}, {'L', 9},  {'M', 9},  {'N', 9},
                                              {'P', 8},  {'Q', 10}, {'R', 12}, {'S', 7},  {'T', 8},  {'V', 8},
                                              {'W', 15}, {'Y', 13}, {'B', 9},  {'Z', 10}, {'X', 13}};
    // at throws for any letter not in the map, which fails the test rather than miscounting.
    return lines.at(letter);
}

std::string sequenceOf(const std::string& pxml) {
    std::smatch m;
    // [\s\S] also matches newlines, which . does not. The lazy match stops at the first closing
    // tag.
    std::regex section("<amino_acids>([\\s\\S]*?)</amino_acids>");
    // Returns empty when no sequence block exists. checkOutputs then fails on the empty result.
    if (!std::regex_search(pxml, m, section)) return "";
    std::string seq;
    for (char c : m[1].str()) {
        // The cast to unsigned char keeps isspace defined for bytes above 127.
        if (!std::isspace(static_cast<unsigned char>(c))) seq += c;
    }
    return seq;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops each newline, and a trailing newline gives no empty last element.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct Outputs {
    RunResult run;
    std::string en;
    std::string pdb;
    bool enExists = false;
    bool pdbExists = false;
};

// Copies an example into a fresh directory and runs it there by relative path.
Outputs runExample(const std::string& stem, const std::string& library, const std::string& dirName) {
    fs::path dir = freshDir(dirName);
    fs::copy_file(fs::path(KESTRELON_EXAMPLES) / (stem + ".pxml"), dir / (stem + ".pxml"));
    std::vector<std::string> args{stem + ".pxml"};
    if (!library.empty()) args.push_back(library);
    Outputs o;
    o.run = runKestrelon(args, dir);
    // The exists flags are taken separately because checkOutputs needs to tell a missing file from
    // an empty one, which slurp alone does not show.
    o.enExists = fs::exists(dir / (stem + ".pxml.en"));
    o.pdbExists = fs::exists(dir / (stem + ".pxml.pdb"));
    o.en = slurp(dir / (stem + ".pxml.en"));
    o.pdb = slurp(dir / (stem + ".pxml.pdb"));
    return o;
}

// Checks the two files of a successful run against each other and the input.
void checkOutputs(const Outputs& o, const std::string& stem) {
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    ASSERT_TRUE(o.enExists && o.pdbExists);
    EXPECT_EQ(o.run.err, "");
    ASSERT_GE(o.run.out.size(), kRunTail.size());
    EXPECT_EQ(o.run.out.substr(o.run.out.size() - kRunTail.size()), kRunTail);
    // "Predicting side-chain" must first occur exactly where the tail starts, so no earlier copy
    // of it appears.
    EXPECT_EQ(o.run.out.find("Predicting side-chain"), o.run.out.size() - kRunTail.size());
    // The side-chain model reports its library while the engine is built,
    // after the reader's sections and right before placement starts.
    const std::string libraryEnd = "End reading rotamer library file.\n\n";
    std::size_t start = o.run.out.find("Start reading rotamer library.\n");
    ASSERT_NE(start, std::string::npos);
    EXPECT_GT(start, o.run.out.find("Model coordinates found and read in"));
    // The library end message must be immediately followed by the tail, with nothing printed
    // between.
    EXPECT_EQ(o.run.out.find(libraryEnd, start) + libraryEnd.size(), o.run.out.size() - kRunTail.size());

    // Energies: one line, sixteen tab-separated finite numbers.
    ASSERT_FALSE(o.en.empty());
    EXPECT_EQ(o.en.back(), '\n');
    // The only newline is the last byte, so the file is exactly one line.
    EXPECT_EQ(o.en.find('\n'), o.en.size() - 1);
    std::vector<double> values;
    // Each printed value allows 5e-6 of its size for rounding. For example, 1234.5 adds 0.0061725
    // to the tolerance for the total.
    double roundingSlack = 0.0;
    std::istringstream fields(o.en.substr(0, o.en.size() - 1));
    for (std::string field; std::getline(fields, field, '\t');) {
        char* end = nullptr;
        double v = std::strtod(field.c_str(), &end);
        // strtod must use up the whole field, so "1.5x" or an empty field fails.
        EXPECT_TRUE(end && *end == '\0' && !field.empty()) << "field '" << field << "'";
        EXPECT_TRUE(std::isfinite(v)) << field;
        values.push_back(v);
        roundingSlack += std::fabs(v) * 5e-6;
    }
    ASSERT_EQ(values.size(), 16u) << o.en;
    EXPECT_EQ(values[4], 0.0) << "unpredicted contacts carry the weight 0.0";
    double sum = 0.0;
    for (double v : values) sum += v;

    // PDB: the REMARK total equals the printed sum within print precision.
    std::vector<std::string> lines = splitLines(o.pdb);
    ASSERT_FALSE(lines.empty());
    const std::string remark = "REMARK   6 Energy=";
    // rfind with position 0 tests only whether the line starts with the remark.
    ASSERT_EQ(lines[0].rfind(remark, 0), 0u) << lines[0];
    double total = std::strtod(lines[0].c_str() + remark.size(), nullptr);
    // The tolerance adds the per-field rounding, the rounding of the total itself, and 1e-9 so
    // that a sum of zero still passes.
    EXPECT_NEAR(total, sum, roundingSlack + std::fabs(total) * 5e-6 + 1e-9) << lines[0] << "\n" << o.en;
    EXPECT_EQ(o.pdb.find("nan"), std::string::npos);
    EXPECT_EQ(o.pdb.find("inf"), std::string::npos);

    // One ATOM line per used all-atom slot, residue by residue.
    std::string seq = sequenceOf(slurp(fs::path(KESTRELON_EXAMPLES) / (stem + ".pxml")));
    ASSERT_FALSE(seq.empty());
    std::size_t expected = 0;
    for (char c : seq) expected += static_cast<std::size_t>(linesForResidue(c));
    // The count is the ATOM lines for every residue plus the REMARK line.
    EXPECT_EQ(lines.size(), expected + 1);
    std::size_t k = 1;
    // k is also checked against the line count, so a short file stops the loops instead of reading
    // past the end.
    for (std::size_t i = 0; i < seq.size() && k < lines.size(); ++i) {
        for (int a = 0; a < linesForResidue(seq[i]) && k < lines.size(); ++a, ++k) {
            const std::string& l = lines[k];
            ASSERT_EQ(l.size(), 76u) << l;
            ASSERT_EQ(l.substr(0, 4), "ATOM");
            // Columns 4-10 hold the residue number, not a running atom serial, so every atom of
            // residue i shows i + 1. Columns 20-25 carry it too.
            EXPECT_EQ(std::stoi(l.substr(4, 7)), static_cast<int>(i + 1)) << l;
            EXPECT_EQ(std::stoi(l.substr(20, 6)), static_cast<int>(i + 1)) << l;
            // From column 54 on, every line has occupancy 1.00, B-factor 0.00 and trailing spaces,
            // for 76 characters in all.
            EXPECT_EQ(l.substr(54), "  1.00  0.00          ");
        }
    }
}

// The parameter is the example stem and whether a real rotamer library is passed. False runs with
// only the input argument.
class FullRun : public ::testing::TestWithParam<std::tuple<std::string, bool>> {};

TEST_P(FullRun, WritesBothFilesConsistentlyAndRepeatsByteForByte) {
    const auto& [stem, realLibrary] = GetParam();
    std::string library;
    if (realLibrary) {
        library = realRotamerLibrary();
        // With no real library available, the library half of the instances skips instead of
        // failing.
        if (library.empty()) GTEST_SKIP() << kRealLibrarySkip;
    }
    const std::string tag = stem + (realLibrary ? "_library" : "_fallback");
    // The two runs use separate directories, so the second never sees the first one's output
    // files.
    Outputs first = runExample(stem, library, "full_run_" + tag + "_a");
    checkOutputs(first, stem);
    Outputs second = runExample(stem, library, "full_run_" + tag + "_b");
    EXPECT_EQ(second.run.status, 0);
    EXPECT_TRUE(first.en == second.en) << "energies files differ between two runs";
    EXPECT_TRUE(first.pdb == second.pdb) << "PDB files differ between two runs";
    EXPECT_TRUE(first.run.out == second.run.out) << "standard output differs between two runs";
}

// Three stems times two library settings give six instances, named such as 1hpv_A_fallback.
INSTANTIATE_TEST_SUITE_P(Examples, FullRun, ::testing::Combine(::testing::ValuesIn(kExamples), ::testing::Bool()),
                         [](const auto& info) {
                             return std::get<0>(info.param) + (std::get<1>(info.param) ? "_library" : "_fallback");
                         });

// Golden copies: regenerate only on a deliberate change of results, by running
// the tests with KESTRELON_REGENERATE_GOLDEN=1, and say so in the commit.
void compareWithGolden(const std::string& stem, const std::string& library, const std::string& name) {
    Outputs o = runExample(stem, library, "golden_" + name);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    const fs::path golden = fs::path(KESTRELON_TEST_DATA) / "golden";
    const std::vector<std::pair<std::string, const std::string*>> files = {
        {name + ".en", &o.en}, {name + ".pdb", &o.pdb}, {name + ".stdout", &o.run.out}};
    // Any set value, even "0", rewrites the copies and skips the comparison.
    if (std::getenv("KESTRELON_REGENERATE_GOLDEN")) {
        fs::create_directories(golden);
        for (const auto& [file, text] : files) writeText(golden / file, *text);
        GTEST_SKIP() << "golden files rewritten";
    }
    for (const auto& [file, text] : files) {
        ASSERT_TRUE(fs::exists(golden / file)) << file;
        // Every file is compared byte for byte, standard output included, so a changed progress
        // message also breaks the golden copies.
        EXPECT_TRUE(slurp(golden / file) == *text)
            << file << " differs from its golden copy. If the change of results is deliberate, rewrite "
            << "the copies (in build/test-work: KESTRELON_REGENERATE_GOLDEN=1 ../kestrelon_cli_tests "
            << "--gtest_filter='Golden.*') and say so in the commit message.";
    }
}

TEST(Golden, FallbackRotamersOnUbiquitin) { compareWithGolden("1ubq_A", "", "1ubq_A_fallback"); }

TEST(Golden, RealLibraryOnProtease) {
    std::string library = realRotamerLibrary();
    if (library.empty()) GTEST_SKIP() << kRealLibrarySkip;
    compareWithGolden("1hpv_A", library, "1hpv_A_library");
}

// gemmi must read the model back with the right residues, atoms and
// coordinates, and mkdssp must assign secondary structure close to the
// input's (which DSSP made from the same backbone).
TEST(OutsideReaders, GemmiAndMkdsspReadTheModel) {
    // The test skips unless both the Python gemmi module and mkdssp can be found.
    if (std::system("/usr/bin/python3 -c 'import gemmi' 2>/dev/null") != 0 ||
        std::system("command -v mkdssp >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs Debian packages python3-gemmi and dssp (tools/setup.sh test installs them)";
    }
    for (const std::string& stem : kExamples) {
        Outputs o = runExample(stem, "", "readers_" + stem);
        ASSERT_EQ(o.run.status, 0) << o.run.err;
        // This must be the directory runExample's freshDir made, since the script reads the files
        // written there.
        fs::path dir = fs::path(KESTRELON_WORK_DIR) / ("readers_" + stem);
        std::string cmd = "/usr/bin/python3 " KESTRELON_SOURCE_DIR "/tests/cli/pdb_check.py '" +
                          (dir / (stem + ".pxml.pdb")).string() + "' '" + (dir / (stem + ".pxml")).string() + "' '" +
                          dir.string() + "' > '" + (dir / "check.txt").string() + "' 2>&1";
        // The script's combined output goes to check.txt, which is shown only when it exits
        // nonzero.
        int rc = std::system(cmd.c_str());
        EXPECT_EQ(rc, 0) << stem << ":\n" << slurp(dir / "check.txt");
    }
}

// ---- failures: message, stream, status, and no output file left behind ----

struct Staged {
    fs::path dir;
    fs::path en;
    fs::path pdb;
};

// The example is always copied as model.pxml, so every failure test checks the same output names.
Staged stageIn(const fs::path& dir, const std::string& stem = "1hpv_A") {
    Staged s;
    s.dir = dir;
    fs::copy_file(fs::path(KESTRELON_EXAMPLES) / (stem + ".pxml"), s.dir / "model.pxml");
    s.en = s.dir / "model.pxml.en";
    s.pdb = s.dir / "model.pxml.pdb";
    return s;
}

Staged stage(const std::string& name, const std::string& stem = "1hpv_A") { return stageIn(freshDir(name), stem); }

// Both energy stages finish before any output file is opened. So an output failure is reported
// after this text, and nothing later is printed.
const std::string kReducedDone =
    "Calculating reduced representation energy terms (E_REDUCED)...\n"
    "Finished calculating E_REDUCED.\n\n"
    "Calculating all heavy-atom energy terms (E_ALL-ATOM)...\n"
    "Finished calculating E_ALL-ATOM.\n\n";

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(OutputFailure, UnwritableDirectoryLeavesNothing) {
    const UnprivilegedPlace place("fail_readonly_dir");
    // The test skips with the stated reason when no unprivileged place can be set up.
    if (!place.unavailable().empty()) GTEST_SKIP() << place.unavailable();
    Staged s = stageIn(place.dir());
    const fs::perms readAndEnter = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    // Write permission is removed for everyone, so no file can be created in the directory. The
    // run is unprivileged, so the mode applies.
    fs::permissions(s.dir, readAndEnter);
    RunResult r = runBinary(place.binary(), {"model.pxml"}, s.dir, {.unprivileged = true});
    // Owner permissions come back at once, so later cleanup of the directory can work.
    fs::permissions(s.dir, fs::perms::owner_all);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Could not open output file\n");
    EXPECT_TRUE(endsWith(r.out, kReducedDone)) << r.out;
    EXPECT_FALSE(fs::exists(s.en));
    EXPECT_FALSE(fs::exists(s.pdb));
}

// The energies file cannot be created (its name is taken by a directory):
// the stated message, status 1, and no PDB file either.
TEST(OutputFailure, EnergiesFileCannotBeOpened) {
    Staged s = stage("fail_energies_open");
    fs::create_directory(s.en);
    RunResult r = runKestrelon({"model.pxml"}, s.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Could not open output file\n");
    EXPECT_TRUE(endsWith(r.out, kReducedDone)) << r.out;
    // The directory taking the .en name must be left as it was.
    EXPECT_TRUE(fs::is_directory(s.en));
    EXPECT_FALSE(fs::exists(s.pdb));
}

TEST(OutputFailure, PdbFileCannotBeOpened) {
    Staged s = stage("fail_pdb_open");
    fs::create_directory(s.pdb);
    RunResult r = runKestrelon({"model.pxml"}, s.dir);
    EXPECT_EQ(r.status, 1);
    // The PDB message names the file as built from the input argument, here relative.
    EXPECT_EQ(r.err, "Could not open output file: model.pxml.pdb\n");
    EXPECT_TRUE(endsWith(r.out, kReducedDone)) << r.out;
    EXPECT_TRUE(fs::is_directory(s.pdb));
}

// A write refused half-way (file-size limit): neither file is committed.
TEST(OutputFailure, FailedWriteCommitsNeitherFile) {
    Staged s = stage("fail_pdb_write");
    // With a 4096-byte file-size limit the PDB write fails partway. The short energies file,
    // already written, must not remain either.
    RunResult r = runKestrelon({"model.pxml"}, s.dir, {.fileSizeLimit = 4096});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Could not write output file: model.pxml.pdb\n");
    EXPECT_FALSE(fs::exists(s.en));
    EXPECT_FALSE(fs::exists(s.pdb));
}

// A model the reader accepts but whose geometry overflows (coordinates near
// 1e200): a term comes out non-finite, the run names it and writes nothing.
TEST(NonFiniteEnergy, StopsWithTheTermNamedAndNoFiles) {
    fs::path dir = freshDir("non_finite");
    std::string text = slurp(fs::path(KESTRELON_EXAMPLES) / "1ubq_A.pxml");
    std::istringstream in(text);
    std::string out;
    int atom = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("ATOM", 0) == 0 && line.size() >= 54) {
            // Each field is 8 characters. x becomes d.0e+200 with d = atom % 10, and y and z
            // become 1.0. For example, atom 13 gives 3.0e+200.
            char fields[32];
            std::snprintf(fields, sizeof fields, "%8s%8s%8s", (std::to_string(atom % 10) + ".0e+200").c_str(), "1.0",
                          "1.0");
            // The replacement covers columns 30-54, the x, y and z fields. The rest of the line
            // stays as it was.
            line = line.substr(0, 30) + fields + line.substr(54);
            ++atom;
        }
        out += line + "\n";
    }
    writeText(dir / "model.pxml", out);
    RunResult r = runKestrelon({"model.pxml"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Energy term "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("not a finite number"), std::string::npos) << r.err;
    // Exactly one line goes to standard error, naming one term.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(endsWith(r.out, kReducedDone)) << r.out;
    EXPECT_FALSE(fs::exists(dir / "model.pxml.en"));
    EXPECT_FALSE(fs::exists(dir / "model.pxml.pdb"));
}

std::vector<double> energiesOf(const std::string& line) {
    std::vector<double> values;
    std::istringstream fields(line);
    // stod throws on a field that is not a number, which fails the test.
    for (std::string field; std::getline(fields, field, '\t');) values.push_back(std::stod(field));
    return values;
}

// With fewer than two strand segments the strand weights are 0, so the
// strand hydrogen-bond column is 0; the same chain with its strands keeps it.
TEST(StrandCountRule, FewerThanTwoStrandsSwitchStrandTermsOff) {
    fs::path dir = freshDir("strand_rule");
    std::string text = slurp(fs::path(KESTRELON_EXAMPLES) / "1ubq_A.pxml");
    writeText(dir / "strands.pxml", text);
    // One strand segment left: the first run of E stays, every other E becomes C.
    std::size_t block = text.find("<predicted>", text.find("<secondary_structure"));
    std::size_t end = text.find("</predicted>", block);
    bool firstRunDone = false;
    // firstRunDone is set at the first non-E after an E. After that every E becomes C, so
    // CEEECCEEC turns into CEEECCCCC.
    for (std::size_t i = block; i < end; ++i) {
        if (text[i] == 'E' && firstRunDone) text[i] = 'C';
        if (text[i] != 'E' && i > block && text[i - 1] == 'E') firstRunDone = true;
    }
    writeText(dir / "one_strand.pxml", text);
    RunResult withStrands = runKestrelon({"strands.pxml"}, dir);
    RunResult oneStrand = runKestrelon({"one_strand.pxml"}, dir);
    ASSERT_EQ(withStrands.status, 0) << withStrands.err;
    ASSERT_EQ(oneStrand.status, 0) << oneStrand.err;
    std::vector<double> a = energiesOf(slurp(dir / "strands.pxml.en"));
    std::vector<double> b = energiesOf(slurp(dir / "one_strand.pxml.en"));
    ASSERT_EQ(a.size(), 16u);
    ASSERT_EQ(b.size(), 16u);
    // Column 5 is the strand hydrogen-bond term. It must be nonzero with the real strands and
    // exactly zero with one segment.
    EXPECT_NE(a[5], 0.0);
    EXPECT_EQ(b[5], 0.0);
}

// The input has no extension and sits under a dotted directory. The suffixes go on the whole name,
// giving model.en and model.pdb beside it.
TEST(OutputNames, SuffixesAreAppendedToTheWholePathWithDirectories) {
    fs::path dir = freshDir("output_names");
    fs::create_directories(dir / "sub.dir");
    fs::copy_file(fs::path(KESTRELON_EXAMPLES) / "1ubq_A.pxml", dir / "sub.dir" / "model");
    RunResult r = runKestrelon({"sub.dir/model"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "sub.dir" / "model.en"));
    EXPECT_TRUE(fs::exists(dir / "sub.dir" / "model.pdb"));
}

}  // namespace
