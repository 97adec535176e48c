/*
 * Checks how a book's reading state is turned into stored records and back, first through the
 * conversion functions alone, then through a BookReader working on real book files. The fixture
 * ties one reader to an engine, options, program-wide settings, a fake view and a list of reported
 * errors. A typical test opens a sample book, changes the engine, the options or the view, saves
 * or closes, and then parses the Options entry again from disk. Time comes from fakeNow, which the
 * tests share and only move forward, so they rely on differences and not on its value.
 */
#include "app/book_reader.h"
#include "app/program_state.h"
#include "book/bookmark.h"
#include "book/parag_info.h"
#include "book/render_parag.h"
#include "config_fakes.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "tests/support/fatal_child.h"
#include "tests/support/file_access.h"
#include "tests/support/book_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>

#include <unistd.h>

namespace {

using bookfiles::Bytes;
using bookfiles::OneBook;

// ---- the format's pieces ---------------------------------------------------------------------

TEST(BookStateFormat, StoredPositionAndPlace) {
    struct Case {
        const char* name;
        bool with25, with1;
        int64_t v25;
        int32_t v1;
        int64_t position;
    };
    const Case cases[] = {
        {"neither: the first position", false, false, 0, 0, 0},
        {"older ID 1, sign-extended", false, true, 0, -5, -5},
        {"ID 25 past 2^31", true, false, (int64_t(1) << 31) + 7, 0, (int64_t(1) << 31) + 7},
        {"ID 25 over ID 1", true, true, 12, 99, 12},
    };
    for (const Case& c : cases) {
        QivOpt options;
        // A record is written only when the case has it, so a missing record is told apart from a
        // stored zero.
        if (c.with25)
            options.SetChildInt64(kBookOptPosition, c.v25);
        if (c.with1)
            options.SetChildInt(kBookOptPositionOld, c.v1);
        // When both records exist the 64-bit one wins: 12 over 99 in the last case.
        EXPECT_EQ(StoredPosition(options, 0), c.position) << c.name;
    }
    QivOpt none;
    EXPECT_EQ(StoredOffsetY(none, 600), 150) << "a quarter down by default";
    QivOpt past;
    past.SetChildInt(kBookOptOffset, kPastEndViewOffset);
    // The stored offset is a share of the view's height in 65536ths, so 450 of 600 rows is the
    // three-quarter mark.
    EXPECT_EQ(StoredOffsetY(past, 600), 450);
    QivOpt above;
    above.SetChildInt(kBookOptOffset, -16385);
    // -16385 * 600 / 65536 is -150.009, and the shift rounds down to -151, where a division would
    // give -150.
    EXPECT_EQ(StoredOffsetY(above, 600), -151) << "the shift keeps the sign";
}

TEST(BookStateFormat, PercentReadAndViewOffset) {
    EXPECT_EQ(PercentRead(0, 0, 0), 0) << "an empty text";
    // The result is not capped at 100.
    EXPECT_EQ(PercentRead(5, 0, 1), 500);
    EXPECT_EQ(PercentRead(1, 0, 200), 1) << "0.5 rounds up";
    EXPECT_EQ(PercentRead(int64_t(1) << 40, 0, int64_t(1) << 41), 50) << "sizes past 32 bits";
    EXPECT_EQ(ViewOffsetOf(150, 600), 16384);
    // -65536 / 600 is -109.2 and becomes -109: this direction rounds up, for negative values too,
    // while reading back rounds down.
    EXPECT_EQ(ViewOffsetOf(-1, 600), -109);
    EXPECT_EQ(ViewOffsetOf(29, 777), 2447) << "2446.003 rounded up";
    // A height of zero cannot be divided by, so the default offset comes back.
    EXPECT_EQ(ViewOffsetOf(100, 0), kDefaultViewOffset) << "no text area";
}

// A view saved and opened again stands where it stood, however often the book is closed.
TEST(BookStateFormat, ViewOffsetReadsBackToTheSameLine) {
    // Rounding up here and down on reading is what makes the trip exact. Row 29 of 777 is stored
    // as 2447, and 2447 * 777 / 65536 is 29.01, which reads as 29; a stored 2446 would read as 28.
    // The argument holds while the height is below 65536, since the error then stays under one
    // row.
    for (const int32_t height : {1, 600, 777, 1080, 4321}) {
        for (const int32_t y : {-height, -151, -1, 0, 1, 29, 150, height - 1, height}) {
            QivOpt options;
            options.SetChildInt(kBookOptOffset, ViewOffsetOf(y, height));
            EXPECT_EQ(StoredOffsetY(options, height), y) << "y " << y << " in " << height;
        }
    }
}

// Builds a bookmark value as the file holds it: four position bytes, lowest first, then the note's
// UTF-16 units, low byte first, with no length and no terminator. An empty note therefore gives
// exactly 4 bytes, and "First" gives 14.
std::vector<uint8_t> MarkValue(uint32_t position, std::u16string_view text) {
    std::vector<uint8_t> v;
    for (int b = 0; b < 4; ++b)
        v.push_back(uint8_t(position >> (8 * b)));
    for (char16_t u : text) {
        v.push_back(uint8_t(u));
        v.push_back(uint8_t(u >> 8));
    }
    return v;
}

TEST(BookStateFormat, BookmarksMoveIntoTheListAndBack) {
    QivOpt options;
    QivOpt* record = options.FindOrAddChild(kBookOptBookmarks);
    // The values are out of order on purpose: the list must come out as 10, 30 and 0xFFFFFFF0. The
    // empty note at 20, the two-byte value and the second mark at 10 fall away.
    const std::vector<uint8_t> values[] = {MarkValue(30, u"Третья"), MarkValue(10, u"First"),
                                           MarkValue(20, u""), {1, 2}, MarkValue(10, u"First"),
                                           MarkValue(0xFFFFFFF0u, u"x")};
    for (uint32_t k = 0; k < std::size(values); ++k)
        record->SetChildBinary(k, values[k].data(), uint32_t(values[k].size()));
    QivBookmark list;
    TakeBookmarks(options, list);
    // Taking the bookmarks removes their record, so the list is the one place that holds them
    // until they are put back.
    EXPECT_EQ(options.FindChild(kBookOptBookmarks), nullptr);
    ASSERT_EQ(list.count, 3) << "values of 4 bytes or fewer and a duplicate are dropped";
    EXPECT_EQ(list.first->Position, 10);
    EXPECT_EQ(list.first->next->Note, QivWideString(u"Третья"));
    EXPECT_EQ(list.last->Position, int64_t(0xFFFFFFF0u)) << "the position is unsigned";

    PutBookmarks(list, options);
    const QivOpt* written = options.FindChild(kBookOptBookmarks);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->ChildCount(), 3);
    // Children are numbered anew from 0 in list order: the mark at 10, which was child 1 before,
    // is now child 0.
    const QivOpt* first = written->FindChild(0);
    EXPECT_EQ(Bytes(first->Value(), first->Value() + first->ValueLength()), MarkValue(10, u"First"));
    list.Clear();
    // Putting an empty list removes the record written a moment ago instead of leaving an empty
    // one.
    PutBookmarks(list, options);
    EXPECT_EQ(options.FindChild(kBookOptBookmarks), nullptr);
}

