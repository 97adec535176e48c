// Trees read from a shared block keep their children in it until they are walked: whatever is
// asked or changed, they must answer, change and write exactly as trees read record by record.

#include "common/records/property_record.h"
#include "tests/support/opt_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::OptBytes;

std::shared_ptr<const QivOptBlock> BlockOf(const Bytes& bytes) {
    auto block = std::make_shared<QivOptBlock>();
    block->size = bytes.size();
    // One byte more than the data, so that a read past the end is caught by the sanitizer only
    // when it goes beyond what an exact copy holds.
    block->bytes = std::make_unique<uint8_t[]>(bytes.size() + 1);
    if (!bytes.empty())
        std::memcpy(block->bytes.get(), bytes.data(), bytes.size());
    return block;
}

// The integer thrown, or 0.
int ReadEager(QivOpt& opt, const Bytes& bytes) {
    try {
        ReadOptFromMemory(&opt, bytes.data(), int64_t(bytes.size()));
    } catch (int code) {
        return code;
    }
    return 0;
}

int ReadKept(QivOpt& opt, const Bytes& bytes) {
    try {
        opt.ReadBinaryShared(BlockOf(bytes));
    } catch (int code) {
        return code;
    }
    return 0;
}

// A tree of three levels: a list of books, each with numbers, texts and, for some, paragraphs.
Bytes SampleTree() {
    QivOpt root;
    root.SetChildInt(3, 1251);
    root.SetChildTextWide(18, u"последняя.ibk");
    QivOpt* list = root.FindOrAddChild(2311);
    for (uint32_t i = 0; i < 40; i += (i % 7 == 3 ? 2 : 1)) {
        QivOpt* book = list->SetChildTextWide(i, u"book" + std::u16string(1, char16_t(u'a' + i % 26)) + u".ibk");
        book->SetChildInt(0, int32_t(1000 + i));
        book->SetChildInt(1, 0);
        book->SetChildTextWide(33, u"Автор " + std::u16string(i % 5 + 1, u'я'));
        book->SetChildTextAnsi(51, "2026-12-12  21:00:00");
        book->SetChildBool(67, uint8_t(i % 2));
        if (i % 4 == 0) {
            QivOpt* paragraphs = book->FindOrAddChild(96);
            for (uint32_t k = 0; k < 3; ++k)
                paragraphs->SetChildTextWide(k, std::u16string(70 * (k + 1), u'p'));  // long lengths too
        }
    }
    root.SetChildDouble(0x1234567, 2.5);  // a 4-byte ID
    return OptBytes(root);
}

TEST(PropertyRecordKept, ReadsAndWritesTheSameBytesUntouched) {
    const Bytes bytes = SampleTree();
    QivOpt kept;
    ASSERT_EQ(ReadKept(kept, bytes), 0);
    EXPECT_EQ(OptBytes(kept), bytes);
    // Each level, once walked, writes the same again.
    QivOpt walked;
    ASSERT_EQ(ReadKept(walked, bytes), 0);
    const QivOpt* list = walked.FindChild(2311);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ChildCount(), 34);
    EXPECT_EQ(OptBytes(walked), bytes);
    for (const QivOpt* book = list->FirstChild(); book; book = list->NextChild(book))
        book->FirstChild();
    EXPECT_EQ(OptBytes(walked), bytes);
}

