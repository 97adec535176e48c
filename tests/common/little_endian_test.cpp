/*
 * Checks the little-endian writers against exact byte sequences before reading the same bytes
 * back, so an error shared by both directions still shows. The append helpers fill one growing
 * buffer, whose earlier lengths fix the offset of the later unit read. The reader tests then walk
 * a ten-byte buffer and settle what a request beyond its end does to the position and to later
 * calls.
 */
#include "common/base/little_endian.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(LittleEndian, ValuesAreLowByteFirstAtAnyAddress) {
    // Eleven bytes leave a guard on each side of the widest value: with eight bytes at 1 to 8,
    // b[0] and b[9] must keep 0xEE.
    Bytes b(11, 0xEE);
    uint8_t* odd = b.data() + 1;  // unaligned on purpose
    PutLE16(odd, 0x1234);
    EXPECT_EQ(Bytes(odd, odd + 2), (Bytes{0x34, 0x12}));
    EXPECT_EQ(GetLE16(odd), 0x1234);
    PutLE32(odd, 0x89ABCDEF);
    EXPECT_EQ(Bytes(odd, odd + 4), (Bytes{0xEF, 0xCD, 0xAB, 0x89}));
    EXPECT_EQ(GetLE32(odd), 0x89ABCDEFu);
    PutLE64(odd, 0x0102030405060708ull);
    EXPECT_EQ(Bytes(odd, odd + 8), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(GetLE64(odd), 0x0102030405060708ull);
    EXPECT_EQ(b[0], 0xEE);
    EXPECT_EQ(b[9], 0xEE) << "nothing written past the value";

    Bytes n(3, 0);
    PutLE(n.data(), 0xABCDEF12, 3);  // the low bytes only
    EXPECT_EQ(n, (Bytes{0x12, 0xEF, 0xCD}));
    EXPECT_EQ(GetLE(n.data(), 3), 0xCDEF12u);
    EXPECT_EQ(GetLE(n.data(), 0), 0u);
    const Bytes high{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(GetLE(high.data(), 8), ~0ull) << "no sign spreads from a high bit";
    EXPECT_EQ(GetLE32(high.data()), 0xFFFFFFFFu);
}

TEST(LittleEndian, AppendsAndUnits) {
    Bytes out{0xAA};
    AppendLE16(out, 0xBEEF);
    AppendLE32(out, 7);
    // Bit 40 is bit 0 of byte 5, so five zero bytes come before the 1.
    AppendLE64(out, 1ull << 40);
    AppendLE16Units(out, u"A\u044f");
    EXPECT_EQ(out, (Bytes{0xAA, 0xEF, 0xBE, 7, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 'A', 0, 0x4F, 0x04}));
    // The units start at 15: 1 byte already there, then 2, 4 and 8 appended.
    EXPECT_EQ(GetLE16Units(out.data() + 15, 2), u"A\u044f");
    EXPECT_EQ(GetLE16Units(nullptr, 0), u"");

    std::string text = "x";
    AppendLE(text, 0xFF0102, 3);
    AppendLE(text, 0xFF, 0);
    EXPECT_EQ(text, std::string("x\x02\x01\xFF", 4)) << "a string holds bytes the same way";
}

TEST(LittleEndianReader, ReadsInOrderAndNeverPastTheEnd) {
    const Bytes b{1, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 9, 8, 7};
    LittleEndianReader in(b.data(), b.size());
    EXPECT_EQ(in.U8(), 1);
    EXPECT_EQ(in.U16(), 0x1234);
    EXPECT_EQ(in.U32(), 0x12345678u);
    EXPECT_EQ(in.Position(), 7u);
    EXPECT_TRUE(in.Has(3));
    EXPECT_FALSE(in.Has(4));
    // Adding the request to position 7 would wrap to 6 and seem to fit.
    EXPECT_FALSE(in.Has(~0ull)) << "a huge request does not wrap";
    EXPECT_EQ(in.U64(), 0u) << "8 bytes asked, 3 left: nothing taken";
    EXPECT_TRUE(in.Failed());
    EXPECT_EQ(in.Position(), 7u);
    EXPECT_EQ(in.U8(), 0) << "a failed reader stays failed";
    EXPECT_EQ(in.Take(1), nullptr);

    LittleEndianReader exact(b.data(), 3);
    EXPECT_EQ(exact.Take(3), b.data());
    EXPECT_EQ(exact.Remaining(), 0u);
    EXPECT_FALSE(exact.Failed());
    EXPECT_EQ(exact.U8(), 0);
    EXPECT_TRUE(exact.Failed());

    LittleEndianReader none(nullptr, 100);  // no bytes, whatever the size says
    EXPECT_EQ(none.Remaining(), 0u);
    EXPECT_EQ(none.U16(), 0);
    EXPECT_TRUE(none.Failed());
}

}  // namespace
