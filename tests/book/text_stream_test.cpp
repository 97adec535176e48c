// The text stream in a container entry: the entry writer, the stream reader and the word
// queries.

#include <gtest/gtest.h>

#include <functional>

#include "book/text_atom.h"
#include "book/word_query.h"
#include "common/records/property_record.h"
#include "entry_fixture.h"
#include "text_fixture.h"

using namespace text_fixture;
using namespace entry_fixture;

namespace {

using Bytes = std::vector<uint8_t>;

// Both writers must store the same bytes, or a text would depend on where it was written. The
// atoms force the splits: 400 units are 3 x 127 + 19, 600 spaces are 267 + 267 + 66, and 5000
// bytes need the four-byte block head.
TEST(TextAtomEntryWriter, WritesTheSameBytesAsTheMemoryWriter) {
    TextBuilder memory;
    EntryContainer c;
    QivContainerOpenedFile* f = c.container.CreateFile(1, u"Text", QivWideString(), nullptr);
    TextAtomWriter writer;
    writer.stream = f;
    const std::u16string run(400, u'q');
    const Bytes block(5000, 7);
    auto both = [&](int32_t kind, int32_t value, int32_t count, const void* data) {
        memory.Atom(kind, value, count, data);
        writer.Write(kind, value, count, data);
    };
    both(kAtomText, 0, int32_t(run.size()), run.data());
    both(kAtomSpaces, 0, 600, nullptr);
    both(kAtomStyle, 4, 0, nullptr);
    both(kAtomStyle, 200, 0, nullptr);  // refused by both
    both(kAtomBlock, 3, int32_t(block.size()), block.data());
    both(kAtomBreak, 0, 0, nullptr);
    const Bytes expected = memory.Bytes();
    // The position counts the stored bytes, here 807 + 6 + 1 + 5005 + 1 = 5820; the refused style
    // must not move it.
    EXPECT_EQ(writer.position, expected.size());
    Bytes stored(expected.size());
    f->Read(stored.data(), int64_t(stored.size()), 0);
    EXPECT_EQ(stored, expected);
    c.container.ReleaseOpenedFile(f);
}

// Paragraphs over a container entry, with a patch for paragraph 2.
struct StoredBook {
    EntryContainer c;
    TextBuilder b;
    QivParagInfo index;
    QivOpt patches;
    QivContainerOpenedFile* text = nullptr;

