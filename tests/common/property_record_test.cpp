/*
 * Checks the record tree from its two binary forms down to its values and links. Most tests build
 * a tree with the setters, then compare the bytes written, the tree read back, or the order in
 * which children are walked. The small helpers turn a read into an integer result, so damaged
 * input can be checked as a plain comparison with 1. Trees own their children: a test frees a
 * child with delete or clears its parent, and pointers to children are only good until then.
 */
#include "common/records/property_record.h"
#include "tests/support/opt_bytes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::OptBytes;

// Reads from an exact-size heap copy, so that a read past the end is caught by the sanitizer.
// Returns the integer thrown, or 0.
int Read(QivOpt& opt, const Bytes& bytes) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
    // An empty vector may hand out a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(exact.get(), bytes.data(), bytes.size());
    try {
        // A failed read throws part way and leaves in opt whatever was read before it, so a caller
        // may still inspect or write that tree, as the nesting test does.
        ReadOptFromMemory(&opt, exact.get(), int64_t(bytes.size()));
    } catch (int code) {
        // Only integers are turned into results; an exception of another type passes through and
        // fails the test that called.
        return code;
    }
    return 0;
}

// An empty value gives an empty vector without touching Value(), so records without data compare
// equal whatever pointer they hold.
Bytes ValueOf(const QivOpt* opt) {
    return opt->ValueLength() ? Bytes(opt->Value(), opt->Value() + opt->ValueLength()) : Bytes();
}

// Structural equality: IDs, values and children in order.
bool SameTree(const QivOpt& a, const QivOpt& b) {
    // The cheap facts are compared first, so the recursion below only walks children of records
    // that already agree in ID, value and child count.
    if (a.Id() != b.Id() || ValueOf(&a) != ValueOf(&b) || a.ChildCount() != b.ChildCount())
        return false;
    const QivOpt* x = a.FirstChild();
    const QivOpt* y = b.FirstChild();
    // Siblings are reached through the parent that owns them, so each side must step with its own
    // parent: a for x, b for y.
    for (; x && y; x = a.NextChild(x), y = b.NextChild(y))
        if (!SameTree(*x, *y))
            return false;
    // Both walks must end together; a child left over on one side means that the chain and the
    // count disagree.
    return !x && !y;
}

// Gives the IDs in walking order, which the tests expect to be rising whatever the order of
// insertion. Comparing the whole vector therefore checks both membership and order.
std::vector<uint32_t> ChildIds(const QivOpt& opt) {
    std::vector<uint32_t> ids;
    for (const QivOpt* c = opt.FirstChild(); c; c = opt.NextChild(c))
        ids.push_back(c->Id());
    return ids;
}

// ---- binary form: the byte vectors ------------------------------------------------------------

TEST(PropertyRecordBinary, KnownByteVectors) {
    QivOpt root;
    // The smallest record: head byte 0x00 (one ID byte, no value), ID 0, then 0xFF closing the
    // record.
    EXPECT_EQ(OptBytes(root), (Bytes{0x00, 0x00, 0xFF}));

    root.SetChildInt(300, 0);
    // 300 is 0x012C, stored low byte first as 2C 01; the two-byte ID sets 0x40 in the head. The
    // integer 0 takes no value bytes, so the child closes at once, followed by the root's own
    // close.
    EXPECT_EQ(OptBytes(root), (Bytes{0x00, 0x00, 0x40, 0x2C, 0x01, 0xFF, 0xFF}));
    // Setting an ID that exists changes that record in place: the root still writes a single child
    // afterwards, now with head 0x41 for one value byte.
    QivOpt* child = root.SetChildInt(300, 1);
    EXPECT_EQ(OptBytes(*child), (Bytes{0x41, 0x2C, 0x01, 0x01, 0xFF}));
    EXPECT_EQ(OptBytes(root), (Bytes{0x00, 0x00, 0x41, 0x2C, 0x01, 0x01, 0xFF, 0xFF}));
}

