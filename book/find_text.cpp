/*
 * Splits a phrase into words at units up to U+0020; Clear resets words and positions but leaves
 * State and Extra alone.
 */
#include "book/find_text.h"

void QivFindText::Clear()
{
    for (int64_t& p : Positions)
        p = 0;
    Words.clear();
}

void QivFindText::SetPhrase(const QivWideString& text)
{
    Clear();
    int n = text.Length();
    int i = 0;
    while (i < n) {
        while (i < n && text[i] <= 0x20)
            ++i;
        int start = i;
        while (i < n && text[i] > 0x20)
            ++i;
        if (i > start)
            Words.push_back(text.SubString(start, i - start));
    }
}
