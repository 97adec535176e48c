// The golden book file (data/golden/book.ibk, README there): the committed bytes open as a book
// and read back to the entries they were made from, and writing those entries again with the
// same salts gives the same bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book/book_object.h"
#include "book/text_atom.h"
#include "common/base/chunk_stream.h"
#include "common/base/little_endian.h"
#include "common/records/property_record.h"
#include "catalogue/library_file.h"
#include "tests/support/book_file_fixture.h"
#include "tests/support/golden.h"
#include "tests/support/opt_bytes.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string GoldenPath() { return std::string(QIV_TEST_DATA) + "/golden/book.ibk"; }

// Salts 0, 1, 2, ... in turn, 8 bytes each: repeatable where the program takes the clock.
void CountingSalt(void* userData, uint8_t* out) {
    // The caller owns the counter and passes its address, so the salts restart only when the
    // caller starts a new counter.
    uint32_t& n = *static_cast<uint32_t*>(userData);
    // Both halves carry the same number: the second salt is 01 00 00 00 01 00 00 00.
    PutLE32(out, n);
    PutLE32(out + 4, n);
    ++n;
}

// Copies the whole stream from offset 0. An empty stream skips the read, since data() of an empty
// vector may be null.
Bytes StreamBytes(const QivStream& s) {
    Bytes b(size_t(s.Size()));
    if (!b.empty())
        s.ReadAt(b.data(), 0, s.Size());
    return b;
}

// Paragraph i: a sentence of words picked by a fixed rule, with Cyrillic among them.
std::u16string Paragraph(int i) {
    // Twelve words, matching the "% 12" below; adding one without changing the other would leave
    // it unused.
    static const char16_t* words[] = {u"the", u"reader", u"turns", u"a", u"page;", u"книга", u"light", u"слово",
                                      u"falls", u"on", u"words", u"slowly."};
    std::u16string p;
    // Gives 20 to 36 words. Paragraph 0 takes indexes 0, 5, 10 and then (15 + 1) % 12 = 4, so it
    // starts "the книга words page;".
    for (int k = 0; k < 20 + i % 17; ++k) {
        if (!p.empty())
            p += u' ';
        p += words[(i * 7 + k * 5 + k / 3) % 12];
    }
    return p;
}

constexpr int kParagraphs = 420;  // about 112 KB of atoms: two clusters of "Text" at level 1

// The same book in two forms: plain paragraph texts to compare with what the reader returns, and
// the raw entry bytes handed to the writer.
struct GoldenBook {
    std::vector<std::u16string> paragraphs;
    std::vector<bookfile::Entry> entries;
};

// A book of every entry kind: text with styles and a picture block over two clusters, both
// indexes, per-book settings with an edited paragraph, a stored picture, catalogue records.
GoldenBook MakeGoldenBook() {
    GoldenBook g;
    QivStream text;
    QivTextAtomWritePatch w{&text};
    Bytes rawIndex, sections;
    uint32_t sectionLength = 0;
    for (int i = 0; i < kParagraphs; ++i) {
        // Taken before the first atom, so that the paragraph's length also covers its style,
        // picture and break atoms.
        const int64_t before = text.Size();
        const std::u16string p = Paragraph(i);
        g.paragraphs.push_back(p);
        if (i % 50 == 0)
            w.Write(kAtomStyle, kStyleBoldOn, 0, nullptr);
        w.Write(kAtomText, 0, int32_t(p.size()), p.data());
        if (i % 50 == 0)
            w.Write(kAtomStyle, kStyleBoldOff, 0, nullptr);
        if (i == 7) {
            const uint8_t picture[] = {1};
            w.Write(kAtomBlock, kBlockPicture, 1, picture);
        }
        w.Write(kAtomBreak, 0, 0, nullptr);
        // A length in bytes of atoms, not in characters; the raw index holds one such length for
        // each paragraph, in text order.
        const uint32_t length = uint32_t(text.Size() - before);
        AppendLE32(rawIndex, length);
        sectionLength += length;
        // Sections close after paragraphs 99, 199, 299 and 399, and the last one after 419 with
        // only 20 paragraphs, which makes five.
        if (i % 100 == 99 || i == kParagraphs - 1) {  // a section of 100 paragraphs
            AppendLE32(sections, sectionLength);
            sectionLength = 0;
        }
    }

    // The edit has the form of a whole paragraph, text and break. It is stored under child id 3,
    // and paragraph 3 is the one that must later read "EDITED".
    QivStream patch;
    QivTextAtomWritePatch pw{&patch};
    pw.Write(kAtomText, 0, 6, u"EDITED");
    pw.Write(kAtomBreak, 0, 0, nullptr);
    const Bytes patchBytes = StreamBytes(patch);
    QivOpt options;
    options.SetChildInt(2, 16384);
    options.FindOrAddChild(kPatchRecordId)->SetChildBinary(3, patchBytes.data(), uint32_t(patchBytes.size()));

    QivOpt info;
    info.SetChildText(1, QivWideString(u"Golden Book"));
    info.SetChildText(2, QivWideString(u"Автор Книги"));
    // Too large for 32 bits, so this value needs the 64-bit setter.
    info.SetChildInt64(3, 1234567890123);
    // A byte pattern, not a real image. The i / 97 term keeps it from repeating every 256 bytes:
    // byte 0 is 0, byte 256 is 2.
    Bytes picture(3000);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint8_t(i * 131 + i / 97);

    // Names, levels and order all go to the writer, and the result is compared byte for byte, so a
    // change here calls for a new golden file.
    g.entries = {
        {u"Info", 0, testsupport::OptBytes(info)},
        {u"Text", 1, StreamBytes(text)},
        {u"IndexRaw", 1, rawIndex},
        {u"Index", 1, sections},
        {u"Images", 0, picture},
        {u"Options", 1, testsupport::OptBytes(options)},
        {u"PubInfo", 9, testsupport::OptBytes(info)},
    };
    return g;
}

