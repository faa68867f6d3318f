// The build turns the UTF-8 literals of the sources into GBK bytes.
#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(GbkBuildTest, ChineseLiteralIsGbk) {
    const char text[] = "正确";
    ASSERT_EQ(sizeof text, 5u);
    const unsigned char expected[] = {0xD5, 0xFD, 0xC8, 0xB7};
    EXPECT_EQ(std::memcmp(text, expected, 4), 0);
}

}  // namespace
