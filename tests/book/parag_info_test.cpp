#include "book/parag_info.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/base/little_endian.h"

namespace {

std::vector<uint64_t> Positions(QivParagInfo& list) {
    std::vector<uint64_t> out;
    for (QivParagInfoObject* e = list.first; e; e = e->next) out.push_back(e->position);
    return out;
}

std::vector<uint8_t> Values(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> out;
    for (uint32_t v : values)
        AppendLE32(out, v);
    return out;
}

void Fill(QivParagInfo& list, std::initializer_list<uint64_t> positions) {
    list.Clear();
    for (uint64_t p : positions) list.Add(p);
}

TEST(ParagInfo, FindNeverAnswersTheEndOfText) {
    QivParagInfo list;
    Fill(list, {0, 100, 200, 300});
    const struct {
        uint64_t position;
        int find;
        int locate;
    } cases[] = {
        {0, 0, 0}, {50, 0, 0}, {99, 0, 0}, {100, 1, 1}, {250, 2, 2}, {299, 2, 2}, {300, 2, 3}, {1000, 2, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list.Find(c.position), c.find) << c.position;
        EXPECT_EQ(list.Locate(c.position), c.locate) << c.position;
    }
}

TEST(ParagInfo, LocateOnSmallIndexes) {
    QivParagInfo list;
    EXPECT_EQ(list.Locate(0), -1);
    Fill(list, {0});
    EXPECT_EQ(list.Locate(0), -1);
    Fill(list, {10, 90});
    EXPECT_EQ(list.Locate(5), 0);  // before the first entry
    for (uint64_t p : {10, 11, 50, 89}) EXPECT_EQ(list.Locate(p), 0) << p;
    EXPECT_EQ(list.Locate(90), 1);
}

TEST(ParagInfo, FindWithRepeatedPositions) {
    QivParagInfo list;
    Fill(list, {0, 5, 5, 5, 9, 12});
    EXPECT_EQ(list.Find(5), 3);  // the last entry at or below
    EXPECT_EQ(list.Find(4), 0);
    EXPECT_EQ(list.Find(11), 4);
}

TEST(ParagInfo, TheIndexArrayIsDroppedOnEveryChange) {
    QivParagInfo list;
    Fill(list, {0, 10, 20});
    EXPECT_FALSE(list.HasIndexArray());
    EXPECT_EQ(list.Entry(1)->position, 10u);
    EXPECT_TRUE(list.HasIndexArray());
    list.Add(30);
    EXPECT_FALSE(list.HasIndexArray());
    EXPECT_EQ(list.Entry(3)->position, 30u);
    EXPECT_EQ(list.Entry(4), nullptr);
    EXPECT_EQ(list.Entry(-1), nullptr);
    delete list.Entry(1);  // an entry unlinks itself
    EXPECT_FALSE(list.HasIndexArray());
    EXPECT_EQ(Positions(list), (std::vector<uint64_t>{0, 20, 30}));
    list.Clear();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_FALSE(list.HasIndexArray());
    list.Add(7);
    EXPECT_EQ(list.Entry(0)->position, 7u);
}

TEST(ParagIndexLoad, SumsTheStoredLengths) {
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        uint64_t textLength;
        bool loaded;
        std::vector<uint64_t> positions;
    } cases[] = {
        {"three paragraphs", Values({10, 20, 5}), 35, true, {0, 10, 30, 35}},
        {"text longer than the index", Values({10, 20, 5}), 100, true, {0, 10, 30, 35}},
        {"empty entry", {}, 0, true, {0}},
        {"a remainder is ignored", [] { auto v = Values({4, 4}); v.push_back(9); v.push_back(9); return v; }(), 8,
         true, {0, 4, 8}},
        {"lengths past the text", Values({10, 20, 6}), 35, false, {}},
        {"more values than text bytes", Values({0, 0, 0, 1}), 3, false, {}},
        {"a length that wraps 32 bits stays 64-bit", Values({0xFFFFFFFF, 2}), 0x100000001, true,
         {0, 0xFFFFFFFF, 0x100000001}},
    };
    for (const auto& c : cases) {
        QivParagInfo list;
        list.Add(999);  // loading replaces what was there
        EXPECT_EQ(LoadParagIndexFromBytes(list, c.bytes.data(), int64_t(c.bytes.size()), c.textLength), c.loaded)
            << c.what;
        EXPECT_EQ(Positions(list), c.positions) << c.what;
        EXPECT_EQ(list.count, int(c.positions.size())) << c.what;
    }
}

TEST(ImageList, PicturesAreNumberedInListOrder) {
    QivImageList list;
    for (int i = 0; i < 3; i++) {
        auto* picture = new QivImageListObject(&list);
        picture->width = 10 * (i + 1);
        picture->picture.Allocate(100);
    }
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.Entry(2)->width, 30);
    EXPECT_EQ(list.Entry(2)->offset, ~uint64_t(0));
    EXPECT_EQ(list.Entry(3), nullptr);
    delete list.Entry(0);
    EXPECT_EQ(list.Entry(0)->width, 20);
    list.Clear();
    EXPECT_EQ(list.count, 0);
    list.BuildIndex();
    EXPECT_EQ(list.index, nullptr);
}

}  // namespace
