#pragma once
// What the library window's import commands decide before the import runs: the folder the
// open-file dialog starts in, the jobs of the user's choice, the job of the clipboard.

#include "common/text/wide_string.h"
#include "library/window/library_services.h"

class QivClipboard;
class QivImportFileQueue;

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
