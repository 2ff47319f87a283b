// The contact map's storage: the engine shares the reader's cells, writes give a copy cells of
// its own, each layout reads as the L × L map it stands for, and the plain form is checked.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "input/contact_map.h"
#include "input/pxml.h"
#include "input/pxml_fixture.h"
#include "model/reconstructor.h"

namespace kestrelon {
namespace {

using testing::contactSection;
using testing::PxmlFixture;

// Checks ContactMap, an L × L grid of -1 (no map), 0 or 1 that reads in row-major order. A
// Reconstructor built from a PXML starts out sharing the reader's cells. The first write through a
// non-const access gives it a copy of its own, while const reads copy nothing. Text input may be a
// full square kept as given, or a lower triangle mirrored into both halves, with missing cells
// read as no contact. A map built from a plain vector must be a valid square of -1, 0 or 1, and
// the engine rejects a map whose side does not match the protein length.
TEST(ContactMap, EngineSharesTheReadersCellsUntilOneIsWritten) {
    PxmlFixture f;
    std::string tri(45, '0');
    // For L = 9 the triangle holds 9·10/2 = 45 cells, and row 3 starts at 3·4/2 = 6.
    tri[7] = '1';  // row 3, column 1
    f.contacts = contactSection(tri);
    std::ostringstream log;
    const PXML input(f.text(), log);
    ::testing::internal::CaptureStdout();
    // Construction prints to standard output, which is captured and thrown away.
    Reconstructor e(0, input, 9, 19, RunParameters{}, "x", "none");
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(e.contactMap.sharesCellsWith(input.getContacts()));
    // Reads go through a const reference so that they cannot trigger the copy.
    const Reconstructor& reading = e;
    EXPECT_EQ(reading.contactMap(3, 1), 1);
    EXPECT_EQ(reading.contactMap(1, 3), 1);
    EXPECT_TRUE(e.contactMap.sharesCellsWith(input.getContacts()));  // reads copy nothing

    e.contactMap(4, 2) = 1;
    EXPECT_FALSE(e.contactMap.sharesCellsWith(input.getContacts()));
    // The write went to the engine's own copy and left the reader's map untouched.
    EXPECT_EQ(input.getContact(4, 2), 0);
    EXPECT_EQ(reading.contactMap(4, 2), 1);
    EXPECT_EQ(reading.contactMap(3, 1), 1);
}

TEST(ContactMap, EachLayoutReadsAsItsSquare) {
    const int L = 4;
    std::string square(16, '0');
    square[1 * 4 + 3] = '1';  // upper half, kept as given
    square[2 * 4 + 0] = '1';
    std::string longTriangle(10, '0');
    // Row 3 starts at 3·4/2 = 6, so (3, 1) is cell 7, and the layout mirrors it to (1, 3).
    longTriangle[3 * 4 / 2 + 1] = '1';  // (3, 1)
    longTriangle += "11";               // past the triangle: ignored
    struct Case {
        const char* name;
        ContactMap map;
        std::vector<int> rowMajor;
    } cases[] = {
        {"square", ContactMap::fromText(L, square), {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"long triangle", ContactMap::fromText(L, longTriangle), {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}},
        // (0, 0), (1, 0), (1, 1), (2, 0); the rest is missing: no contact.
        {"short triangle", ContactMap::fromText(L, "1x01"), {1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"no map", ContactMap(L), std::vector<int>(16, -1)},
        {"plain", ContactMap(std::vector<int>{1, 0, -1, 0, 0, 1, 0, 0, 1}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty expectation marks the plain case, whose side comes from the vector size, here 9
        // = 3².
        if (c.rowMajor.empty()) {
            EXPECT_EQ(c.map.length(), 3);
            EXPECT_EQ(c.map.rowMajor(), (std::vector<int>{1, 0, -1, 0, 0, 1, 0, 0, 1}));
            continue;
        }
        EXPECT_EQ(c.map.length(), L);
        EXPECT_EQ(c.map.present(), c.rowMajor[0] != -1);
        EXPECT_EQ(c.map.rowMajor(), c.rowMajor);
    }
    // An empty vector gives a map that reports no contact data.
    EXPECT_FALSE(ContactMap(std::vector<int>{}).present());
}

TEST(ContactMap, WritesToAMissingMapStartFromMinusOne) {
    ContactMap m(5);
    // In a map with no data, a write sets the cell and its mirror, while every other cell keeps
    // -1.
    m(3, 1) = 1;
    EXPECT_TRUE(m.present());
    EXPECT_EQ(m.rowMajor()[3 * 5 + 1], 1);
    EXPECT_EQ(m.rowMajor()[1 * 5 + 3], 1);
    EXPECT_EQ(m.rowMajor()[4 * 5 + 0], -1);
}

TEST(ContactMap, PlainFormIsCheckedAndTheEngineChecksItsLength) {
    // Eight cells cannot form a square, and values outside -1, 0 and 1 are rejected.
    EXPECT_THROW(ContactMap(std::vector<int>(8, 0)), std::invalid_argument);
    EXPECT_THROW(ContactMap(std::vector<int>{0, 2, 0, 0}), std::invalid_argument);
    EXPECT_THROW(ContactMap(std::vector<int>{0, -2, 0, 0}), std::invalid_argument);
    const int L = 9;
    // A 100-cell map is 10 × 10, which does not match L = 9.
    EXPECT_THROW(
        Reconstructor(
            0, ModelInput{std::string(L, 'A'), std::string(L, 'C'), std::string(L, '-'), std::vector<int>(100, 0)}, L,
            19, RunParameters{}, "x", "none"),
        std::invalid_argument);
}

}  // namespace
}  // namespace kestrelon
