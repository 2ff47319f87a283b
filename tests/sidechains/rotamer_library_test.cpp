// The side-chain model's rotamer library: reading a file, the fallback table and the phi/psi bins.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "sidechains/side_chains.h"
#include "support/rotamer_library.h"

namespace kestrelon {
namespace {

// The exact stdout of a model reading a library: kStart, then kEnd, with kWarning between them
// only when the file cannot be opened.
constexpr const char* kStart = "Start reading rotamer library.\n";
constexpr const char* kEnd = "End reading rotamer library file.\n\n";
constexpr const char* kWarning =
    "WARNING: \nRotamer library file could not be opened.\n"
    "Continuing using single most common rotamer for side chain placement.\n";

// The ofstream temporary is flushed and closed at the end of its statement, so the file is
// complete before its path is returned; an existing file of that name is overwritten.
std::string writeFile(const std::string& name, const std::string& text) {
    const std::string path = std::string(KESTRELON_WORK_DIR) + "/" + name;
    std::ofstream(path) << text;
    return path;
}

// A model and everything its constructor printed to stdout and stderr.
struct Loaded {
    std::unique_ptr<SideChains> model;
    std::string out;
    std::string err;
};

// Builds a nine-residue model of type 0 from the library at path, with both streams captured for
// the test to compare.
Loaded load(const std::string& path) {
    Loaded result;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    result.model = std::make_unique<SideChains>(9, std::vector<int>(9, 0), path);
    result.err = testing::internal::GetCapturedStderr();
    result.out = testing::internal::GetCapturedStdout();
    return result;
}

// Counts the (type, phi bin, psi bin, rank) slots that are in use, over 20 × 37 × 37 × 10 slots;
// an empty slot reads -1 in field 0, the probability.
int filledSlots(const RotamerTable& table) {
    int filled = 0;
    for (int t = 0; t < 20; ++t)
        for (int p = 0; p < 37; ++p)
            for (int q = 0; q < 37; ++q)
                for (int r = 0; r < 10; ++r) filled += table(t, p, q, r, 0) < 0.0 ? 0 : 1;
    return filled;
}

// Bins are 10 degrees wide and centred on multiples of 10: -180 is in bin 0 and -175 starts bin 1;
// -5 and 0 share bin 18; anything past either end, and NaN, clamps to 0 or 36.
TEST(PhiPsiBin, TruncatesAndClampsEveryAngle) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double angle;
        int bin;
    } cases[] = {{-190.0, 0}, {-185.0, 0}, {-180.0, 0}, {-175.000001, 0}, {-175.0, 1}, {0.0, 18},
                 {-5.0, 18},  {174.9, 35}, {175.0, 36}, {180.0, 36},      {184.9, 36}, {1e300, 36},
                 {-1e300, 0}, {nan, 0},    {inf, 36},   {-inf, 0}};
    for (const auto& c : cases) EXPECT_EQ(SideChains::getPhiPsiBin(c.angle), c.bin) << c.angle;
}

// A record has 13 numbers: type, phi bin, psi bin and rank, then the fields stored from index 0,
// which are the probability and the chi angles. Any whitespace separates records, a tab included,
// and signs and exponents are read, so 1e1 gives 10.
TEST(RotamerLibrary, StoresRecordsAndLeavesOtherSlotsEmpty) {
    const std::string path = writeFile("three_records.rotlib",
                                       "1 0 36 0 0.61 -64.3 0 0 0 1 2 3 4\n"
                                       "1 0 36 1 0.3 +60.5 0 0 0 0 0 0 0\t"
                                       "19 18 17 0 1.0 -65.8 97.8 1e1 -2.5E-1 0 0 0 0");
    const Loaded l = load(path);
    EXPECT_EQ(l.out, std::string(kStart) + kEnd);
    EXPECT_EQ(l.err, "");
    const RotamerTable& lib = l.model->rotLib;
    EXPECT_EQ(lib(1, 0, 36, 0, 0), 0.61);
    EXPECT_EQ(lib(1, 0, 36, 0, 1), -64.3);
    EXPECT_EQ(lib(1, 0, 36, 1, 1), 60.5);
    EXPECT_EQ(lib(19, 18, 17, 0, 3), 10.0);
    EXPECT_EQ(lib(19, 18, 17, 0, 4), -0.25);
    EXPECT_EQ(lib(1, 0, 36, 2, 0), -1.0);
    EXPECT_EQ(lib(1, 0, 35, 0, 0), -1.0);
    EXPECT_EQ(lib(1, 0, 35, 0, 1), 0.0);  // an empty bin's chi angles read as 0
    EXPECT_EQ(filledSlots(lib), 3);
}

