// Checks that the error type carries its text, stream and status unchanged.
#include <gtest/gtest.h>

#include "error.h"

TEST(FatalError, CarriesTextStreamAndStatus) {
    try {
        kestrelon::fail("boom\n", kestrelon::Stream::Out, 7);
    } catch (const kestrelon::FatalError& e) {
        EXPECT_EQ(e.text(), "boom\n");
        EXPECT_EQ(e.stream(), kestrelon::Stream::Out);
        EXPECT_EQ(e.status(), 7);
        return;
    }
    FAIL() << "fail() did not throw";
}