void WriteGoldenBook(const std::string& native, const GoldenBook& g) {
    // Starts at 0 on each call, which is what lets repeated writes of the same book come out the
    // same.
    uint32_t salts = 0;
    bookfile::WriteBookFile(native, g.entries, &CountingSalt, &salts);
}

TEST(GoldenBookFile, WritingTheBookAgainGivesTheCommittedBytes) {
    testsupport::TempDir dir;
    WriteGoldenBook(dir / "book.ibk", MakeGoldenBook());
    testsupport::ExpectGolden(GoldenPath(), testsupport::ReadAll(dir / "book.ibk"));
}

TEST(GoldenBookFile, TheCommittedBytesReadBackAsTheBook) {
    const GoldenBook g = MakeGoldenBook();
    testsupport::TempDir dir;
    // Works on a copy, so that opening the book cannot touch the committed file.
    testsupport::WriteAll(dir / "book.ibk", testsupport::ReadAll(GoldenPath()));
    QivLibrary library;
    QivLibraryCollection own(&library, QivLibraryCollection::kOwnLibrary, u"Library");
    QivLibraryFile book(&library, nullptr, &own, "", testsupport::WidePath(dir / "book.ibk"));

    book.OpenContainer();
    // Needed even without a callback: this call, not OpenContainer, fills textSecurity.
    book.AddCloseNotify(nullptr, nullptr);
    ASSERT_EQ(book.unavailable, 0);
    ASSERT_NE(book.textSecurity, nullptr);
    std::vector<std::u16string> names;
    for (QivContainerFile* e : book.container->Entries())
        names.push_back(e->fileName.ToWideString());
    EXPECT_EQ(names.size(), g.entries.size());
    for (const bookfile::Entry& e : g.entries) {
        // Entries are opened with one of two keys, chosen by the entry's name.
        QivContainerSecurity* key = bookfile::UnderBookKey(e.name) ? book.bookSecurity : book.textSecurity;
        QivContainerOpenedFile* f = book.container->OpenFile(key, e.name, QivWideString());
        EXPECT_EQ(f->entry->level, e.level) << platform::ToNativePath(e.name);
        if (std::u16string(e.name) == u"Text") {
            EXPECT_EQ(f->entry->clusterCount, 2);
        }
        Bytes got(size_t(f->Size()));
        if (!got.empty())
            f->Read(got.data(), int64_t(got.size()), 0);
        book.container->ReleaseOpenedFile(f);
        EXPECT_EQ(got, e.bytes) << platform::ToNativePath(e.name);
    }
    // Gives back this test's opening, so the book object below opens the file anew.
    book.CloseContainer();

    QivBookObject b(&LibraryBookFileServices);
    ASSERT_FALSE(b.OpenFailed(&book));
    ASSERT_FALSE(b.LoadIndexesFailed());
    // One more item than there are paragraphs, as with the sections below: five sections give a
    // count of 6.
    EXPECT_EQ(b.paragraphs.count, kParagraphs + 1);
    EXPECT_EQ(b.sections.count, 6);
    // With false the stored text comes back as written; with true the edits from the options are
    // applied.
    EXPECT_EQ(bookfile::ReadParagraphs(b, false), g.paragraphs);
    std::vector<std::u16string> edited = g.paragraphs;
    edited[3] = u"EDITED";
    EXPECT_EQ(bookfile::ReadParagraphs(b, true), edited);
    b.Close();
    // Reading changed nothing in the file.
    EXPECT_EQ(testsupport::ReadAll(dir / "book.ibk"), testsupport::ReadAll(GoldenPath()));
}

}  // namespace
