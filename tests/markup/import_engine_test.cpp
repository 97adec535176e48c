// The import engine's object: tag tables, the dispatch with its open elements and class styles,
// marks, records and what deleting them takes along, reset.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <vector>

#include "common/text/wide_text.h"
#include "markup/import_engine.h"
#include "markup/import_tag_handlers.h"
#include "tests/markup/import_test_util.h"
#include "tests/support/wide_text.h"

namespace {

using importtest::Describe;

// ---- tag tables ---------------------------------------------------------------------------------

TEST(ImportTagTables, HoldEveryTagOnceWithItsHandler) {
    // One count fewer in the map than in the list is the proof of a single duplicate: 111 items
    // under 110 names, with EPIGRAPH counted twice, leaves no room for a second repeated name.
    QivImport engine;
    EXPECT_EQ(engine.tagsA.count, 111);
    EXPECT_EQ(engine.tagsB.count, 31);  // with DC:LANGUAGE, META and their ends
    std::map<std::u16string, int> counts;
    for (const QivTagItem* item = engine.tagsA.first; item; item = item->next) {
        ++counts[item->name.ToWideString()];
        // The list links items of the base type, so the cast is needed to reach the pointer back
        // to the owning engine.
        EXPECT_EQ(static_cast<const QivTagItemA*>(item)->object, &engine);
    }
    EXPECT_EQ(counts[u"EPIGRAPH"], 2);
    EXPECT_EQ(counts.size(), 110u);  // only EPIGRAPH twice

    // Gives null both for a name that is not in the table and for an entry without a handler, so
    // the null rows below do not tell the two apart.
    const auto handlerA = [&engine](const char16_t* name) {
        const auto* item = static_cast<QivTagItemA*>(engine.tagsA.Find(name));
        return item ? item->handler : nullptr;
    };
    struct Case {
        const char16_t* name;
        QivImportTagHandler handler;
    };
    // The lookup itself minds case: "br" finds no handler although BR has one. Tags such as "<Br>"
    // in the dispatch cases still work, so their names reach the table in upper case.
    const Case cases[] = {
        {u"P", TagBlockBreak},       {u"BR", TagLineBreak},       {u"BR/", TagLineBreak},
        {u"EMPTY-LINE/", TagLineBreak}, {u"/DIV", TagBlankBreak}, {u"/SUP", TagBlankBreak},
        {u"TD", TagBlockBreak},      {u"/POEM", TagBlockBreak},   {u"EPIGRAPH", TagBlockBreak},
        {u"HTML", TagHtml},          {u"FICTIONBOOK", TagHtml},   {u"/FIRST-NAME", TagNamePartEnd},
        {u"/MIDDLE-NAME", TagNamePartEnd}, {u"A", TagA},          {u"/H6", TagH6End},
        {u"META", TagMeta},          {u"/P", nullptr},            {u"FIRST-NAME", nullptr},
        {u"br", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(handlerA(c.name), c.handler) << importtest::Utf8(c.name);

    // The lookup finds the first of two equal names.
    const QivTagItem* firstEpigraph = nullptr;
    for (const QivTagItem* item = engine.tagsA.first; item && !firstEpigraph; item = item->next)
        if (item->name == QivWideString(u"EPIGRAPH"))
            firstEpigraph = item;
    EXPECT_EQ(engine.tagsA.Find(u"EPIGRAPH"), firstEpigraph);

    const auto* rootFile = static_cast<QivTagItemB*>(engine.tagsB.Find(u"ROOTFILE"));
    // An assertion that ends the test here, since the next line dereferences the pointer.
    ASSERT_NE(rootFile, nullptr);
    EXPECT_EQ(rootFile->handler, PackageRootFile);
    EXPECT_EQ(static_cast<QivTagItemB*>(engine.tagsB.Find(u"DC:CREATOR"))->handler, PackageDcCreator);
}

// ---- dispatch ---------------------------------------------------------------------------------------

struct DispatchCase {
    // Also the source of the test's name, so two cases must not share the same words.
    const char* what;
    const char* markup;
    const char* items;  // after every tag was dispatched
};

class ImportDispatch : public ::testing::TestWithParam<DispatchCase> {};

// The three rules are added before dispatch because opening tags look them up by class. One sets
// bold, one is tied to the element P and so is not found through the bare class, and one has an
// empty mask, which gives the class markers but no style.
TEST_P(ImportDispatch, LeavesTheItems) {
    const DispatchCase& c = GetParam();
    QivImport engine;
    engine.AddCssRule(u".note", kStyleBold, kStyleBold);
    engine.AddCssRule(u"p.other", kStyleItalic, kStyleItalic);
    engine.AddCssRule(u".quiet", 0, 0);
    importtest::DecodeUtf8(engine, c.markup);
    importtest::DispatchAllTags(engine);
    EXPECT_EQ(Describe(engine), c.items);
}

// Markers 23 and 24 bracket an element with a class, and I9 and I10 bracket the style its rule
// opens. For "<p class=note>x</p>" that is M23, I9, the line break of P, M1 for bold, the text,
// then I10 and M24. The same P without a class writes no break at the start of a document, but
// here the class items already stand before it. A class without a matching rule, such as ".other",
// still gets its M23 and M24.
const DispatchCase kDispatchCases[] = {
    {"empty-element slash", "a<br/>b", "T\"a\" L T\"b\""},
    {"empty-element blank", "a<BR />b", "T\"a\" L T\"b\""},
    {"lower case", "a<Br>b", "T\"a\" L T\"b\""},
    {"block break not twice", "a<br><p>b", "T\"a\" L T\"b\""},
    {"block break not first", "<p>b", "T\"b\""},
    {"blank break", "a</div>b", "T\"a\" B1 T\"b\""},
    {"blank break after blank", "a </div>b", "T\"a\" B1 T\"b\""},
    {"closing P has no handler", "<p>x</p>y", "T\"x\" T\"y\""},
    {"closing without opening", "x</b>y", "T\"x\" T\"y\""},
    {"class with a rule", "<p class=note>x</p>",
     "M23\".note\" I9 L M1 T\"x\" I10 M24\".note\""},
    {"class case and quotes", "<span CLASS=\"NOTE\">x</span>",
     "M23\".NOTE\" I9 M1 T\"x\" I10 M24\".NOTE\""},
    {"selector with element never matches", "<p class=other>x</p>",
     "M23\".other\" L T\"x\" M24\".other\""},
    {"rule without bits opens no style", "<i class=quiet>x</i>", "M23\".quiet\" T\"x\" M24\".quiet\""},
    {"outer closed first: inner end markers first", "<div class=a><i class=c>x</div>y",
     "M23\".a\" M23\".c\" T\"x\" B1 M24\".c\" M24\".a\" T\"y\""},
    {"closes the innermost of a name", "<i class=o><i class=i>x</i>y</i>",
     "M23\".o\" M23\".i\" T\"x\" M24\".i\" T\"y\" M24\".o\""},
    {"empty element closes at once", "<img class=c/>x", "M23\".c\" M24\".c\" T\"x\""},
    {"declarations open nothing", "<!DOCTYPE html><?xml x?>y</html>", "T\"y\""},
    {"an ISMAP before CLASS", "<img ismap class=c>x</img>", "M23\".c\" T\"x\" M24\".c\""},
};

// The prefix makes the suite "Cases/ImportDispatch", which keeps it apart from the plain TESTs
// below that use the name ImportDispatch without this fixture class.
INSTANTIATE_TEST_SUITE_P(Cases, ImportDispatch, ::testing::ValuesIn(kDispatchCases),
                         [](const ::testing::TestParamInfo<DispatchCase>& info) {
                             // GoogleTest takes only letters, digits and underscores in a
                             // parameter name, while the descriptions hold blanks and punctuation.
                             return importtest::CaseName(info.param.what);
                         });

TEST(ImportDispatch, KeepsTheOpenElements) {
    QivImport engine;
    importtest::DecodeUtf8(engine, "<html><body><b>x<br/><i>y</b>z");
    importtest::DispatchAllTags(engine);
    // </b> closed B and the I inside it; BR/ closed itself.
    std::vector<std::string> open;
    // The list runs from the outermost element to the innermost, which is why BODY must also be
    // lastElement.
    for (const QivImportClass* element = engine.firstElement; element; element = element->next)
        open.push_back(importtest::Utf8(element->name.View()));
    EXPECT_EQ(open, (std::vector<std::string>{"HTML", "BODY"}));
    EXPECT_EQ(engine.FindOpenElement(u"BODY"), engine.lastElement);
    EXPECT_EQ(engine.FindOpenElement(u"B"), nullptr);
}

// Random opening and closing tags: the element each closing tag closes, and the end markers, are
// those of a search of the stack from the innermost outward.
TEST(ImportDispatch, ClosesWhatAStackSearchCloses) {
    // A fixed seed makes the same markup on every run, so a failing round can be repeated.
    std::mt19937 random(16);
    // Tags without handlers: they insert nothing.
    const char* names[] = {"i", "small", "span", "big", "font"};
    // One engine serves all rounds, so elements left open by a round also test that Reset clears
    // them.
    QivImport engine;
    for (int round = 0; round < 40; ++round) {
        std::string markup;
        std::string expected;
        std::vector<std::pair<std::string, int>> stack;  // name, class number
        for (int step = 0; step < 60; ++step) {
            const std::string name = names[random() % 5];
            // Two tags in three open an element on average, so the stack grows deep enough for
            // closing tags to reach past several inner elements.
            if (random() % 3 != 0) {
                // The step number is unique within a round, so every marker names exactly one
                // element even when the same tag is nested in itself.
                const int number = step;
                markup += "<" + name + " class=c" + std::to_string(number) + ">";
                expected += "M23\".c" + std::to_string(number) + "\" ";
                stack.emplace_back(name, number);
            } else {
                markup += "</" + name + ">";
                // Counts down with an unsigned index: the test comes before the decrement, so the
                // loop ends after index 0 without wrapping into the body. If no name matches,
                // nothing is expected and the stack stays as it is.
                for (size_t i = stack.size(); i-- > 0;) {
                    if (stack[i].first != name)
                        continue;
                    // Everything from the innermost element down to the match is closed, the match
                    // included. With i.c0, span.c1, i.c2, big.c3 open, "</span>" gives the end
                    // markers c3, c2, c1 and leaves i.c0.
                    for (size_t k = stack.size(); k-- > i;)
                        expected += "M24\".c" + std::to_string(stack[k].second) + "\" ";
                    stack.resize(i);
                    break;
                }
            }
        }
        engine.Reset();
        importtest::DecodeUtf8(engine, markup);
        importtest::DispatchAllTags(engine);
        // Takes off the trailing blank; the check is needed because pop_back on an empty string is
        // undefined.
        if (!expected.empty())
            expected.pop_back();
        // The markup is printed on failure, as it exists nowhere else in the source.
        ASSERT_EQ(Describe(engine), expected) << markup;
        // Elements still open write no end marker, so the item comparison alone would not show a
        // wrong stack depth.
        size_t open = 0;
        for (const QivImportClass* element = engine.firstElement; element; element = element->next)
            ++open;
        EXPECT_EQ(open, stack.size());
    }
}

TEST(ImportStyleMarkers, OnOrOffPerBitInReverseOrder) {
    QivImport engine;
    QivImportItem* item = engine.AppendItem(kItemText);
    // The second argument is the mask of bits to write and the third says which of them are on.
    // Two of the four masked bits are on, giving markers 1 and 5; the other two are off, giving 4
    // and 8. The markers follow the item, highest bit first.
    engine.InsertStyleMarkers(item, 0x0F, kStyleBold | kStyleUnderline);
    EXPECT_EQ(Describe(engine), "T\"\" M8 M5 M4 M1");
    // With an empty mask no marker is written, whatever the on bits say, so the list is the same
    // as before.
    engine.InsertStyleMarkers(item, 0, 0x0F);
    EXPECT_EQ(Describe(engine), "T\"\" M8 M5 M4 M1");
}

TEST(ImportCssRules, FirstOfEqualSelectorsWinsWithoutRegardToCase) {
    QivImport engine;
    QivImportCSS* first = engine.AddCssRule(u".Note", kStyleBold, kStyleBold);
    engine.AddCssRule(u".NOTE", kStyleItalic, kStyleItalic);
    // Both rules match, and comparing the pointer shows that the earlier one is returned rather
    // than overwritten or merged.
    EXPECT_EQ(engine.FindCssRule(u".note"), first);
    // The dot is part of the selector, so a bare class name does not match a class rule.
    EXPECT_EQ(engine.FindCssRule(u"note"), nullptr);
    engine.ClearCssRules();
    EXPECT_EQ(engine.FindCssRule(u".note"), nullptr);
    EXPECT_EQ(engine.firstRule, nullptr);
}

// ---- marks ------------------------------------------------------------------------------------------

// Items t0..t5 with marks pushed before t1 (code 5), t2 (code 7), t3 (code 5), t4 (code 9).
struct MarkFixture {
    // Owns the items and marks; the two arrays below hold plain pointers that are valid only as
    // long as the engine keeps those records.
    QivImport engine;
    QivImportItem* text[6];
    QivImportStyle* marks[4];
    MarkFixture() {
        for (int i = 0; i < 6; ++i) {
            text[i] = engine.AppendItem(kItemText);
            text[i]->text = QivWideString(std::u16string(1, char16_t(u'0' + i)));
        }
        // Code 5 stands on both sides of 7, so that a search from the innermost mark and one for
        // the outermost bound give different marks.
        const uint8_t codes[4] = {5, 7, 5, 9};
        for (int i = 0; i < 4; ++i) {
            // A push puts an item of its own, shown as I7, in front of the given one. So marks[i]
            // sits between text[i] and text[i + 1].
            marks[i] = engine.PushItemMark(text[i + 1], codes[i]);
            // The letters a to d identify the marks, so the text saved by a pop tells which one
            // was popped.
            marks[i]->text = QivWideString(std::u16string(1, char16_t(u'a' + i)));
        }
    }
};

TEST(ImportMarks, FindGivesTheInnermostOfACode) {
    MarkFixture f;
    EXPECT_EQ(Describe(f.engine), "T\"0\" I7 T\"1\" I7 T\"2\" I7 T\"3\" I7 T\"4\" T\"5\"");
    // Two marks have code 5, and the later one, before t3, is the innermost.
    EXPECT_EQ(f.engine.FindItemMark(5), f.marks[2]);
    EXPECT_EQ(f.engine.FindItemMark(7), f.marks[1]);
    EXPECT_EQ(f.engine.FindItemMark(6), nullptr);
}

TEST(ImportMarks, PopDropsTheMarksAboveAndLeavesTheirItemsEmpty) {
    MarkFixture f;
    // Code 7 within 5: the outermost 5 bounds, the 7 above it is found.
    EXPECT_EQ(f.engine.PopItemMark(5, 7), f.text[2]);
    EXPECT_EQ(f.engine.savedMarkText, QivWideString(u"b"));
    // The popped mark's own item is gone from between t1 and t2. The items of the two marks above
    // it stay in the list but turn into kind 0, so positions before t3 and t4 are kept.
    EXPECT_EQ(Describe(f.engine), "T\"0\" I7 T\"1\" T\"2\" I0 T\"3\" I0 T\"4\" T\"5\"");
    EXPECT_EQ(f.engine.lastMark, f.marks[0]);
    EXPECT_EQ(f.engine.FindItemMark(9), nullptr);
    EXPECT_EQ(f.engine.FindItemMark(5), f.marks[0]);
}

TEST(ImportMarks, PopFindsNothingOutsideItsBound) {
    struct Case {
        // The code whose outermost mark bounds the search; 0 means the whole stack is searched.
        uint8_t outer;
        uint8_t code;
        bool found;
    };
    const Case cases[] = {
        {0, 5, true},   // no bound: the innermost 5
        {7, 5, true},   // the 5 above the 7
        {9, 5, false},  // no 5 above the 9
        {5, 5, true},   // the inner 5 above the outer one
        {3, 5, false},  // no mark of the bounding code
        {0, 4, false},
    };
    for (const Case& c : cases) {
        // A fresh fixture for every case, because a pop that succeeds drops marks the next case
        // would need.
        MarkFixture f;
        const std::string before = Describe(f.engine);
        QivImportItem* result = f.engine.PopItemMark(c.outer, c.code);
        EXPECT_EQ(result != nullptr, c.found) << int(c.outer) << " " << int(c.code);
        // A pop that finds nothing must leave the items as they were, including those of marks
        // above the bound.
        if (!c.found) {
            EXPECT_EQ(Describe(f.engine), before);
        }
    }
}

TEST(ImportMarks, NodeMarksPopOnTheirSide) {
    QivImport engine;
    QivImportOEB* nodes[4];
    // The loop variable is a reference to the pointer, so the assignment fills the array itself.
    for (QivImportOEB*& node : nodes)
        node = engine.AppendNode(kItemText);
    QivImportStyle* outer = engine.PushNodeMark(nodes[1], 8);
    QivImportStyle* inner = engine.PushNodeMark(nodes[2], 13);
    engine.PushNodeMark(nodes[3], 14);
    EXPECT_EQ(engine.FindNodeMark(13), inner);
    // Item marks and node marks share one stack, but a search on one side passes over marks of the
    // other.
    EXPECT_EQ(engine.FindItemMark(13), nullptr);
    EXPECT_EQ(engine.PopNodeMark(8, 13), nodes[2]);
    // The node of the mark above stays as an empty node; the popped one's node is gone.
    std::vector<int> kinds;
    for (const QivImportOEB* node = engine.firstNode; node; node = node->next)
        kinds.push_back(node->kind);
    // From the left: nodes[0], the node of mark 8 (kind 6), nodes[1], nodes[2], the emptied node
    // of mark 14 (kind 0), and nodes[3]. The node of the popped mark 13 would have stood between
    // nodes[1] and nodes[2].
    EXPECT_EQ(kinds, (std::vector<int>{1, 6, 1, 1, 0, 1}));
    EXPECT_EQ(engine.lastMark, outer);
    EXPECT_EQ(engine.PopNodeMark(0, 8), nodes[1]);
    EXPECT_EQ(engine.firstMark, nullptr);
}

TEST(ImportMarks, DeletingAnAnchorTakesItsMarkAlong) {
    QivImport engine;
    QivImportItem* text = engine.AppendItem(kItemText);
    QivImportStyle* mark = engine.PushItemMark(text, 30);
    // Ties the mark to a node as well, with pointers in both directions, so that one deletion has
    // an item, a mark and a node to remove.
    mark->node = engine.AppendNode(kNodeMark);
    mark->node->mark = mark;
    engine.DeleteItem(mark->item);
    EXPECT_EQ(engine.firstMark, nullptr);
    EXPECT_EQ(engine.firstNode, nullptr);
    // Both lookups run after the deletion to show that the code no longer leads to the removed
    // mark.
    EXPECT_EQ(engine.FindItemMark(30), nullptr);
    EXPECT_EQ(engine.PopItemMark(0, 30), nullptr);
}

// Random pushes and pops against a plain list: the pop result and the marks left.
TEST(ImportMarks, PopAgreesWithALinearSearch) {
    std::mt19937 random(7);
    QivImport engine;
    for (int round = 0; round < 200; ++round) {
        engine.Reset();
        // Outermost mark first. The item after the mark is stored because that is what a pop
        // returns.
        std::vector<std::pair<uint8_t, QivImportItem*>> model;  // code, the item after the mark
        for (int step = 0; step < 40; ++step) {
            const uint8_t code = uint8_t(1 + random() % 4);
            if (random() % 3 != 0) {
                QivImportItem* item = engine.AppendItem(kItemText);
                engine.PushItemMark(item, code);
                model.emplace_back(code, item);
                continue;
            }
            // One value more than there are codes: 0 stands for no bound, 1 to 4 for a bounding
            // code, which may be absent from the stack.
            const uint8_t outer = uint8_t(random() % 5);
            size_t bound = 0;
            bool bounded = outer == 0;
            // Stops at the first, thus outermost, mark of the bounding code and sets the bound
            // just above it. With codes 2, 1, 2, 3, outer 2 and code 2, the bound is 1 and the
            // search from the end finds index 2; two marks are left.
            for (size_t i = 0; i < model.size() && !bounded; ++i)
                if (model[i].first == outer) {
                    bound = i + 1;
                    bounded = true;
                }
            QivImportItem* expected = nullptr;
            size_t at = model.size();
            // Without a mark of the bounding code nothing may be popped, even if the wanted code
            // is on the stack.
            if (bounded)
                for (size_t i = model.size(); i-- > bound;)
                    if (model[i].first == code) {
                        expected = model[i].second;
                        at = i;
                        break;
                    }
            ASSERT_EQ(engine.PopItemMark(outer, code), expected) << round << " " << step;
            // Drops the popped mark together with all above it, as the engine does.
            if (expected)
                model.resize(at);
        }
        size_t marks = 0;
        for (const QivImportStyle* mark = engine.firstMark; mark; mark = mark->next)
            ++marks;
        EXPECT_EQ(marks, model.size());
    }
}

// ---- records ------------------------------------------------------------------------------------------

TEST(ImportRecords, DeletingOneEndOfAStyleStateTakesTheOtherAlong) {
    // Both directions are tried, since the state reaches each item through a different pointer.
    for (bool deleteStart : {true, false}) {
        QivImport engine;
        QivImportStyleState* state = engine.AddStyleState(kStyleBold);
        QivImportItem* start = engine.AppendItem(kItemStyleStart);
        engine.AppendItem(kItemText);
        QivImportItem* end = engine.AppendItem(kItemStyleEnd);
        // The links must run both ways: an item leads to its state, and the state to the item at
        // the other end.
        start->state = end->state = state;
        state->startItem = start;
        state->endItem = end;
        engine.DeleteItem(deleteStart ? start : end);
        EXPECT_EQ(Describe(engine), "T\"\"");
        EXPECT_EQ(engine.firstState, nullptr);
    }
}

TEST(ImportRecords, LinksAndPicturesByNameWithoutRegardToCase) {
    QivImport engine;
    QivImportImage* plain = engine.AddImage(u"images/A.jpg", false);
    QivImportImage* embedded = engine.AddImage(u"IMAGES/a.JPG", true);
    // A picture with a default-constructed name is added so that the search for such a name below
    // has a record it could wrongly return.
    engine.AddImage(QivWideString(), false);
    EXPECT_EQ(engine.FindImage(u"images/a.jpg", false), plain);
    EXPECT_EQ(engine.FindImage(u"images/a.jpg", true), embedded);
    EXPECT_EQ(engine.FindImage(u"images/b.jpg", false), nullptr);
    EXPECT_EQ(engine.FindImage(QivWideString(), false), nullptr);
    // Embedded first among equal names.
    EXPECT_EQ(engine.imageTree.First(), embedded);

    QivImportItem* anchor = engine.AppendItem(kItemAnchor);
    QivImportUrl* url = engine.AddUrl(u"ch1.html#x");
    // As with style states, the anchor and its link record point at each other, which lets the
    // deletion of the anchor find the record.
    anchor->url = url;
    url->item = anchor;
    engine.DeleteItem(anchor);
    // The record is kept in a list and in a tree, and must leave both, or the tree would lead to a
    // deleted record.
    EXPECT_EQ(engine.urls.first, nullptr);
    EXPECT_TRUE(engine.urlTree.Empty());
}

TEST(ImportRecords, ResetEmptiesTheDocumentAndKeepsTheTables) {
    QivImport engine;
    // Fills the document with records of many kinds first, so that the null checks after the reset
    // have something to prove.
    engine.AppendAnsiText("<p class=x>text</p>");
    engine.AppendMarker(kMarkerBoldOn);
    engine.DecodeChunks(engine.spellCheck.FindCodepage(1252), 0);
    importtest::DispatchAllTags(engine);
    engine.AddImage(u"a.png", false);
    engine.AddUrl(u"a.html");
    engine.AddCssRule(u".x", 1, 1);
    engine.PushItemMark(nullptr, 3);
    engine.PushNodeMark(nullptr, 3);
    engine.documentTitle = u"Title";
    engine.preformatted = true;
    engine.pictureFolder = true;
    engine.headerLanguage = u"Russian";
    engine.Reset();
    EXPECT_EQ(engine.firstItem, nullptr);
    EXPECT_EQ(engine.firstMark, nullptr);
    EXPECT_EQ(engine.images.first, nullptr);
    EXPECT_EQ(engine.urls.first, nullptr);
    EXPECT_EQ(engine.firstRule, nullptr);
    EXPECT_EQ(engine.firstChunk, nullptr);
    EXPECT_EQ(engine.firstNode, nullptr);
    EXPECT_EQ(engine.firstElement, nullptr);
    EXPECT_TRUE(engine.documentTitle.IsEmpty());
    EXPECT_FALSE(engine.preformatted);
    EXPECT_FALSE(engine.pictureFolder);
    EXPECT_EQ(engine.headerLanguage, QivWideString(u"Russian"));  // survives, as the saved mark text does
    // The tag tables are filled when the engine is constructed and must outlast a reset, or later
    // tags would find no handlers.
    EXPECT_EQ(engine.tagsA.count, 111);
    // The engine works on after a reset.
    importtest::DecodeUtf8(engine, "a<br>b");
    importtest::DispatchAllTags(engine);
    EXPECT_EQ(Describe(engine), "T\"a\" L T\"b\"");
}

TEST(ImportRecords, ChunkShrinkAndResize) {
    QivImportBin chunk;
    chunk.kind = kChunkWide;
    chunk.Resize(8);
    chunk.units[0] = u'a';
    chunk.units[1] = u'b';
    chunk.used = 2;
    // Shrinking cuts the capacity from 8 to the 2 units in use.
    chunk.Shrink();
    EXPECT_EQ(chunk.capacity, 2);
    chunk.Resize(4);
    // The length is given because the literal holds zero units, at which a constructor without a
    // length would stop. Growing keeps "ab" and fills the new units with zero.
    EXPECT_EQ(std::u16string(chunk.units.get(), 4), std::u16string(u"ab\0\0", 4));
    chunk.used = 4;
    // Resizing below the used count lowers that count too, from 4 to 1, so it does not point past
    // the data.
    chunk.Resize(1);
    EXPECT_EQ(chunk.used, 1);
    EXPECT_EQ(chunk.units[0], u'a');
    chunk.Resize(0);
    EXPECT_EQ(chunk.units, nullptr);
    EXPECT_EQ(chunk.capacity, 0);
    chunk.used = 0;
    // Nothing is used in the three new units, so shrinking releases the buffer altogether.
    chunk.Resize(3);
    chunk.Shrink();
    EXPECT_EQ(chunk.units, nullptr);
    // Markers hold no data: left alone.
    QivImportBin marker;
    marker.kind = 7;
    marker.Resize(10);
    EXPECT_EQ(marker.capacity, 0);
}

// Hands out the item pool's blocks from one arena of the test's, each block above the one before
// it or each below it: where the blocks lie is the test's choice, not the allocator's.
class BlockArena {
public:
    explicit BlockArena(bool falling) : falling_(falling) {}

    // The returned function holds a pointer to this arena, so the arena must outlive every engine
    // that uses it and must not be moved.
    QivImportBlockSource Source() {
        return [this](size_t bytes) { return Take(bytes); };
    }
    // Lets the test confirm that the engine took its memory from here; otherwise the rising and
    // falling runs might test the same layout.
    bool Holds(const void* p) const {
        const auto* byte = static_cast<const std::byte*>(p);
        return byte >= bytes_.get() && byte < bytes_.get() + kSize;
    }

private:
    static constexpr size_t kSize = size_t(4) << 20;

    void* Take(size_t bytes) {
        // Rounds up to a multiple of 64, so 100 bytes take 128. Offsets then stay multiples of 64
        // in both directions.
        bytes = (bytes + 63) / 64 * 64;
        // Subtracting from the size cannot wrap, because used_ does not exceed kSize; adding bytes
        // to used_ first could.
        if (bytes > kSize - used_)
            throw std::bad_alloc();
        used_ += bytes;
        // used_ already includes the new block. For two blocks of 128 bytes, rising order gives
        // offsets 0 and 128, falling order kSize - 128 and kSize - 256.
        return bytes_.get() + (falling_ ? kSize - used_ : used_ - bytes);
    }

    bool falling_;
    size_t used_ = 0;
    // The bytes are left uninitialized, as from a plain allocation. The arena releases them all
    // together when it is destroyed.
    std::unique_ptr<std::byte[]> bytes_ = std::make_unique_for_overwrite<std::byte[]>(kSize);
};

// The items made after a piece is dropped lie one after another in memory, whatever order the
// piece's items were deleted in, and none takes the place of an item held for the next piece:
// walks over a late piece of a long text touch memory as those over the first piece did. The
// pool's blocks hold 4,096 items each and lie in rising or falling order of address, as the
// allocator may place them; the held items lie in one block, or across two or three, as the
// tail of a piece of a long text may.
TEST(ImportItems, ItemsAfterADroppedPieceFollowOneAnother) {
    struct Case {
        int piece;  // items dropped
        int held;   // items held after them
    };
    // Counted in blocks of 4,096: items 9,000 to 9,999 lie inside the third block, 4,000 to 4,199
    // cross the first border, and 3,000 to 8,999 begin in the first block and end in the third.
    const Case cases[] = {
        {9000, 1000},  // one block
        {4000, 200},   // across the first two
        {3000, 6000},  // across three
    };
    for (const Case& c : cases) {
        for (const bool falling : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.piece << " dropped, " << c.held << " held, blocks "
                                            << (falling ? "falling" : "rising"));
            // Declared before the engine, so it is destroyed after it and the engine's items stay
            // in valid memory to the end.
            BlockArena arena(falling);
            QivImport engine(arena.Source());
            std::vector<QivImportItem*> piece;
            for (int i = 0; i < c.piece; ++i)
                piece.push_back(engine.AppendItem(kItemText));
            ASSERT_TRUE(arena.Holds(piece.front()));
            std::set<const QivImportItem*> held;
            for (int i = 0; i < c.held; ++i)
                held.insert(engine.AppendItem(kItemBlanks));
            // Must come before the deletions, because the last item of the piece marks where the
            // held ones begin.
            engine.HoldItemsAfter(piece.back());
            std::shuffle(piece.begin(), piece.end(), std::mt19937(1));  // as the line cuts delete them
            for (QivImportItem* item : piece)
                engine.DeleteItem(item);
            engine.DropItems();
            std::vector<QivImportItem*> next;
            // More than two blocks' worth, so the new items have to run through reused places and
            // across block borders.
            for (int i = 0; i < 9000; ++i)
                next.push_back(engine.AppendItem(kItemText));
            int jumps = 0;
            // Counts neighbours in the list that are not neighbours in memory. 9,000 items need at
            // least three blocks, so with falling blocks at least two jumps cannot be avoided, and
            // held items in the way add more. Handing places out in the shuffled order of deletion
            // would give thousands.
            for (size_t i = 0; i + 1 < next.size(); ++i)
                jumps += next[i + 1] != next[i] + 1;
            EXPECT_LE(jumps, 4) << "a jump at most where a held item or a block of the pool is";
            for (const QivImportItem* item : next)
                ASSERT_EQ(held.count(item), 0u) << "a held item's place was given again";
            // Puts the held items back behind the new ones, so the walk below starts after the
            // last new item.
            engine.RestoreHeldItems();
            int heldCount = 0, walked = 0;
            // The limit lets the walk go one step past the expected count, enough to fail the
            // check if the list is too long, and ends it even if the list runs in a circle.
            for (const QivImportItem* item = next.back()->next; item && walked <= c.held;
                 item = item->next, ++walked)
                heldCount += held.count(item) == 1 && item->kind == kItemBlanks;
            EXPECT_EQ(walked, c.held) << "the held items end the list";
            EXPECT_EQ(heldCount, c.held);
        }
    }
}

}  // namespace
