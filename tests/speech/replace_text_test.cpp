// The text to speak: runs, markers and segments; the order of the dictionaries in use.

#include "speech/replace.h"

#include "replace_fixture.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// Counts the markers or, with false, the other characters. It walks the whole chain, so it also
// sees the markers of empty runs, which Segments passes over.
int CountCharacters(const QivReplace& r, bool markers) {
    int n = 0;
    for (const QivReplaceSymb* c = r.firstSymb; c != nullptr; c = c->next)
        n += c->IsMarker() == markers ? 1 : 0;
    return n;
}

// A marker stands between runs, whatever their positions: two runs at 7 stay two segments. The
// runs "a", "" and "b" give two markers side by side, and reading skips the empty stretch between
// them.
TEST(ReplaceText, RunsMarkersAndSegments) {
    constexpr int64_t kFar = int64_t(1) << 40;
    struct Case {
        const char* name;
        std::vector<TextRun> runs;
        std::vector<Segment> segments;
        int markers;
    } cases[] = {
        {"nothing", {}, {}, 0},
        {"an empty run on an empty text adds nothing", {{u"", 5}}, {}, 0},
        {"an empty run after one adds a marker only", {{u"a", 1}, {u"", 2}, {u"b", 3}}, {{1, u"a"}, {3, u"b"}}, 2},
        {"two runs of one position", {{u"a", 7}, {u"b", 7}}, {{7, u"a"}, {7, u"b"}}, 1},
        {"64-bit positions", {{u"far", kFar}, {u"on", kFar + 4}}, {{kFar, u"far"}, {kFar + 4, u"on"}}, 1},
        {"blanks and controls inside a run stay", {{u"a b\tc", 0}}, {{0, u"a b\tc"}}, 0},
    };
    for (const Case& c : cases) {
        QivReplace r;
        AddRuns(r, c.runs);
        EXPECT_EQ(Segments(r), c.segments) << c.name;
        EXPECT_EQ(CountCharacters(r, true), c.markers) << c.name;
        // Both ends are checked, because Segments starts from firstSymb and would not show a
        // leftover lastSymb.
        r.ClearText();
        EXPECT_EQ(r.firstSymb, nullptr) << c.name;
        EXPECT_EQ(r.lastSymb, nullptr) << c.name;
    }
}

// From nothing, or from a text of markers only: no segment, an empty text and the marker position.
TEST(ReplaceText, NoSegmentLeft) {
    // The rule's empty pronunciation removes the characters of all three runs but not the two
    // markers between them.
    QivReplace r;
    DictOfLines(r, {u"(sic)="});
    AddRuns(r, {{u"(sic)", 1}, {u"(sic)", 2}, {u"(sic)", 3}});
    r.ApplyDictionaries();
    EXPECT_EQ(CountCharacters(r, false), 0);
    EXPECT_EQ(CountCharacters(r, true), 2);
    for (QivReplaceSymb* from : {static_cast<QivReplaceSymb*>(nullptr), r.firstSymb}) {
        // The old values make a call that leaves its outputs untouched fail. Segments depends on
        // the marker position too, as its only way out of the loop.
        QivWideString text(u"old");
        int64_t position = 9;
        EXPECT_EQ(r.NextSegment(from, text, position), nullptr);
        EXPECT_TRUE(text.IsEmpty());
        EXPECT_EQ(position, kReplaceMarkerPosition);
    }
}