// "Images": count, data area, then headers (width, height, kind, size, name units, name).
Bytes PictureHead(uint32_t count, uint32_t dataArea, const std::vector<std::pair<uint32_t, std::u16string>>& pictures) {
    Bytes b;
    const auto u32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b.push_back(uint8_t(v >> (8 * k)));
    };
    const auto u16 = [&](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    u32(count);
    u32(dataArea);
    // A header takes 11 bytes plus 2 for each name unit. After the 8 bytes at the start, the
    // header of "a.png" ends at byte 29 and that of "b" at 42.
    for (const auto& [size, name] : pictures) {
        u16(640);
        u16(480);
        b.push_back(2);
        u32(size);
        u16(uint16_t(name.size()));
        for (char16_t u : name)
            u16(u);
    }
    return b;
}

TEST(BookStateFormat, PictureTablesStopAtTheirBounds) {
    struct Case {
        const char* name;
        Bytes head;
        uint64_t size;
        int count;
        // Where the last accepted picture starts. The pictures follow one another from the end of
        // the data area, so with an area of 64 and a first picture of 100 bytes the second starts
        // at 164.
        uint64_t lastOffset;
    };
    const Bytes two = PictureHead(2, 0, {{100, u"a.png"}, {50, u"b"}});
    // Writes the area's size into bytes 4 to 7 and pads the head with zeros up to it. The head is
    // never shortened, so with a small area the header bytes beyond it are still there to be
    // wrongly read.
    const auto withArea = [](Bytes b, uint32_t area) {
        for (int k = 0; k < 4; ++k)
            b[4 + k] = uint8_t(area >> (8 * k));
        b.resize(std::max<size_t>(b.size(), area));
        return b;
    };
    // With a count of 1000 the one real header ends at 21, and the 11 zero bytes up to 32 make a
    // second, nameless picture of size 0 at 32 + 4 = 36; there is no room for a third. With an
    // area of 20 or 22 the first name would run to 29, so nothing is taken. An entry of 213 bytes
    // cuts the second picture, which needs 214, and keeps the first. The last case would give
    // offset 63 if the sum wrapped at 32 bits.
    const Case cases[] = {
        {"two pictures", withArea(two, 64), 64 + 150, 2, 164},
        {"count larger than the headers", withArea(PictureHead(1000, 0, {{4, u"a"}}), 32), 64, 2, 36},
        {"a header past the data area", withArea(two, 20), 500, 0, 0},
        {"a name past the data area", withArea(two, 22), 500, 0, 0},
        {"picture bytes past the entry", withArea(two, 64), 64 + 149, 1, 64},
        {"no data area", PictureHead(3, 0, {}), 8, 0, 0},
        {"sizes summed in 64 bits", withArea(PictureHead(2, 0, {{0xFFFFFFFFu, u"a"}, {0xFFFFFFFFu, u"b"}}), 64),
         uint64_t(3) << 32, 2, 64 + 0xFFFFFFFFull},
    };
    for (const Case& c : cases) {
        QivImageList list;
        ReadPictureTable(c.head, c.size, list);
        EXPECT_EQ(list.count, c.count) << c.name;
        // An empty list has no last entry to ask for.
        if (c.count > 0) {
            EXPECT_EQ(list.Entry(c.count - 1)->offset, c.lastOffset) << c.name;
        }
    }
    QivImageList list;
    ReadPictureTable(withArea(two, 64), 64 + 150, list);
    EXPECT_EQ(list.Entry(0)->name, QivWideString(u"a.png"));
    EXPECT_EQ(list.Entry(1)->size, 50u);
}

