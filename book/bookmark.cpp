#include "book/bookmark.h"

#include "common/wide_text.h"

QivBookmarkObject::QivBookmarkObject(QivBookmark* owner, int64_t position,
                                     const QivWideString& note)
    : Owner(owner), Position(owner->ListPosition(position)), Note(note)
{
    QivBookmarkObject* after = nullptr;
    for (QivBookmarkObject* e = owner->First; e && e->Position <= Position; e = e->Next)
        after = e;
    Prev = after;
    Next = after ? after->Next : owner->First;
    (Prev ? Prev->Next : owner->First) = this;
    (Next ? Next->Prev : owner->Last) = this;
    ++owner->Count;
}

QivBookmarkObject::~QivBookmarkObject()
{
    (Prev ? Prev->Next : Owner->First) = Next;
    (Next ? Next->Prev : Owner->Last) = Prev;
    --Owner->Count;
}

int64_t QivBookmark::ListPosition(int64_t position) const
{
    if (!QivIsPatchPosition(position))
        return position;
    return ParagStart ? ParagStart(ParagStartData, QivPatchParagraph(position)) : 0;
}

bool QivBookmark::AddFoundDuplicate(int64_t position, const QivWideString& note)
{
    int64_t at = ListPosition(position);
    for (QivBookmarkObject* e = First; e && e->Position <= at; e = e->Next) {
        if (e->Position == at && WideCompare(e->Note.CStr(), e->Note.Length(), note.CStr(), note.Length()) == 0)
            return true;
    }
    new QivBookmarkObject(this, at, note);
    return false;
}

void QivBookmark::Clear()
{
    while (Last)
        delete Last;
}