// The top two bits of the head hold the number of ID bytes less one. The low six hold the length
// itself up to 58; codes 59 to 62 say that one to four length bytes follow, low byte first. So ID
// 0xFFFF with length 59 gives 0x40 + 59 = 0x7B, then FF FF, then 59.
TEST(PropertyRecordBinary, HeadByteCarriesIdAndLengthSizes) {
    struct Case {
        uint32_t id;
        uint32_t length;
        Bytes head;  // head byte, ID bytes, length bytes
    };
    // The cases sit on both sides of the limits where a field grows: IDs 255 and 256, 0xFFFF and
    // 0x10000, 0xFFFFFF and 0x1000000, and lengths 58 and 59, 255 and 256, 0xFFFF and 0x10000.
    const Case cases[] = {
        {0, 0, {0x00, 0x00}},
        {255, 1, {0x01, 0xFF}},
        {256, 58, {0x7A, 0x00, 0x01}},
        {0xFFFF, 59, {0x7B, 0xFF, 0xFF, 59}},
        {0x10000, 255, {0xBB, 0x00, 0x00, 0x01, 0xFF}},
        {0xFFFFFF, 256, {0xBC, 0xFF, 0xFF, 0xFF, 0x00, 0x01}},
        {0x1000000, 0xFFFF, {0xFC, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF}},
        {0xFFFFFFFF, 0x10000, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01}},
        {7, 0x1000000, {0x3E, 0x07, 0x00, 0x00, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        QivOpt root;
        std::vector<uint8_t> value(c.length, 0x5A);
        QivOpt* child = root.SetChildBinary(c.id, value.data(), c.length);
        const Bytes bytes = OptBytes(*child);
        // The one byte beyond head and value is the close, since this child has no children of its
        // own.
        ASSERT_EQ(bytes.size(), c.head.size() + c.length + 1) << c.id << "/" << c.length;
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + long(c.head.size())), c.head) << c.id << "/" << c.length;
        EXPECT_EQ(bytes.back(), 0xFF);

        QivOpt back;
        const Bytes whole = OptBytes(root);
        ASSERT_EQ(Read(back, whole), 0);
        const QivOpt* got = back.FindChild(c.id);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->ValueLength(), c.length);
    }
}

// Writing a tree changes its root: the 77 is missing from the bytes and gone from the record
// afterwards. Data that must survive a save belongs in a child. A child written by itself keeps
// its ID and value, as KnownByteVectors shows.
TEST(PropertyRecordBinary, WritingARootClearsItsValueAndId) {
    QivOpt root;
    root.SetInt(77);
    root.SetChildInt(5, 9);
    EXPECT_EQ(OptBytes(root), (Bytes{0x00, 0x00, 0x01, 0x05, 0x09, 0xFF, 0xFF}));
    EXPECT_EQ(root.ValueLength(), 0u);
    EXPECT_EQ(root.Id(), 0u);
}

// ---- values -----------------------------------------------------------------------------------