// ---- the open book -----------------------------------------------------------------------------

double fakeNow = 45000;
double FakeClock() {
    return fakeNow;
}
// The clock counts in days, so a second is a fraction of one and 90 minutes are 0.0625.
constexpr double kSecond = 1.0 / 86400;

// The data pointer is the fixture's errors list, handed over in the hooks. Save failures go into
// the same list, so a test can check the whole sequence of reports at once.
void RecordError(void* data, const char* key) {
    static_cast<std::vector<std::string>*>(data)->push_back(key);
}

// Puts the path and the system's text for the errno value into one string, so that a test compares
// both together.
void RecordSaveFailure(void* data, const SaveFailure& failure) {
    static_cast<std::vector<std::string>*>(data)->push_back("save failed: " + platform::ToNativePath(failure.path.View()) +
                                                            ": " + std::strerror(failure.cause));
}

class OpenBook : public ::testing::Test {
protected:
    void SetUp() override {
        // The flag is no member of the fixture and outlasts the test. TearDown sets it again,
        // which happens before the fixture's members are destroyed.
        NoSaveFlag = false;
        config.defaults.SetBookMode(0);
        reader.clock = &FakeClock;
    }
    void TearDown() override { NoSaveFlag = true; }

    // The "Options" entry of the book file as it is on disk now.
    static std::unique_ptr<QivOpt> StoredOptions(QivLibraryFile& book) {
        book.OpenContainer();
        book.AddCloseNotify(nullptr, nullptr);
        auto options = std::make_unique<QivOpt>();
        const Bytes bytes = bookfiles::EntryBytes(book, u"Options");
        ReadOptFromMemory(options.get(), bytes.data(), int64_t(bytes.size()));
        book.CloseContainer();
        return options;
    }
    // Adds the marks to the sample book's own options as raw bytes, numbered from 0, so a test can
    // also store values that a save would not write.
    static Bytes WithBookmarks(std::initializer_list<std::vector<uint8_t>> marks) {
        bookfiles::BookContent content = bookfiles::SampleBook();
        QivOpt options;
        ReadOptFromMemory(&options, content.options.data(), int64_t(content.options.size()));
        QivOpt* record = options.FindOrAddChild(kBookOptBookmarks);
        uint32_t k = 0;
        for (const auto& m : marks)
            record->SetChildBinary(k++, m.data(), uint32_t(m.size()));
        return bookfiles::RecordBytes(options);
    }

    GlobalConfig config;
    QivOptions options;
    QivRenderParag engine;
    apptest::FakeReadingView view;
    std::vector<std::string> errors;
    // Declared last because it is built from the members above: they exist before it and are
    // destroyed after it. The one fake view fills all three view roles.
    BookReader reader{engine, options, config, {view, view, view},
                      BookReaderHooks{&RecordError, nullptr, &errors, nullptr, &RecordSaveFailure}};
};

TEST_F(OpenBook, OpensSavesAndCloses) {
    OneBook b;
    ASSERT_EQ(reader.OpenBookRecord(&b.book), 0);
    EXPECT_EQ(reader.OpenBook(), &b.book);
    EXPECT_EQ(reader.LastBookName(), QivWideString(u"book.ibk"));
    EXPECT_EQ(engine.paragraphs.count, 4);
    EXPECT_EQ(engine.patches.ChildCount(), 1) << "the edited paragraph";
    EXPECT_EQ(reader.OpenBookRecord(&b.book), 0) << "the open book again: nothing happens";
    reader.CloseBook();
    EXPECT_EQ(reader.OpenBook(), nullptr);
    EXPECT_EQ(b.book.container, nullptr);
    // No save was asked for, so what is found here was written by the close itself.
    const auto stored = StoredOptions(b.book);
    EXPECT_EQ(stored->GetChildInt(kBookOptOffset, 0), kDefaultViewOffset) << "nothing laid out";
    EXPECT_EQ(stored->FindChild(kBookOptPosition)->GetInt64(), 0);
    EXPECT_EQ(stored->FindChild(kBookOptBookmarks), nullptr);
    EXPECT_NE(stored->FindChild(kPatchRecordId), nullptr);
    EXPECT_FALSE(b.book.lastRead.empty());
}

