/*
 * Checks the byte form of book text from both sides: what the writer stores for an atom, and what
 * the reader makes of raw bytes, alone or walked paragraph by paragraph with an index and patches.
 * Expected bytes are spelled out without the writer, so a mistake shared by writer and reader
 * cannot cancel out. Many of the walk tests use one small four-paragraph book, or its variant with
 * replacements for paragraphs 1 and 3. The last test feeds random and damaged bytes to the same
 * reader and bounds the sizes it reports.
 */
#include "book/text_atom.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "book/parag_info.h"
#include "common/base/little_endian.h"
#include "common/records/property_record.h"
#include "tests/support/damage_input.h"
#include "text_fixture.h"

using namespace text_fixture;

namespace {

using Bytes = std::vector<uint8_t>;

std::u16string Units(int n, char16_t first = u'a') {
    std::u16string s;
    for (int i = 0; i < n; i++) s.push_back(char16_t(first + i % 26));
    return s;
}

// The stored form of a text piece: count byte and little-endian units.
Bytes Piece(const std::u16string& units) {
    // Valid for 1 to 127 units only: a count byte of 0 would be a break, and bytes from 128 up
    // begin other atoms. Longer runs are put together from pieces with 255 between them.
    Bytes b{uint8_t(units.size())};
    AppendLE16Units(b, units);
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A refused atom leaves the result empty, which the test of refused atoms relies on.
Bytes Encoded(int32_t kind, int32_t value, int32_t count, const void* data) {
    TextBuilder b;
    b.Atom(kind, value, count, data);
    return b.Bytes();
}

// ---- encoding -------------------------------------------------------------------------------

TEST(TextAtomWrite, TextRunsAreCutIntoPiecesOf127) {
    // 300 units give pieces of 127, 127 and 46. The 255 stands only between pieces and says that
    // the run goes on, so exactly 127 units end without it, and 128 need a second piece of one
    // unit.
    const std::u16string run = Units(300);
    EXPECT_EQ(Encoded(kAtomText, 0, 300, run.data()),
              Cat({Piece(run.substr(0, 127)), {255}, Piece(run.substr(127, 127)), {255}, Piece(run.substr(254))}));
    const std::u16string exact = Units(127);
    EXPECT_EQ(Encoded(kAtomText, 0, 127, exact.data()), Piece(exact));
    const std::u16string over = Units(128);
    EXPECT_EQ(Encoded(kAtomText, 0, 128, over.data()), Cat({Piece(over.substr(0, 127)), {255}, Piece(over.substr(127))}));
}

TEST(TextAtomWrite, SpaceCounts) {
    // One byte, 239 + n, covers 1 to 11 spaces, and 251 followed by n - 12 covers 12 to 267.
    // Larger counts take the biggest part first: 279 is 267 + 12, hence 251, 255, 251, 0.
    const struct {
        int32_t count;
        Bytes bytes;
    } cases[] = {
        {1, {240}},           {11, {250}},           {12, {251, 0}},
        {267, {251, 255}},    {268, {251, 255, 240}}, {279, {251, 255, 251, 0}},
        {534, {251, 255, 251, 255}},
    };
    for (const auto& c : cases) EXPECT_EQ(Encoded(kAtomSpaces, 0, c.count, nullptr), c.bytes) << c.count;
}

TEST(TextAtomWrite, BlocksTakeTheShortestLengthForm) {
    // The head packs length and type into one number, low byte first: 3 bits of length in one byte
    // after 254, 11 bits in two bytes after 253, 27 bits in four bytes after 252. The type gets
    // the 5 bits above. The rows sit on the limits: 7 and 2047 are the last lengths that fit their
    // form, 8 and 2048 need the next.
    const struct {
        int32_t type;
        int32_t length;
        Bytes head;
    } cases[] = {
        {1, 0, {254, 8}},
        {1, 7, {254, 7 + 8}},
        {31, 7, {254, 7 + 31 * 8}},
        {1, 8, {253, 8, 8}},                      // 8 + 1 x 2048
        {2, 2047, {253, 0xFF, 0x17}},             // 2047 + 2 x 2048
        {1, 2048, {252, 0x00, 0x08, 0x00, 0x08}},  // 2048 + 1 x 0x8000000
    };
    for (const auto& c : cases) {
        const Bytes data(size_t(c.length), 0x5A);
        EXPECT_EQ(Encoded(kAtomBlock, c.type, c.length, data.data()), Cat({c.head, data}))
            << "type " << c.type << " length " << c.length;
    }
}

TEST(TextAtomWrite, StyleCodesAndBreaks) {
    // A style code is stored as 128 + code, so 111 ends at 239, just below the bytes for spaces.
    EXPECT_EQ(Encoded(kAtomStyle, 0, 0, nullptr), Bytes{128});
    EXPECT_EQ(Encoded(kAtomStyle, 10, 0, nullptr), Bytes{138});
    EXPECT_EQ(Encoded(kAtomStyle, 111, 0, nullptr), Bytes{239});
    EXPECT_EQ(Encoded(kAtomBreak, 0, 0, nullptr), Bytes{0});
}

TEST(TextAtomWrite, RefusedAtomsWriteNothing) {
    const char16_t unit = u'x';
    const uint8_t byte = 0;
    // Type 32 does not fit the 5 bits of the type, and 0x8000000 is one more than 27 bits of
    // length hold. That row passes a single byte as data, so the refusal must come before the data
    // is read.
    const struct {
        const char* what;
        int32_t kind, value, count;
        const void* data;
    } cases[] = {
        {"unknown kind", 6, 0, 1, &unit},        {"kind 0", 0, 0, 0, nullptr},
        {"empty text", kAtomText, 0, 0, &unit},  {"negative text", kAtomText, 0, -1, &unit},
        {"no spaces", kAtomSpaces, 0, 0, nullptr}, {"style 112", kAtomStyle, 112, 0, nullptr},
        {"style -1", kAtomStyle, -1, 0, nullptr},  {"block type 32", kAtomBlock, 32, 1, &byte},
        {"block type -1", kAtomBlock, -1, 1, &byte}, {"block too long", kAtomBlock, 1, 0x8000000, &byte},
        {"negative block", kAtomBlock, 1, -1, &byte},
    };
    for (const auto& c : cases) EXPECT_TRUE(Encoded(c.kind, c.value, c.count, c.data).empty()) << c.what;
}

TEST(TextAtomWrite, BlockNumbersUseTheFewestBytes) {
    // The low byte comes first and high zero bytes are dropped, but 0 keeps one byte. 65536 is
    // 0x10000 and so takes 0, 0, 1.
    const struct {
        uint32_t number;
        Bytes bytes;
    } cases[] = {
        {0, {0}}, {255, {255}}, {256, {0, 1}}, {65535, {255, 255}}, {65536, {0, 0, 1}},
        {0xFFFFFF, {255, 255, 255}}, {0x1000000, {0, 0, 0, 1}}, {0xFFFFFFFF, {255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        uint8_t out[4];
        const int n = EncodeBlockNumber(c.number, out);
        EXPECT_EQ(Bytes(out, out + n), c.bytes) << c.number;
        QivMem m;
        m.Assign(out, n);
        EXPECT_EQ(BlockNumber(m), c.number);
    }
    QivMem longer;
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    longer.Assign(five, 5);
    EXPECT_EQ(BlockNumber(longer), 0x04030201u);  // only the first 4 bytes count
    EXPECT_EQ(BlockNumber(QivMem()), 0u);
}

// ---- decoding one stream --------------------------------------------------------------------

std::vector<Atom> ReadBytes(const Bytes& bytes) {
    QivTextAtomRead r;
    Over(r, bytes, nullptr, nullptr, 0, bytes.size());
    return ReadAll(r, false);
}

TEST(TextAtomRead, ReadsBackWhatWasWritten) {
    TextBuilder b;
    // Split runs must come back whole: the 300 letters are stored in three pieces and the 300
    // spaces as 267 + 33, yet each is one atom. 70000 is 0x11170, so its block holds 0x70, 0x11,
    // 0x01.
    const std::u16string long_run = Units(300, u'A');
    b.Text(u"Hello").Spaces(1).Style(kStyleBoldOn).Text(long_run).Style(kStyleBoldOff).Spaces(300);
    b.Number(kBlockPicture, 70000).Block(7, Bytes(3000, 9)).Block(5, {}).Style(kStyleParagraphMark).Break();
    EXPECT_EQ(ReadBytes(b.Bytes()), (std::vector<Atom>{T(u"Hello"), S(1), St(0), T(long_run), St(1), S(300),
                                                       B(1, {0x70, 0x11, 0x01}), B(7, Bytes(3000, 9)), B(5, {}),
                                                       St(10), Br()}));
}

TEST(TextAtomRead, JoinsAndSplitsRunsAsStored) {
    // Spaces in a row are summed however they were stored, but text pieces join only through 255.
    // If the byte after 255 is no piece count, the run ends and that byte starts the next atom:
    // 130 reads as style 130 - 128 = 2. The empty blocks must be reported even though their head
    // is the last thing in the stream.
    const struct {
        const char* what;
        Bytes bytes;
        std::vector<Atom> atoms;
    } cases[] = {
        {"128 units are one run", Encoded(kAtomText, 0, 128, Units(128).data()), {T(Units(128))}},
        {"consecutive spaces are one atom", {250, 240}, {S(12)}},
        {"long and short spaces add up", {251, 3, 240, 251, 0}, {S(15 + 1 + 12)}},
        {"two text atoms stay two", Cat({Piece(u"ab"), Piece(u"cd")}), {T(u"ab"), T(u"cd")}},
        {"255 before a break ends the run", Cat({Piece(u"ab"), {255, 0}, Piece(u"c")}), {T(u"ab"), Br(), T(u"c")}},
        {"255 before a style code", Cat({Piece(u"ab"), {255, 130}}), {T(u"ab"), St(2)}},
        {"non-breaking hyphen reads as '-'", Piece(u"a\u2011b"), {T(u"a-b")}},
        {"zero units stay in stored text", Piece(std::u16string(u"a\0b", 3)), {T(std::u16string(u"a\0b", 3))}},
        {"empty block at the very end", {254, 8}, {B(1, {})}},
        {"empty 16-bit block at the very end", {253, 0, 0x08}, {B(1, {})}},
        {"empty 32-bit block at the very end", {252, 0, 0, 0, 8 * 2}, {B(2, {})}},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadBytes(c.bytes), c.atoms) << c.what;
}

TEST(TextAtomRead, MalformedAtomsEndTheWalk) {
    // Broken bytes show only as an early end, and the atoms before them stand. A run or a sum of
    // spaces already begun is still reported: after 240 the lone 251 adds nothing, and one space
    // comes out. In {254, 8 + 3, 1, 2} the head asks for three bytes but two are there, so no
    // block is reported.
    const struct {
        const char* what;
        Bytes bytes;
        std::vector<Atom> atoms;
    } cases[] = {
        {"255 at the start of an atom", {240, 255, 240}, {S(1)}},
        {"text piece past the end", {3, 'a', 0, 'b', 0}, {}},
        {"251 without its count", {240, 0, 251}, {S(1), Br()}},
        {"251 count at the end stops the sum", {240, 251}, {S(1)}},
        {"continuation past the end keeps the run", Cat({Piece(u"ab"), {255, 2, 'c', 0}}), {T(u"ab")}},
        {"continuation with count 0", Cat({Piece(u"ab"), {255, 0}}), {T(u"ab"), Br()}},
        {"continuation with count 200", Cat({Piece(u"ab"), {255, 200}}), {T(u"ab"), St(72)}},
        {"block length field at the end", {254}, {}},
        {"block bytes past the end", {254, 8 + 3, 1, 2}, {}},
        {"long block past the end", {252, 0xFF, 0xFF, 0xFF, 0x07, 1}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadBytes(c.bytes), c.atoms) << c.what;
}

TEST(TextAtomRead, WithoutIndexTheLimitBoundsTheWalk) {
    TextBuilder b;
    b.Text(u"one").Break().Text(u"two").Break();
    const Bytes bytes = b.Bytes();
    QivTextAtomRead r;
    // The first paragraph ends at 8: a count byte, three units of two bytes and the break.
    Over(r, bytes, nullptr, nullptr, 0, b.Ends()[0]);
    EXPECT_EQ(ReadAll(r, true), (std::vector<Atom>{T(u"one"), Br()}));
    EXPECT_EQ(r.paragraphNumber, -2);
    // A limit past the stored bytes ends where the bytes end.
    Over(r, bytes, nullptr, nullptr, b.Ends()[0], ~uint64_t(0) >> 1);
    EXPECT_EQ(ReadAll(r, true), (std::vector<Atom>{T(u"two"), Br()}));
}

// ---- paragraph walking ------------------------------------------------------------------------

// Four stored paragraphs.
struct Book {
    TextBuilder b;
    Bytes bytes;
    QivParagInfo index;

    // The paragraphs begin at 0, 10, 23 and 35, and the text ends at 47. Paragraph 1, for example,
    // is 1 byte of style, 7 of text, 1 of spaces, 3 of picture block and 1 of break. Tests that
    // add small offsets to Start depend on these sizes.
    Book() {
        b.Text(u"zero").Break();
        b.Style(kStyleItalicOn).Text(u"one").Spaces(2).Number(kBlockPicture, 3).Break();
        b.Number(kBlockLink, 12).Text(u"two").Style(kStyleLinkEnd).Break();
        b.Text(u"three").Break();
        bytes = b.Bytes();
        b.Index(index);
    }
    uint64_t Start(int p) const { return p == 0 ? 0 : b.Ends()[size_t(p - 1)]; }
};

const std::vector<Atom> kP0{T(u"zero"), Br()};
const std::vector<Atom> kP1{St(2), T(u"one"), S(2), B(1, {3}), Br()};
const std::vector<Atom> kP2{B(0, {12}), T(u"two"), St(9), Br()};
const std::vector<Atom> kP3{T(u"three"), Br()};

std::vector<Atom> Join(std::initializer_list<std::vector<Atom>> parts) {
    std::vector<Atom> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(TextAtomWalk, ReadsParagraphByParagraph) {
    Book book;
    QivTextAtomRead r;
    // The index holds one entry more than there are paragraphs; the last is the end of the text
    // and serves as the limit.
    Over(r, book.bytes, &book.index, nullptr, 0, book.index.last->position);
    std::vector<Atom> atoms;
    std::vector<int> paragraphs;
    // Walks by hand instead of through ReadAll because paragraphNumber has to be noted after each
    // atom. A break still belongs to the paragraph it ends.
    for (int32_t kind; (kind = r.Next(true)) != kAtomEnd;) {
        atoms.push_back(Capture(r, kind));
        paragraphs.push_back(r.paragraphNumber);
    }
    EXPECT_EQ(atoms, Join({kP0, kP1, kP2, kP3}));
    EXPECT_EQ(paragraphs, (std::vector<int>{0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3}));
    EXPECT_EQ(atoms[2].start, book.Start(1));
}

TEST(TextAtomWalk, StartsAndStopsInsideTheIndex) {
    Book book;
    QivTextAtomRead r;
    // From inside paragraph 1 up to the start of paragraph 3.
    Over(r, book.bytes, &book.index, nullptr, book.Start(1) + 1, book.Start(3));
    EXPECT_EQ(ReadAll(r, true), Join({{T(u"one"), S(2), B(1, {3}), Br()}, kP2}));
    // A limit in the middle of a paragraph cuts it there.
    Over(r, book.bytes, &book.index, nullptr, book.Start(2), book.Start(2) + 3);
    EXPECT_EQ(ReadAll(r, true), (std::vector<Atom>{B(0, {12})}));
    // At the end of the text nothing is left.
    Over(r, book.bytes, &book.index, nullptr, book.index.last->position, ~uint64_t(0) >> 1);
    EXPECT_TRUE(ReadAll(r, true).empty());
}

TEST(TextAtomWalk, AnIndexWithoutParagraphsReadsNothing) {
    Book book;
    QivParagInfo single;
    // A paragraph reaches from one index entry to the next, so a single entry describes none. The
    // reader must then read nothing, not fall back to walking the bytes as it does without an
    // index.
    single.Add(0);
    QivTextAtomRead r;
    Over(r, book.bytes, &single, nullptr, 0, book.bytes.size());
    EXPECT_TRUE(ReadAll(r, true).empty());
    QivParagInfo none;
    Over(r, book.bytes, &none, nullptr, 0, book.bytes.size());
    EXPECT_TRUE(ReadAll(r, true).empty());
}

// Replacement atoms for paragraph 1 and 3.
struct PatchedBook : Book {
    QivOpt patches;
    PatchedBook() {
        TextBuilder p1;
        // Stored and patched text treat these two characters differently. In a patch the
        // non-breaking hyphen is kept, and a run is cut at a zero unit, so this one reads as
        // "cut".
        p1.Text(u"ONE\u2011X").Style(kStyleBoldOn).Text(std::u16string(u"cut\0here", 8)).Break();
        const Bytes b1 = p1.Bytes();
        patches.SetChildBinary(1, b1.data(), uint32_t(b1.size()));
        TextBuilder p3;
        p3.Text(u"THREE").Break();
        const Bytes b3 = p3.Bytes();
        patches.SetChildBinary(3, b3.data(), uint32_t(b3.size()));
    }
};

const std::vector<Atom> kPatch1{T(u"ONE\u2011X"), St(0), T(u"cut"), Br()};
const std::vector<Atom> kPatch3{T(u"THREE"), Br()};

TEST(TextAtomWalk, PatchedParagraphsReplaceStoredOnes) {
    PatchedBook book;
    QivTextAtomRead r;
    Over(r, book.bytes, &book.index, &book.patches, 0, book.index.last->position);
    const std::vector<Atom> atoms = ReadAll(r, true);
    EXPECT_EQ(atoms, Join({kP0, kPatch1, kP2, kPatch3}));
    // Atoms of a patch stand at patch positions of their paragraph.
    EXPECT_EQ(atoms[2].start, MakePatchPosition(1, 0));
    // The first run has five units, so the style code follows 11 bytes into the patch.
    EXPECT_EQ(atoms[3].start, MakePatchPosition(1, 1 + 2 * 5));
    EXPECT_EQ(atoms[6].start, book.Start(2));

    // Patches not wanted: the stored text.
    Over(r, book.bytes, &book.index, &book.patches, 0, book.index.last->position);
    EXPECT_EQ(ReadAll(r, false), Join({kP0, kP1, kP2, kP3}));
}

TEST(TextAtomWalk, APatchedParagraphIsReadWholeWhateverTheLimit) {
    PatchedBook book;
    QivTextAtomRead r;
    // The limit falls inside paragraph 1, which comes from its patch entirely; the walk stops
    // at the next stored paragraph.
    Over(r, book.bytes, &book.index, &book.patches, book.Start(1), book.Start(1) + 2);
    EXPECT_EQ(ReadAll(r, true), kPatch1);
    // A stored position inside a patched paragraph starts at the patch's beginning.
    Over(r, book.bytes, &book.index, &book.patches, book.Start(1) + 4, book.index.last->position);
    EXPECT_EQ(ReadAll(r, true), Join({kPatch1, kP2, kPatch3}));
}

TEST(TextAtomWalk, StartsAtAPatchPosition) {
    PatchedBook book;
    QivTextAtomRead r;
    const uint64_t second = MakePatchPosition(1, 1 + 2 * 5);  // the style code after the first run
    Over(r, book.bytes, &book.index, &book.patches, second, book.index.last->position);
    EXPECT_EQ(ReadAll(r, true), Join({{St(0), T(u"cut"), Br()}, kP2, kPatch3}));
    // Without patches a patch position stands for its paragraph's start.
    Over(r, book.bytes, &book.index, &book.patches, second, book.index.last->position);
    EXPECT_EQ(ReadAll(r, false), Join({kP1, kP2, kP3}));
}

TEST(TextAtomWalk, NonBreakingHyphenOnlyChangesInStoredText) {
    TextBuilder b;
    b.Text(u"a\u2011b").Break();
    const Bytes bytes = b.Bytes();
    QivParagInfo index;
    b.Index(index);
    QivOpt patches;
    // The same bytes serve as stored text and as the patch, so a difference can come only from
    // where they are read.
    patches.SetChildBinary(0, bytes.data(), uint32_t(bytes.size()));
    QivTextAtomRead r;
    Over(r, bytes, &index, &patches, 0, bytes.size());
    EXPECT_EQ(ReadAll(r, false), (std::vector<Atom>{T(u"a-b"), Br()}));
    Over(r, bytes, &index, &patches, 0, bytes.size());
    EXPECT_EQ(ReadAll(r, true), (std::vector<Atom>{T(u"a\u2011b"), Br()}));
}

TEST(TextAtomWalk, AParagraphEndingInAnEmptyBlockKeepsTheNextOnes) {
    // An empty block of type 0 in each head form. It closes its paragraph without a break, so the
    // reader stands at the paragraph's end just after the head and must still report the block and
    // go on.
    for (const Bytes& head : {Bytes{254, 0}, Bytes{253, 0, 0}, Bytes{252, 0, 0, 0, 0}}) {
        Bytes bytes = Cat({Piece(u"a"), head});
        const uint64_t firstEnd = bytes.size();
        bytes = Cat({bytes, Piece(u"b"), {0}, Piece(u"c"), {0}});
        QivParagInfo index;
        // With the two-byte head the entries are 0, 5, 9 and 13: three bytes of "a" and the head,
        // then four bytes for each of the other paragraphs.
        for (uint64_t p : {uint64_t(0), firstEnd, firstEnd + 4, uint64_t(bytes.size())}) index.Add(p);
        QivTextAtomRead r;
        Over(r, bytes, &index, nullptr, 0, bytes.size());
        EXPECT_EQ(ReadAll(r, true), (std::vector<Atom>{T(u"a"), B(0, {}), T(u"b"), Br(), T(u"c"), Br()}))
            << int(head[0]);
    }
}

TEST(TextAtomWalk, APatchPositionPastTheIndexReadsNothing) {
    PatchedBook book;
    // Paragraphs 0 to 3 exist, so 4 is the first number without one. The number comes from the
    // start position itself, so the reader has to check it against the index, with patches wanted
    // or not.
    for (uint32_t paragraph : {4u, 1000u, 0x7FFFFFFFu}) {
        QivTextAtomRead r;
        Over(r, book.bytes, &book.index, &book.patches, MakePatchPosition(paragraph, 0), book.index.last->position);
        EXPECT_TRUE(ReadAll(r, true).empty()) << paragraph;
        Over(r, book.bytes, &book.index, &book.patches, MakePatchPosition(paragraph, 0), book.index.last->position);
        EXPECT_TRUE(ReadAll(r, false).empty()) << paragraph;
    }
}

TEST(TextAtomWalk, AnIndexPastTheStoredBytesEndsTheWalk) {
    Book book;
    // Keeps the two head bytes of the link block but not the byte they announce, while the index
    // still lists the whole book.
    Bytes cut(book.bytes.begin(), book.bytes.begin() + int64_t(book.Start(2)) + 2);
    QivTextAtomRead r;
    Over(r, cut, &book.index, nullptr, 0, book.index.last->position);
    EXPECT_EQ(ReadAll(r, true), Join({kP0, kP1}));  // the link block of paragraph 2 is cut
}

// ---- fuzzing ----------------------------------------------------------------------------------

// Random bytes, and valid streams with random damage, read with random indexes, limits and
// patches: the reader must end without touching anything outside the bytes it was given
// (the sanitizers watch), and never report more than the bytes hold. Each round's bytes are kept
// (tests/support/damage_input.h) until the test passes; its index, patches and limits follow from
// the round number.
TEST(TextAtomFuzz, DamagedStreamsNeverReadOutsideTheirBytes) {
    // One generator serves all rounds, so adding or dropping a draw changes every round after it.
    std::mt19937 rng(20240611);
    testsupport::DamageInput damage("text-atoms.bin");
    // Gives 0 to n - 1, and 0 for n = 0, where the remainder would be undefined.
    auto below = [&](uint64_t n) { return n == 0 ? 0 : uint64_t(rng() % n); };
    Book valid;
    for (int round = 0; round < 3000; round++) {
        Bytes bytes;
        if (round % 2 == 0) {
            bytes.resize(size_t(below(300)));
            for (auto& x : bytes) x = uint8_t(rng());
        } else {
            bytes = valid.bytes;
            // Overwrites one to six bytes; the cut that follows may leave anything from the whole
            // stream down to nothing.
            for (int k = int(below(6)); k >= 0; k--)
                if (!bytes.empty()) bytes[size_t(below(bytes.size()))] = uint8_t(rng());
            bytes.resize(size_t(below(bytes.size() + 1)));
        }
        damage.Keep(bytes);
        QivParagInfo index;
        index.Add(0);
        // The entries rise by 1 to 40, so the last one may lie up to 39 bytes past the data and
        // promise more than there is.
        for (uint64_t p = 0; p < bytes.size();) index.Add(p += 1 + below(40));
        QivOpt patches;
        for (int k = 0; k < 3; k++) {
            Bytes patch(size_t(below(40)));
            for (auto& x : patch) x = uint8_t(rng());
            patches.SetChildBinary(uint32_t(below(uint64_t(index.count) + 1)), patch.data(), uint32_t(patch.size()));
        }
        const bool withIndex = round % 3 != 0;
        // The start may also fall on the end of the bytes or one past it.
        const uint64_t start = below(bytes.size() + 2);
        const uint64_t limit = below(4) == 0 ? ~uint64_t(0) >> 1 : below(bytes.size() + 50);
        QivTextAtomRead r;
        Over(r, bytes, withIndex ? &index : nullptr, &patches, start, limit);
        const bool wantPatches = below(2) == 0;
        for (int step = 0; step < 2000; step++) {
            const int32_t kind = r.Next(wantPatches);
            if (kind == kAtomEnd) break;
            // An atom comes from the bytes or from one patch, and a patch is shorter than 40
            // bytes, so this bound covers both.
            ASSERT_LE(uint64_t(r.block.Size()), bytes.size() + 40) << "round " << round << ": " << damage.Note();
            ASSERT_LE(uint64_t(r.text.Length()) * 2, bytes.size() + 40) << "round " << round << ": " << damage.Note();
            ASSERT_TRUE(kind >= kAtomText && kind <= kAtomBlock) << "round " << round << ": " << damage.Note();
        }
    }
}

}  // namespace
