#pragma once
// The open book of the main window: opening a book's record into the reading engine, its
// reading state written back into the book file's "Options" entry and catalogue record, the
// bookmark command and the reading-time stopwatch.

#include "app/global_config.h"
#include "app/upper_windows.h"
#include "common/property_record.h"
#include "common/wide_string.h"

#include <cstdint>
#include <span>
#include <string>

class QivBookmark;
class QivContainerOpenedFile;
class QivImageList;
class QivLibraryFile;
class QivRenderParag;

// Child IDs of a book's "Options" entry besides the settings of the settings table.
enum BookOptionId : uint32_t {
    kBookOptPositionOld = 1,  // 32 bits, sign-extended; older book files
    kBookOptOffset = 2,       // the top line's place in the view, in 1/65536 of its height
    kBookOptPosition = 25,    // 64 bits, fewest bytes
    kBookOptBookmarks = 2048,
};

inline constexpr int32_t kDefaultViewOffset = 16384;  // a quarter down the view
inline constexpr int32_t kPastEndViewOffset = 49152;  // three quarters down the view

// ---- the pieces of the format, on their own ---------------------------------------------------

// The saved reading position: ID 25 in 64 bits, else ID 1 sign-extended, else firstPosition.
int64_t StoredPosition(const QivOpt& options, int64_t firstPosition);
// The view offset (ID 2, default a quarter) as a y in a view of height (arithmetic shift).
int32_t StoredOffsetY(const QivOpt& options, int32_t height);
// floor((top - first) x 100 / (size - first) + 0.5); 0 for an empty text.
int32_t PercentRead(int64_t top, int64_t first, int64_t size);
// (y x 65536) / height, truncated toward zero; a height of 0 stores a quarter.
int32_t ViewOffsetOf(int32_t y, int32_t height);

// Moves the children of record 2048 longer than 4 bytes into the list (position: the first
// 4 bytes, note: the rest as UTF-16LE) and deletes the record.
void TakeBookmarks(QivOpt& options, QivBookmark& list);
// Record 2048 holds exactly the list (none when it is empty).
void PutBookmarks(const QivBookmark& list, QivOpt& options);

// The picture table of an "Images" entry of size bytes, from its first bytes (head: at least
// up to the data area, or the whole entry when shorter). Stops at the first header, name or
// picture that would pass its bounds.
void ReadPictureTable(std::span<const uint8_t> head, uint64_t size, QivImageList& list);

// ---- the open book -----------------------------------------------------------------------------

// The clock of the stopwatch: days as a double, as the system clock gives them.
using BookClockFn = double (*)();
double SystemDateTimeNow();

// What the open book needs of the main window around it.
struct BookReaderHooks {
    // The box of a failed open: the text of the main window's key "Err00" or "Err01".
    void (*showError)(void* data, const char* key) = nullptr;
    // Copies the open book's information into the settings record (none: nothing open).
    void (*showBookInfo)(void* data) = nullptr;
    void* data = nullptr;
};

class BookReader {
public:
    BookReader(QivRenderParag& engine, QivOptions& options, const GlobalConfig& config, ReadingViewHost& view,
               BookReaderHooks hooks);
    ~BookReader();
    BookReader(const BookReader&) = delete;
    BookReader& operator=(const BookReader&) = delete;

    // 0 when the book is open; 1 when it failed, and then no book is open and nothing was
    // written. Opening the open book again does nothing.
    int OpenBookRecord(QivLibraryFile* record);
    // Writes the open book's reading state; a failure ends the process ("Error - save file").
    void SaveBookState();
    // Saves and forgets the open book.
    void CloseBook();
    // The library closed the open book's container (deleted, renamed, repacked it).
    void OnBookContainerClosed();
    // Adds a bookmark at the top of the view, with the text of the top lines or of the
    // selection (the engine's word range).
    void AddBookmarkHere();
    // Copies the open book's information into the settings record.
    void ShowBookInfo();

    void StartReadingTimer();
    void StopReadingTimer();

    QivLibraryFile* OpenBook() const { return record_; }
    const QivWideString& LastBookName() const { return lastBookName_; }
    uint64_t TextSize() const { return textSize_; }

    // Set when automatic scrolling starts while the book is open: the speed goes into the book.
    bool scrolled = false;
    bool gaugeMeasured = false;
    // Set by the library window's shut-down: nothing is saved any more.
    bool libraryShutDown = false;
    // The library options record (option 36: the "Options" entry's compression level).
    const QivOpt* libraryOptions = nullptr;
    BookClockFn clock = &SystemDateTimeNow;

private:
    bool LoadStaged(QivLibraryFile* record, bool& textOpened);
    bool ApplyOpened();
    void PlaceView();
    void Forget();
    void WriteState();
    void StoreViewState();
    void StorePerBookSettings();
    static void ContainerClosed(void* context, QivLibraryFile* book);

    QivRenderParag& engine_;
    QivOptions& options_;
    const GlobalConfig& config_;
    ReadingViewHost& view_;
    BookReaderHooks hooks_;
    QivLibraryFile* record_ = nullptr;
    QivLibraryFile* staging_ = nullptr;
    QivWideString lastBookName_;
    uint64_t firstPosition_ = 0;
    uint64_t textSize_ = 0;
    double stopwatch_ = 0;
};
