#include "book/find_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FindText, SplitsAtUnitsUpToBlank) {
    const struct {
        const char16_t* text;
        std::vector<std::u16string> words;
    } cases[] = {
        {u"  abc\tde", {u"abc", u"de"}},
        {u"    ", {}},
        {u"", {}},
        {u"one", {u"one"}},
        {u"\r\nline one\r\n two ", {u"line", u"one", u"two"}},
        {u"a\u00A0b c\u3000d", {u"a\u00A0b", u"c\u3000d"}},  // other spaces are word characters
        {u"\x01x\x1Fy\x20z!", {u"x", u"y", u"z!"}},
    };
    for (const auto& c : cases) {
        QivFindText f;
        f.SetPhrase(c.text);
        std::vector<std::u16string> got;
        for (const QivWideString& w : f.Words)
            got.push_back(w.ToWideString());
        EXPECT_EQ(got, c.words);
    }
}

TEST(FindText, NewPhraseClearsWordsAndPositions) {
    QivFindText f;
    f.SetPhrase(u"first phrase");
    for (int64_t& p : f.Positions)
        p = 77;
    f.SetPhrase(u"second");
    ASSERT_EQ(f.Words.size(), 1u);
    for (int64_t p : f.Positions)
        EXPECT_EQ(p, 0);
    f.Clear();
    EXPECT_TRUE(f.Words.empty());
}

}  // namespace