TEST_F(OpenBook, TheViewStateIsStoredForEachLayout) {
    struct Case {
        const char* name;
        bool paragraph, screenLine;
        int32_t lineY;
        int64_t top;
        // -2 stands for the last position, size - 1, which is known only once the book is open. In
        // the same way a percent of -1 stands for the share computed from top.
        int64_t position;
        int32_t offset, percent;
    };
    // A first line at 150 of 600 rows gives a quarter, 16384. With no screen line the sign of the
    // line's y decides: at -40 the text has gone by above the view and the book counts as read to
    // its end, at 40 it counts as not begun. Without a paragraph the default offset is stored.
    const Case cases[] = {
        {"lines in view", true, true, 150, 9, 9, 16384, -1},
        {"the end passed", true, false, -40, 0, -2, kPastEndViewOffset, 100},
        {"nothing in view", true, false, 40, 0, 0, 0, 0},
        {"no paragraph", false, false, 0, 0, 0, kDefaultViewOffset, 0},
    };
    for (const Case& c : cases) {
        OneBook b;
        ASSERT_EQ(reader.OpenBookRecord(&b.book), 0) << c.name;
        const auto size = int64_t(reader.TextSize());
        if (c.paragraph) {
            auto* paragraph = new QivRenderParagObject(&engine, 0);
            // The new paragraph already has a first line; only its place in the view has to be
            // set.
            paragraph->firstLine->y = c.lineY;
            if (c.screenLine)
                new QivRenderScreenLine(paragraph->firstLine);
        }
        view.top = c.top;
        reader.CloseBook();
        const auto stored = StoredOptions(b.book);
        const int64_t want = c.position == -2 ? size - 1 : c.position;
        EXPECT_EQ(stored->FindChild(kBookOptPosition)->GetInt64(), want) << c.name;
        EXPECT_EQ(stored->GetChildInt(kBookOptOffset, 0), c.offset) << c.name;
        EXPECT_EQ(b.book.percentRead, c.percent < 0 ? PercentRead(c.top, 0, size) : c.percent) << c.name;
    }
}

TEST_F(OpenBook, BookmarksLiveInTheListWhileOpen) {
    bookfiles::BookContent content = bookfiles::SampleBook();
    content.options = WithBookmarks({MarkValue(1, u"one"), MarkValue(2, u"two"), MarkValue(3, u"three"),
                                     MarkValue(4, u"")});
    OneBook b(content);
    ASSERT_EQ(reader.OpenBookRecord(&b.book), 0);
    EXPECT_EQ(engine.bookmarks.count, 3) << "the 4-byte one is dropped";
    EXPECT_EQ(engine.options.FindChild(kBookOptBookmarks), nullptr);
    // A save in the middle of reading writes the record but leaves the list in use, as the
    // deletion after it shows.
    reader.SaveBookState();
    EXPECT_EQ(StoredOptions(b.book)->FindChild(kBookOptBookmarks)->ChildCount(), 3);
    // Deleting a bookmark also takes it out of the engine's list, so the close writes two.
    delete engine.bookmarks.first;
    reader.CloseBook();
    EXPECT_EQ(StoredOptions(b.book)->FindChild(kBookOptBookmarks)->ChildCount(), 2);

    ASSERT_EQ(reader.OpenBookRecord(&b.book), 0);
    EXPECT_EQ(engine.bookmarks.count, 2);
    engine.bookmarks.Clear();
    reader.CloseBook();
    EXPECT_EQ(StoredOptions(b.book)->FindChild(kBookOptBookmarks), nullptr) << "no record 2048 at all";
}

// What is read is written back so that it reads the same: a bookmark whose note is empty (a value
// of 5 bytes, or a note that starts with a zero unit) is not lost one save later.
TEST_F(OpenBook, BookmarksWithoutANoteSurviveEverySave) {
    // The five-byte value holds position 7 and half a unit, which makes no character. The note at
    // 8 ends at its leading zero.
    bookfiles::BookContent content = bookfiles::SampleBook();
    content.options = WithBookmarks({{7, 0, 0, 0, 0x41}, MarkValue(8, std::u16string(u"\0abc", 4)),
                                     MarkValue(9, u"note")});
    OneBook b(content);
    // The first open reads the hand-made values, so a loss could show only from the second one on:
    // a mark written back as 4 bare bytes would be dropped there.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(reader.OpenBookRecord(&b.book), 0) << "round " << round;
        std::vector<std::pair<int64_t, std::u16string>> marks;
        for (const QivBookmarkObject* m = engine.bookmarks.first; m; m = m->next)
            marks.emplace_back(m->Position, m->Note.ToWideString());
        EXPECT_EQ(marks, (std::vector<std::pair<int64_t, std::u16string>>{{7, u""}, {8, u""}, {9, u"note"}}))
            << "round " << round;
        reader.CloseBook();
    }
}

TEST_F(OpenBook, PerBookSettingsOverTheProgramWideOnesAndSpeedAfterScrolling) {
    bookfiles::BookContent content = bookfiles::SampleBook();
    QivOpt bookOptions;
    bookOptions.SetChildBool(284, 1);  // book mode
    bookOptions.SetChildInt(263, 5);   // a text format past 1
    bookOptions.SetChildInt(256, 77);  // lines per second
    content.options = bookfiles::RecordBytes(bookOptions);
    OneBook b(content);
    // The program-wide values are set before the open, which is when they are merged with the
    // book's own.
    config.defaults.SetLinesPerSec(40);
    config.defaults.SetScrollSpaces(0);
    ASSERT_EQ(reader.OpenBookRecord(&b.book), 0);
    EXPECT_EQ(options.BookMode, 1);
    // The stored 5 is beyond the setting's range and is taken as 1.
    EXPECT_EQ(options.ScrollTextFormat, 1);
    EXPECT_EQ(options.LinesPerSec, 77);
    EXPECT_EQ(options.ScrollSpaces, 0) << "missing: the program-wide value";
    options.SetLinesPerSec(60);
    reader.SaveBookState();
    auto stored = StoredOptions(b.book);
    EXPECT_EQ(stored->GetChildInt(256, 0), 77) << "speed only after scrolling";
    EXPECT_EQ(stored->FindChild(258), nullptr);
    // The fallback of 9 is no flag value, so reading 0 proves that the record was written.
    EXPECT_EQ(stored->GetChildBool(285, 9), 0);
    // This flag is what lets the speed into the save; the 60 set earlier is written only now.
    reader.scrolled = true;
    reader.CloseBook();
    stored = StoredOptions(b.book);
    EXPECT_EQ(stored->GetChildInt(256, 0), 60);
    EXPECT_EQ(stored->GetChildBool(258, 9), 1);
}

