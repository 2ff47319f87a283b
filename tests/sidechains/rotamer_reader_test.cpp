// The rotamer library text reader: what it stores, where and why it stops, every real read
// to the general parser's bits, and the split reading equal to the one-thread reading and
// to a plain token-by-token reading.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sidechains/rotamer_reader.h"
#include "support/rotamer_reference.h"

namespace kestrelon {
namespace {

using testing_support::referenceReal;

// Trailing blanks that change nothing but let a record be read on the whole-record fast
// path, which needs a window of text after it.
const std::string kPadding(100, ' ');

TEST(RotamerReader, LaterRecordWinsAndReadingStopsAtTheFirstNonNumber) {
    const struct {
        const char* name;
        const char* text;
        std::size_t stored;
        double chi1;  // of type 3, bins 4 5, rank 0 (0 when never stored)
    } cases[] = {
        {"duplicate key", "3 4 5 0 0.5 10 0 0 0 0 0 0 0 3 4 5 0 0.4 20 0 0 0 0 0 0 0", 2, 20.0},
        {"word ends reading", "3 4 5 0 0.5 10 0 0 0 0 0 0 0 end 3 4 5 0 0.4 20 0 0 0 0 0 0 0", 1, 10.0},
        {"incomplete trailing record", "3 4 5 0 0.5 10 0 0 0 0 0 0 0 3 4 5 0 0.4 20 0 0", 1, 10.0},
        {"real where an integer stands", "3 4 5 0.0 0.5 10 0 0 0 0 0 0 0", 0, 0.0},
        {"nan ends reading", "3 4 5 0 0.5 nan 0 0 0 0 0 0 0", 0, 0.0},
        {"infinity ends reading", "3 4 5 0 0.5 inf 0 0 0 0 0 0 0", 0, 0.0},
        {"overflowing real ends reading", "3 4 5 0 0.5 1e999 0 0 0 0 0 0 0", 0, 0.0},
        {"overflowing integer ends reading", "99999999999999999999 4 5 0 0.5 1 0 0 0 0 0 0 0", 0, 0.0},
        {"signs and exponents", "+3 4 +5 0 5e-1 -1.5e+1 0 0 0 0 0 0 0", 1, -15.0},
        {"double sign ends reading", "3 4 5 0 0.5 +-10 0 0 0 0 0 0 0", 0, 0.0},
        {"any whitespace separates", "3\t4\r\n5\v0\f0.5  11\n\n0 0 0 0 0 0 0", 1, 11.0},
    };
    for (const auto& c : cases) {
        // Padded, the text is long enough for the whole-record fast path.
        for (const std::string& text : {std::string(c.text), c.text + kPadding}) {
            SCOPED_TRACE(std::string(c.name) + (text.size() > kPadding.size() ? ", padded" : ""));
            RotamerTable table;
            const RotamerReadCounts counts = readRotamerRecords(text, table);
            EXPECT_EQ(counts.stored, c.stored);
            EXPECT_EQ(counts.skipped, 0u);
            EXPECT_EQ(table(3, 4, 5, 0, 1), c.chi1);
        }
    }
}

// Where and why reading ended, the same on one thread and split over several (the split
// forced on these small texts).
TEST(RotamerReader, ReportsWhereAndWhyReadingStopped) {
    const std::string record = "3 4 5 0 0.5 10 0 0 0 0 0 0 0\n";
    const struct {
        const char* name;
        std::string text;
        RotamerReadEnd end;
        std::size_t line;
        std::size_t stored;
    } cases[] = {
        {"empty", "", RotamerReadEnd::Complete, 0, 0},
        {"blanks", "\n \n\t", RotamerReadEnd::Complete, 0, 0},
        {"whole records, no final line end", record + record + "3 4 5 1 0.5 10 0 0 0 0 0 0 0", RotamerReadEnd::Complete,
         0, 3},
        {"word on line 1", "<protein length=\"9\">\n" + record, RotamerReadEnd::NotANumber, 1, 0},
        {"word after blank lines", record + "\n\n" + record + "end\n" + record, RotamerReadEnd::NotANumber, 5, 2},
        {"word inside a record", record + "3 4 5 0 0.5\n10 x 0 0 0 0 0 0\n", RotamerReadEnd::NotANumber, 3, 1},
        {"cut after its key", record + record + "3 4 5 0", RotamerReadEnd::CutShort, 3, 2},
        {"cut across lines", record + "3 4 5\n0 0.5 10\n\n", RotamerReadEnd::CutShort, 2, 1},
        {"cut on line 1", "3", RotamerReadEnd::CutShort, 1, 0},
        {"carriage returns are no line ends", "3 4 5\r0 x", RotamerReadEnd::NotANumber, 1, 0},
        // A number in a whole-number field that is not written as one, or too large to hold.
        {"point in a rank", record + "3 4 5 1.0 0.5 10 0 0 0 0 0 0 0\n", RotamerReadEnd::NotAWholeNumber, 2, 1},
        {"exponent in a type", "1e0 4 5 0 0.5 10 0 0 0 0 0 0 0\n", RotamerReadEnd::NotAWholeNumber, 1, 0},
        {"signed fraction in a bin on a later line", record + "3 4\n-2.5 0 0.5 10 0 0 0 0 0 0 0\n",
         RotamerReadEnd::NotAWholeNumber, 3, 1},
        {"whole number past 64 bits", record + "99999999999999999999 4 5 0 0.5 10 0 0 0 0 0 0 0\n",
         RotamerReadEnd::WholeNumberTooLarge, 2, 1},
        {"whole number just below the least", "+3 -9223372036854775809 5 0 0.5 10 0 0 0 0 0 0 0\n",
         RotamerReadEnd::WholeNumberTooLarge, 1, 0},
        // Past the double range too: still a whole number, not a token that is no number.
        {"whole number of 310 digits in a type", record + "1" + std::string(309, '0') + " 4 5 0 0.5 10 0 0 0 0 0 0 0\n",
         RotamerReadEnd::WholeNumberTooLarge, 2, 1},
        {"negative whole number of 400 digits in a rank",
         record + record + "3 4 5 -" + std::string(400, '7') + " 0.5 10 0 0 0 0 0 0 0\n",
         RotamerReadEnd::WholeNumberTooLarge, 3, 2},
        {"largest whole number held, then skipped", "3 4 9223372036854775807 0 0.5 10 0 0 0 0 0 0 0\n" + record,
         RotamerReadEnd::Complete, 0, 1},
        {"overflowing exponent in a type", "1e999 4 5 0 0.5 10 0 0 0 0 0 0 0\n", RotamerReadEnd::NotANumber, 1, 0},
        {"nan in a bin", "3 nan 5 0 0.5 10 0 0 0 0 0 0 0\n", RotamerReadEnd::NotANumber, 1, 0},
        {"hexadecimal in a rank", "3 4 5 0x1 0.5 10 0 0 0 0 0 0 0\n", RotamerReadEnd::NotANumber, 1, 0},
        {"overflowing real past the key", "3 4 5 0 0.5 1e999 0 0 0 0 0 0 0\n", RotamerReadEnd::NotANumber, 1, 0},
    };
    for (const auto& c : cases) {
        for (int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            RotamerTable table;
            const RotamerReadCounts counts = readRotamerRecords(c.text + kPadding, table, threads, 1);
            EXPECT_EQ(counts.end, c.end);
            EXPECT_EQ(counts.stopLine, c.line);
            EXPECT_EQ(counts.stored, c.stored);
        }
    }
}

// Every real field is read to the same bits as the general parser, and a token it rejects
// ends reading, whichever path the token takes (short tokens, long ones, exponents).
TEST(RotamerLibrary, RealsReadToTheGeneralParsersBits) {
    std::vector<std::string> tokens = {"0.1",
                                       "-0.0",
                                       "0",
                                       "64.5",
                                       "-177.8",
                                       "0.000123",
                                       "1E-5",
                                       "2.5e+3",
                                       ".5",
                                       "5.",
                                       "-.5",
                                       "+2.5",
                                       "1e22",
                                       "1e23",
                                       "1e-22",
                                       "1e-23",
                                       "9007199254740992",
                                       "9007199254740993",
                                       "1234567890123456789",
                                       "12345678901234567890",
                                       "0.30000000000000004",
                                       "1e",
                                       "1e+",
                                       "1.5x",
                                       ".",
                                       "-",
                                       "nan",
                                       "inf",
                                       "0x10",
                                       "1e400",
                                       "4.9e-324",
                                       "++1",
                                       "+-1",
                                       "1..2"};
    std::mt19937_64 random(7);
    for (int i = 0; i < 4000; ++i) {
        const std::uint64_t digits = random() % 10000000000000000000ull;
        const int point = int(random() % 21);
        const int exponent = int(random() % 61) - 30;
        std::string t = std::to_string(digits);
        if (point < int(t.size())) t.insert(t.size() - std::size_t(point), ".");
        if (random() % 2) t += "e" + std::to_string(exponent);
        if (random() % 2) t = "-" + t;
        tokens.push_back(t);
    }
    for (const std::string& token : tokens) {
        RotamerTable table;
        const RotamerReadCounts counts =
            readRotamerRecords("3 4 5 6 " + token + " 1 2 3 4 5 6 7 8\n" + kPadding, table);
        double expected = 0.0;
        if (referenceReal(token, expected)) {
            ASSERT_EQ(counts.stored, 1u) << token;
            const double got = table(3, 4, 5, 6, 0);
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << token;
        } else {
            EXPECT_EQ(counts.stored, 0u) << token;
        }
        // As a further value, only checked and never kept, the same tokens are numbers.
        const RotamerReadCounts further =
            readRotamerRecords("3 4 5 6 1 2 3 4 5 " + token + " 7 8 9\n" + kPadding, table);
        EXPECT_EQ(further.stored, referenceReal(token, expected) ? 1u : 0u) << token;
    }
}

// A large text split over threads gives the serial table and counts: records that cross
// the split points or lines (so a split guessed at a line start is wrong), later
// duplicates of a key anywhere, skipped records, a stop, and no line breaks at all.
TEST(RotamerLibrary, SplitReadingEqualsSerialReading) {
    std::mt19937 random(11);
    std::string text;
    while (text.size() < (std::size_t(3) << 20)) {
        const int type = int(random() % 22) - 1;  // some outside the table
        text += std::to_string(type) + " " + std::to_string(random() % 37) + "\t" + std::to_string(random() % 3) + " " +
                std::to_string(random() % 10) + " ";
        for (int f = 0; f < 9; ++f) {
            text += std::to_string(int(random() % 3600) - 1800) + "." + std::to_string(random() % 100) +
                    (random() % 5 == 0 ? "\n" : " ");
        }
        text += "\n";
    }
    const std::string stopped = text.substr(0, text.size() / 2 + 3) + " x " + text;
    std::string oneLine = text;  // no line start to split at
    for (char& c : oneLine) c = c == '\n' ? ' ' : c;
    const std::string* const texts[] = {&text, &stopped, &oneLine};
    for (const std::string* t : texts) {
        RotamerTable serial;
        const RotamerReadCounts expected = readRotamerRecords(*t, serial);
        for (int threads : {2, 3, 8}) {
            RotamerTable split;
            const RotamerReadCounts got = readRotamerRecords(*t, split, threads, std::size_t(256) << 10);
            EXPECT_EQ(got.stored, expected.stored) << threads;
            EXPECT_EQ(got.skipped, expected.skipped) << threads;
            EXPECT_EQ(got.end, expected.end) << threads;
            EXPECT_EQ(got.stopLine, expected.stopLine) << threads;
            bool same = true;
            for (int ty = 0; ty < 20 && same; ++ty)
                for (int p = 0; p < 37 && same; ++p)
                    for (int q = 0; q < 37 && same; ++q)
                        for (int r = 0; r < 10 && same; ++r)
                            for (int f = 0; f < RotamerTable::fieldCount; ++f) {
                                const double a = serial(ty, p, q, r, f), b = split(ty, p, q, r, f);
                                if (std::memcmp(&a, &b, sizeof a) != 0) same = false;
                            }
            EXPECT_TRUE(same) << threads;
        }
    }
}

// Random texts built to probe the whole-record fast path: fields of every length around
// its limits, points anywhere, signs, words and stray bytes, blank runs that carry records
// across its 64-byte windows and end fields at their edges. Whatever path each record
// takes, the counts, the stop and every stored bit equal a plain token-by-token reading
// with the general parsers, on one thread and split over three.
TEST(RotamerReader, EveryPathReadsAsThePlainTokenReading) {
    std::mt19937 random(5);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const auto digits = [&](int n) {
        std::string d;
        for (int i = 0; i < n; ++i) d += char('0' + pick(10));
        return d;
    };
    const std::string odd[] = {"1.2.3", "5-",  "1-2", "-1-", "-",   ".",   "-.",       "+5",
                               "+.5",   "1e3", "x",   "1,5", "0x1", "--1", "\xc2\xa0", std::string("7\0", 2),
                               "1e999", "nan", "..",  "-+1"};
    const auto field = [&](bool key) -> std::string {
        const int kind = pick(100);
        if (kind == 0) return odd[pick(int(std::size(odd)))];
        std::string t;
        if (key && kind > 10) {
            t = std::to_string(pick(kind < 15 ? 100 : 20));
        } else {
            t = digits(1 + (kind < 20 ? pick(20) : pick(8)));
            const int point = pick(int(t.size()) + 3);  // sometimes none
            if (point <= int(t.size())) t.insert(std::size_t(point), ".");
        }
        return (pick(4) == 0 ? "-" : "") + t;
    };
    const auto blank = [&]() -> std::string {
        const int kind = pick(40);
        if (kind == 0) return std::string(std::size_t(1 + pick(70)), ' ');
        if (kind < 4) return std::string(1, " \t\n\v\f\r"[pick(6)]);
        return " ";
    };
    for (int round = 0; round < 600; ++round) {
        std::string text;
        const int records = 1 + pick(8);
        for (int r = 0; r < records; ++r) {
            for (int f = 0; f < 13; ++f) text += field(f < 4) + (f < 12 ? blank() : "\n");
        }
        if (pick(3) == 0) text.resize(text.size() - std::size_t(pick(int(text.size()))));
        if (pick(2) == 0) text += kPadding;
        const testing_support::ReferenceReading expected = testing_support::referenceRead(text);
        RotamerTable expectedTable;
        testing_support::storeReference(expected, expectedTable);
        for (int threads : {1, 3}) {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", text: " + text);
            RotamerTable table;
            const RotamerReadCounts counts = readRotamerRecords(text, table, threads, 1);
            ASSERT_EQ(counts.stored, expected.counts.stored);
            ASSERT_EQ(counts.skipped, expected.counts.skipped);
            ASSERT_EQ(counts.end, expected.counts.end);
            ASSERT_EQ(counts.stopLine, expected.counts.stopLine);
            ASSERT_TRUE(table == expectedTable);
        }
    }
}

}  // namespace
}  // namespace kestrelon
