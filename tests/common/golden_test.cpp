// Golden files of the property record's binary form and of the sealed option file
// (tests/common/data/golden, README there): the committed bytes read back to the values they were
// made from, and writing those values again gives the same bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/containers/option_file.h"
#include "common/records/property_record.h"
#include "tests/support/golden.h"
#include "tests/support/opt_bytes.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string GoldenPath(const std::string& name) { return std::string(QIV_TEST_DATA) + "/golden/" + name; }

// Bytes that repeat every 251, so that the large value costs git next to nothing.
Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i % 251);
    return b;
}

// Every kind of value and every width of ID and length the binary form has.
void FillRecord(QivOpt& root) {
    root.SetChildInt(1, 0);  // no value bytes
    root.SetChildInt(2, 0x7F);
    root.SetChildInt(3, 0x1234);
    root.SetChildInt(4, 0x123456);
    root.SetChildInt(5, 0x12345678);
    root.SetChildInt(6, -2);
    root.SetChildColor(7, int32_t(0x80000008));
    root.SetChildBool(8, 1);
    root.SetChildDouble(9, -1234.5625);
    root.SetChildInt64(10, 0x123456789A);
    root.SetChildInt64(11, -3);
    root.SetChildTextAnsi(12, "Arial \xcf\xf0\xe8\xe2\xe5\xf2");  // "Привет" in code page 1251
    root.SetChildText(13, QivWideString(u"Путь/к/книге"));
    const Bytes inline58 = Pattern(58), after59 = Pattern(59), wide = Pattern(300), wider = Pattern(65536);
    root.SetChildBinary(14, inline58.data(), uint32_t(inline58.size()));  // the longest inline length
    root.SetChildBinary(15, after59.data(), uint32_t(after59.size()));    // a 1-byte length after the ID
    root.SetChildBinary(16, wide.data(), uint32_t(wide.size()));          // 2 bytes
    root.SetChildBinary(17, wider.data(), uint32_t(wider.size()));        // 3 bytes
    root.SetChildInt(300, 1);         // a 2-byte ID
    root.SetChildInt(70000, 2);       // 3 bytes
    root.SetChildInt(0x12345678, 3);  // 4 bytes
    root.SetChildInt(0xFFFFFFFF, 4);
    QivOpt* list = root.FindOrAddChild(500);
    list->SetInt(3);
    for (uint32_t i = 0; i < 3; ++i) {
        QivOpt* item = list->FindOrAddChild(i);
        item->SetChildText(1, QivWideString(u"item " + std::u16string(1, char16_t(u'A' + i))));
        item->FindOrAddChild(2)->SetChildInt(i, int32_t(i) + 10);  // a third level
    }
}

// Reads of each kind that a damaged or misread file would get wrong.
void ExpectRecordValues(const QivOpt& root) {
    EXPECT_EQ(root.FindChild(1)->ValueLength(), 0u);
    EXPECT_EQ(root.GetChildInt(2, 0), 0x7F);
    EXPECT_EQ(root.GetChildInt(3, 0), 0x1234);
    EXPECT_EQ(root.GetChildInt(4, 0), 0x123456);
    EXPECT_EQ(root.GetChildInt(5, 0), 0x12345678);
    EXPECT_EQ(root.GetChildInt(6, 0), -2);
    EXPECT_EQ(root.GetChildColor(7, 0), int32_t(0x80000008));
    EXPECT_EQ(root.GetChildBool(8, 0), 1);
    EXPECT_EQ(root.GetChildDouble(9, 0), -1234.5625);
    EXPECT_EQ(root.FindChild(10)->GetInt64(), 0x123456789A);
    EXPECT_EQ(root.FindChild(11)->GetInt64(), -3);
    EXPECT_EQ(root.GetChildTextAnsi(12, ""), "Arial \xcf\xf0\xe8\xe2\xe5\xf2");
    EXPECT_EQ(root.GetChildTextWide(13, u""), u"Путь/к/книге");
    for (uint32_t id : {14u, 15u, 16u, 17u}) {
        const QivOpt* c = root.FindChild(id);
        ASSERT_NE(c, nullptr) << id;
        EXPECT_EQ(Bytes(c->Value(), c->Value() + c->ValueLength()), Pattern(c->ValueLength())) << id;
    }
    EXPECT_EQ(root.FindChild(17)->ValueLength(), 65536u);
    EXPECT_EQ(root.GetChildInt(300, 0), 1);
    EXPECT_EQ(root.GetChildInt(70000, 0), 2);
    EXPECT_EQ(root.GetChildInt(0x12345678, 0), 3);
    EXPECT_EQ(root.GetChildInt(0xFFFFFFFF, 0), 4);
    const QivOpt* list = root.FindChild(500);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetInt(), 3);
    ASSERT_EQ(list->ChildCount(), 3);
    const QivOpt* last = list->FindChild(2);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetChildTextWide(1, u""), u"item C");
    EXPECT_EQ(last->FindChild(2)->GetChildInt(2, 0), 12);
}

TEST(GoldenPropertyRecord, BinaryFormReadsBackAndRewritesByteForByte) {
    const std::string golden = GoldenPath("record.opt");
    QivOpt made;
    FillRecord(made);
    testsupport::ExpectGolden(golden, testsupport::OptBytes(made));

    const Bytes committed = testsupport::ReadAll(golden);
    QivOpt read;
    ReadOptFromMemory(&read, committed.data(), int64_t(committed.size()));
    ExpectRecordValues(read);
    EXPECT_EQ(testsupport::OptBytes(read), committed);
}

TEST(GoldenSealedOptionFile, ReadsBackAndRewritesByteForByte) {
    const std::string golden = GoldenPath("sealed.cfg");
    testsupport::TempDir dir;
    const QivWideString fresh = testsupport::WidePath(dir / "Global.cfg");
    QivOpt made;
    FillRecord(made);
    ASSERT_TRUE(SaveSealedOptFile(&made, fresh));
    testsupport::ExpectGolden(golden, testsupport::ReadAll(dir / "Global.cfg"));

    // Loading tidies the file's folder: the committed file is read from a copy.
    testsupport::WriteAll(dir / "copy.cfg", testsupport::ReadAll(golden));
    QivOpt read;
    ASSERT_TRUE(LoadSealedOptFile(&read, testsupport::WidePath(dir / "copy.cfg")));
    ExpectRecordValues(read);
    const QivWideString again = testsupport::WidePath(dir / "again.cfg");
    ASSERT_TRUE(SaveSealedOptFile(&read, again));
    EXPECT_EQ(testsupport::ReadAll(dir / "again.cfg"), testsupport::ReadAll(golden));
}

}  // namespace
