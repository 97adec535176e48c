// Conversion of old ".book" files. The files are written here from their layout: the header, the
// byte-coded segments, the two tables, the head digest, the settings tree (current or older
// binary form) and its tail digest.

#include "catalogue/old_book_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "common/files/cached_file.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "common/containers/option_container.h"
#include "tests/support/book_files.h"
#include "tests/support/old_book_files.h"

namespace {

using namespace oldbooks;
using Bytes = std::vector<uint8_t>;

// Builds the expected text with the library's own atom writer, so the tests below name atoms
// instead of spelling out their bytes. A kind other than these three writes nothing.
Bytes Atoms(std::initializer_list<std::pair<int, std::u16string>> atoms) {
    QivStream stream;
    QivTextAtomWritePatch w{&stream};
    for (const auto& [kind, text] : atoms) {
        if (kind == kAtomText) w.Write(kAtomText, 0, int32_t(text.size()), text.data());
        // Only the length of the string counts for spaces: u"   " becomes one atom of 3 with no
        // character data behind it.
        if (kind == kAtomSpaces) w.Write(kAtomSpaces, 0, int32_t(text.size()), nullptr);
        if (kind == kAtomBreak) w.Write(kAtomBreak, 0, 0, nullptr);
    }
    // The size is known only after the last write. An empty list gives an empty vector, whose
    // data() may be null, so the read is skipped.
    Bytes out(size_t(stream.Size()));
    if (!out.empty()) stream.ReadAt(out.data(), 0, stream.Size());
    return out;
}

// What ReadConverted found in a new file. options stays null when the container could not be
// opened, so a caller must check it before use.
struct Converted {
    Bytes text, index, indexRaw;
    std::unique_ptr<QivOpt> options;
};

// Opens the converted file as a library book and copies its entries out, so the result outlives
// the book. The library and collection are declared before the book because it holds pointers to
// both and must be destroyed first.
Converted ReadConverted(const std::string& native) {
    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"Library"};
    QivLibraryFile book{&library, nullptr, &own, "", testsupport::WidePath(native)};
    book.OpenContainer();
    book.AddCloseNotify(nullptr, nullptr);
    Converted c;
    EXPECT_NE(book.textSecurity, nullptr);
    // ASSERT_NE would not compile in a function that returns a value, so the failure is recorded
    // above and the empty result is returned by hand.
    if (!book.textSecurity) return c;
    c.text = bookfiles::EntryBytes(book, u"Text");
    c.index = bookfiles::EntryBytes(book, u"Index");
    c.indexRaw = bookfiles::EntryBytes(book, u"IndexRaw");
    c.options = std::make_unique<QivOpt>();
    // The options entry is read while open and released before CloseContainer, since it belongs to
    // the container.
    QivContainerOpenedFile* options = book.container->OpenFile(book.textSecurity, u"Options", QivWideString());
    ReadOptFromContainerFile(c.options.get(), options, 0);
    book.container->ReleaseOpenedFile(options);
    // Checked here so that every conversion read back by a test also proves that no such entry was
    // written.
    EXPECT_FALSE(book.container->FileExists(u"PubInfo", QivWideString()));
    book.CloseContainer();
    return c;
}

// directory_iterator gives names in no fixed order, so they are sorted before being compared with
// a literal list.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Two segments, one for each paragraph. The second member, the block entries, is left empty, and
// the tests then expect Index to equal IndexRaw.
const OldBookSpec kTwoParagraphs{{Join({TextRun(u"Hello"), Spaces(3), TextRun(u"world"), Break()}), Join({TextRun(u"Second"), Break()})}, {}};

TEST(OldBookFile, ConvertsTextIndexesAndSettingsInEitherForm) {
    for (Seal seal : {Seal::Current, Seal::OlderTail, Seal::HeadOnly}) {
        SCOPED_TRACE(int(seal));
        testsupport::TempDir dir;
        OldBookSpec spec = kTwoParagraphs;
        spec.seal = seal;
        WriteOldBook(dir / "a.book", Layout(spec), seal);
        QivWideString newPath;
        // A positive result is the size of the new file, and newPath receives its name. The
        // refusal tests expect -1 instead.
        const int64_t size = ConvertOldBookFile(testsupport::WidePath(dir / "a.book"), newPath, {});
        ASSERT_GT(size, 0);
        EXPECT_EQ(platform::ToNativePath(newPath.View()), dir / "a.ibk");
        EXPECT_EQ(int64_t(std::filesystem::file_size(dir / "a.ibk")), size);
        // The new file is the only one left: a successful conversion removes the old book and
        // leaves no temporary file.
        EXPECT_EQ(Listing(dir.Path().string()), std::vector<std::string>{"a.ibk"});

        const Bytes first = Atoms({{kAtomText, u"Hello"}, {kAtomSpaces, u"   "}, {kAtomText, u"world"}, {kAtomBreak, u""}});
        const Bytes second = Atoms({{kAtomText, u"Second"}, {kAtomBreak, u""}});
        const Converted c = ReadConverted(dir / "a.ibk");
        Bytes all = first;
        all.insert(all.end(), second.begin(), second.end());
        EXPECT_EQ(c.text, all);
        // Both tables hold the byte length of each paragraph's atoms, not its offset, so two
        // paragraphs give two numbers that add up to the size of Text.
        EXPECT_EQ(c.indexRaw, bookfiles::Lengths({uint32_t(first.size()), uint32_t(second.size())}));
        EXPECT_EQ(c.index, bookfiles::Lengths({uint32_t(first.size()), uint32_t(second.size())}));
        ASSERT_TRUE(c.options);
        EXPECT_EQ(c.options->GetChildInt(7, 0), 1234);
        EXPECT_EQ(c.options->FindChild(2048), nullptr);
        ASSERT_NE(c.options->FindChild(25), nullptr);
        // The child must exist and hold 0, so it is looked up and checked for null before its
        // value is read.
        EXPECT_EQ(c.options->FindChild(25)->GetInt(), 0);
    }
}