TEST(PropertyRecordKept, GettersReadTheBlockAsTheRecordsWould) {
    const Bytes bytes = SampleTree();
    QivOpt eager, kept;
    ASSERT_EQ(ReadEager(eager, bytes), 0);
    ASSERT_EQ(ReadKept(kept, bytes), 0);
    EXPECT_EQ(kept.ChildCount(), eager.ChildCount());
    EXPECT_EQ(kept.GetChildInt(3, -1), 1251);
    EXPECT_EQ(kept.GetChildDouble(0x1234567, 0), 2.5);
    EXPECT_EQ(kept.GetChildInt(4, -7), -7) << "a missing child gives the default";
    const QivOpt* a = eager.FindChild(2311);
    const QivOpt* b = kept.FindChild(2311);
    ASSERT_NE(b, nullptr);
    for (uint32_t id = 0; id < 42; ++id) {
        const QivOpt* x = a->FindChild(id);
        const QivOpt* y = b->FindChild(id);
        ASSERT_EQ(x == nullptr, y == nullptr) << id;
        if (!x)
            continue;
        for (uint32_t field : {0u, 1u, 2u, 33u, 51u, 67u, 96u, 99u}) {
            EXPECT_EQ(y->GetChildInt(field, -1), x->GetChildInt(field, -1)) << id << "/" << field;
            EXPECT_EQ(y->GetChildBool(field, 9), x->GetChildBool(field, 9)) << id << "/" << field;
            EXPECT_EQ(y->GetChildTextWide(field, u"-"), x->GetChildTextWide(field, u"-")) << id << "/" << field;
            EXPECT_EQ(y->GetChildTextAnsi(field, "-"), x->GetChildTextAnsi(field, "-")) << id << "/" << field;
            EXPECT_EQ(y->GetChildText(field, QivWideString(u"-")), x->GetChildText(field, QivWideString(u"-")));
        }
        EXPECT_EQ(y->ChildCount(), x->ChildCount()) << id;
        const QivOpt* px = x->FindChild(96);
        const QivOpt* py = y->FindChild(96);
        ASSERT_EQ(px == nullptr, py == nullptr) << id;
        if (px) {
            EXPECT_EQ(py->GetChildTextWide(2, u""), px->GetChildTextWide(2, u""));
        }
    }
}

// A visit of the list gives every book, in ID order, with its value and its whole subtree, as
// the records read one by one give them, whether the list is kept or already made; a kept list
// writes the same bytes after the visit.
TEST(PropertyRecordKept, VisitedChildrenAreTheRecordsReadOneByOne) {
    const auto visit = [](const QivOpt& list) {
        std::vector<std::pair<uint32_t, Bytes>> books;
        list.VisitChildren([&](const QivOpt& book) {
            QivOpt copy;
            copy.CopyFrom(book);
            books.emplace_back(book.Id(), OptBytes(copy));
        });
        return books;
    };
    const Bytes bytes = SampleTree();
    QivOpt eager, kept, made;
    ASSERT_EQ(ReadEager(eager, bytes), 0);
    ASSERT_EQ(ReadKept(kept, bytes), 0);
    ASSERT_EQ(ReadKept(made, bytes), 0);
    ASSERT_NE(made.FindChild(2311)->FindChild(8)->FindChild(96), nullptr);  // the list and one book made
    const auto expected = visit(*eager.FindChild(2311));
    ASSERT_EQ(expected.size(), 34u);
    EXPECT_EQ(visit(*kept.FindChild(2311)), expected);
    EXPECT_EQ(visit(*made.FindChild(2311)), expected);
    EXPECT_EQ(OptBytes(kept), bytes);
    EXPECT_EQ(kept.FindChild(2311)->FindChild(12)->GetChildTextWide(33, u""), u"Автор яяя");
    QivOpt empty;
    EXPECT_TRUE(visit(empty).empty());
}

// The same change on a tree read record by record and on one read from a block leaves the same
// bytes and the same next free ID.
TEST(PropertyRecordKept, ChangesActAsOnRecordsReadOneByOne) {
    const struct {
        const char* name;
        std::function<void(QivOpt&)> change;
    } cases[] = {
        {"value of a kept book set", [](QivOpt& r) { r.FindChild(2311)->FindChild(5)->SetChildInt(0, 77); }},
        {"book added", [](QivOpt& r) { r.FindChild(2311)->AddChild()->SetTextAnsi("new"); }},
        {"child added to a kept book", [](QivOpt& r) { r.FindChild(2311)->FindChild(8)->AddChild()->SetBool(1); }},
        {"book deleted", [](QivOpt& r) { delete r.FindChild(2311)->FindChild(0); }},
        {"kept book cleared", [](QivOpt& r) { r.FindChild(2311)->FindChild(9)->Clear(); }},
        {"list cleared", [](QivOpt& r) { r.FindChild(2311)->Clear(); }},
        {"list copied over another child",
         [](QivOpt& r) { r.FindOrAddChild(7)->CopyFrom(*r.FindChild(2311)); r.FindChild(7)->FindChild(5)->SetChildInt(1, 5); }},
        {"a kept book copied over its own list",
         [](QivOpt& r) { r.FindChild(2311)->CopyFrom(*r.FindChild(2311)->FindChild(12)); }},
        {"list indexed by value",
         [](QivOpt& r) {
             QivOpt* list = r.FindChild(2311);
             list->BuildSecondaryIndex(
                 [](void*, const void* a, const void* b) {
                     return QivOpt::FromItem(a)->GetTextAnsi() < QivOpt::FromItem(b)->GetTextAnsi() ? -1 : 1;
                 },
                 nullptr);
             list->FindChild(3)->SetTextAnsi("zzz");
         }},
        {"root child found, list untouched", [](QivOpt& r) { r.FindChild(3)->SetInt(866); }},
    };
    const Bytes bytes = SampleTree();
    for (const auto& c : cases) {
        QivOpt eager, kept;
        ASSERT_EQ(ReadEager(eager, bytes), 0);
        ASSERT_EQ(ReadKept(kept, bytes), 0);
        c.change(eager);
        c.change(kept);
        EXPECT_EQ(kept.FindChild(2311)->NextFreeId(), eager.FindChild(2311)->NextFreeId()) << c.name;
        EXPECT_EQ(OptBytes(kept), OptBytes(eager)) << c.name;
    }
}

