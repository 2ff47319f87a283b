// The real binary given a rotamer library that yields nothing or is read only in part: one
// warning on standard error naming the file, the line and the records stored, while
// standard output, the exit status and both output files stay as for any library.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "input/pxml_fixture.h"
#include "sidechains/rotamer_reader.h"
#include "support/run_binary.h"

namespace kestrelon {
namespace {

namespace fs = std::filesystem;
using testing::freshDir;
using testing::runKestrelon;
using testing::RunOptions;
using testing::RunResult;
using testing::writeText;

constexpr const char* kRecord = "8 3 4 0 0.5 -60.5 180 -65 175.5 9 9 9 9\n";

// `count` records over distinct bins of one type (lysine unless another is named), one a line.
std::string library(int count, int type = 8) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += std::to_string(type) + " " + std::to_string(i / 37 % 37) + " " + std::to_string(i % 37) + " " +
                std::to_string(i / (37 * 37) % 10) + " 0.25 -64.5 177.75 178.5 -174.25 8.8 10.8 10.5 17.6\n";
    }
    return text;
}

TEST(LibraryWarning, EmptyOrPartReadLibraryIsReportedOnce) {
    const fs::path dir = freshDir("library_warning");
    const std::string pxml = testing::PxmlFixture().text();
    writeText(dir / "model.pxml", pxml);
    writeText(dir / "good.lib", kRecord);
    const RunResult good = runKestrelon({"model.pxml", "good.lib"}, dir);
    ASSERT_EQ(good.status, 0) << good.err;
    ASSERT_EQ(good.err, "");

    // Large enough that 8 threads do split it.
    const std::string split = library(60000);
    ASSERT_GE(split.size(), kFewestRotamerParts * kRotamerBytesPerPart);
    // Split over threads, and cut inside its last record.
    const std::string cutLarge = split.substr(0, split.size() - 30);

    const struct {
        const char* name;
        std::string path;  // written with `text` unless it names a device
        std::string text;
        std::string tail;         // the warning after "Warning: rotamer library <path>: "
        std::string before = "";  // what standard error holds before the warning
    } cases[] = {
        {"device with no bytes", "/dev/null", "", "the file holds no records; no records stored.\n"},
        {"empty file", "empty.lib", "", "the file holds no records; no records stored.\n"},
        {"only blanks", "blank.lib", " \n\t\r\n", "the file holds no records; no records stored.\n"},
        {"another library format", "other.lib",
         "ARG  -180 -180   17  1  1  1  1 0.2224   64.5 -177.8  178.6 -174.7   8.8  10.8  10.5  17.6\n",
         "reading stopped at line 1, at a token that is not a number; no records stored.\n"},
        {"the PXML file itself", "model.pxml", pxml,
         "reading stopped at line 1, at a token that is not a number; no records stored.\n"},
        {"random bytes", "random.lib", std::string{'\x7f', 'E', 'L', 'F', '\x02', '\0', '\0', '\x9c', '\xff', '\n'},
         "reading stopped at line 1, at a token that is not a number; no records stored.\n"},
        {"word mid-file", "word.lib", library(3) + "\n# more\n" + library(2),
         "reading stopped at line 5, at a token that is not a number; 3 records stored.\n"},
        {"truncated mid-record", "truncated.lib", library(2) + "8 5 6 0 0.5 -60",
         "reading stopped at line 3, in a record cut short by the end of the file; 2 records stored.\n"},
        {"one record, then cut", "one.lib", std::string(kRecord) + "\n\n8 3",
         "reading stopped at line 4, in a record cut short by the end of the file; 1 record stored.\n"},
        {"large file cut short", "large.lib", cutLarge,
         "reading stopped at line 60000, in a record cut short by the end of the file; 59999 records stored.\n"},
        {"point in a rank", "point.lib", library(3) + "8 5 6 1.0 0.5 -60.5 180 -65 175.5 9 9 9 9\n",
         "reading stopped at line 4, at a token that is not a whole number; 3 records stored.\n"},
        {"exponent in the type", "exponent.lib", "1e0 3 4 0 0.5 -60.5 180 -65 175.5 9 9 9 9\n",
         "reading stopped at line 1, at a token that is not a whole number; no records stored.\n"},
        {"whole number past 64 bits", "huge.lib", library(1) + "8 3 99999999999999999999 0 0.5 1 1 1 1 9 9 9 9\n",
         "reading stopped at line 2, at a whole number too large to read; 1 record stored.\n"},
        // Past the double range as well, which no reading of it as a real can take.
        {"whole number of 310 digits", "digits310.lib",
         library(2) + "1" + std::string(309, '0') + " 3 4 0 0.5 1 1 1 1 9 9 9 9\n",
         "reading stopped at line 3, at a whole number too large to read; 2 records stored.\n"},
        {"split file, a negative whole number of 400 digits near its end", "split_digits400.lib",
         split + "8 5 -" + std::string(400, '9') + " 0 0.5 -60.5 180 -65 175.5 9 9 9 9\n" + library(2),
         "reading stopped at line 60001, at a whole number too large to read; 60000 records stored.\n"},
        {"split file, a point in a rank near its end", "split_point.lib",
         split + "8 5 6 2.0 0.5 -60.5 180 -65 175.5 9 9 9 9\n" + library(2),
         "reading stopped at line 60001, at a token that is not a whole number; 60000 records stored.\n"},
        {"every record outside the table", "outside.lib", library(2, 25) + "8 3 4 10 0.5 1 1 1 1 9 9 9 9\n",
         "every record lies outside the table; no records stored.\n",
         "WARNING: 3 rotamer library records with a type, bin or rank outside the table were skipped.\n"},
        {"split file, every record outside the table", "split_outside.lib", library(60000, 25),
         "every record lies outside the table; no records stored.\n",
         "WARNING: 60000 rotamer library records with a type, bin or rank outside the table were skipped.\n"},
    };
    for (const auto& c : cases) {
        if (c.path[0] != '/' && c.path != "model.pxml") writeText(dir / c.path, c.text);
        for (const char* threads : {"1", "8"}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + threads);
            RunOptions options;
            options.environment = {std::string("KESTRELON_THREADS=") + threads, "KESTRELON_EXACT_THREADS=1"};
            fs::remove(dir / "model.pxml.en");
            fs::remove(dir / "model.pxml.pdb");
            const RunResult r = runKestrelon({"model.pxml", c.path}, dir, options);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, good.out);
            EXPECT_EQ(r.err, c.before + "Warning: rotamer library " + c.path + ": " + c.tail);
            EXPECT_TRUE(fs::exists(dir / "model.pxml.en") && fs::exists(dir / "model.pxml.pdb"));
        }
    }
}

// A library read to its end says nothing more, whatever it skipped; one that cannot be
// opened keeps its stdout warning and nothing on stderr.
TEST(LibraryWarning, WholeOrMissingLibraryAddsNoWarning) {
    const fs::path dir = freshDir("library_no_warning");
    writeText(dir / "model.pxml", testing::PxmlFixture().text());
    writeText(dir / "whole.lib", library(5) + "  \n");
    writeText(dir / "skipped.lib", std::string("20 0 0 0 0.5 1 2 3 4 0 0 0 0\n") + kRecord);
    const struct {
        const char* path;
        std::string err;
    } cases[] = {
        {"whole.lib", ""},
        {"skipped.lib", "WARNING: 1 rotamer library record with a type, bin or rank outside the table was skipped.\n"},
        {"missing.lib", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const RunResult r = runKestrelon({"model.pxml", c.path}, dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
}  // namespace kestrelon