TEST(OldBookFile, SegmentEdgeCases) {
    // raw and blocks are the paragraph lengths expected in IndexRaw and Index. They are kept apart
    // because a dropped block entry shortens only the second.
    struct Case {
        const char* name;
        OldBookSpec spec;
        Bytes text;
        std::vector<uint32_t> raw, blocks;
    };
    const Bytes hi = Atoms({{kAtomText, u"Hi"}, {kAtomBreak, u""}});
    const Bytes next = Atoms({{kAtomText, u"Next"}, {kAtomBreak, u""}});
    Bytes hiNext = hi;
    hiNext.insert(hiNext.end(), next.begin(), next.end());
    // The first two cases add a broken tail to the segment of "Hi" and expect the same text as
    // without it. In the third, entry 40 counts and 100000 does not, so Index has one length while
    // IndexRaw and Text still cover both paragraphs.
    std::vector<Case> cases = {
        // "Hi", a break, then a run of 5 units with only 2 units left: dropped.
        {"run past its segment", {{Join({TextRun(u"Hi"), Break(), {5, 'a', 0, 'b', 0}}), Join({TextRun(u"Next"), Break()})}, {}},
         hiNext, {uint32_t(hi.size()), uint32_t(next.size())}, {uint32_t(hi.size()), uint32_t(next.size())}},
        {"0 as the last byte", {{Join({TextRun(u"Hi"), Break(), {0}}), Join({TextRun(u"Next"), Break()})}, {}},
         hiNext, {uint32_t(hi.size()), uint32_t(next.size())}, {uint32_t(hi.size()), uint32_t(next.size())}},
        // The second block entry lies beyond the text: one block position only.
        {"block entry past the end", {{Join({TextRun(u"Hi"), Break()}), Join({TextRun(u"Next"), Break()})}, {40, 100000}},
         hiNext, {uint32_t(hi.size()), uint32_t(next.size())}, {uint32_t(hi.size())}},
    };
    // Tables longer than one piece of their reading.
    Case many{"3000 paragraphs", {}, {}, {}, {}};
    // With four bytes to an entry, 3000 paragraphs make a table of about 12000 bytes.
    for (int k = 0; k < 3000; ++k) {
        many.spec.segments.push_back(Join({TextRun(u"Hi"), Break()}));
        many.text.insert(many.text.end(), hi.begin(), hi.end());
        many.raw.push_back(uint32_t(hi.size()));
    }
    many.blocks = many.raw;
    cases.push_back(many);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        WriteOldBook(dir / "b.book", Layout(c.spec), c.spec.seal);
        QivWideString newPath;
        // A bad run or block entry costs only itself: the conversion as a whole must still
        // succeed.
        ASSERT_GT(ConvertOldBookFile(testsupport::WidePath(dir / "b.book"), newPath, {}), 0);
        const Converted got = ReadConverted(dir / "b.ibk");
        EXPECT_EQ(got.text, c.text);
        EXPECT_EQ(got.indexRaw, bookfiles::Lengths(c.raw));
        EXPECT_EQ(got.index, bookfiles::Lengths(c.blocks));
    }
}

