#pragma once
// The catalogue's book file object and the counted access to its container.
//
// Every user of a book's entries calls OpenContainer, then AddCloseNotify, uses the entries
// and calls CloseContainer exactly once for every OpenContainer, whatever happened in between.
// The container opens on the first demand and closes when the last opener lets go; the close
// notifications run then, before the container is deleted. No operation here passes a failure
// on: a book file that cannot be used is marked unavailable and the securities stay null.
//
// Everything here belongs to the user-interface thread.

#include <cstdint>

#include "book/book_object.h"
#include "common/wide_string.h"

class QivContainer;
class QivContainerSecurity;
class QivLibraryFile;

// The parts of the catalogue that the book file object uses.
class QivLibrary {
public:
    // Raised around every operation that changes books; never below 0.
    void RaiseBusy() { busyCounter++; }
    void LowerBusy() {
        if (busyCounter > 0) busyCounter--;
    }

    static constexpr int64_t kDefaultContainerCacheLimit = int64_t(16) << 20;

    int32_t busyCounter = 0;
    // Cluster cache of an opened book container: the reading settings' disk-cache size.
    int64_t containerCacheLimit = kDefaultContainerCacheLimit;
};

class QivLibraryCollection {
public:
    enum Kind : int32_t { kOwnLibrary = 0, kMountedFolder = 1, kMountedIndex = 2, kBookList = 3 };

    QivLibraryCollection(QivLibrary* library, int32_t kind, const QivWideString& name)
        : kind(kind), name(name), library(library) {}

    int32_t kind;
    QivWideString name;
    QivLibrary* library;
};

// Called with the book when its container closes, before the container is deleted.
using QivLibraryFileCallback = void (*)(void* context, QivLibraryFile* book);

struct QivLibraryFileNotify {
    QivLibraryFileNotify* next = nullptr;
    QivLibraryFileNotify* previous = nullptr;
    QivLibraryFile* book = nullptr;
    QivLibraryFileCallback callback = nullptr;
    void* context = nullptr;
};

class QivLibraryFile {
public:
    QivLibraryFile(QivLibrary* library, QivLibraryCollection* collection, const QivWideString& path);
    // Closes the container whatever the count, which runs and deletes the notifications.
    ~QivLibraryFile();
    QivLibraryFile(const QivLibraryFile&) = delete;
    QivLibraryFile& operator=(const QivLibraryFile&) = delete;

    // Adds one opener; opens the container when it is not open yet. Success shows as a
    // non-null book security.
    void OpenContainer();
    // Registers a close notification when a callback is given, and makes the text entries
    // readable. Success shows as a non-null text security.
    void AddCloseNotify(QivLibraryFileCallback callback, void* context);
    // Removes one opener; the last one runs the notifications, newest first, and deletes the
    // container.
    void CloseContainer();
    // Opens the book file for reading, checks its signature and opens the container on it; the
    // book security, or null (the book is then unavailable when the container failed). A book
    // the user may read but not write opens all the same.
    QivContainerSecurity* OpenContainerFile();
    // The first step of a save that writes into the book file itself: moves the open container
    // onto a handle that may write, opened by path on the same file. True when the container can
    // write afterwards (also when it already could); false, and the container left on its
    // reading handle, when nothing is open, the file cannot be opened for writing, or its path
    // names another file by now.
    bool ReopenForWriting();
    // Takes the book out of service (closing an open container for every opener at once,
    // without writing anything more into the file) or puts it back.
    void SetUnavailable(bool unavailable);

    // ---- fields ----
    QivWideString path;
    QivLibraryCollection* collection;
    QivLibrary* library;
    QivLibraryFileNotify* firstNotify = nullptr;
    QivLibraryFileNotify* lastNotify = nullptr;
    int32_t openCount = 0;
    QivContainer* container = nullptr;              // owned while not null
    QivContainerSecurity* bookSecurity = nullptr;   // owned by the container
    QivContainerSecurity* textSecurity = nullptr;   // owned by the container
    uint8_t unavailable = 0;

private:
    void RaiseBusy() {
        if (library) library->RaiseBusy();
    }
    void LowerBusy() {
        if (library) library->LowerBusy();
    }
    // Deletes the container, swallowing a failure to close it, and clears the three fields.
    void DropContainer();
};

// The services through which the book engine opens a book's entries (QivBookObject).
extern const QivBookFileServices LibraryBookFileServices;
