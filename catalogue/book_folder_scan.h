#pragma once
// The book folder scan: fills one collection of the catalogue with the books of one folder, taking
// a book's record from the saved book list when its file is unchanged since the list was written
// and reading it from the file otherwise; old book files of the books folder are converted first.
// Also the mount of an outside index, whose list names its books by full path.

#include <cstdint>
#include <string>

#include "common/text/wide_string.h"
#include "catalogue/library_tree_updates.h"
#include "catalogue/old_book_file.h"
#include "platform/progress_window.h"

class QivLibrary;
class QivLibraryCollection;
class QivOpt;

namespace platform {
class Form;
}

// The children of a saved record the scan reads.
inline constexpr uint32_t kSavedVersionId = 22;
inline constexpr uint32_t kSavedBookListId = 2311;
// Records written before this version lack fields that only the book file's own record has.
inline constexpr int32_t kFirstFullRecordVersion = 720;

// The two progress lines and the height of one, drawn by TAA_Main::PaintScanProgress.
struct ScanProgressLines {
    QivWideString line1, line2;
    int32_t lineHeight = 0;
};

struct ScanTexts {
    std::u16string collectionMain = u"MAIN";
    std::u16string loading = u"Loading ...";
    std::u16string saving = u"Saving ...";
    std::u16string find01 = u"File - ";
    std::u16string find02 = u"Time left - ";
};

// What one run uses of the main window and the library window.
struct BookFolderScanSetting {
    QivLibrary* library = nullptr;
    LibraryTreeUpdates* window = nullptr;  // null: no trees to hold or refresh
    platform::Form* owner = nullptr;
    ScanTexts texts;
    bool noScanLib = false;  // "/NOSCANLIB": the saved list alone is loaded
    OldBookTarget convert;
    ScanProgressLines* lines = nullptr;
    platform::ProgressPaintFn paint = nullptr;
    void* paintData = nullptr;
    int64_t (*counter)() = nullptr;  // null: the performance counter
    double frequency = 1e9;
};

// Fills collection (null: the main collection, made when missing) from folder (ending with a
// separator; empty for an outside index) and the saved record's book list. The number of books
// made.
int32_t ScanBookFolder(const BookFolderScanSetting& setting, const QivWideString& folder, QivOpt& saved,
                       QivLibraryCollection* collection);

// The order of the saved book list's name index: the names without regard to case.
int CompareBookListNames(void* userData, const void* a, const void* b);
