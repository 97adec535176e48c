/*
 * Checks that comparing code page 1251 strings gives exactly -1, 0 or 1 and that swapping the
 * arguments turns the sign.
 */
#include "platform/collation.h"

#include <gtest/gtest.h>

namespace {

TEST(Collation, CaseMattersAndOrderIsConsistent) {
    const struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"Font", "Font", 0},
        {"", "", 0},
        {"", "a", -1},
        {"a", "b", -1},
        {"Apple", "apricot", -1},
        {"\xC0\xE1", "\xC1\xE0", -1},  // "Аб" before "Ба" in code page 1251
        {"z", "\xE0", -1},             // Latin before Cyrillic
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::AnsiCompareStr(c.a, c.b), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(platform::AnsiCompareStr(c.b, c.a), -c.expected) << c.b << " / " << c.a;
    }
    // Which spelling comes first is left open; they must only differ, and the swapped call must
    // agree with the first.
    EXPECT_NE(platform::AnsiCompareStr("Font", "font"), 0);
    EXPECT_EQ(platform::AnsiCompareStr("Font", "font"), -platform::AnsiCompareStr("font", "Font"));
}

}  // namespace
