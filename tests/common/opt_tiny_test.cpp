/*
 * Checks a store of small items, each with two integers and either bytes or an owned object, and
 * the binary form it is saved in. That form is a 32-bit count followed by one record per item,
 * each starting with its own length. Well-formed stores must survive a round trip, while damaged
 * input is built by hand to show where reading stops and what the store then holds. The remaining
 * tests cover resizing, copying out, text and ownership on live items.
 */
#include "common/records/opt_tiny.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/base/little_endian.h"

namespace {

// Sizes the buffer from SerializedSize and checks that Serialize stops exactly at its end, so the
// two cannot drift apart unnoticed.
std::vector<uint8_t> SerializeStore(const QivOptTiny& store) {
    std::vector<uint8_t> bytes(size_t(store.SerializedSize()));
    uint8_t* end = store.Serialize(bytes.data());
    EXPECT_EQ(end, bytes.data() + bytes.size());
    return bytes;
}

std::vector<uint8_t> DataOf(const QivOptTinyItem& item) {
    return std::vector<uint8_t>(item.Bytes(), item.Bytes() + item.Size());
}

// Raises the counter while it lives and lowers it when destroyed, so the test can see the moment
// of release.
struct Counted : QivOptTinyItemData {
    explicit Counted(int* alive) : alive_(alive) { ++*alive_; }
    ~Counted() override { --*alive_; }
    int* alive_;
};

TEST(OptTiny, ItemsOfZeroOneAndFiveBytesRoundTrip) {
    QivOptTiny store;
    store.Resize(3);
    const uint8_t five[] = {1, 2, 3, 4, 5};
    store.items[0].id = 7;
    store.items[0].second = -3;
    store.items[1].id = -1;
    store.items[1].SetBytes(five, 1);
    store.items[2].id = 0x12345678;
    store.items[2].second = 99;
    store.items[2].SetBytes(five, 5);

    // 4 bytes of count, then 12 bytes of head per item plus its data: 12 + 0, 12 + 1 and 12 + 5,
    // or 46 in all.
    EXPECT_EQ(store.SerializedSize(), 4 + 12 + 13 + 17);
    const std::vector<uint8_t> bytes = SerializeStore(store);
    const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 16);
    // The record length of 8 covers the two integers and the data but not the length field itself.
    // -3 is stored as 0xFFFFFFFD, low byte first.
    EXPECT_EQ(head, (std::vector<uint8_t>{3, 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}));

    QivOptTiny back;
    back.Deserialize(bytes.data(), int64_t(bytes.size()));
    ASSERT_EQ(back.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.items[i].id, store.items[i].id);
        EXPECT_EQ(back.items[i].second, store.items[i].second);
        EXPECT_EQ(DataOf(back.items[i]), DataOf(store.items[i]));
    }
}

TEST(OptTiny, InputWithoutCountGivesEmptyStore) {
    const uint8_t three[] = {1, 0, 0};
    for (const auto& [in, length] : {std::pair<const void*, int64_t>{three, 3}, {nullptr, 0}, {nullptr, 40}}) {
        QivOptTiny store;
        // The store starts with four items, so a count of 0 afterwards shows that old contents are
        // dropped even when the input is unusable.
        store.Resize(4);
        store.Deserialize(in, length);
        EXPECT_EQ(store.Count(), 0);
    }
}

TEST(OptTiny, CountBeyondRecordsLeavesTheRestEmpty) {
    std::vector<uint8_t> bytes;
    AppendLE32(bytes, 5);
    for (uint32_t id : {10u, 11u}) {
        // 9 is 8 bytes for the two integers plus 1 data byte.
        AppendLE32(bytes, 9);
        AppendLE32(bytes, id);
        AppendLE32(bytes, id * 2);
        bytes.push_back(uint8_t(id));
    }
    QivOptTiny store;
    store.Deserialize(bytes.data(), int64_t(bytes.size()));
    ASSERT_EQ(store.Count(), 5);
    EXPECT_EQ(store.items[0].id, 10);
    EXPECT_EQ(store.items[1].second, 22);
    EXPECT_EQ(DataOf(store.items[1]), std::vector<uint8_t>{11});
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(store.items[i].id, 0);
        EXPECT_EQ(store.items[i].second, 0);
        EXPECT_EQ(store.items[i].Size(), 0);
    }
}

