#pragma once
// The library window's import commands: a book file (or the files of folders) the user chooses,
// and the text on the clipboard, go to the import window. And what they decide before the import
// runs: the folder the open-file dialog starts in, the jobs of the user's choice, the job of the
// clipboard.

#include <memory>

#include "common/text/wide_string.h"
#include "import/import_queue.h"
#include "library/window/library_services.h"

class LibraryComponentHost;
class QivClipboard;

class ImportCommands {
public:
    explicit ImportCommands(LibraryComponentHost& host) : host_(host) {}
    ImportCommands(const ImportCommands&) = delete;
    ImportCommands& operator=(const ImportCommands&) = delete;

    // "Import the Book from the File".
    void ToolButtonAddFileClick();
    // The Add File command chooses in the program's open-file window.
    void UseOpenFileForm(TAA_OpenFile& form);
    // "Import text from the Clipboard".
    void ToolButtonAddClipClick();
    // The clipboard's content kept as a job of its own while a long job runs, which the command
    // would refuse; the clipboard may hold something else by the time the job ends.
    void KeepClipboard();
    // The jobs kept imported as the clipboard command imports its job (the clipboard itself is
    // not read); nothing while the command would be refused.
    void ImportKeptClipboard();

    // The open-file dialog; the program or a test puts the real one in place (the base answers
    // Cancel).
    OpenFileDialog* openFileDialog = &noFileDialog_;

private:
    // An import window to queue for, no long job running (the import would file books and open
    // one in the reader beside it) and no close.
    bool Allowed() const;
    // The import of the clipboard's jobs that the import window's queue holds.
    void ImportQueuedClipboard();

    LibraryComponentHost& host_;
    QivImportFileQueue kept_;
    OpenFileDialog noFileDialog_;
    std::unique_ptr<OpenFileDialog> ownFileDialog_;
};

// The remembered folder, or its nearest existing parent; empty when none of them exists.
QivWideString AddFileStartFolder(QivWideString folder);
// A job for every chosen file, whatever its extension, and for every file below a chosen folder
// that the filter allows (the folder's own files before those of its sub-folders); the folder
// the dialog showed is passed over when it is among the chosen items.
void QueueChosenFiles(const OpenFileChoice& choice, QivImportFileQueue& queue);
// "ClipBoard - " and the local time as "yyyy.mm.dd hh-nn".
QivWideString ClipboardBookName();
// One job of the clipboard's richest content: rich text, then HTML, then plain text. False
// when the clipboard gives none.
bool QueueClipboardJob(const QivClipboard& clipboard, const QivWideString& bookName, QivImportFileQueue& queue);
