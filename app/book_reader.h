#pragma once
// The open book of the main window: opening a book's record into the reading engine, its
// reading state written back into the book file's "Options" entry and catalogue record, the
// bookmark command and the reading-time stopwatch.

#include "app/global_config.h"
#include "app/main_startup.h"
#include "app/save_failure.h"
#include "app/upper_windows.h"
#include "view/book_view_access.h"
#include "book/reading_state.h"
#include "common/records/property_record.h"
#include "common/text/wide_string.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QivContainer;
class QivContainerSecurity;
class QivLibraryFile;
class QivRenderParag;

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
    // The open book was closed and forgotten: the window resets what it kept of it.
    void (*bookClosed)(void* data) = nullptr;
    // A save of the open book's state failed: the file and the cause, for the user. Called once
    // until a save of the book succeeds or another book is opened.
    void (*saveFailed)(void* data, const SaveFailure& failure) = nullptr;
    // A book was opened and shown.
    void (*bookOpened)(void* data) = nullptr;
};

class BookReader final : public BookStartup {
public:
    BookReader(QivRenderParag& engine, QivOptions& options, const GlobalConfig& config, BookViewComponents view,
               BookReaderHooks hooks);
    ~BookReader();
    BookReader(const BookReader&) = delete;
    BookReader& operator=(const BookReader&) = delete;

    // 0 when the book is open; 1 when it failed, and then no book is open and nothing was
    // written. Opening the open book again does nothing.
    int OpenBookRecord(QivLibraryFile* record) override;
    // Writes the open book's reading state. When the book file cannot be written the save is
    // given up, the file stays as it was, the book stays open with its state for a later save
    // (it is closed only when it cannot be read again) and the user is told (saveFailed).
    void SaveBookState();
    // The same when the state a save stores (place, per-book settings, bookmarks, patches)
    // differs from what the last save or the open found; nothing otherwise. A reading stopwatch
    // that stands stays standing.
    void SaveChangedState();
    // Saves and forgets the open book.
    void CloseBook();
    // Runs a save of the open book's entries that save makes (from BeginSave to CommitSave): a
    // container closed meanwhile is the save's, not the book's end. When save returns false the
    // save is abandoned (AbandonSave) and the book opened again from its file, or closed when it
    // cannot be read. True when save returned true; false without an open book.
    bool RunEntrySave(const std::function<bool(QivLibraryFile&)>& save);
    // The library closed the open book's container (deleted, renamed, repacked it).
    void OnBookContainerClosed();
    // Adds a bookmark at the top of the view, with the text of the top lines or of the
    // selection (the engine's word range).
    void AddBookmarkHere();
    // Copies the open book's information into the settings record.
    void ShowBookInfo();
    // The library's reading percent for the open book: the view goes to position (a quarter
    // down the view), and the saves store percent as the book's percent read, not the one of
    // the view's top, until the text moves from there.
    void GoToPercent(uint64_t position, int32_t percent);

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
    void OpenStreams(QivContainer* container, QivContainerSecurity* security);
    void ReleaseStreams();
    bool WriteSave(QivLibraryFile* record);
    bool Reattach(QivLibraryFile* record);
    bool ApplyOpened();
    void PlaceView();
    void Forget();
    // Drops the book whose file is gone: forgotten without a save, the panels told, the view empty.
    void DropBook();
    // The save itself with the user told of a failure; the stopwatch is the caller's.
    void WriteAndTell();
    void WriteState();
    // Sets what a save stores into stored; the percent read, for the record.
    int32_t StoreReadingState(QivOpt& stored);
    std::vector<uint8_t> StateBytes();
    int32_t StoreViewState(QivOpt& stored);
    // The top of the laid-out line that holds position; false when none is laid out.
    bool LineTopOf(uint64_t position, int32_t& y) const;
    void StorePerBookSettings(QivOpt& stored);
    static void ContainerClosed(void* context, QivLibraryFile* book);

    QivRenderParag& engine_;
    QivOptions& options_;
    const GlobalConfig& config_;
    BookViewComponents view_;
    BookReaderHooks hooks_;
    QivLibraryFile* record_ = nullptr;
    QivLibraryFile* staging_ = nullptr;
    QivWideString lastBookName_;
    uint64_t firstPosition_ = 0;
    uint64_t textSize_ = 0;
    double stopwatch_ = 0;
    // Set while a save runs: the container closing then is the save's failure, not the book's end.
    bool saving_ = false;
    // The user was told of a failed save of the open book.
    bool failureTold_ = false;
    // What the last save stored, or the open found (StateBytes).
    std::vector<uint8_t> savedState_;
    // The percent GoToPercent set (-1: none), kept while the line of its position stands at
    // the top it was given.
    int32_t keptPercent_ = -1;
    uint64_t keptPosition_ = 0;
    int32_t keptTop_ = 0;
};