TEST(PropertyRecordKept, CopiesAndMovesOutliveTheirSource) {
    const Bytes bytes = SampleTree();
    QivOpt copy, moved;
    {
        QivOpt kept;
        ASSERT_EQ(ReadKept(kept, bytes), 0);
        copy.CopyFrom(*kept.FindChild(2311));
        copy.FindChild(1)->SetChildInt(0, 5);  // the copy changes alone
        EXPECT_EQ(kept.FindChild(2311)->FindChild(1)->GetChildInt(0, 0), 1001);
        moved.TakeFrom(kept);
        EXPECT_EQ(kept.ChildCount(), 0);
    }
    // The source is gone; what was copied or moved reads on.
    EXPECT_EQ(moved.FindChild(2311)->FindChild(38)->GetChildInt(0, 0), 1038);
    EXPECT_EQ(copy.FindChild(1)->GetChildInt(0, 0), 5);
    EXPECT_EQ(copy.FindChild(2)->GetChildTextWide(33, u""), u"Автор яяя");
    EXPECT_EQ(OptBytes(moved), bytes);
}

// Blocks that a tree read record by record would not write back as they are (or that are
// damaged) read as ReadBinary reads them: the same tree, or the same failure.
TEST(PropertyRecordKept, OtherFormsReadAsRecordByRecord) {
    Bytes deep{0x00, 0x00};
    for (int i = 0; i < QivOpt::kMaxReadDepth + 1; ++i)
        deep.insert(deep.end(), {0x00, 0x01});
    deep.insert(deep.end(), size_t(QivOpt::kMaxReadDepth + 2), 0xFF);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"a small ID in two bytes", {0x00, 0x00, 0x41, 0x05, 0x00, 0x07, 0xFF, 0xFF}},
        {"a short length in a length byte", {0x00, 0x00, 0x3B, 0x05, 0x01, 0x07, 0xFF, 0xFF}},
        {"a repeated ID", {0x00, 0x00, 0x01, 0x05, 0x07, 0xFF, 0x01, 0x05, 0x08, 0xFF, 0xFF}},
        {"falling IDs", {0x00, 0x00, 0x01, 0x06, 0x07, 0xFF, 0x01, 0x05, 0x08, 0xFF, 0xFF}},
        {"bytes after the root", {0x00, 0x00, 0x01, 0x05, 0x07, 0xFF, 0xFF, 0x12, 0x34}},
        {"the root's ID in two bytes", {0x40, 0x00, 0x00, 0x01, 0x05, 0x07, 0xFF, 0xFF}},
        {"empty", {}},
        {"no close", {0x00, 0x00, 0x01, 0x05, 0x07, 0xFF}},
        {"length code 63", {0x00, 0x00, 0x3F, 0x05, 0, 0, 0, 0, 0xFF, 0xFF}},
        {"a value past the end", {0x00, 0x00, 0x3B, 0x05, 0x7F, 0x07, 0xFF, 0xFF}},
        {"too deep", deep},
    };
    for (const auto& c : cases) {
        QivOpt eager, kept;
        const int eagerResult = ReadEager(eager, c.bytes);
        EXPECT_EQ(ReadKept(kept, c.bytes), eagerResult) << c.name;
        EXPECT_EQ(OptBytes(kept), OptBytes(eager)) << c.name;
    }
}

}  // namespace