// Orders are listed in the order the dictionaries were made, with -1 for one not in use. For "c,
// a" the dictionaries a, b, c get 1, -1, 0. A name numbers every dictionary that bears it before
// the next name is read, so "a, b" gives a, b, a the orders 0, 2, 1. In the repeated-name case the
// literal is split after \x1F, or the "b" would be read as another hex digit, and the s suffix
// keeps the text beyond its NUL.
TEST(ReplaceOrder, NumberingAndTheOrderText) {
    struct Case {
        const char* name;
        std::vector<const char16_t*> dictionaries;
        std::u16string orderText;
        std::vector<int32_t> orders;
        std::u16string stored;  // what GetDictionaryOrder gives back
    } cases[] = {
        {"in the text's order", {u"a", u"b", u"c"}, u"c\r\na\r\n", {1, -1, 0}, u"c\r\na\r\n"},
        {"an unknown name leaves no gap", {u"a", u"b", u"c"}, u"x\r\nb\r\na", {1, 0, -1}, u"b\r\na\r\n"},
        {"a repeated name is numbered once", {u"a", u"b"}, u"a\tb\0a\x1F" u"b"s, {0, 1}, u"a\r\nb\r\n"},
        {"two dictionaries of one name, in list order", {u"a", u"b", u"a"}, u"a\nb", {0, 2, 1}, u"a\r\na\r\nb\r\n"},
        {"case counts", {u"A", u"a"}, u"a", {-1, 0}, u"a\r\n"},
        {"an empty text: none in use", {u"a"}, u"", {-1}, u""},
        {"no dictionaries", {}, u"a\r\n", {}, u""},
    };
    for (const Case& c : cases) {
        QivReplace r;
        for (const char16_t* name : c.dictionaries) {
            auto* d = new QivReplaceDict(&r);
            d->name = QivWideString(name);
            // A leftover order, so that a dictionary the text doesn't name must be set to -1 and
            // not just skipped.
            d->order = 5;
        }
        r.SetDictionaryOrder(c.orderText);
        std::vector<int32_t> orders;
        for (const QivReplaceDict* d = r.firstDict; d != nullptr; d = d->next)
            orders.push_back(d->order);
        EXPECT_EQ(orders, c.orders) << c.name;
        EXPECT_EQ(r.GetDictionaryOrder().ToWideString(), c.stored) << c.name;
        // With two dictionaries of one name the stored text holds that name twice. The repeat must
        // number nothing new, or the second pass would differ.
        r.SetDictionaryOrder(r.GetDictionaryOrder().View());
        EXPECT_EQ(r.GetDictionaryOrder().ToWideString(), c.stored) << c.name << ": round trip";
    }
}

// The dictionaries in use rewrite the text in their order, each working on what the ones before
// it left; one not in use is neither read nor applied; one without its byte-order mark applies
// nothing and is not read again.
TEST(ReplaceOrder, ApplyingInOrder) {
    testsupport::TempDir dir;
    QivReplace r;
    // Made in the opposite of their order: "a" becomes "b" and then "c". Applied as made, they
    // would stop at "b".
    DictOfLines(r, {u"b=c"}, 1);
    DictOfLines(r, {u"a=b"}, 0);
    // Its file has a rule for "mr", so the run "mr" below would change if this dictionary were
    // applied.
    auto* unused = new QivReplaceDict(&r);
    unused->path = testsupport::WidePath(std::string(QIV_TEST_DATA) + "/editor-crlf.dic");
    const std::string path = dir / "later.dic";
    testsupport::WriteAll(path, testsupport::ReadAll(std::string(QIV_TEST_DATA) + "/no-bom.dic"));
    auto* noMark = new QivReplaceDict(&r);
    noMark->path = testsupport::WidePath(path);
    noMark->order = 2;
    AddRuns(r, {{u"a", 0}, {u"mr", 2}});
    r.ApplyDictionaries();
    EXPECT_EQ(Segments(r), (std::vector<Segment>{{0, u"c"}, {2, u"mr"}}));
    EXPECT_EQ(unused->loadPending, 1);
    EXPECT_EQ(noMark->loadFailure, QivDictLoadFailure::NoByteOrderMark);
    // The same path now holds a file that loads and has a rule for "mr". The text stays as it was
    // only because the failed load counts as done.
    testsupport::WriteAll(path, testsupport::ReadAll(std::string(QIV_TEST_DATA) + "/editor-crlf.dic"));
    r.ApplyDictionaries();
    EXPECT_EQ(Segments(r), (std::vector<Segment>{{0, u"c"}, {2, u"mr"}})) << "not read again";
    r.ClearDictionaries();
    EXPECT_EQ(r.firstDict, nullptr);
    EXPECT_NE(r.firstSymb, nullptr) << "the text stays";
}

}  // namespace