TEST_F(OpenBook, TheStopwatchAddsWholeSecondsOnAFakeClock) {
    OneBook b;
    b.book.SetReadTime("1:59:30");
    ASSERT_EQ(reader.OpenBookRecord(&b.book), 0);
    fakeNow += 0.4 * kSecond;
    reader.SaveBookState();
    EXPECT_EQ(b.book.readingTime, "1:59:30") << "below half a second adds nothing";
    // 5400 seconds carry through minutes and hours, 1:59:30 to 3:29:30. The 0.4 seconds from
    // before are too few to change the result.
    fakeNow += 90 * 60 * kSecond;
    reader.StopReadingTimer();
    EXPECT_EQ(b.book.readingTime, "3:29:30");
    fakeNow += 60 * kSecond;
    reader.StopReadingTimer();
    EXPECT_EQ(b.book.readingTime, "3:29:30") << "a stopped stopwatch adds nothing";
    // Time counts from this start only, so the minute that passed while the stopwatch stood is
    // lost and the close adds 61 seconds.
    reader.StartReadingTimer();
    fakeNow += 61 * kSecond;
    reader.CloseBook();
    EXPECT_EQ(b.book.readingTime, "3:30:31");
}

TEST_F(OpenBook, AFailedOpenLeavesNoBookAndTheFileUntouched) {
    struct Case {
        const char* name;
        void (*change)(bookfiles::BookContent&);
        const char* error;  // "" none
        bool badSignature = false;
    };
    // Only the first two failures report an error key. The other three return the same failure
    // code and leave the list empty.
    const Case cases[] = {
        {"not a book file", [](bookfiles::BookContent&) {}, "Err00", true},
        {"no Text", [](bookfiles::BookContent& c) { c.withText = false; }, "Err01"},
        {"damaged Options", [](bookfiles::BookContent& c) { c.options = {0x00, 0x00, 0x3F}; }, ""},
        {"no Options", [](bookfiles::BookContent& c) { c.withOptions = false; }, ""},
        {"an index past Text", [](bookfiles::BookContent& c) { c.indexRaw = bookfiles::Lengths({100000}); }, ""},
    };
    for (const Case& c : cases) {
        bookfiles::BookContent content = bookfiles::SampleBook();
        c.change(content);
        OneBook b(content);
        if (c.badSignature) {
            Bytes bytes = testsupport::ReadAll(b.native);
            // One flipped bit in the written file is enough to spoil its signature; the content
            // description offers no way to do it.
            bytes[0] ^= 1;
            testsupport::WriteAll(b.native, bytes);
        }
        // Taken after the damage, so the comparison at the end covers just what the reader did.
        const Bytes before = testsupport::ReadAll(b.native);
        errors.clear();
        EXPECT_EQ(reader.OpenBookRecord(&b.book), 1) << c.name;
        EXPECT_EQ(reader.OpenBook(), nullptr) << c.name;
        EXPECT_EQ(engine.textStream, nullptr) << c.name;
        EXPECT_EQ(engine.paragraphs.count, 0) << c.name;
        EXPECT_EQ(errors, std::string(c.error).empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{c.error})
            << c.name;
        EXPECT_EQ(reader.LastBookName(), QivWideString(u"book.ibk")) << c.name << ": still the last book";
        // With no book open, saving and closing must both do nothing, above all not write to the
        // file that failed to open.
        reader.SaveBookState();
        reader.CloseBook();
        EXPECT_EQ(testsupport::ReadAll(b.native), before) << c.name;
        EXPECT_EQ(b.book.container, nullptr) << c.name;
    }
}

TEST_F(OpenBook, TheLibraryTakingTheBookAwayForgetsIt) {
    OneBook b;
    ASSERT_EQ(reader.OpenBookRecord(&b.book), 0);
    const int repaints = view.repaints;
    // The reader is not called here: the change on the library's record alone makes it drop the
    // book, clear the text and have the view repainted.
    b.book.SetUnavailable(true);
    EXPECT_EQ(reader.OpenBook(), nullptr);
    EXPECT_EQ(engine.textStream, nullptr);
    EXPECT_GT(view.repaints, repaints);
    reader.CloseBook();  // nothing left to save
}

