#include "book/reformat_text.h"

#include <algorithm>

QivReformatTextChar::QivReformatTextChar(QivReformatTextWord* owner, char16_t code, int32_t width)
    : QivReformatTextChar(owner, code, width, nullptr)
{
}

QivReformatTextChar::QivReformatTextChar(QivReformatTextWord* owner, char16_t code, int32_t width,
                                         QivReformatTextChar* before)
    : Code(code), Width(width), Owner(owner)
{
    Next = before;
    Prev = before ? before->Prev : owner->LastChar;
    (Prev ? Prev->Next : owner->FirstChar) = this;
    (Next ? Next->Prev : owner->LastChar) = this;
    ++owner->CharCount;
    owner->Width += owner->CharShare(width);
}

QivReformatTextChar::~QivReformatTextChar()
{
    (Prev ? Prev->Next : Owner->FirstChar) = Next;
    (Next ? Next->Prev : Owner->LastChar) = Prev;
    --Owner->CharCount;
    Owner->Width -= Owner->CharShare(Width);
}

QivReformatTextWord::QivReformatTextWord(QivReformatText* owner, QivReformatTextWord* before) : Owner(owner)
{
    Next = before;
    Prev = before ? before->Prev : owner->LastWord;
    (Prev ? Prev->Next : owner->FirstWord) = this;
    (Next ? Next->Prev : owner->LastWord) = this;
}

QivReformatTextWord::~QivReformatTextWord()
{
    Clear();
    (Prev ? Prev->Next : Owner->FirstWord) = Next;
    (Next ? Next->Prev : Owner->LastWord) = Prev;
}

void QivReformatTextWord::Clear()
{
    while (LastChar)
        delete LastChar;
}

int32_t QivReformatTextWord::CharShare(int32_t charWidth) const
{
    return std::max(1, charWidth + LetterSpacing);
}

void QivReformatText::Clear()
{
    while (LastWord)
        delete LastWord;
}
