#pragma once
// The last step of every import: what the markup engine holds after its pipeline becomes a new
// book file (".ibk") in the books folder, which is then filed in the library.
//
// The book is written under a temporary name and takes its free name only once it is complete;
// any failure removes it, so no partial book is ever filed or found by a folder scan.

#include <cstdint>
#include <vector>

#include "common/base/types.h"
#include "common/text/wide_string.h"
#include "import/import_progress.h"
#include "import/picture_check.h"

class QivImport;
class QivLibraryFile;
class QivOpt;
class QivUnicode_ConvertCyrilic;

// The library window's filing of a book file, reached through a table that the window fills:
// existing is true for a book file copied in, false for one just written.
struct ImportedBookStore {
    void* userData = nullptr;
    QivLibraryFile* (*storeImportedBook)(void* userData, bool existing, bool keepAmpersands, const QivWideString& path,
                                         const QivWideString& authors, const QivWideString& title,
                                         const QivWideString& comments, const QivWideString& language,
                                         const QivWideString& series, bool saveNow) = nullptr;
};

// The import log: an error line is the text of a key of the import window's table followed
// directly by a path (empty for none).
struct ImportLog {
    void* userData = nullptr;
    // cause: the failure's own words, empty when there are none.
    void (*addError)(void* userData, const char* key, const QivWideString& path, const std::u16string& cause) = nullptr;

    void Error(const char* key, const QivWideString& path, const std::u16string& cause = {}) const {
        if (addError != nullptr) addError(userData, key, path, cause);
    }
};

// Keys of the error lines the import writes beside those of its window's table; their English
// texts end in " - " as the path follows.
inline constexpr const char* kErrBookNotCreated = "ErrBook1";  // "ERROR: Book file not created - "
inline constexpr const char* kErrBookNotFiled = "ErrBook2";    // "ERROR: Book not filed in the library - "
inline constexpr const char* kErrBookNotCopied = "ErrBook3";   // "ERROR: Book file not copied - "

// The values of the library settings and of the program the writer uses.
struct NewBookSettings {
    QivWideString booksFolder;
    int compressionLevel = 1;            // library setting 36
    int64_t cacheLimit = int64_t(16) << 20;  // the reading settings' disk cache
    PictureLimits pictureLimits;         // library settings 34 and 35
    const QivOpt* sharedValues = nullptr;  // the program-wide shared value table
    const QivUnicode_ConvertCyrilic* lookalikes = nullptr;  // the window's converter, or none
};

// One book to write: where the text came from and what the queue job gave.
struct NewBookJob {
    QivWideString sourcePath;   // the file the text came from; empty for a text item
    QivWideString originChain;  // the names of the book's sources
    TDateTime date = 0;         // text items: when the text was handed over
    uint64_t size = 0;          // text items: the text's size in bytes
    QivWideString sourceCopyPath;  // the file whose bytes go into "Original"; empty for none
    QivWideString givenAuthor;
    QivWideString givenTitle;
    QivWideString givenSeries;
    int keepFlags = 0;          // bit 0 keeps the given author, bit 1 the given title
};

// The rest of a text that comes a piece at a time: once the items in the engine are written,
// next replaces them by the next piece's, and answers false when there is none; poll is called
// now and then while a piece is written, and may throw to stop the book. A text that comes
// whole has neither.
struct TextPieces {
    void* userData = nullptr;
    bool (*next)(void* userData) = nullptr;
    void (*poll)(void* userData) = nullptr;
};

struct NewBookResult {
    QivWideString path;               // the new book's full path; empty when none was made
    QivLibraryFile* record = nullptr; // what the library filed, or null
    bool stopRun = false;             // a fault of the writer's own: the run must end
    bool noText = false;              // the book was made with no letter and no picture
    // The pictures left out of the book as too costly to check.
    std::vector<TooCostlyPicture> picturesTooCostly;
};

// The first name base + extension, base + " -  0N" + extension for N = 1..9, base + " -  N" +
// extension from 10 on, that names nothing in the folder. base is cut (at a character's end) so
// that the longest name tried fits in 255 bytes of UTF-8.
QivWideString FreeNumberedFileName(const QivWideString& folder, const QivWideString& base,
                                   const QivWideString& extension);
// The free name of a new book file (".ibk") in the books folder.
inline QivWideString FreeBookFileName(const QivWideString& booksFolder, const QivWideString& base) {
    return FreeNumberedFileName(booksFolder, base, u".ibk");
}

// Writes the engine's book and files it. A book file that cannot be made, or a book the library
// refuses, gives an error line; a broken index or picture count gives the line of its key and
// stopRun. Container and file errors while writing pass to the caller; the book is then gone.
// The file bar follows the items written, or for a text in pieces the source of the pieces.
NewBookResult ImportOneBook(QivImport& engine, const NewBookJob& job, const NewBookSettings& settings,
                            const ImportedBookStore& store, const ImportLog& log, FileProgressBar& progress,
                            const TextPieces& pieces = {});