// The changes a file operation recorder sees while act runs.
int FileChangesDuring(const std::function<void()>& act) {
    int changes = 0;
    // The recorder is given the address of a local counter, so it must be taken off again before
    // the function returns.
    platform::SetFileOperationRecorder([](void* count, const platform::FileOperation&) { ++*static_cast<int*>(count); },
                                       &changes);
    act();
    platform::SetFileOperationRecorder(nullptr, nullptr);
    return changes;
}

// The delayed save writes the book only when what a save stores differs from what the open
// found or the last save stored: each kind of change once, nothing while the book stands still.
// A stopwatch that stands (the library window shown) is left standing.
TEST_F(OpenBook, SaveChangedStateWritesEachChangeOnceAndNothingElse) {
    OneBook b;
    b.book.SetReadTime("1:00:00");
    ASSERT_EQ(reader.OpenBookRecord(&b.book), 0);
    const auto saveChanged = [&] { return FileChangesDuring([&] { reader.SaveChangedState(); }); };
    EXPECT_EQ(saveChanged(), 0) << "as opened";
    // Laying out a line changes the stored offset from the default to that of row 100, 10923,
    // which is the first change to save.
    auto* paragraph = new QivRenderParagObject(&engine, 0);
    paragraph->firstLine->y = 100;
    new QivRenderScreenLine(paragraph->firstLine);
    view.top = 0;
    struct Change {
        const char* name;
        std::function<void()> make;
        std::function<bool(const QivOpt&)> stored;
    };
    // The changes build on one another in this order. The first has nothing to do, because the
    // layout has just been made; the setting is toggled so that it differs from whatever the open
    // gave.
    const Change changes[] = {
        {"laid out", [] {}, [](const QivOpt& o) { return o.GetChildInt(kBookOptOffset, 0) == ViewOffsetOf(100, 600); }},
        {"a page on", [&] { view.top = 9; }, [](const QivOpt& o) { return o.FindChild(kBookOptPosition)->GetInt64() == 9; }},
        {"a bookmark", [&] { engine.bookmarks.AddFoundDuplicate(5, QivWideString(u"mark")); },
         [](const QivOpt& o) { return o.FindChild(kBookOptBookmarks) != nullptr; }},
        {"a per-book setting", [&] { options.SetScrollSpaces(!options.ScrollSpaces); },
         [&](const QivOpt& o) { return o.GetChildBool(285, 9) == options.ScrollSpaces; }},
        {"scrolled: the speed", [&] { reader.scrolled = true; }, [](const QivOpt& o) { return o.FindChild(258) != nullptr; }},
    };
    for (const Change& c : changes) {
        c.make();
        EXPECT_GT(saveChanged(), 0) << c.name;
        // The file is read outside the recorder, so this check adds nothing to the counts around
        // it.
        EXPECT_TRUE(c.stored(*StoredOptions(b.book))) << c.name;
        EXPECT_EQ(saveChanged(), 0) << c.name << ": once";
    }

    reader.StopReadingTimer();
    // Moving the top gives the save something to write while the stopwatch stands.
    view.top = 20;
    EXPECT_GT(saveChanged(), 0);
    fakeNow += 60 * kSecond;
    // Had the save started the stopwatch, this second stop would add the minute that has just
    // passed.
    reader.StopReadingTimer();
    EXPECT_EQ(b.book.readingTime, "1:00:00") << "the stopwatch stood through the save";
    reader.StartReadingTimer();
    fakeNow += 60 * kSecond;
    // The minute since the start is added by the save itself, without a stop: 1:00:00 becomes
    // 1:01:00.
    view.top = 30;
    EXPECT_GT(saveChanged(), 0);
    EXPECT_EQ(b.book.readingTime, "1:01:00") << "a running one adds its time to the record it saves";
    reader.CloseBook();
}

