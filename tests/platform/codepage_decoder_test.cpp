// The decoder of single-byte code pages through its byte table: the same units as the
// conversion of codepage.h for every byte of every listed single-byte page, one unit per byte
// starting at it, and no table for pages whose characters take more than one byte.

#include "platform/codepage_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"

namespace platform {
namespace {

TEST(CodePageDecoder, SingleBytePagesGiveTheConversionsUnitForEveryByte) {
    std::string bytes;
    for (int value = 0; value < 256; ++value)
        bytes += char(value);
    int tables = 0;
    for (const auto& page : SystemCodePages()) {
        CodePageDecoder decoder(page.codePage);
        if (page.maxCharSize != 1 || !decoder.ByteTable())
            continue;
        ++tables;
        std::u16string units;
        std::vector<int> starts;
        // In two pieces, as the engine feeds it.
        decoder.Decode(bytes.data(), 100, false, units, starts);
        decoder.Decode(bytes.data() + 100, 156, true, units, starts);
        ASSERT_EQ(units.size(), 256u) << page.codePage;
        for (int value = 0; value < 256; ++value) {
            EXPECT_EQ(starts[size_t(value)], value < 100 ? value : value - 100) << page.codePage;
            char16_t alone = 0;
            const int n = MultiByteToWideChar(page.codePage, bytes.data() + value, 1, &alone, 1);
            // A byte the page cannot decode is U+0000 here; elsewhere the same unit.
            if (units[size_t(value)] != 0) {
                EXPECT_EQ(n, 1) << page.codePage << " byte " << value;
                EXPECT_EQ(alone, units[size_t(value)]) << page.codePage << " byte " << value;
            }
        }
    }
    EXPECT_GT(tables, 10);
    EXPECT_NE(CodePageDecoder(1251).ByteTable(), nullptr);
    for (unsigned multiByte : {unsigned(CP_UTF8), 932u, 936u, CP_UTF16LE, 50220u})
        EXPECT_EQ(CodePageDecoder(multiByte).ByteTable(), nullptr) << multiByte;
}

}  // namespace
}  // namespace platform
