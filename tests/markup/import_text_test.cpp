// Item texts as slices of shared blocks: a text stays readable however its block's other texts,
// the store that filled it or the item it was cut from go (ASan reports a freed block).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "markup/import_engine.h"
#include "markup/import_text.h"

TEST(ImportText, SlicesOutliveTheirSourceAndTheStore) {
    QivImportText first;
    QivImportText tail;
    {
        QivImportTextStore store;
        first = store.Put(u"alpha");
        QivImportText word = store.Put(u"bravo");
        tail = word.Slice(2, 10);  // clamped to the end
        EXPECT_EQ(first.View(), u"alpha");
        EXPECT_EQ(word.View(), u"bravo");
    }
    EXPECT_EQ(first.View(), u"alpha");
    EXPECT_EQ(tail.View(), u"avo");

    tail = tail.Slice(1, 1);  // a slice of itself, its block held by nothing else
    EXPECT_EQ(tail.View(), u"v");
    const QivImportText& same = first;
    first = same;
    EXPECT_EQ(first.View(), u"alpha");

    EXPECT_TRUE(first.Slice(5, 1).IsEmpty());
    EXPECT_TRUE(first.Slice(-3, 0).IsEmpty());
    first = QivWideString();
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_EQ(first.View(), u"");
}

TEST(ImportText, TextsLongerThanABlockAndManyShortOnes) {
    QivImportTextStore store;
    const std::u16string longText(100000, u'x');
    const QivImportText whole = store.Put(longText);
    std::vector<QivImportText> words;
    for (int i = 0; i < 20000; ++i)
        words.push_back(store.Put(std::u16string(1 + i % 7, char16_t(u'a' + i % 26))));
    store.Close();
    EXPECT_EQ(whole.View(), longText);
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(words[size_t(i)].View(), std::u16string(1 + i % 7, char16_t(u'a' + i % 26))) << i;
}

// The pieces a line cut leaves and the items held for the next piece keep their texts when the
// items before them go and the engine starts its next document.
TEST(ImportText, ItemTextsSurviveDroppedNeighbours) {
    auto engine = std::make_unique<QivImport>();
    QivImportItem* word = engine->AppendItem(kItemText);
    word->text = engine->MakeText(u"headword");
    QivImportItem* rest = engine->SplitTextItem(word, 4);
    engine->HoldItemsAfter(word);
    engine->DropItems();  // the written piece goes; "word" was its text's first slice
    engine->RestoreHeldItems();
    ASSERT_EQ(engine->firstItem, rest);
    EXPECT_EQ(rest->text.View(), u"word");
    QivImportText kept = rest->text;
    engine.reset();
    EXPECT_EQ(kept.View(), u"word");
}
