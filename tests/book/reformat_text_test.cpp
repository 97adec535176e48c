#include "book/reformat_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ReformatText, CharactersKeepTheWordWidthRule) {
    QivReformatText text;
    auto* word = new QivReformatTextWord(&text);
    word->LetterSpacing = -3;
    // Shares: max(1, 10 - 3) = 7, max(1, 2 - 3) = 1, max(1, 0 - 3) = 1, max(1, 5 - 3) = 2.
    new QivReformatTextChar(word, u'W', 10);
    auto* narrow = new QivReformatTextChar(word, u'i', 2);
    new QivReformatTextChar(word, u'\u200B', 0);
    new QivReformatTextChar(word, u'n', 5);
    EXPECT_EQ(word->CharCount, 4);
    EXPECT_EQ(word->Width, 11);

    delete narrow;
    EXPECT_EQ(word->CharCount, 3);
    EXPECT_EQ(word->Width, 10);
    EXPECT_EQ(word->FirstChar->Next->Code, u'\u200B');
    EXPECT_EQ(word->LastChar->Prev->Code, u'\u200B');

    word->Clear();
    EXPECT_EQ(word->CharCount, 0);
    EXPECT_EQ(word->Width, 0);
    EXPECT_EQ(word->FirstChar, nullptr);
    EXPECT_EQ(word->LastChar, nullptr);
}

TEST(ReformatText, ClearRemovesEveryWordWithItsCharacters) {
    QivReformatText text;
    for (int i = 0; i < 3; ++i) {
        auto* w = new QivReformatTextWord(&text);
        for (char16_t c : std::u16string(u"abc"))
            new QivReformatTextChar(w, c, 4);
    }
    auto* spaces = new QivReformatTextWord(&text);
    spaces->WordKind = QivReformatTextWord::kSpaces;
    spaces->CharCount = 2;
    delete text.FirstWord->Next;
    EXPECT_EQ(text.FirstWord->Next->Next, spaces);
    EXPECT_EQ(spaces->Prev->Prev, text.FirstWord);
    text.Clear();
    EXPECT_EQ(text.FirstWord, nullptr);
    EXPECT_EQ(text.LastWord, nullptr);
}

}  // namespace
