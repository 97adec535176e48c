/*
 * Checks how raw payload bytes become a path: they are paired into 16-bit units, a zero unit ends
 * the text, and an odd last byte is dropped.
 */
#include "app/instance.h"

#include <gtest/gtest.h>

namespace {

QivMem Payload(std::initializer_list<uint8_t> bytes) {
    QivMem m;
    const std::vector<uint8_t> v(bytes);
    m.Assign(v.data(), int64_t(v.size()));
    return m;
}

TEST(HandOver, PayloadBecomesThePathItCarries) {
    struct Case {
        const char* what;
        QivMem payload;
        std::u16string path;
    };
    // Units have their low byte first: 0x1A, 0x04 is U+041A, the Cyrillic capital Ka.
    Case cases[] = {
        {"empty", Payload({}), u""},
        {"one byte", Payload({'a'}), u""},
        {"two units", Payload({'/', 0, 'a', 0}), u"/a"},
        {"7 bytes: 3 units, the odd byte dropped", Payload({'/', 0, 'a', 0, 'b', 0, 'c'}), u"/ab"},
        {"second unit zero", Payload({'/', 0, 0, 0, 'b', 0}), u"/"},
        {"zero first", Payload({0, 0, 'b', 0}), u""},
        {"Cyrillic", Payload({'/', 0, 0x1A, 0x04, 0x3D, 0x04}), u"/Кн"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::u16string(HandOverPath(c.payload).View()), c.path) << c.what;
}

}  // namespace