// A save that the book file refuses is given up: the file keeps what it had, the user is told
// once with the path and the cause, and the book stays open with what it holds (here a new
// bookmark), which the first save after the file became writable again writes. A book that
// cannot be read again is closed.
TEST_F(OpenBook, ASaveTheFileRefusesKeepsTheBookForALaterSave) {
    enum class Harm { ReadOnlyFolder, OthersFile, Removed, NameIsFolder };
    struct Case {
        const char* name;
        bool safeSave;
        Harm harm;
        const char* cause;
        // Whether the book can still be read after the failed save. A removed file or a folder in
        // its place cannot be opened again, so the reader lets the book go.
        bool kept;
    };
    const Case cases[] = {
        {"a read-only folder, safe save", true, Harm::ReadOnlyFolder, "Permission denied", true},
        // The program writes a read-only file of the user's own: a file of another user's is
        // one it cannot write.
        {"another user's book file, in place", false, Harm::OthersFile, "Permission denied", true},
        {"the book file removed, in place", false, Harm::Removed, "No such file or directory", false},
        {"the book's name leads to a folder", false, Harm::NameIsFolder, "Is a directory", false},
    };
    for (const Case& c : cases) {
        if (c.harm == Harm::OthersFile && geteuid() != 0)
            continue;  // only root can give a file away and take it back
        OneBook b;
        if (c.safeSave)
            b.library.libraryOptions.SetChildInt(1, 0);
        // A safe save is refused through the folder, where files are created and renamed; a save
        // in place is refused through the file itself.
        const std::string locked = c.harm == Harm::ReadOnlyFolder ? b.dir.Path().string() : b.native;
        const Bytes before = testsupport::ReadAll(b.native);
        // Runs in a process of its own, because rights are given up and the body leaves through
        // _Exit. The parent judges it by the exit code and by the text of a message box.
        const apptest::ChildEnd end = apptest::RunInChild([&] {
            int step = 0;
            // The exit code tells which check failed: 10 plus its number, so a failed open, the
            // second check, ends with 12. The check inside writable counts too, which shifts the
            // later numbers when the file is given away. _Exit skips destructors, so the child
            // does not clean up the files that the parent still uses.
            const auto check = [&](bool ok) {
                ++step;
                if (!ok)
                    std::_Exit(10 + step);
            };
            // Permission bits do not hold root back, and one of the cases runs only as root, so
            // this comes before the rest.
            check(testsupport::DropFileAccessOverride());
            check(reader.OpenBookRecord(&b.book) == 0);
            engine.bookmarks.AddFoundDuplicate(5, QivWideString(u"kept"));
            // Takes the right to write away or gives it back: for another user's file by changing
            // the owner, otherwise by the owner's write bit on the locked path.
            const auto writable = [&](bool on) {
                if (c.harm == Harm::OthersFile) {
                    if (!on)  // readable still: the book opens again after the failed save
                        std::filesystem::permissions(locked, std::filesystem::perms(0644));
                    check(chown(locked.c_str(), on ? getuid() : 65534, on ? getgid() : 65534) == 0);
                } else {
                    std::filesystem::permissions(locked, std::filesystem::perms::owner_write,
                                                 on ? std::filesystem::perm_options::add
                                                    : std::filesystem::perm_options::remove);
                }
            };
            switch (c.harm) {
            case Harm::ReadOnlyFolder:
            case Harm::OthersFile: writable(false); break;
            case Harm::Removed: std::filesystem::remove(b.native); break;
            case Harm::NameIsFolder:
                // The book is moved aside first, since a folder cannot be created under a name in
                // use.
                std::filesystem::rename(b.native, b.dir / "aside.ibk");
                std::filesystem::create_directory(b.native);
                break;
            }
            errors.clear();
            reader.SaveBookState();
            check(errors == std::vector<std::string>{"save failed: " + b.native + ": " + c.cause});
            check((reader.OpenBook() == &b.book) == c.kept);
            check((engine.textStream != nullptr) == c.kept);
            // The cause still stands, so this save cannot succeed either, but it must not add a
            // second report.
            reader.SaveBookState();
            check(errors.size() == 1);  // told once
            // A closed book has nothing left to save, so the child ends here with success.
            if (!c.kept)
                std::_Exit(0);
            check(testsupport::ReadAll(b.native) == before);
            check(engine.bookmarks.count == 1);
            writable(true);
            // The bookmark made before the failure is still in the list, and this save brings it
            // into the file without a new error.
            reader.SaveBookState();
            check(errors.size() == 1 && reader.OpenBook() == &b.book);
            const auto stored = StoredOptions(b.book);
            const QivOpt* marks = stored->FindChild(kBookOptBookmarks);
            check(marks != nullptr && marks->ChildCount() == 1);
            reader.CloseBook();
            std::_Exit(0);
        });
        std::error_code ignored;
        // The parent gives the write bit back so that the temporary folder can be removed. Errors
        // are ignored because in one case the path no longer exists.
        std::filesystem::permissions(locked, std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                                     ignored);
        EXPECT_EQ(end.exitCode, 0) << c.name;
        EXPECT_EQ(end.boxText, "") << c.name << ": nothing ends the program";
    }
}

// ---- the bookmark command ---------------------------------------------------------------------

struct WordSpec {
    const char16_t* text;
    int32_t spacesBefore;
};
using LineSpec = std::vector<WordSpec>;
using ParagraphSpec = std::vector<LineSpec>;