TEST(RotamerLibrary, EmptyFileLeavesEverySlotEmpty) {
    const Loaded l = load(writeFile("empty.rotlib", ""));
    EXPECT_EQ(l.out, std::string(kStart) + kEnd);
    EXPECT_EQ(filledSlots(l.model->rotLib), 0);
}

// A missing file, the word none and a directory all fall back to the same table. Rank 0 of each of
// the 20 × 37 × 37 bins holds probability 0.99 and that type's single most common chi angles, and
// rank 1 stays empty.
TEST(RotamerLibrary, UnopenablePathFallsBackToTheMostCommonRotamers) {
    for (const std::string& path :
         {std::string("/nonexistent/dir/lib"), std::string("none"), std::string(KESTRELON_WORK_DIR)}) {
        SCOPED_TRACE(path);
        const Loaded l = load(path);
        EXPECT_EQ(l.out, std::string(kStart) + kWarning + kEnd);
        EXPECT_EQ(l.err, "");
        const SideChains& m = *l.model;
        EXPECT_EQ(filledSlots(m.rotLib), 20 * 37 * 37);
        for (int t = 0; t < 20; ++t) {
            for (int p : {0, 17, 36}) {
                for (int q : {0, 5, 36}) {
                    EXPECT_EQ(m.rotLib(t, p, q, 0, 0), 0.99);
                    for (int k = 0; k < 4; ++k) {
                        EXPECT_EQ(m.rotLib(t, p, q, 0, k + 1), m.singleMostCommon[t][k]);
                    }
                    EXPECT_EQ(m.rotLib(t, p, q, 1, 0), -1.0);
                }
            }
        }
        EXPECT_EQ(m.rotLib(0, 3, 4, 0, 1), 180.0);   // alanine
        EXPECT_EQ(m.rotLib(5, 3, 4, 0, 4), 180.0);   // glycine
        EXPECT_EQ(m.rotLib(8, 3, 4, 0, 4), 179.5);   // lysine chi4
        EXPECT_EQ(m.rotLib(15, 3, 4, 0, 2), 180.0);  // serine beyond its one chi
    }
}

// A record stored over the fallback replaces rank 0 of its own bin only, and a rank after
// it joins that bin's list.
TEST(RotamerLibrary, RecordsStoredOverTheFallbackReplaceItInTheirBinOnly) {
    Loaded l = load("none");
    SideChains& m = *l.model;
    m.setSR({8, 3, 4, 0}, {0.5, -60, -61, -62, -63, 1, 2, 3, 4});
    m.setSR({8, 3, 4, 1}, {0.25, 70, 71, 72, 73, 1, 2, 3, 4});
    m.setSR({8, 3, 40, 0}, {0.5, 1, 1, 1, 1, 1, 1, 1, 1});  // outside: ignored
    const double expected[5] = {0.5, -60, -61, -62, -63};
    for (int f = 0; f < 5; ++f) EXPECT_EQ(m.rotLib(8, 3, 4, 0, f), expected[f]);
    EXPECT_EQ(m.rotLib(8, 3, 4, 1, 1), 70.0);
    EXPECT_EQ(listedRankCount(m.rotLib, 8, 3, 4), 2);
    EXPECT_EQ(m.rotLib(8, 3, 5, 0, 1), m.singleMostCommon[8][0]);
    EXPECT_EQ(m.rotLib(9, 3, 4, 0, 0), 0.99);
    EXPECT_EQ(listedRankCount(m.rotLib, 8, 3, 5), 1);
    // The count is the fallback's rank 0 slots plus the one new rank 1. The replaced rank 0 adds
    // no slot, and the record with psi bin 40 adds none.
    EXPECT_EQ(filledSlots(m.rotLib), 20 * 37 * 37 + 1);
}

