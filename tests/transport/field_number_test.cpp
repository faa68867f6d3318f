// The saturating reader of protocol numbers: no text overflows it or passes as another number.
#include "transport/field_number.h"

#include <gtest/gtest.h>


namespace {

TEST(FieldNumberTest, ReadsBoundedAndSaturating) {
    const struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"6011", 6011},        {" 6011 ", 6011},     {"\t61", 61},          {"5501x", 5501},
        {"-12", -12},          {"", 0},              {"-", 0},              {"x6011", 0},
        {"2147483647", 2147483647},                  {"2147483648", 2147483647},
        {"4294973307", 2147483647},                  {"-4294973307", -2147483647},
        {"99999999999999999999999999999999999999", 2147483647},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadFieldInt(c.text), c.value) << c.text;
    EXPECT_EQ(ReadFieldInt(nullptr), 0);
    // At most n bytes are read: a text without its NUL inside the field stops there.
    const char noNul[4] = {'6', '0', '1', '1'};
    EXPECT_EQ(ReadFieldInt(noNul, 2), 60);
}

}  // namespace
