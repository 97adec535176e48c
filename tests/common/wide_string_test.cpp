/*
 * Pins down the edge behaviour of QivWideString and of the QivTag keyword table. A string is
 * either null or an allocated block with a count, and a null one compares equal to an allocated
 * one of count 0, so many tests check IsNull() besides the text. The Read...Failed methods return
 * true on failure and then leave position and value alone, which lets a caller try another reading
 * at the same place. Tag items link themselves into their table when constructed and unlink when
 * destroyed; the table keeps a search index that has to follow both changes.
 */
#include "common/text/wide_string.h"
#include "common/text/keyword_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/wide_text.h"

namespace {

using W = QivWideString;

// ---- construction, null versus count 0 ----

TEST(WideString, EmptyTextGivesTheNullString) {
    EXPECT_TRUE(W::FromWChars(u"").IsNull());
    EXPECT_TRUE(W::FromWChars(nullptr).IsNull());
    EXPECT_TRUE(W::FromWideString(u"").IsNull());
    EXPECT_TRUE(W::FromAnsiChars("").IsNull());
    EXPECT_TRUE(W::FromAnsiChars(nullptr).IsNull());
    EXPECT_TRUE(W::FromAnsiString("").IsNull());
    // The count decides, not the content: with 0 or a negative count the bytes "abc" are ignored
    // and the result is null.
    EXPECT_TRUE(W::FromAnsiBuffer("abc", 0).IsNull());
    EXPECT_TRUE(W::FromAnsiBytes("abc", -1).IsNull());
    EXPECT_TRUE(W().IsNull());
    EXPECT_EQ(W().Length(), 0);
    // Even a null string hands out a pointer to a terminator, so callers can pass CStr() on
    // without a check. Seen as bytes, the zero unit reads as an empty C string.
    EXPECT_STREQ(reinterpret_cast<const char*>(W().CStr()), "");

    W s = W::FromWChars(u"abc");
    ASSERT_FALSE(s.IsNull());
    EXPECT_EQ(s.Length(), 3);
    EXPECT_EQ(s[0], u'a');
    EXPECT_EQ(s.Data()[3], u'\0') << "terminated";
}

TEST(WideString, EightBitTextThatConvertsToNothingKeepsAnAllocatedCountZero) {
    // Three bytes go in, so the input is not empty, but no text comes out. The result is then an
    // allocated string of count 0, which IsNull() and IsEmpty() tell apart.
    W unknownPage = W::FromCodePage("abc", 3, 12345);
    EXPECT_FALSE(unknownPage.IsNull());
    EXPECT_EQ(unknownPage.Length(), 0);
    EXPECT_TRUE(unknownPage.IsEmpty());
    EXPECT_EQ(unknownPage, W()) << "reads as empty";
    // The count of 3 gets past the check for empty input, and only then is the text cut at its
    // first byte.
    W leadingZero = W::FromAnsiBuffer("\0ab", 3);
    EXPECT_FALSE(leadingZero.IsNull());
    EXPECT_EQ(leadingZero.Length(), 0);
    W copy = unknownPage;
    EXPECT_FALSE(copy.IsNull()) << "a copy has the same count";
    W assigned = W::FromWChars(u"x");
    // Assigning empty text releases the old block and gives null, unlike the conversions above
    // that end with count 0.
    assigned.AssignAnsiString("");
    EXPECT_TRUE(assigned.IsNull());
}

TEST(WideString, ConstructorsCutAtTheFirstZeroUnit) {
    // The explicit length of 5 is needed to get the inner zero into the argument at all; a bare
    // literal would already stop at "ab".
    EXPECT_EQ(W::FromWideString(std::u16string(u"ab\0cd", 5)), W(u"ab"));
    EXPECT_EQ(W(std::u16string_view(u"ab\0cd", 5)).Length(), 2);
    EXPECT_EQ(W::FromAnsiBuffer("ab\0cd", 5), W(u"ab"));
    EXPECT_EQ(W::FromAnsiString(std::string("x\0y", 3)), W(u"x"));
}

struct AnsiCase {
    std::string bytes;
    std::u16string text;
};

TEST(WideString, EightBitConversionsUseCodePage1251) {
    // Each row is used in both directions, so a byte must come back unchanged from its UTF-16
    // unit. This includes 0x98, which has to survive as U+0098.
    const AnsiCase cases[] = {
        {"\xCF\xF0\xE8\xE2\xE5\xF2", u"\u041F\u0440\u0438\u0432\u0435\u0442"},
        {"\xA8\xB8", u"\u0401\u0451"},
        {"a\x98z", u"a\u0098z"},  // undefined in 1251: the C1 control of the same value
        {"\x88 \xB9", u"\u20AC \u2116"},
        {"plain", u"plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(W::FromAnsiString(c.bytes).ToWideString(), c.text) << c.bytes;
        EXPECT_EQ(W::FromAnsiChars(c.bytes.c_str()).ToWideString(), c.text) << c.bytes;
        EXPECT_EQ(W(std::u16string_view(c.text)).ToAnsiString(), c.bytes) << c.bytes;
        W assigned;
        assigned.AssignAnsiString(c.bytes);
        EXPECT_EQ(assigned.ToWideString(), c.text);
    }
    // A unit without a place in the code page turns into one question mark, so the length is kept.
    EXPECT_EQ(W(u"\u4E00x").ToAnsiString(), "?x") << "what 1251 lacks";
    EXPECT_EQ(W().ToAnsiString(), "");
    EXPECT_EQ(W::FromCodePage("\x80\xAF", 2, 866), W(u"\u0410\u043F"));
    // 65001 is UTF-8, where the two bytes D0 96 form a single unit: 0x10 x 64 + 0x16 = 0x416.
    EXPECT_EQ(W::FromCodePage("\xD0\x96", 2, 65001), W(u"\u0416"));
}

// ---- copies and length ----

TEST(WideString, CopiesAllocateAndMovesTakeOver) {
    W a(u"text");
    W b = a;
    EXPECT_EQ(a, b);
    // Each copy owns its own block. If the two shared one, the write to b[0] below would change a
    // as well.
    EXPECT_NE(a.Data(), b.Data());
    b[0] = u'n';
    EXPECT_EQ(a, W(u"text"));
    W c = std::move(b);
    EXPECT_TRUE(b.IsNull());  // NOLINT(bugprone-use-after-move): the moved-from state is specified
    EXPECT_EQ(c, W(u"next"));
    // Self-assignment must not release the block before copying from it.
    c = c;
    EXPECT_EQ(c, W(u"next"));
    c = W();
    EXPECT_TRUE(c.IsNull());
}

TEST(WideString, SetLengthShrinksInPlaceGrowsByCopyAndFreesAtZero) {
    W s(u"abcdef");
    const char16_t* block = s.Data();
    s.SetLength(3);
    EXPECT_EQ(s.Data(), block) << "same allocation";
    EXPECT_EQ(s, W(u"abc"));
    EXPECT_EQ(s.Data()[3], u'\0');
    // Growing from 3 to 5 units keeps the old text and sets a terminator. Only the first three
    // units are checked, since the content of the added ones is not part of the contract tested
    // here.
    s.SetLength(5);
    EXPECT_EQ(s.Length(), 5);
    EXPECT_EQ(s.View().substr(0, 3), u"abc");
    EXPECT_EQ(s.Data()[5], u'\0');
    // Grow() takes a difference, not a length: 5 - 4 leaves 1 unit. The next call reaches 0 and
    // gives null rather than an allocated empty string.
    s.Grow(-4);
    EXPECT_EQ(s, W(u"a"));
    s.Grow(-1);
    EXPECT_TRUE(s.IsNull());
    s.SetLength(0);
    EXPECT_TRUE(s.IsNull());
    // Growing works from null as well and counts from length 0.
    s.Grow(2);
    EXPECT_EQ(s.Length(), 2);
    // A negative length is taken as 0.
    s.SetLength(-5);
    EXPECT_TRUE(s.IsNull());
}

// ---- numbers ----

TEST(WideString, ToIntAcceptsOnlyWholeNumbersThatFit) {
    // The argument of ToInt() is its default, so -1 in the table means "rejected"; no row holds
    // the text "-1", which would be ambiguous. 2147483648 is one above the largest int, and
    // 4294967296 is 2^32, which would come out as 0 if the sum were allowed to wrap.
    const struct {
        const char16_t* text;
        int expected;
    } cases[] = {
        {u"123", 123},          {u"-45", -45},          {u"0", 0},
        {u"007", 7},            {u"", -1},              {u"-", -1},
        {u"12a", -1},           {u" 1", -1},            {u"1 ", -1},
        {u"+1", -1},            {u"--1", -1},           {u"2147483647", 2147483647},
        {u"-2147483648", int(-2147483647 - 1)},         {u"2147483648", -1},
        {u"4294967296", -1},    {u"-2147483649", -1},   {u"99999999999999999999", -1},
        {u"\uFF11", -1},  // a full-width digit is no digit here
    };
    for (const auto& c : cases)
        EXPECT_EQ(W(c.text).ToInt(-1), c.expected) << W(c.text).ToAnsiString();
}

TEST(WideString, ReadNumberReadsDigitsAndFailsOnOverflow) {
    // The first number fills positions 1 to 10 and is the largest 32-bit value. The second starts
    // at 12 and is one larger. The letters at 0 and 11 make a read from the wrong place fail.
    W s(u"x4294967295y4294967296");
    int pos = 0;
    // An arbitrary mark that shows later whether a failed read wrote to the output.
    unsigned value = 7;
    EXPECT_TRUE(s.ReadNumberFailed(pos, value));
    EXPECT_EQ(pos, 0);
    pos = 1;
    EXPECT_FALSE(s.ReadNumberFailed(pos, value));
    EXPECT_EQ(value, 4294967295u);
    EXPECT_EQ(pos, 11);
    pos = 12;
    value = 7;
    EXPECT_TRUE(s.ReadNumberFailed(pos, value)) << "would wrap to 0";
    EXPECT_EQ(pos, 12);
    EXPECT_EQ(value, 7u);
    pos = -1;
    EXPECT_TRUE(s.ReadNumberFailed(pos, value));
    // The position just past the last unit is a legal place to stand after a read, but there is
    // nothing left to read there.
    pos = s.Length();
    EXPECT_TRUE(s.ReadNumberFailed(pos, value));
}

TEST(WideString, ReadCharChecksBoundsAndUnit) {
    W s(u"ab");
    int pos = 1;
    EXPECT_FALSE(s.ReadCharFailed(pos, u'b'));
    EXPECT_EQ(pos, 2);
    // The successful read moved the position to 2, which is the length, so this call must fail on
    // the bounds before it looks at a unit.
    EXPECT_TRUE(s.ReadCharFailed(pos, u'b'));
    pos = -1;
    EXPECT_TRUE(s.ReadCharFailed(pos, u'a'));
    pos = 0;
    EXPECT_TRUE(s.ReadCharFailed(pos, u'b'));
    EXPECT_EQ(pos, 0);
}

// ---- dates and times ----

TEST(WideString, ReadDateAcceptsValidCalendarDates) {
    // 1900-01-01 is day 2, and 1900-03-01 is 2 + 31 + 28 = 61, which proves that 1900 is not
    // treated as a leap year.
    const struct {
        const char16_t* text;
        double serial;  // days since 30 December 1899
    } cases[] = {
        {u"2012-11-15", 41228}, {u"2012/11/15", 41228}, {u"2012.11.15", 41228},
        {u"2012-02-29", 40968}, {u"2000-02-29", 36585}, {u"1900-01-01", 2},
        {u"1900-03-01", 61},    {u"2999-12-31", 401768}, {u"2012-1-5", 40913},
    };
    for (const auto& c : cases) {
        W s(c.text);
        int pos = 0;
        // The quarter day stands for a time that was read earlier. The date is added to it instead
        // of replacing it, so date and time can be read in either order into one value.
        TDateTime value = 0.25;
        EXPECT_FALSE(s.ReadDateFailed(pos, value)) << s.ToAnsiString();
        EXPECT_EQ(value, c.serial + 0.25) << s.ToAnsiString();
        EXPECT_EQ(pos, s.Length());
    }
}

TEST(WideString, ReadDateRejectsWithoutMoving) {
    // The rows cover mixed or wrong separators, years outside 1900 to 2999, days a month does not
    // have, and missing parts. 4294969308 is 2^32 + 2012: if the year wrapped, it would pass as
    // 2012.
    for (const char16_t* text : {u"2012-11/15", u"2012/11-15", u"1899-12-31", u"3000-01-01", u"2011-02-29",
                                 u"2012-04-31", u"1900-02-29", u"2012-13-01", u"2012-00-10", u"2012-11-00",
                                 u"2012-06-31", u"2012-11-", u"2012-11", u"2012", u"-2012-11-15",
                                 u"2012:11:15", u"4294969308-01-01", u""}) {
        W s(text);
        int pos = 0;
        TDateTime value = 5;
        EXPECT_TRUE(s.ReadDateFailed(pos, value)) << s.ToAnsiString();
        EXPECT_EQ(pos, 0);
        EXPECT_EQ(value, 5);
    }
}

constexpr double kMsPerDay = 86400000.0;

TEST(WideString, ReadTimeAcceptsClockTimes) {
    // At most three digits of the fraction count, and the rest are dropped without rounding:
    // .12345 gives 123 ms, while .5 gives 500 and .05 gives 50. The surplus digits are still
    // consumed, so the position ends behind them (30 in the long row). A following letter just
    // ends the time.
    const struct {
        const char16_t* text;
        double ms;
        int end;
    } cases[] = {
        {u"7:05", (7 * 60 + 5) * 60000.0, 4},
        {u"07:05:09", ((7 * 60 + 5) * 60 + 9) * 1000.0, 8},
        {u"07:05:09.5", ((7 * 60 + 5) * 60 + 9) * 1000.0 + 500, 10},
        {u"07:05:09.05", ((7 * 60 + 5) * 60 + 9) * 1000.0 + 50, 11},
        {u"07:05:09.12345", ((7 * 60 + 5) * 60 + 9) * 1000.0 + 123, 14},
        {u"00:00:00.123456789012345678901", 123, 30},
        {u"23:59:59.999", kMsPerDay - 1, 12},
        {u"10:30x", (10 * 60 + 30) * 60000.0, 5},
    };
    for (const auto& c : cases) {
        W s(c.text);
        int pos = 0;
        // Starts at 1 to show that the time is added to a date already held in the value.
        TDateTime value = 1;
        EXPECT_FALSE(s.ReadTimeFailed(pos, value)) << s.ToAnsiString();
        EXPECT_DOUBLE_EQ(value, 1 + c.ms / kMsPerDay) << s.ToAnsiString();
        EXPECT_EQ(pos, c.end) << s.ToAnsiString();
    }
}

TEST(WideString, ReadTimeRejectsWithoutMoving) {
    // A separator commits the reader to another field: "12:30:" fails as a whole and is not
    // accepted as 12:30. The hour 4294967296 would wrap to 0 and look like midnight.
    for (const char16_t* text : {u"24:00", u"12:60", u"12:30:60", u"12:", u"12:30:", u"12:30:15.", u"12",
                                 u":30", u"4294967296:00", u"12-30"}) {
        W s(text);
        int pos = 0;
        TDateTime value = 1;
        EXPECT_TRUE(s.ReadTimeFailed(pos, value)) << s.ToAnsiString();
        EXPECT_EQ(pos, 0);
        EXPECT_EQ(value, 1);
    }
}

TEST(WideString, ToDateTimeFindsDateAndTimeInEitherOrder) {
    // 10:30 is 630 of the day's 1440 minutes, which is 0.4375 of a day.
    const double date = 41228, time = (10 * 60 + 30) / 1440.0;
    // Date and time must be set apart by spaces; a tab does not do. A second date, a second time
    // or any leftover text voids the whole result: the value is 0 and both flags are false, even
    // if a part was readable.
    const struct {
        const char16_t* text;
        double value;
        bool date, time;
    } cases[] = {
        {u"2012-11-15 10:30", date + time, true, true},
        {u"10:30 2012-11-15", date + time, true, true},
        {u"  2012-11-15   ", date, true, false},
        {u"10:30", time, false, true},
        {u"2012-11-1510:30", 0, false, false},
        {u"2012-11-15x", 0, false, false},
        {u"2012-11-15 2012-11-16", 0, false, false},
        {u"10:30 11:30", 0, false, false},
        {u"2012-11-15\t10:30", 0, false, false},
        {u"", 0, false, false},
        {u"   ", 0, false, false},
    };
    for (const auto& c : cases) {
        W s(c.text);
        // Each flag starts as the opposite of the expected answer, so the call has to write both
        // of them to pass.
        bool gotDate = !c.date, gotTime = !c.time;
        EXPECT_DOUBLE_EQ(s.ToDateTime(gotDate, gotTime), c.value) << s.ToAnsiString();
        EXPECT_EQ(gotDate, c.date) << s.ToAnsiString();
        EXPECT_EQ(gotTime, c.time) << s.ToAnsiString();
    }
}

// ---- copying edits ----

TEST(WideString, SubStringClipsToTheText) {
    W s(u"abcdef");
    // A negative start moves to 0 without shortening the count: (-2, 2) gives "ab", not an empty
    // text. With a start of 1 and the largest int as count, start plus count would overflow, so
    // clipping has to avoid that sum.
    const struct {
        int start, count;
        const char16_t* expected;
    } cases[] = {
        {0, 3, u"abc"}, {-2, 2, u"ab"}, {4, 10, u"ef"}, {6, 1, u""}, {7, 1, u""},
        {2, 0, u""},    {2, -1, u""},   {1, 2147483647, u"bcdef"},
    };
    for (const auto& c : cases) {
        W sub = s.SubString(c.start, c.count);
        EXPECT_EQ(sub, W(c.expected)) << c.start << "," << c.count;
        if (*c.expected == 0) {
            EXPECT_TRUE(sub.IsNull());
        }
    }
    EXPECT_EQ(W(std::u16string_view(u"ab", 2)).SubString(0, 2), W(u"ab"));
    W withZero = W(u"abc");
    // Writing a zero through the index leaves the stored length at 3, but text taken from the
    // string ends at that zero. From position 1 nothing remains, hence null.
    withZero[1] = 0;
    EXPECT_EQ(withZero.SubString(0, 3), W(u"a"));
    EXPECT_TRUE(withZero.SubString(1, 2).IsNull());
}

TEST(WideString, DeleteAndReplaceKeepWhatIsOutsideTheRange) {
    W s(u"abcdef");
    // Both edits share one reading of the range: a negative start becomes 0 with the count kept,
    // and a range past the end is cut. Replace() acts like Delete() followed by an insertion at
    // the same place.
    const struct {
        int start, count;
        const char16_t* deleted;
        const char16_t* replaced;  // with "XY"
    } cases[] = {
        {1, 2, u"adef", u"aXYdef"},
        {0, 0, u"abcdef", u"XYabcdef"},    // count 0 inserts
        {3, 0, u"abcdef", u"abcXYdef"},
        {4, 99, u"abcd", u"abcdXY"},
        {6, 1, u"abcdef", u"abcdefXY"},    // at or past the end appends
        {9, 0, u"abcdef", u"abcdefXY"},
        {-3, 1, u"bcdef", u"XYbcdef"},
        {0, 6, u"", u"XY"},
        {2, 2147483647, u"ab", u"abXY"},   // start plus count passes 32 bits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.Delete(c.start, c.count), W(c.deleted)) << c.start << "," << c.count;
        EXPECT_EQ(s.Replace(c.start, c.count, W(u"XY")), W(c.replaced)) << c.start << "," << c.count;
    }
    EXPECT_TRUE(s.Delete(0, 6).IsNull());
    EXPECT_TRUE(s.Replace(0, 6, W()).IsNull());
    EXPECT_TRUE(W().Replace(0, 0, W()).IsNull());
    // A start beyond the end of a null string is pulled back to 0, so the new text is appended.
    EXPECT_EQ(W().Replace(5, 1, W(u"z")), W(u"z"));
    EXPECT_EQ(s, W(u"abcdef")) << "the source is unchanged";
}

TEST(WideString, TrimDropsBlanksAndControlsAtBothEnds) {
    EXPECT_EQ(W(u" \t a b\r\n").Trim(), W(u"a b"));
    EXPECT_EQ(W(u"ab").Trim(), W(u"ab"));
    EXPECT_TRUE(W(u" \t\r\n\x01 ").Trim().IsNull());
    EXPECT_TRUE(W().Trim().IsNull());
    EXPECT_EQ(W(u"\u00A0a\u00A0").Trim(), W(u"\u00A0a\u00A0")) << "only units up to U+0020";
    W withZero(u" ab c ");
    // Unit 3 is the blank after "ab". The text now ends there, and Trim() drops the leading blank
    // and everything from the zero on.
    withZero[3] = 0;
    EXPECT_EQ(withZero.Trim(), W(u"ab"));
}

// ---- keyword table ----

struct Counted : QivTagItem {
    Counted(QivTag* owner, const char16_t* name, int* alive) : QivTagItem(owner, name), alive(alive) { ++*alive; }
    // Being an override, this destructor also runs when the table deletes the item through its
    // base type; the count relies on that.
    ~Counted() override { --*alive; }
    int* alive;
};

TEST(Tag, FindsByOrdinalNameAfterEveryChange) {
    QivTag tag;
    EXPECT_EQ(tag.Find(W(u"a")), nullptr) << "empty table";
    QivTagItem* body = QivTagItem::FromWChars(&tag, u"body");
    EXPECT_EQ(tag.Find(W(u"body")), body);
    EXPECT_EQ(tag.index.Count(), 1);
    QivTagItem* br = new QivTagItem(&tag, W(u"br"));
    // The index is built on demand by Find() and emptied by an insertion. Adding many items in a
    // row therefore costs no sorting until the next lookup.
    EXPECT_EQ(tag.index.Count(), 0) << "an insertion drops the index";
    QivTagItem* a = QivTagItem::FromWChars(&tag, u"a");
    EXPECT_EQ(tag.Find(W(u"br")), br) << "rebuilt on lookup";
    EXPECT_EQ(tag.index.Count(), 3);
    EXPECT_EQ(tag.Find(W(u"a")), a);
    // The search position lands behind the last entry here, so it must be checked before an entry
    // is read.
    EXPECT_EQ(tag.Find(W(u"zzz")), nullptr) << "sorts after every name";
    EXPECT_EQ(tag.Find(W(u"")), nullptr);
    EXPECT_EQ(tag.Find(W(u"BODY")), nullptr) << "ordinal";
    EXPECT_EQ(tag.Find(W(u"bod")), nullptr);
    // The table object contains this item itself, without an owner, and it does not count as an
    // entry.
    EXPECT_EQ(tag.Find(tag.key.name), nullptr) << "the key item's own name";
    EXPECT_EQ(tag.key.owner, nullptr);
}

TEST(Tag, ItemsUnlinkThemselvesAndTheTableDeletesTheRest) {
    int alive = 0;
    {
        QivTag tag;
        auto* one = new Counted(&tag, u"one", &alive);
        auto* two = new Counted(&tag, u"two", &alive);
        auto* three = new Counted(&tag, u"three", &alive);
        EXPECT_EQ(tag.count, 3);
        EXPECT_EQ(tag.first, one);
        EXPECT_EQ(tag.last, three);
        EXPECT_EQ(tag.Find(W(u"two")), two);
        // The index was built by the lookup just above and still refers to this item. The
        // destructor has to join the neighbours and drop the index, or the next Find() would reach
        // freed memory.
        delete two;
        EXPECT_EQ(tag.count, 2);
        EXPECT_EQ(one->next, three);
        EXPECT_EQ(three->previous, one);
        EXPECT_EQ(tag.Find(W(u"two")), nullptr);
        EXPECT_EQ(tag.Find(W(u"three")), three);
        delete one;
        EXPECT_EQ(tag.first, three);
        delete three;
        EXPECT_EQ(tag.first, nullptr);
        EXPECT_EQ(tag.last, nullptr);
        EXPECT_EQ(tag.Find(W(u"one")), nullptr);
        // The pointers are not kept because the constructor hands the items to the table. The
        // table's destructor deletes them at the end of the block, which brings alive back to 0.
        new Counted(&tag, u"left", &alive);
        new Counted(&tag, u"over", &alive);
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 0);
}

TEST(Tag, ManyItemsAllFound) {
    QivTag tag;
    std::vector<QivTagItem*> items;
    for (int i = 0; i < 300; ++i) {
        std::u16string name = u"k";
        // 7919 shares no factor with 1000, so the 300 remainders all differ. Their digits are
        // appended lowest first: i = 10 gives 190 and the name "k091". The names arrive unsorted,
        // which makes the index do real work.
        for (int v = i * 7919 % 1000; v; v /= 10)
            name += char16_t(u'0' + v % 10);
        items.push_back(new QivTagItem(&tag, W(std::u16string_view(name))));
    }
    for (QivTagItem* item : items)
        EXPECT_EQ(tag.Find(item->name)->name, item->name);
}

}  // namespace