// Six records are out of range: type 20, type -1, phi bin 37, psi bin -1, rank 10 and type
// 2147483647. Each is skipped, and a single warning with their count goes to stderr; only the last
// record is stored.
TEST(RotamerLibrary, RecordsOutsideTheTableAreSkippedAndCounted) {
    const std::string path = writeFile("outside.rotlib",
                                       "20 0 0 0 0.5 1 2 3 4 0 0 0 0\n"
                                       "-1 0 0 0 0.5 1 2 3 4 0 0 0 0\n"
                                       "0 37 0 0 0.5 1 2 3 4 0 0 0 0\n"
                                       "0 0 -1 0 0.5 1 2 3 4 0 0 0 0\n"
                                       "0 0 0 10 0.5 1 2 3 4 0 0 0 0\n"
                                       "2147483647 0 0 0 0.5 1 2 3 4 0 0 0 0\n"
                                       "2 5 6 0 0.7 -72 -12 0 0 0 0 0 0\n");
    const Loaded l = load(path);
    EXPECT_EQ(l.out, std::string(kStart) + kEnd);
    EXPECT_EQ(l.err,
              "WARNING: 6 rotamer library records with a type, bin or rank outside the table "
              "were skipped.\n");
    EXPECT_EQ(filledSlots(l.model->rotLib), 1);
    EXPECT_EQ(l.model->rotLib(2, 5, 6, 0, 1), -72.0);
}

TEST(RotamerLibrary, RealLibraryConvertedAtTestTime) {
    const std::string path = testing_support::realRotamerLibrary();
    // The test is skipped rather than failed when no converted library can be had.
    if (path.empty()) GTEST_SKIP() << testing_support::kRealLibrarySkip;
    const Loaded l = load(path);
    EXPECT_EQ(l.out, std::string(kStart) + kEnd);
    EXPECT_EQ(l.err, "");
    const SideChains& m = *l.model;
    // Ranks kept per bin: ten at most, fewer where the library lists fewer.
    const int ranks[20] = {0, 3, 9, 10, 6, 0, 9, 9, 10, 9, 10, 10, 2, 10, 10, 3, 3, 3, 9, 6};
    // 131 is the sum of ranks, so every bin of a type holds the same number of ranks.
    EXPECT_EQ(filledSlots(m.rotLib), 37 * 37 * 131);
    for (int t = 0; t < 20; ++t) {
        for (int p = 0; p < 37; p += 6) {
            for (int q = 0; q < 37; q += 5) {
                int n = 0;
                while (n < 10 && !(m.rotLib(t, p, q, n, 0) < 0.0)) ++n;
                EXPECT_EQ(n, ranks[t]) << "type " << t;
                // Within a bin, probabilities never rise from one rank to the next.
                for (int r = 1; r < n; ++r) EXPECT_LE(m.rotLib(t, p, q, r, 0), m.rotLib(t, p, q, r - 1, 0));
            }
        }
    }
    // The first line of the Debian file: ARG -180 -180, the most probable rotamer.
    const double arg[5] = {0.222369, 64.5, -177.8, 178.6, -174.7};
    for (int f = 0; f < 5; ++f) EXPECT_EQ(m.rotLib(14, 0, 0, 0, f), arg[f]);
}

}  // namespace
}  // namespace kestrelon