// Every record is checked against the bytes left before it is read; none of these inputs may
// read past its length (the sanitizer build catches a stray read).
TEST(OptTiny, DamagedRecordsEndTheReading) {
    struct Case {
        const char* name;
        uint32_t count;
        uint32_t recordLength;
        int extraBytes;  // data bytes actually present after the record head
        int expectCount;
        int expectRead;  // records read
    };
    // A length of 0xFFFFFFFC plus its own 4 bytes gives 0 in 32 bits and would seem to fit. A
    // count no input of this size could hold gives an empty store, whereas a plausible count is
    // kept even if its records are bad. In the last case one of two promised records is present
    // and is read.
    const Case cases[] = {
        {"record longer than the input", 1, 8 + 100, 10, 1, 0},
        {"record length wraps in 32 bits", 1, 0xFFFFFFFC, 0, 1, 0},
        {"record shorter than its head", 1, 3, 0, 1, 0},
        {"count larger than the input could hold", 0xFFFFFFFF, 8, 0, 0, 0},
        {"whole record", 2, 8 + 2, 2, 2, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        AppendLE32(bytes, c.count);
        AppendLE32(bytes, c.recordLength);
        AppendLE32(bytes, 42);
        AppendLE32(bytes, 43);
        bytes.insert(bytes.end(), size_t(c.extraBytes), 0xAB);
        // An exact-size copy, so that a read past the end is a heap overflow.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        QivOptTiny store;
        store.Deserialize(exact.get(), int64_t(bytes.size()));
        EXPECT_EQ(store.Count(), c.expectCount) << c.name;
        if (c.expectCount > 0) {
            // Each input carries the id 42, so 0 here means that the damaged record was not even
            // partly taken over.
            EXPECT_EQ(store.items[0].id, c.expectRead ? 42 : 0) << c.name;
        }
    }
}

TEST(OptTiny, ResizeKeepsItemsInPlace) {
    QivOptTiny store;
    store.Resize(2);
    store.items[0].id = 1;
    store.items[1].SetBytes("ab", 2);
    store.Resize(4);
    EXPECT_EQ(store.items[0].id, 1);
    EXPECT_EQ(DataOf(store.items[1]), (std::vector<uint8_t>{'a', 'b'}));
    EXPECT_EQ(store.items[3].Size(), 0);
    store.Resize(1);
    EXPECT_EQ(store.Count(), 1);
    EXPECT_EQ(store.items[0].id, 1);
    store.Resize(0);
    EXPECT_EQ(store.Count(), 0);
}

TEST(OptTiny, GetBytesZeroFillsTheTail) {
    QivOptTinyItem item;
    item.SetBytes("xyz", 3);
    uint8_t buffer[6];
    std::memset(buffer, 0xEE, sizeof buffer);
    // Five bytes are asked for and three exist, so two zeros follow; the sixth byte is a guard and
    // must stay 0xEE.
    item.GetBytes(buffer, 5);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 6), (std::vector<uint8_t>{'x', 'y', 'z', 0, 0, 0xEE}));
    std::memset(buffer, 0xEE, sizeof buffer);
    item.GetBytes(buffer, 2);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 3), (std::vector<uint8_t>{'x', 'y', 0xEE}));
}

TEST(OptTiny, StringsAreUtf16Units) {
    QivOptTinyItem item;
    item.SetString(QivWideString(u"Жук"));
    EXPECT_EQ(item.Size(), 6);
    EXPECT_EQ(item.GetString(), QivWideString(u"Жук"));
    item.SetWideString(u"ab");
    EXPECT_EQ(item.GetWideString(), u"ab");

    const uint8_t five[] = {'a', 0, 'b', 0, 'c'};
    item.SetBytes(five, 5);
    // Five bytes hold two whole units, and the odd byte at the end is ignored. A single byte
    // therefore gives an empty string.
    EXPECT_EQ(item.GetWideString(), u"ab");
    item.SetBytes(five, 1);
    EXPECT_TRUE(item.GetString().IsEmpty());
    EXPECT_TRUE(item.GetWideString().empty());
}

TEST(OptTiny, OwnedObjectIsReleasedWithTheData) {
    int alive = 0;
    {
        QivOptTinyItem item;
        item.SetObject(std::make_unique<Counted>(&alive));
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(item.Size(), 0);
        // An item holds either bytes or an object, so setting one releases the other: the object
        // dies here, and the byte is gone after the next SetObject.
        item.SetBytes("q", 1);
        EXPECT_EQ(alive, 0);
        item.SetObject(std::make_unique<Counted>(&alive));
        EXPECT_EQ(item.Size(), 0);
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

}  // namespace
