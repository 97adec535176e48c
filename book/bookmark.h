#pragma once
// The bookmark list of the open book: text positions with notes, in ascending position order;
// entries of equal position keep the order in which they were added.
//
// Positions are kept in 64 bits: a book's text may pass 4 GB. A position inside an edited
// paragraph (a patch position, whose high half has its top bit set) cannot be ordered among the
// stream positions; the list stores the start of that paragraph instead.

#include <cstdint>

#include "common/base/owner_list.h"
#include "common/text/wide_string.h"

class QivBookmark;

// The start position of a paragraph of the book's raw paragraph index, or 0 when there is no
// such paragraph.
using QivParagStartFn = int64_t (*)(void* userData, int32_t paragraph);

class QivBookmarkObject {
public:
    // Inserts the entry after the last entry whose position is at or below its own.
    QivBookmarkObject(QivBookmark* owner, int64_t position, const QivWideString& note);
    // Unlinks the entry from its list.
    ~QivBookmarkObject();
    QivBookmarkObject(const QivBookmarkObject&) = delete;
    QivBookmarkObject& operator=(const QivBookmarkObject&) = delete;

    QivBookmarkObject* next = nullptr;
    QivBookmarkObject* previous = nullptr;
    QivBookmark* Owner;
    int64_t Position;
    QivWideString Note;
    uint8_t Mark = 0;  // 1 while the entry is selected in the bookmarks window
};

// The entries are an owner list (common/base/owner_list.h).
class QivBookmark : public QivOwnerList<QivBookmarkObject> {
public:
    QivBookmark() = default;
    // Clears here: the entries' destructors reach the list through this owner.
    ~QivBookmark() { Clear(); }

    // Adds an entry unless one with this position and an equal note exists; true when it found
    // such a duplicate (nothing added), false when it added the entry.
    bool AddFoundDuplicate(int64_t position, const QivWideString& note);
    // The position as the list keeps it: a patch position becomes its paragraph's start.
    int64_t ListPosition(int64_t position) const;

    // Set by the owner of the book's paragraph index; without it a patch position maps to 0.
    QivParagStartFn ParagStart = nullptr;
    void* ParagStartData = nullptr;
};

// True for a position inside an edited paragraph's replacement text.
inline bool QivIsPatchPosition(int64_t position)
{
    return (uint64_t(position) >> 63) != 0;
}

// The paragraph number that a patch position carries.
inline int32_t QivPatchParagraph(int64_t position)
{
    return int32_t((uint64_t(position) >> 32) & 0x7FFFFFFF);
}
