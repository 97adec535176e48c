#pragma once
// Rewriting a book file at another compression level. The new file is written beside the book
// (NewBookFile) and takes its place in one rename once it is complete and on the disk; until
// then, and whenever anything fails, the book file stays as it was and the new file is removed.
//
// A book whose text carries edited paragraphs has them merged into "Text" on the way: both
// paragraph indexes are made anew, the bookmarks and the reading position move to the new
// positions, and the edits leave "Options". Every other entry keeps its bytes. The catalogue
// record ("PubInfo") is written anew with the new level.

#include <cstdint>
#include <string>

class QivLibraryFile;

namespace platform {
class Form;
}

// The steps at which a test may make the work fail as a failing disk would.
enum class RecompressStep { kCopy, kFlush, kRename };

struct RecompressSettings {
    int64_t cacheLimit = int64_t(16) << 20;  // the new container's cache
    // The owner of the progress window; none without one.
    platform::Form* progressOwner = nullptr;
    std::u16string progressCaption;
    // Asked at each step (after every chunk copied, before the flush, before the rename); true
    // fails the step.
    bool (*failAt)(void* data, RecompressStep step) = nullptr;
    void* failData = nullptr;
};

enum class RecompressResult {
    kDone,
    kNotStarted,   // the book's entries or the new file could not be had
    kUnavailable,  // the book's text, indexes or bookmarks do not hold together: marked unavailable
    kFailed,       // a read or write failed; nothing changed
};

// Rewrites the book at level (0 to 9); it must not be the main window's open book. Never
// throws. On success the book's compression, size, times and (for the own library) name follow
// the new file.
RecompressResult RecompressBook(QivLibraryFile* book, int level, const RecompressSettings& settings);
