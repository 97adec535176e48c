/*
 * Checks a doubly linked list of text lines that link themselves in on construction and out on
 * deletion. Each state is read through Lines, which also verifies the links, so a broken backward
 * chain shows up in whichever test caused it.
 */
#include "common/text/text_lines.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Walks the list in both directions and compares the two results with each other and with the
// count. A deletion that mended only the next pointers would pass the forward walk but fail here.
std::vector<std::u16string> Lines(const QivTextW& text) {
    std::vector<std::u16string> lines;
    for (QivTextLineW* line = text.first; line; line = line->next)
        lines.push_back(line->text.ToWideString());
    std::vector<std::u16string> backwards;
    for (QivTextLineW* line = text.last; line; line = line->previous)
        backwards.insert(backwards.begin(), line->text.ToWideString());
    EXPECT_EQ(lines, backwards);
    EXPECT_EQ(int(lines.size()), text.count);
    return lines;
}

TEST(QivTextW, LinesLinkAndUnlinkThemselves) {
    QivTextW text;
    new QivTextLineW(&text, QivWideString(u"one"));
    auto* two = new QivTextLineW(&text, QivWideString(u"two"));
    new QivTextLineW(&text, QivWideString(u"three"));
    EXPECT_EQ(Lines(text), (std::vector<std::u16string>{u"one", u"two", u"three"}));

    // Removes a middle line, then the first, then the only one left, since each case mends
    // different pointers.
    delete two;
    EXPECT_EQ(Lines(text), (std::vector<std::u16string>{u"one", u"three"}));
    delete text.first;
    EXPECT_EQ(Lines(text), (std::vector<std::u16string>{u"three"}));
    delete text.last;
    EXPECT_EQ(Lines(text), std::vector<std::u16string>{});
    EXPECT_EQ(text.first, nullptr);
    EXPECT_EQ(text.last, nullptr);

    // With no owner the line joins no list, so it can live on the stack.
    QivTextLineW loose(nullptr, QivWideString(u"free"));
    EXPECT_EQ(loose.next, nullptr);
}

TEST(QivTextW, ClearDeletesEveryLine) {
    QivTextW text;
    for (int i = 0; i < 100; ++i)
        new QivTextLineW(&text, QivWideString(u"line"));
    EXPECT_EQ(text.count, 100);
    text.Clear();
    EXPECT_EQ(text.count, 0);
    EXPECT_EQ(text.first, nullptr);
    // A cleared list has to be usable again, which would fail if last still pointed to a deleted
    // line.
    new QivTextLineW(&text, QivWideString(u"again"));
    EXPECT_EQ(Lines(text), std::vector<std::u16string>{u"again"});
    // The destructor deletes what is left (the sanitizer build checks for leaks).
}

}  // namespace
