#pragma once
// What the main window uses of the windows of the layers above it. Each of those windows
// implements its interface; until it is built, a stand-in of this folder does.

#include "common/wide_string.h"

class QivLibraryFile;

// The import window: its queue, shown modally to import it, and the book it stored last.
class ImportQueueWindow {
public:
    // Appends an entry for a file to import (kind 0) at the end of the queue.
    virtual void QueueFile(const QivWideString& path) = 0;
    virtual bool IsShowing() const = 0;
    // Shows the window modally; it imports its queue.
    virtual void ImportModal() = 0;
    // The library record of the book that the last import stored, or null.
    virtual QivLibraryFile* LastStoredBook() const = 0;

protected:
    ~ImportQueueWindow() = default;
};