TEST(PropertyRecordValues, IntegersTakeTheFewestBytes) {
    struct Case {
        int32_t value;
        Bytes stored;
    };
    const Case cases[] = {
        {0, {}},
        {1, {0x01}},
        {255, {0xFF}},
        {256, {0x00, 0x01}},
        {0xFFFF, {0xFF, 0xFF}},
        {0x10000, {0x00, 0x00, 0x01}},
        {0xFFFFFF, {0xFF, 0xFF, 0xFF}},
        {0x1000000, {0x00, 0x00, 0x00, 0x01}},
        {-1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {INT_MIN, {0x00, 0x00, 0x00, 0x80}},
        {int32_t(0x80000008), {0x08, 0x00, 0x00, 0x80}},
    };
    for (const Case& c : cases) {
        QivOpt opt;
        opt.SetInt(c.value);
        EXPECT_EQ(ValueOf(&opt), c.stored) << c.value;
        EXPECT_EQ(opt.GetInt(), c.value);
        opt.SetColor(c.value);
        EXPECT_EQ(opt.GetColor(), c.value);
    }
}

// Unlike the 32-bit form, which stores 0 as nothing, a 64-bit 0 keeps one zero byte. 1 << 40 has
// its only bit in the sixth byte, hence length 6.
TEST(PropertyRecordValues, Int64TakesAtLeastOneByte) {
    struct Case {
        int64_t value;
        uint32_t length;
    };
    const Case cases[] = {
        {0, 1}, {255, 1}, {256, 2}, {int64_t(1) << 40, 6}, {INT64_MAX, 8}, {-1, 8}, {INT64_MIN, 8},
    };
    for (const Case& c : cases) {
        QivOpt opt;
        opt.SetInt64(c.value);
        EXPECT_EQ(opt.ValueLength(), c.length) << c.value;
        EXPECT_EQ(opt.GetInt64(), c.value);
    }
    QivOpt opt;
    opt.SetInt64(0);
    EXPECT_EQ(ValueOf(&opt), Bytes{0});
}

TEST(PropertyRecordValues, ShortValuesReadZeroPadded) {
    QivOpt root;
    const uint8_t ff = 0xFF;
    root.SetChildBinary(1, &ff, 1);
    // Missing high bytes read as zeros and no sign is extended, so a lone FF is 255 and not -1, in
    // 32 bits and in 64.
    EXPECT_EQ(root.GetChildInt(1, -5), 255);
    EXPECT_EQ(root.FindChild(1)->GetInt64(), 255);
    // The boolean getter hands back the stored byte as it is, without reducing it to 0 or 1.
    EXPECT_EQ(root.GetChildBool(1, 0), 0xFF);

    root.SetChildBinary(2, nullptr, 0);
    EXPECT_EQ(root.GetChildInt(2, 42), 0) << "an empty value is 0, not the default";
    EXPECT_EQ(root.GetChildBool(2, 1), 0);
    EXPECT_EQ(root.GetChildDouble(2, 2.5), 0.0);
    EXPECT_EQ(root.GetChildTextAnsi(2, "def"), "");
    EXPECT_EQ(root.GetChildText(2, QivWideString(u"def")), QivWideString());

    // ID 3 was never set, and only then does the default count. The empty record 2 above exists,
    // so its defaults were passed over.
    EXPECT_EQ(root.GetChildInt(3, 42), 42);
    EXPECT_EQ(root.GetChildColor(3, 0x80000008), int32_t(0x80000008));
    EXPECT_EQ(root.GetChildBool(3, 1), 1);
    EXPECT_EQ(root.GetChildDouble(3, 2.5), 2.5);
    EXPECT_EQ(root.GetChildTextAnsi(3, "Arial"), "Arial");
    EXPECT_EQ(root.GetChildTextWide(3, u"w"), u"w");
    EXPECT_EQ(root.GetChildText(3, QivWideString(u"q")), QivWideString(u"q"));

    // Three bytes make one and a half UTF-16 units. The wide getter pads the last one: 41 00 | 42
    // becomes 0x0041, 0x0042, or "AB". The byte getter keeps all three, with the zero in the
    // middle.
    const uint8_t odd[] = {'A', 0, 'B'};
    root.SetChildBinary(4, odd, 3);
    EXPECT_EQ(root.GetChildTextWide(4, u""), u"AB");
    EXPECT_EQ(root.GetChildTextAnsi(4, ""), std::string("A\0B", 3));

    const uint8_t half[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00};  // 6 bytes of a double
    // A double cut to six bytes is padded to eight and still read; six zero bytes give 0.0 and not
    // the default 1.0.
    root.SetChildBinary(5, half, 6);
    EXPECT_EQ(root.GetChildDouble(5, 1.0), 0.0);
}

TEST(PropertyRecordValues, TextsAndDoubles) {
    QivOpt root;
    root.SetChildText(1, QivWideString(u"Книга"));
    // Five UTF-16 units take ten bytes; no terminator is stored.
    EXPECT_EQ(root.FindChild(1)->ValueLength(), 10u);
    EXPECT_EQ(root.GetChildText(1, QivWideString()), QivWideString(u"Книга"));
    root.SetChildTextWide(2, u"wide");
    EXPECT_EQ(ValueOf(root.FindChild(2)), (Bytes{'w', 0, 'i', 0, 'd', 0, 'e', 0}));
    // These bytes lie outside ASCII and must come back unchanged, with no conversion on the way.
    root.SetChildTextAnsi(3, "\xCA\xED\xE8\xE3\xE0");
    EXPECT_EQ(root.GetChildTextAnsi(3, ""), "\xCA\xED\xE8\xE3\xE0");
    root.SetChildDouble(4, -1.5e300);
    EXPECT_EQ(root.GetChildDouble(4, 0), -1.5e300);
    // 1.0 is 0x3FF0000000000000, stored low byte first; unlike integers, a double keeps its zero
    // bytes.
    EXPECT_EQ(ValueOf(root.SetChildDouble(5, 1.0)), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    root.SetChildBool(6, 1);
    EXPECT_EQ(ValueOf(root.FindChild(6)), Bytes{1});
}

// ---- structure --------------------------------------------------------------------------------

TEST(PropertyRecordStructure, AddChildFillsTheLowestGap) {
    QivOpt root;
    EXPECT_EQ(root.AddChild()->Id(), 0u);
    // The hint is a lower bound for the search and not a promise: it still says 0 although child 0
    // has just taken that ID. AddChild passes over taken IDs from there.
    EXPECT_EQ(root.NextFreeId(), 0u);
    root.SetChildInt(1, 0);
    root.SetChildInt(3, 0);
    // IDs 0, 1 and 3 are taken, so the gap at 2 is filled first and the next child lands on 4,
    // after 3.
    EXPECT_EQ(root.AddChild()->Id(), 2u);
    EXPECT_EQ(root.AddChild()->Id(), 4u);
    EXPECT_EQ(ChildIds(root), (std::vector<uint32_t>{0, 1, 2, 3, 4}));

    delete root.FindChild(1);
    EXPECT_EQ(root.NextFreeId(), 1u) << "deleting a child lowers the hint";
    // With 1 filled again, 0 to 4 are all taken, so the following child gets 5.
    EXPECT_EQ(root.AddChild()->Id(), 1u);
    EXPECT_EQ(root.AddChild()->Id(), 5u);
}

TEST(PropertyRecordStructure, DeletingChildrenUnlinksThem) {
    QivOpt root;
    // 7 and 50 share no factor, so id * 7 % 50 meets each ID from 0 to 49 once, out of order (0,
    // 7, 14, ... 49, 6, ...). Children therefore go in unsorted.
    for (uint32_t id = 0; id < 50; ++id)
        root.SetChildInt(id * 7 % 50, int32_t(id));
    EXPECT_EQ(root.ChildCount(), 50);
    // Deleting a child directly is enough: it takes itself out of its parent, with no separate
    // removal call.
    for (uint32_t id = 0; id < 50; id += 2)
        delete root.FindChild(id);
    EXPECT_EQ(root.ChildCount(), 25);
    std::vector<uint32_t> odd;
    for (uint32_t id = 1; id < 50; id += 2)
        odd.push_back(id);
    EXPECT_EQ(ChildIds(root), odd);
    root.Clear();
    EXPECT_EQ(root.ChildCount(), 0);
    EXPECT_EQ(root.FirstChild(), nullptr);
    EXPECT_EQ(root.FindChild(1), nullptr);
}

namespace {
// Comparing instead of subtracting avoids signed overflow for distant values. The index passes
// tree items, so FromItem is needed to get from an item back to its record.
int CompareByIntValue(void*, const void* a, const void* b) {
    const int32_t x = QivOpt::FromItem(a)->GetInt();
    const int32_t y = QivOpt::FromItem(b)->GetInt();
    return x < y ? -1 : x > y ? 1 : 0;
}

// The index must have been built before this call, because its pointer is used without a check.
// The walk gives IDs in value order, while ChildIds gives them in ID order.
std::vector<uint32_t> IndexOrder(const QivOpt& opt) {
    std::vector<uint32_t> ids;
    TBTree* index = opt.SecondaryIndex();
    for (TBTreeItem* i = index->First(); i; i = index->Next(i))
        ids.push_back(QivOpt::FromItem(i)->Id());
    return ids;
}
}  // namespace

TEST(PropertyRecordStructure, SecondaryIndexFollowsValueChanges) {
    QivOpt root;
    root.SetChildInt(1, 30);
    root.SetChildInt(2, 10);
    root.SetChildInt(3, 20);
    root.BuildSecondaryIndex(&CompareByIntValue, nullptr);
    EXPECT_EQ(IndexOrder(root), (std::vector<uint32_t>{2, 3, 1}));

    // Child 2 goes from 10 to 40 and must move from first place to last. An index not told of the
    // change would keep it in a place that no longer fits its value.
    root.SetChildInt(2, 40);
    EXPECT_EQ(IndexOrder(root), (std::vector<uint32_t>{3, 1, 2}));
    // A child added after the index was built joins it as well; 5 is the lowest value, so it comes
    // first.
    root.SetChildInt(4, 5);
    EXPECT_EQ(IndexOrder(root), (std::vector<uint32_t>{4, 3, 1, 2}));
    // A change through the child's own setter must reach the parent's index just like one made
    // through the parent.
    root.FindChild(1)->SetInt(1);
    EXPECT_EQ(IndexOrder(root), (std::vector<uint32_t>{1, 4, 3, 2}));
    // Deletion must take the record out of both orders, or the index would keep a pointer to freed
    // memory.
    delete root.FindChild(3);
    EXPECT_EQ(IndexOrder(root), (std::vector<uint32_t>{1, 4, 2}));

    root.BuildSecondaryIndex(&CompareByIntValue, nullptr);  // rebuilt over the same children
    EXPECT_EQ(IndexOrder(root), (std::vector<uint32_t>{1, 4, 2}));
    // Reading into the record keeps the index whole.
    QivOpt source;
    source.SetChildInt(9, 3);
    source.SetChildInt(2, 2);
    // Clear empties the index but does not drop it, so the records read next are sorted into it:
    // value 2 for ID 2, then 3 for ID 9.
    root.Clear();
    ASSERT_EQ(Read(root, OptBytes(source)), 0);
    EXPECT_EQ(IndexOrder(root), (std::vector<uint32_t>{2, 9}));
}

// Clearing takes the children's trees down whole: the hint falls to the lowest ID that went,
// nested records go with their parents, and a built value index stays for the new children.
TEST(PropertyRecordStructure, ClearingLeavesARecordToFillAgain) {
    QivOpt root;
    // Values fall from 300 to 1 as IDs rise, so the value order is the reverse of the ID order and
    // the two trees have different shapes when they are cleared.
    for (int i = 0; i < 300; ++i) {
        QivOpt* child = root.AddChild();
        child->SetInt(300 - i);
        // The setter returns the child it set, so the second call puts record 2 inside record 1
        // and gives three levels below the root.
        child->SetChildTextAnsi(1, "nested")->SetChildInt(2, i);
    }
    root.BuildSecondaryIndex(&CompareByIntValue, nullptr);
    // This lowers the hint to 7, so the 0 expected after Clear has to come from the clearing
    // itself.
    delete root.FindChild(7);
    root.Clear();
    EXPECT_EQ(root.ChildCount(), 0);
    EXPECT_EQ(root.FirstChild(), nullptr);
    EXPECT_EQ(root.NextFreeId(), 0u);
    EXPECT_EQ(IndexOrder(root), std::vector<uint32_t>{});
    root.SetChildInt(5, 2);
    // The lowest free ID is 0 again although 5 is taken. Its value 1 sorts before the 2 of child
    // 5, so both orders read 0, 5.
    root.AddChild()->SetInt(1);
    EXPECT_EQ(ChildIds(root), (std::vector<uint32_t>{0, 5}));
    EXPECT_EQ(IndexOrder(root), (std::vector<uint32_t>{0, 5}));
}

TEST(PropertyRecordStructure, CopyFromReplacesEverything) {
    QivOpt a;
    a.SetTextAnsi("top");
    a.SetChildInt(1, 11)->SetChildTextAnsi(2, "deep");
    a.SetChildDouble(9, 0.5);
    QivOpt b;
    b.SetChildInt(5, 55);
    b.CopyFrom(a);
    EXPECT_TRUE(SameTree(a, b));
    EXPECT_EQ(b.FindChild(5), nullptr);
    EXPECT_EQ(b.GetTextAnsi(), "top");

    // From inside its own subtree and from its own parent.
    QivOpt* deep = a.FindChild(1);
    // The source lies inside the tree being replaced, so its contents must be secured before a's
    // old children are freed. Afterwards a holds 11 and the single child 2, and deep must not be
    // used again.
    a.CopyFrom(*deep);
    EXPECT_EQ(a.GetInt(), 11);
    EXPECT_EQ(ChildIds(a), std::vector<uint32_t>{2});
    QivOpt* child = b.FindChild(1);
    // Copying a parent into its own child must take the parent as it was before the call, or the
    // copy would keep growing into itself. The child ends up with 1 and 9, and its own child 1
    // still holds "deep".
    child->CopyFrom(b);
    EXPECT_EQ(ChildIds(*child), (std::vector<uint32_t>{1, 9}));
    EXPECT_EQ(child->FindChild(1)->GetChildTextAnsi(2, ""), "deep");
    // Copying a record onto itself must not clear it first, which would destroy the source.
    child->CopyFrom(*child);
    EXPECT_EQ(ChildIds(*child), (std::vector<uint32_t>{1, 9}));
}

// Taking moves the tree whole: the children answer to their new root, which keeps working as a
// tree, and the source is left empty; under a parent the records are copied instead.
TEST(PropertyRecordStructure, TakeFromLeavesTheSourceEmpty) {
    QivOpt a, expected;
    // Both trees are built alike because a is emptied by the move and can no longer serve for
    // comparison.
    for (QivOpt* r : {&a, &expected}) {
        r->SetTextAnsi("top");
        r->SetChildInt(1, 11)->SetChildTextAnsi(2, "deep");
        r->SetChildDouble(9, 0.5);
    }
    QivOpt b;
    b.SetChildInt(5, 55);
    b.TakeFrom(a);
    EXPECT_TRUE(SameTree(b, expected));
    // Moved records must point to b and no longer to a; otherwise walking up, or deleting a child
    // later, would work on the wrong root.
    EXPECT_EQ(b.FindChild(1)->Parent(), &b);
    EXPECT_EQ(b.FindChild(1)->FindChild(2)->Root(), &b);
    EXPECT_EQ(a.ChildCount(), 0);
    EXPECT_EQ(a.FirstChild(), nullptr);
    EXPECT_EQ(a.ValueLength(), 0u);
    a.AddChild()->SetInt(3);
    EXPECT_EQ(ChildIds(a), std::vector<uint32_t>{0}) << "the emptied source is a tree again";
    delete b.FindChild(9);
    EXPECT_EQ(ChildIds(b), std::vector<uint32_t>{1}) << "a child leaves its new parent";

    QivOpt* child = b.FindChild(1);
    // Here the target sits under b, and a must still end up empty although its records are copied.
    child->TakeFrom(a);
    EXPECT_EQ(ChildIds(*child), std::vector<uint32_t>{0});
    EXPECT_EQ(child->GetChildInt(0, -1), 3);
    EXPECT_EQ(a.ChildCount(), 0);
    // The source may be a child too: it is emptied but stays in place under b.
    a.TakeFrom(*child);
    EXPECT_EQ(a.GetChildInt(0, -1), 3);
    EXPECT_EQ(child->ChildCount(), 0);
    // Taking from itself must keep the contents, not empty the record as a source.
    a.TakeFrom(a);
    EXPECT_EQ(a.ChildCount(), 1);
}

// ---- round trips --------------------------------------------------------------------------------

void FillEveryKind(QivOpt& root) {
    root.SetChildInt(0, 0);
    root.SetChildInt(1, 1);
    root.SetChildInt(2, -1);
    root.SetChildInt(3, 0x12345678);
    root.SetChildInt(4, INT_MIN);
    root.SetChildColor(5, int32_t(0x80000008));
    root.SetChildBool(6, 1);
    root.SetChildDouble(7, 3.141592653589793);
    root.SetChildInt64(8, 0);
    root.SetChildInt64(9, -1);
    root.SetChildInt64(10, int64_t(0x0123456789ABCDEF));
    root.SetChildTextAnsi(11, "Arial");
    root.SetChildTextWide(12, u"UTF-16 Ж");
    root.SetChildText(13, QivWideString(u"Война и мир"));
    // 70000 bytes are more than 0xFFFF, so this value needs a three-byte length; the pattern makes
    // shifted or missing bytes show up.
    std::vector<uint8_t> big(70000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 31);
    root.SetChildBinary(14, big.data(), uint32_t(big.size()));
    root.SetChildBinary(0xFFFFFFFF, "x", 1);
    QivOpt* nested = root.SetChildInt(0x10000, 7);
    // IDs from 0 to 39000 take one or two bytes, values run from -20 to 19, and the texts grow to
    // 117 bytes, passing the inline limit of 58 at i = 20.
    for (uint32_t i = 0; i < 40; ++i)
        nested->SetChildInt(i * 1000, int32_t(i) - 20)->SetChildTextAnsi(1, std::string(i * 3, 'a'));
    // The chain starts on records that the loop above made: child 0 of nested, then its child 1,
    // both given new values. From there on it adds new ones, down to 20 levels below nested.
    QivOpt* chain = nested;
    for (int d = 0; d < 20; ++d)
        chain = chain->SetChildInt(uint32_t(d), d);
}

TEST(PropertyRecordBinary, RoundTripOfEveryValueKind) {
    QivOpt root;
    FillEveryKind(root);
    const Bytes bytes = OptBytes(root);
    QivOpt back;
    ASSERT_EQ(Read(back, bytes), 0);
    EXPECT_TRUE(SameTree(root, back));
    // Writing the tree that was read must give the same bytes, which also covers anything SameTree
    // does not compare.
    EXPECT_EQ(OptBytes(back), bytes);

    EXPECT_EQ(back.GetChildInt(2, 0), -1);
    EXPECT_EQ(back.GetChildInt(4, 0), INT_MIN);
    EXPECT_EQ(back.GetChildColor(5, 0), int32_t(0x80000008));
    EXPECT_EQ(back.GetChildDouble(7, 0), 3.141592653589793);
    EXPECT_EQ(back.FindChild(9)->GetInt64(), -1);
    EXPECT_EQ(back.FindChild(10)->GetInt64(), int64_t(0x0123456789ABCDEF));
    EXPECT_EQ(back.GetChildText(13, QivWideString()), QivWideString(u"Война и мир"));
    EXPECT_EQ(back.GetChildTextWide(12, u""), u"UTF-16 Ж");
    // The last nested record has i = 39, so its ID is 39000 and its text 39 * 3 = 117 letters.
    EXPECT_EQ(back.FindChild(0x10000)->FindChild(39000)->GetChildTextAnsi(1, ""), std::string(117, 'a'));
}

TEST(PropertyRecordBinary, RepeatedIdMergesIntoOneRecord) {
    // root { 5 = 01 { 1 = 0A } ; 5 = 02 02 { 2 = 0B } }
    const Bytes bytes{0x00, 0x00,                                     //
                      0x01, 0x05, 0x01, 0x01, 0x01, 0x0A, 0xFF, 0xFF,  //
                      0x02, 0x05, 0x02, 0x02, 0x01, 0x02, 0x0B, 0xFF, 0xFF,  //
                      0xFF};
    QivOpt opt;
    ASSERT_EQ(Read(opt, bytes), 0);
    EXPECT_EQ(opt.ChildCount(), 1);
    const QivOpt* five = opt.FindChild(5);
    // The later value replaces the earlier one, while the children of both occurrences are kept
    // side by side.
    EXPECT_EQ(ValueOf(five), (Bytes{0x02, 0x02}));
    EXPECT_EQ(ChildIds(*five), (std::vector<uint32_t>{1, 2}));
}

TEST(PropertyRecordBinary, ReadingReplacesWhatWasThere) {
    QivOpt opt;
    opt.SetChildInt(99, 1);
    opt.SetTextAnsi("old");
    // Head 0x02 and ID 7 give the root a two-byte value. Reading takes a root's value, although
    // writing a root drops it.
    ASSERT_EQ(Read(opt, Bytes{0x02, 0x07, 'h', 'i', 0xFF}), 0);
    EXPECT_EQ(opt.FindChild(99), nullptr);
    EXPECT_EQ(opt.GetTextAnsi(), "hi");
}

// ---- damaged input ------------------------------------------------------------------------------

TEST(PropertyRecordDamage, EveryTruncationThrowsOne) {
    QivOpt root;
    FillEveryKind(root);
    const Bytes bytes = OptBytes(root);
    // Every cut point of the small records, and a stride through the big value.
    for (size_t n = 0; n < bytes.size(); n += (n < 300 || bytes.size() - n < 2000) ? 1 : 997) {
        QivOpt opt;
        // The longest cut lacks just the root's closing byte, and even that must be refused.
        EXPECT_EQ(Read(opt, Bytes(bytes.begin(), bytes.begin() + long(n))), 1) << "cut at " << n;
    }
}

// Wraps a memory source and notes what the reader asks of it: the last size it inquired about and
// the largest piece it really fetched.
struct CountingSource {
    OptMemorySource memory;
    uint32_t largestRead = 0;
    uint32_t lastQuery = 0;
};

bool CountingSourceRead(void* userData, void* buffer, uint32_t count) {
    auto* s = static_cast<CountingSource*>(userData);
    // A null buffer is an inquiry whether count bytes are left, and nothing is copied; a real
    // buffer is a read. Both are passed on, so the reader gets the true answer.
    if (!buffer)
        s->lastQuery = count;
    else if (count > s->largestRead)
        s->largestRead = count;
    return OptSourceMemory(&s->memory, buffer, count);
}

TEST(PropertyRecordDamage, LengthBeyondTheMediumFailsBeforeAllocating) {
    struct Case {
        const char* name;
        Bytes bytes;
        uint32_t claimed;
    };
    // The claims follow from the heads: 0x3E takes four length bytes, F0 FF FF FF; 0x3B takes one,
    // 10, with nine bytes left; 0x3A means 58 inline, with one byte left.
    const Case cases[] = {
        {"4-byte length at the root", {0x3E, 0x00, 0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3}, 0xFFFFFFF0},
        {"1-byte length one past the end", {0x3B, 0x00, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10},
        {"inline length in a child", {0x00, 0x00, 0x3A, 0x01, 1}, 58},
    };
    for (const Case& c : cases) {
        CountingSource source;
        source.memory.data = c.bytes.data();
        source.memory.length = int64_t(c.bytes.size());
        QivOpt opt;
        int thrown = 0;
        try {
            opt.ReadBinary(&CountingSourceRead, &source);
        } catch (int code) {
            thrown = code;
        }
        EXPECT_EQ(thrown, 1) << c.name;
        // The claimed length must be the last thing inquired about: the reader checks it against
        // the source and stops there.
        EXPECT_EQ(source.lastQuery, c.claimed) << c.name;
        // IDs and lengths take at most four bytes, so a larger read could only be the value
        // itself.
        EXPECT_LT(source.largestRead, 5u) << c.name << ": the value must not be read";
    }
}

TEST(PropertyRecordDamage, MalformedStreamsThrowOne) {
    // Code 63 has no meaning as a length. With a four-byte ID it would make the head 0xFF, which
    // is the closing byte. The last case announces four ID bytes (0xC0) and holds two.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"no close", {0x00, 0x00}},
        {"length code 63", {0x3F, 0x00, 0, 0, 0, 0, 0, 0xFF}},
        {"child length code 63", {0x00, 0x00, 0x7F, 0x01, 0x00, 0, 0, 0, 0, 0, 0xFF, 0xFF}},
        {"child cut in its ID", {0x00, 0x00, 0xC0, 0x01, 0x02}},
    };
    for (const auto& c : cases) {
        QivOpt opt;
        EXPECT_EQ(Read(opt, c.bytes), 1) << c.name;
    }
}

// Builds a root with a chain of empty children, each with ID 1, and one close for each record, the
// root included. Depth 1 gives 00 00 00 01 FF FF; the old form uses two bytes each for ID and
// length, and closes with FF FF.
Bytes Nested(int depth, bool old) {
    Bytes b = old ? Bytes{0, 0, 0, 0} : Bytes{0x00, 0x00};
    for (int i = 0; i < depth; ++i)
        b.insert(b.end(), old ? std::initializer_list<uint8_t>{1, 0, 0, 0} : std::initializer_list<uint8_t>{0x00, 0x01});
    for (int i = 0; i <= depth; ++i)
        b.insert(b.end(), old ? std::initializer_list<uint8_t>{0xFF, 0xFF} : std::initializer_list<uint8_t>{0xFF});
    return b;
}

int ReadOld(QivOpt& opt, const Bytes& bytes) {
    // The source reads straight from the caller's bytes, so they must stay alive until the read
    // returns.
    OptMemorySource source = OptMemoryOver(bytes.data(), int64_t(bytes.size()));
    try {
        opt.ReadBinaryOld(&OptSourceMemory, &source);
    } catch (int code) {
        return code;
    }
    return 0;
}

TEST(PropertyRecordDamage, NestingDepthIsBounded) {
    for (bool old : {false, true}) {
        QivOpt opt;
        const int ok = old ? ReadOld(opt, Nested(QivOpt::kMaxReadDepth, old)) : Read(opt, Nested(QivOpt::kMaxReadDepth, old));
        EXPECT_EQ(ok, 0) << "old form " << old;
        int depth = 0;
        // Each record has at most one child, so following first children measures the depth. The
        // limit counts levels below the root, and a tree exactly at the limit is read whole.
        for (const QivOpt* r = &opt; r->FirstChild(); r = r->FirstChild())
            ++depth;
        EXPECT_EQ(depth, QivOpt::kMaxReadDepth);
        // One level more, and a stream far deeper than any stack would take.
        for (int tooDeep : {QivOpt::kMaxReadDepth + 1, 1000000}) {
            QivOpt deep;
            const Bytes bytes = Nested(tooDeep, old);
            EXPECT_EQ(old ? ReadOld(deep, bytes) : Read(deep, bytes), 1) << tooDeep;
            // What was read before the refusal is a tree the program can save and load again.
            QivOpt again;
            // This would fail if the refused read had left records deeper than the limit, since
            // reading them again would be refused too.
            EXPECT_EQ(Read(again, OptBytes(deep)), 0) << tooDeep;
        }
    }
}

// ---- older form ---------------------------------------------------------------------------------

TEST(PropertyRecordOld, ReadsIdsLengthsValuesAndChildren) {
    // root (ID 0x1234 ignored, value "r") { 7 = "ab" { 0x0102 = "" } ; 0xFFFE = 01 02 03 }
    const Bytes bytes{0x34, 0x12, 0x01, 0x00, 'r',                     //
                      0x07, 0x00, 0x02, 0x00, 'a', 'b',                //
                      0x02, 0x01, 0x00, 0x00, 0xFF, 0xFF,              //
                      0xFF, 0xFF,                                      //
                      0xFE, 0xFF, 0x03, 0x00, 0x01, 0x02, 0x03, 0xFF, 0xFF,  //
                      0xFF, 0xFF};
    QivOpt opt;
    ASSERT_EQ(ReadOld(opt, bytes), 0);
    EXPECT_EQ(opt.GetTextAnsi(), "r");
    EXPECT_EQ(ChildIds(opt), (std::vector<uint32_t>{7, 0xFFFE}));
    EXPECT_EQ(opt.GetChildTextAnsi(7, ""), "ab");
    EXPECT_EQ(ChildIds(*opt.FindChild(7)), std::vector<uint32_t>{0x0102});
    // The three bytes 01 02 03 are read low byte first and padded. ID 0xFFFE is the highest this
    // form can hold, since FF FF in its place closes a record.
    EXPECT_EQ(opt.GetChildInt(0xFFFE, 0), 0x030201);

    // Each proper prefix lacks at least part of the root's close, so every one has to be refused.
    for (size_t n = 0; n < bytes.size(); ++n) {
        QivOpt cut;
        EXPECT_EQ(ReadOld(cut, Bytes(bytes.begin(), bytes.begin() + long(n))), 1) << n;
    }
    QivOpt big;
    // The length field says 0xFFFF while two bytes follow.
    EXPECT_EQ(ReadOld(big, Bytes{0, 0, 0xFF, 0xFF, 1, 2}), 1) << "a length past the end";
}

}  // namespace