// The lines of each paragraph are stacked 10 rows high from the view's top; the first
// paragraphsAbove paragraphs lie above the view, laid out as the engine keeps them (a whole
// section when it lays out by sections). The lines wholly in view are the screen lines; a line of
// tallLine rows stands for a picture taller than the view, which leaves no screen line. A word's
// spacesBefore is the count of the book's spaces before it (0: a piece of the word before when on
// the same line); its positions follow from them. A reformatting layout counts no spaces.
TEST_F(OpenBook, AddBookmarkHereCollectsTheTopText) {
    struct Case {
        const char* name;
        std::vector<ParagraphSpec> paragraphs;
        bool proportional;
        int64_t top;
        int selectFrom, selectTo;  // word numbers in text order; -1 no selection
        std::u16string note;       // empty: nothing added
        int paragraphsAbove = 0;
        int tallLine = 0;
        bool reformatting = false;
    };
    // Blanks shrink to one in a proportional font and stay in a fixed-width one. A line break
    // within a paragraph becomes a blank, a new paragraph a line end, and two empty lines in a row
    // leave one. With a selection the note is its words, and a bookmark is made even at position
    // 0, where nothing is added without one.
    const std::vector<Case> cases = {
        {"proportional lines and a paragraph",
         {{{{u"Hello", 0}, {u"world", 1}}, {{u"again", 1}}}, {{{u"Next", 1}}}},
         true, 5, -1, -1, u"Hello world again\r\nNext"},
        {"a joining piece", {{{{u"Hel", 0}, {u"lo", 0}}}}, true, 5, -1, -1, u"Hello"},
        {"fixed width keeps the blanks", {{{{u"a", 0}, {u"b", 3}}}}, false, 5, -1, -1, u"a   b"},
        {"empty lines passed", {{{{u"a", 0}}, {}, {}, {{u"b", 1}}}}, true, 5, -1, -1, u"a\r\n\r\nb"},
        {"the selection only", {{{{u"one", 0}, {u"two", 1}, {u"three", 1}}}}, true, 0, 1, 2, u"two three"},
        {"top of the book without selection", {{{{u"x", 0}}}}, true, 0, -1, -1, u""},
        {"blanks only", {{{{u" ", 0}}}}, true, 5, -1, -1, u""},
        {"the chapter laid out above the view is not on screen",
         {{{{u"Chapter", 0}, {u"3", 1}}, {{u"long", 1}}}, {{{u"Shown", 1}, {u"here", 1}}}},
         true, 5, -1, -1, u"Shown here", 1},
        {"a line taller than the view: the line that reaches into it",
         {{{{u"Before", 0}}}, {{{u"Tall", 1}}, {{u"after", 1}}}},
         true, 5, -1, -1, u"Tall after", 1, 2000},
        {"a reformatting layout: the words apart all the same",
         {{{{u"138.", 0}, {u"Cf.", 1}, {u"the", 2}}, {{u"game", 1}}}},
         true, 5, -1, -1, u"138. Cf. the game", 0, 0, true},
        {"a reformatting layout in a fixed-width font: one blank",
         {{{{u"a", 0}, {u"b", 3}}}}, false, 5, -1, -1, u"a b", 0, 0, true},
    };
    for (const Case& c : cases) {
        OneBook b;
        ASSERT_EQ(reader.OpenBookRecord(&b.book), 0);
        options.SetScrollProportional(c.proportional ? 1 : 0);
        options.SetScrollTextFormat(c.reformatting ? 0 : 1);
        options.SetBookMode(0);
        engine.viewHeight = 1000;
        std::vector<QivRenderWordObject*> words;
        std::vector<QivRenderLineObject*> lines;
        int32_t number = 0;
        int linesAbove = 0;
        uint64_t position = 0;
        for (const ParagraphSpec& p : c.paragraphs) {
            auto* paragraph = new QivRenderParagObject(&engine, number++);
            // A new paragraph comes with a line of its own, which would stand before the ones from
            // the case.
            paragraph->ClearLines();
            for (const LineSpec& l : p) {
                auto* line = new QivRenderLineObject(paragraph);
                line->height = line->contentBottom = 10;
                lines.push_back(line);
                // The number has already moved on, so the first paragraph counts as 1. With one
                // paragraph above, exactly its lines are counted.
                linesAbove += number <= c.paragraphsAbove;
                for (const WordSpec& w : l) {
                    auto* word = new QivRenderWordObject(line);
                    word->text = QivWideString(w.text);
                    word->spacesBefore = c.reformatting ? 0 : w.spacesBefore;
                    // Positions include the blanks even where the word's own count is set to 0. In
                    // "138. Cf. the" the words take 0 to 4, 5 to 8 and 10 to 13, and these gaps
                    // are all that tells separate words from pieces of one.
                    word->start = position + uint64_t(w.spacesBefore);
                    word->end = position = word->start + std::u16string_view(w.text).size();
                    words.push_back(word);
                }
            }
        }
        // The lines above get negative places: the two chapter lines stand at -20 and -10, so the
        // next paragraph starts at 0.
        int32_t y = -10 * linesAbove;
        for (QivRenderLineObject* line : lines) {
            // Only the line at the view's top is stretched. At 2000 rows in a view of 1000 it does
            // not fit, and the next line starts at 2000, so no screen line is made at all.
            if (c.tallLine > 0 && y == 0)
                line->height = line->contentBottom = c.tallLine;
            line->y = y;
            y += line->height;
            // Building the screen line is what adds it to the view. Lines without words get none,
            // so the code under test has to find the empty ones between the others.
            if (line->firstWord && line->y >= 0 && line->Bottom() <= engine.viewHeight)
                new QivRenderScreenLine(line);
        }
        if (c.selectFrom >= 0) {
            engine.rangeFirst = words[size_t(c.selectFrom)];
            engine.rangeLast = words[size_t(c.selectTo)];
        }
        view.top = c.top;
        reader.AddBookmarkHere();
        if (c.note.empty()) {
            EXPECT_EQ(engine.bookmarks.count, 0) << c.name;
        } else {
            ASSERT_EQ(engine.bookmarks.count, 1) << c.name;
            EXPECT_EQ(engine.bookmarks.first->Note, QivWideString(c.note)) << c.name;
            EXPECT_EQ(engine.bookmarks.first->Position, c.top) << c.name << ": an unplaced line gives the top";
        }
        // The selection points at words of this layout, so it is cleared before the close and
        // before the next case builds its own.
        engine.rangeFirst = engine.rangeLast = nullptr;
        engine.bookmarks.Clear();
        reader.CloseBook();
    }
}

}  // namespace
