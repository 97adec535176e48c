#pragma once
// How the import treats a file by its extension, the first-bytes test of ".DOC" files, and the
// copy-in of book files that need no conversion.

#include <cstdint>

#include "common/text/wide_string.h"

class QivLibraryFile;
struct ImportLog;
struct ImportedBookStore;

// What the import does with a file.
enum class ImportKind {
    BookFile,      // ".IBK": copied into the books folder and filed
    Archive,       // ".ZIP", ".RAR", ".ARJ", ".LZH", ".HA": queued again as a nested archive
    DocFile,       // ".DOC": by its first bytes (ClassifyDocFile)
    Rtf,           // ".RTF"
    WordDocument,  // ".DOCX"
    Markup,        // the HTML family, ".FB2", ".FB1"
    Palm,          // ".PDB", ".PRC"
    Tcr,           // ".TCR"
    Lit,           // ".LIT"
    Chm,           // ".CHM"
    Epub,          // ".EPUB"
    PlainText,     // any other extension, or none
};

// By the extension of the path's name (from its last dot, upper-cased, compared exactly).
ImportKind ImportKindOfPath(const QivWideString& path);

// What a ".DOC" file holds, by its first 1024 bytes.
enum : int {
    kDocBinary = 0,     // a zero byte among them: a word-processor document
    kDocPlainText = 1,  // also an empty or unreadable file
    kDocRtf = 2,        // begins with "{\rtf1" and has more than 6 bytes
};
int ClassifyDocFile(const QivWideString& path);

// Copies a book file into the books folder under its free name (the copy takes the name only when
// complete) and files it as an existing book. A failed copy is logged and not filed; a book the
// library refuses is logged. The library's record, or null.
QivLibraryFile* CopyBookFileIn(const QivWideString& path, const QivWideString& booksFolder,
                               const ImportedBookStore& store, const ImportLog& log);

// The size in bytes a text job hands to the book writer: twice its UTF-16 units for text, else
// the count of its bytes.
uint64_t TextJobSize(const QivWideString& text, int64_t byteCount);
