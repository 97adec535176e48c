/*
 * Keeps bookmarks sorted by position as they are made: an entry links itself into its owner's list
 * when constructed and unlinks itself when destroyed.
 */
#include "book/bookmark.h"

#include "common/text/wide_text.h"

QivBookmarkObject::QivBookmarkObject(QivBookmark* owner, int64_t position,
                                     const QivWideString& note)
    : Owner(owner), Position(owner->ListPosition(position)), Note(note)
{
    QivBookmarkObject* after = nullptr;
    for (QivBookmarkObject* e = owner->first; e && e->Position <= Position; e = e->next)
        after = e;
    owner->LinkAfter(this, after);
}

QivBookmarkObject::~QivBookmarkObject()
{
    Owner->Unlink(this);
}

int64_t QivBookmark::ListPosition(int64_t position) const
{
    // For example, 0x8000000500000000 is a patch position in paragraph 5.
    if (!QivIsPatchPosition(position))
        return position;
    return ParagStart ? ParagStart(ParagStartData, QivPatchParagraph(position)) : 0;
}

bool QivBookmark::AddFoundDuplicate(int64_t position, const QivWideString& note)
{
    int64_t at = ListPosition(position);
    // The order lets the scan stop early; entries sharing the position are compared until a note
    // matches.
    for (QivBookmarkObject* e = first; e && e->Position <= at; e = e->next) {
        if (e->Position == at && WideCompare(e->Note.CStr(), e->Note.Length(), note.CStr(), note.Length()) == 0)
            return true;
    }
    new QivBookmarkObject(this, at, note);
    return false;
}
