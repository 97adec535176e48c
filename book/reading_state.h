#pragma once
// The reading state a book file keeps in its "Options" entry (position, view place, bookmarks)
// and the picture table of its "Images" entry, as the open book reads and writes them.

#include <cstdint>
#include <span>

class QivBookmark;
class QivContainerOpenedFile;
class QivImageList;
class QivOpt;

// Child IDs of a book's "Options" entry besides the settings of the settings table.
enum BookOptionId : uint32_t {
    kBookOptPositionOld = 1,  // 32 bits, sign-extended; older book files
    kBookOptOffset = 2,       // the top line's place in the view, in 1/65536 of its height
    kBookOptPosition = 25,    // 64 bits, fewest bytes
    kBookOptBookmarks = 2048,
};

inline constexpr int32_t kDefaultViewOffset = 16384;  // a quarter down the view
inline constexpr int32_t kPastEndViewOffset = 49152;  // three quarters down the view

// The saved reading position: ID 25 in 64 bits, else ID 1 sign-extended, else firstPosition.
int64_t StoredPosition(const QivOpt& options, int64_t firstPosition);
// The view offset (ID 2, default a quarter) as a y in a view of height (arithmetic shift).
int32_t StoredOffsetY(const QivOpt& options, int32_t height);
// floor((top - first) x 100 / (size - first) + 0.5); 0 for an empty text.
int32_t PercentRead(int64_t top, int64_t first, int64_t size);
// (y x 65536) / height rounded up, which StoredOffsetY turns back into y; a height of 0 stores a
// quarter.
int32_t ViewOffsetOf(int32_t y, int32_t height);

// Moves the children of record 2048 longer than 4 bytes into the list (position: the first
// 4 bytes, note: the rest as UTF-16LE up to the first zero unit; an odd last byte is dropped)
// and deletes the record.
void TakeBookmarks(QivOpt& options, QivBookmark& list);
// Record 2048 holds exactly the list (none when it is empty); a bookmark with an empty note is
// written with one zero unit, so that every bookmark reads back as it was.
void PutBookmarks(const QivBookmark& list, QivOpt& options);

// The picture table of an "Images" entry of size bytes, from its first bytes (head: at least
// up to the data area, or the whole entry when shorter). Stops at the first header, name or
// picture that would pass its bounds.
void ReadPictureTable(std::span<const uint8_t> head, uint64_t size, QivImageList& list);
// The same from the opened "Images" entry (none, or fewer than 4 bytes: an empty list).
void LoadPictureTable(QivContainerOpenedFile* images, QivImageList& list);