// Every refusal leaves the old file byte for byte and nothing beside it.
TEST(OldBookFile, RefusalsLeaveTheOldFileAlone) {
    // damage is a plain function pointer, so the lambdas can capture nothing and take all offsets
    // from the layout they are given.
    struct Case {
        const char* name;
        void (*damage)(OldBookBytes&);
        Seal seal = Seal::Current;
    };
    // The header cases write four-byte fields: the header size at 16, O1 at 20, N1 at 24 and O2 at
    // 28. The entry cases write the last three table entries, which lie 12, 8 and 4 bytes before
    // the head digest.
    const std::vector<Case> cases = {
        {"signature", [](OldBookBytes& l) { l.bytes[3] ^= 1; }},
        {"header size", [](OldBookBytes& l) { Put32(l.bytes, 16, 44); }},
        {"chain O2", [](OldBookBytes& l) { Put32(l.bytes, 28, l.bytes[28] + 4); }},
        {"N1 below 2", [](OldBookBytes& l) { Put32(l.bytes, 24, 1); }},
        // O1 + 4 x N1 wraps in 32 bits onto the stored O2.
        {"chain overflow", [](OldBookBytes& l) {
             // Take O2 = 100. N1 becomes 0x40000000 + (100 - 0x40000000) / 4 = 0x30000019, and 4 x
             // N1 = 0xC0000064. Adding O1 gives 0x100000064, which is 100 again once cut to 32
             // bits, so only a check in wider arithmetic notices it.
             const int64_t o1 = 0x40000000, o2 = int64_t(l.bytes[28]) | int64_t(l.bytes[29]) << 8;
             Put32(l.bytes, 20, o1);
             Put32(l.bytes, 24, (int64_t(1) << 32) / 4 + (o2 - o1) / 4);
         }},
        {"R past the end", [](OldBookBytes& l) { l.bytes.resize(size_t(l.settingsAt) - 1); }},
        {"no digest", [](OldBookBytes&) {}, Seal::None},
        {"entry before the header", [](OldBookBytes& l) { Put32(l.bytes, size_t(l.headDigestAt) - 12, 8); }},
        {"entry past the head digest", [](OldBookBytes& l) { Put32(l.bytes, size_t(l.headDigestAt) - 4, l.settingsAt + 4); }},
        {"equal entries", [](OldBookBytes& l) {
             // Copies the entry before it, of which the two low bytes are enough while offsets
             // stay below 65536.
             Put32(l.bytes, size_t(l.headDigestAt) - 8, int64_t(l.bytes[size_t(l.headDigestAt) - 12]) |
                                                            int64_t(l.bytes[size_t(l.headDigestAt) - 11]) << 8);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        OldBookBytes layout = Layout(kTwoParagraphs);
        c.damage(layout);
        WriteOldBook(dir / "c.book", layout, c.seal);
        // Read back from disk rather than taken from layout.bytes, because WriteOldBook adds the
        // seal to what it writes.
        const Bytes before = testsupport::ReadAll(dir / "c.book");
        QivWideString newPath;
        EXPECT_EQ(ConvertOldBookFile(testsupport::WidePath(dir / "c.book"), newPath, {}), -1);
        EXPECT_EQ(testsupport::ReadAll(dir / "c.book"), before);
        EXPECT_EQ(Listing(dir.Path().string()), std::vector<std::string>{"c.book"});
    }
}

TEST(OldBookFile, AnExistingBookOfTheNewNameStays) {
    testsupport::TempDir dir;
    WriteOldBook(dir / "d.book", Layout(kTwoParagraphs), Seal::Current);
    // The content is no valid book, which shows that the name alone is enough to refuse.
    testsupport::WriteAll(dir / "d.ibk", std::string("someone's book"));
    const Bytes before = testsupport::ReadAll(dir / "d.book");
    QivWideString newPath;
    EXPECT_EQ(ConvertOldBookFile(testsupport::WidePath(dir / "d.book"), newPath, {}), -1);
    EXPECT_EQ(testsupport::ReadText(dir / "d.ibk"), "someone's book");
    EXPECT_EQ(testsupport::ReadAll(dir / "d.book"), before);
    EXPECT_EQ(Listing(dir.Path().string()), (std::vector<std::string>{"d.book", "d.ibk"}));
}

// Random damage: never a crash; a refused file stays byte for byte with nothing beside it.
TEST(OldBookFile, RandomDamageIsRefusedCleanlyOrConverted) {
    const OldBookBytes good = Layout(kTwoParagraphs);
    // The seed is fixed and mt19937 is defined by the standard, so a failing round number, printed
    // below, can be reproduced.
    std::mt19937 random(26);
    for (int round = 0; round < 120; round++) {
        testsupport::TempDir dir;
        OldBookBytes layout = good;
        const int flips = 1 + int(random() % 4);
        // A new value can equal the old one, so a round may leave the file intact. That is one
        // reason both outcomes are allowed below.
        for (int k = 0; k < flips; k++) layout.bytes[random() % layout.bytes.size()] = uint8_t(random());
        // Sealed after the damage half the time, so that the damage reaches the text and tables.
        WriteOldBook(dir / "e.book", layout, round % 2 ? Seal::Current : Seal::HeadOnly);
        const Bytes before = testsupport::ReadAll(dir / "e.book");
        QivWideString newPath;
        // Anything not above 0 counts as a refusal and must leave the old file as it was.
        if (ConvertOldBookFile(testsupport::WidePath(dir / "e.book"), newPath, {}) > 0) {
            EXPECT_EQ(Listing(dir.Path().string()), std::vector<std::string>{"e.ibk"});
        } else {
            EXPECT_EQ(testsupport::ReadAll(dir / "e.book"), before) << round;
            EXPECT_EQ(Listing(dir.Path().string()), std::vector<std::string>{"e.book"}) << round;
        }
    }
}

}  // namespace