    // Index and entry come from the same builder and so agree; a test that wants a mismatch
    // changes the index afterwards.
    explicit StoredBook(const std::function<void(TextBuilder&)>& write) {
        write(b);
        b.Index(index);
        text = c.Entry(u"Text", b.Bytes());
    }
    uint64_t Start(int p) const { return p == 0 ? 0 : b.Ends()[size_t(p - 1)]; }
    uint64_t End() const { return index.last->position; }
    // The replacement has the same byte form as stored text and is kept under its paragraph
    // number. It takes effect only in reads that are given patches.
    void Patch(uint32_t p, const std::function<void(TextBuilder&)>& write) {
        TextBuilder t;
        write(t);
        const Bytes bytes = t.Bytes();
        patches.SetChildBinary(p, bytes.data(), uint32_t(bytes.size()));
    }
};

TEST(TextAtomStream, ReadsThroughTheEntry) {
    // The 1000 letters are stored in eight pieces, 7 x 127 + 111, and must come back through the
    // entry as one run. No patches are set, so asking for them still gives the stored text, with
    // '-' for the non-breaking hyphen.
    StoredBook book([](TextBuilder& b) {
        b.Text(u"first \u2011").Spaces(3).Break();
        b.Text(std::u16string(1000, u'x')).Number(kBlockPicture, 2).Break();
    });
    QivTextAtomRead r;
    r.stream = book.text;
    r.paragraphs = &book.index;
    r.Start(0, book.End());
    EXPECT_EQ(ReadAll(r, true), (std::vector<Atom>{T(u"first -"), S(3), Br(), T(std::u16string(1000, u'x')),
                                                   B(kBlockPicture, {2}), Br()}));
}

TEST(TextAtomStream, AnIndexPastTheEntryEndsTheWalk) {
    StoredBook book([](TextBuilder& b) { b.Text(u"only").Break(); });
    // The entry is 10 bytes long, and this adds a paragraph from 10 to 110.
    book.index.Add(book.End() + 100);  // a paragraph the entry does not hold
    QivTextAtomRead r;
    r.stream = book.text;
    r.paragraphs = &book.index;
    r.Start(0, book.End() + 100);
    EXPECT_EQ(ReadAll(r, true), (std::vector<Atom>{T(u"only"), Br()}));
}

TEST(TextAtomStream, ABlockNeverClaimsMoreThanTheEntryHolds) {
    // A damaged index says the paragraph is 200 MB long; the block in it claims 128 MB.
    EntryContainer c;
    // The four bytes after 252 are 0x0FFFFFFF: type 1 and length 0x7FFFFFF, with only three bytes
    // behind them. The index leaves room for such a block, so the length has to be checked against
    // the size of the entry.
    QivContainerOpenedFile* text = c.Entry(u"Text", {128 + kStyleItalicOn, 252, 0xFF, 0xFF, 0xFF, 0x0F, 1, 2, 3});
    QivParagInfo index;
    index.Add(0);
    index.Add(200u << 20);
    QivTextAtomRead r;
    r.stream = text;
    r.paragraphs = &index;
    r.Start(0, 200u << 20);
    EXPECT_EQ(ReadAll(r, true), (std::vector<Atom>{St(kStyleItalicOn)}));
    EXPECT_TRUE(r.block.IsEmpty());
}

// ---- word queries -----------------------------------------------------------------------------

TEST(WordQuery, FindNextTextRun) {
    StoredBook book([](TextBuilder& b) {
        b.Spaces(4).Style(kStyleBoldOn).Text(u"alpha").Break();  // text at 2
        b.Number(kBlockLink, 1).Break();
        b.Text(u"beta").Break();
    });
    book.Patch(2, [](TextBuilder& t) { t.Spaces(1).Text(u"BETA").Break(); });
    const uint64_t end = book.End();
    // When no run begins before the limit, the limit itself is returned. Paragraph 0 takes 14
    // bytes, so the limit case stops at 16, inside the link block. The patch begins with a
    // one-byte space atom, which puts its text at 1.
    const struct {
        const char* what;
        uint64_t start;
        uint64_t limit;
        QivOpt* patches;
        uint64_t found;
    } cases[] = {
        {"from the start", 0, end, nullptr, 2},
        {"at the run itself", 2, end, nullptr, 2},
        {"across a paragraph without text", book.Start(1), end, nullptr, book.Start(2)},
        {"the limit comes first", book.Start(1), book.Start(1) + 2, nullptr, book.Start(1) + 2},
        {"in a patched paragraph", book.Start(1), end, &book.patches, MakePatchPosition(2, 1)},
        {"at the end of the text", end, end, nullptr, end},
    };
    // The limit is passed before the start; both have the same type, so a swap would still
    // compile.
    for (const auto& c : cases)
        EXPECT_EQ(FindNextTextRun(book.text, &book.index, c.patches, c.limit, c.start), c.found) << c.what;
}

TEST(WordQuery, ReadNextTextRunCountsBreaks) {
    StoredBook book([](TextBuilder& b) {
        b.Text(u"one").Break();
        b.Break();
        b.Spaces(2).Text(u"two").Break();
    });
    uint64_t position = 0;
    QivWideString text;
    int32_t breaks = -1;
    // breaks counts the breaks passed in this call alone, and position moves just past the run, so
    // passing it back continues the walk. The second call passes the break after "one" and that of
    // the empty paragraph, which makes 2.
    ReadNextTextRun(book.text, &book.index, nullptr, book.End(), position, text, breaks);
    EXPECT_EQ(text, QivWideString(u"one"));
    EXPECT_EQ(breaks, 0);
    EXPECT_EQ(position, 7u);
    ReadNextTextRun(book.text, &book.index, nullptr, book.End(), position, text, breaks);
    EXPECT_EQ(text, QivWideString(u"two"));
    EXPECT_EQ(breaks, 2);
    EXPECT_EQ(position, book.End() - 1);
    ReadNextTextRun(book.text, &book.index, nullptr, book.End(), position, text, breaks);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(position, book.End());
}

struct JoinCase {
    const char* what;
    std::function<void(TextBuilder&)> write;
    std::u16string text;
    int atomsConsumed;  // 1: the position stays after the first run; 2: after the joined one
};

TEST(WordQuery, ReadNextTextRunJoinedJoinsHyphenatedWords) {
    // A hyphen after a letter is dropped, and the next run is joined on when only spaces and a
    // break lie between. A style code in the way prevents the join, yet the hyphen is still
    // dropped. After a digit, or standing alone, the hyphen stays.
    const JoinCase cases[] = {
        {"word broken over a paragraph break",
         [](TextBuilder& b) { b.Text(u"hyphen-").Break().Text(u"ated rest").Break(); }, u"hyphenated rest", 2},
        {"spaces around the break",
         [](TextBuilder& b) { b.Text(u"\u0431\u0443-").Spaces(2).Break().Spaces(3).Text(u"\u043a\u0432\u0430").Break(); },
         u"\u0431\u0443\u043a\u0432\u0430", 2},
        {"a digit before the hyphen", [](TextBuilder& b) { b.Text(u"12-").Break().Text(u"13").Break(); }, u"12-", 1},
        {"spaces then a style code", [](TextBuilder& b) { b.Text(u"abc-").Spaces(1).Style(0).Text(u"d").Break(); },
         u"abc", 1},
        {"a style code after the break",
         [](TextBuilder& b) { b.Text(u"abc-").Break().Style(2).Text(u"def").Break(); }, u"abc", 1},
        {"a lone hyphen", [](TextBuilder& b) { b.Text(u"-").Break().Text(u"x").Break(); }, u"-", 1},
        {"at the end of the text", [](TextBuilder& b) { b.Text(u"end-").Break(); }, u"end", 1},
        {"no hyphen", [](TextBuilder& b) { b.Text(u"plain").Break().Text(u"next").Break(); }, u"plain", 1},
    };
    for (const JoinCase& c : cases) {
        StoredBook book(c.write);
        uint64_t position = 0;
        QivWideString text;
        uint64_t atomStart = 0;
        ReadNextTextRunJoined(book.text, &book.index, nullptr, position, text, atomStart);
        EXPECT_EQ(std::u16string(text.View()), c.text) << c.what;
        EXPECT_EQ(atomStart, 0u) << c.what;
        // Where the next read begins: after the first run, or after the joined one.
        QivTextAtomRead r;
        r.stream = book.text;
        r.paragraphs = &book.index;
        r.Start(0, book.End());
        uint64_t expected = 0;
        // Replays the book with the plain reader up to the last run that should be used. For
        // "hyphen-" and "ated rest" that is 15 + 1 + 19 = 35, just before the closing break.
        for (int runs = 0; runs < c.atomsConsumed;) {
            const int32_t kind = r.Next(true);
            ASSERT_NE(kind, kAtomEnd) << c.what;
            if (kind == kAtomText) runs++;
            expected = r.position;
        }
        EXPECT_EQ(position, expected) << c.what;
    }
}

TEST(WordQuery, ReadNextTextRunJoinedWithoutText) {
    StoredBook book([](TextBuilder& b) { b.Spaces(3).Break().Style(1).Break(); });
    uint64_t position = 0;
    // The old content must be cleared when no run is found. atomStart then has all bits set, since
    // 0 would be a real position.
    QivWideString text(u"left over");
    uint64_t atomStart = 0;
    ReadNextTextRunJoined(book.text, &book.index, nullptr, position, text, atomStart);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(atomStart, ~uint64_t(0));
    EXPECT_EQ(position, book.End());
}

TEST(WordQuery, ReadNextTextRunJoinedReadsPatches) {
    StoredBook book([](TextBuilder& b) { b.Text(u"stored").Break().Text(u"second").Break(); });
    book.Patch(0, [](TextBuilder& t) { t.Text(u"edit-").Break(); });
    uint64_t position = 0;
    QivWideString text;
    uint64_t atomStart = 0;
    ReadNextTextRunJoined(book.text, &book.index, &book.patches, position, text, atomStart);
    // The patch's run is joined with the stored run of the next paragraph. So atomStart is a patch
    // position, while position is a stored one, just before the last break.
    EXPECT_EQ(text, QivWideString(u"editsecond"));
    EXPECT_EQ(atomStart, MakePatchPosition(0, 0));
    EXPECT_EQ(position, book.End() - 1);
}

}  // namespace
