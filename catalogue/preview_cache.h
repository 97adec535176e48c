#pragma once
// A book's preview paragraphs and the library cache of recent preview records.
//
// A preview paragraph belongs to its book; while the book's preview-indexed flag is set it also
// stands in the library's preview tree, which orders the paragraphs of all books by text
// (without regard to case). The cache keeps the preview records of the 256 books previewed
// last; making a 257th entry deletes the oldest.
//
// Everything here belongs to the user-interface thread.

#include <cstdint>
#include <memory>

#include "common/records/balanced_tree.h"
#include "common/records/property_record.h"
#include "common/text/wide_string.h"

class QivLibraryFile;
class QivLibraryCache;

struct QivLibraryFullItem : TBTreeItem {
    QivLibraryFile* book = nullptr;
    QivWideString text;      // never empty for a book's paragraph
    uint32_t classBits = 0;  // scratch bits of the capital-letter detection
};

class QivLibraryCacheFile {
public:
    // A new newest entry owning the record; the book points at it. Deletes the oldest entry when
    // the cache then holds more than 256.
    QivLibraryCacheFile(QivLibraryCache* cache, QivLibraryFile* book, std::unique_ptr<QivOpt> record);
    // Clears the book's pointer, deletes the record, unlinks the entry and lowers the count.
    ~QivLibraryCacheFile();
    QivLibraryCacheFile(const QivLibraryCacheFile&) = delete;
    QivLibraryCacheFile& operator=(const QivLibraryCacheFile&) = delete;

    // Makes the entry the newest.
    void Touch();

    QivLibraryCacheFile* next = nullptr;      // newer
    QivLibraryCacheFile* previous = nullptr;  // older
    QivLibraryCache* cache;
    QivLibraryFile* book;
    std::unique_ptr<QivOpt> previewRecord;
};

class QivLibraryCache {
public:
    static constexpr int32_t kMaxEntries = 256;

    QivLibraryCache() = default;
    ~QivLibraryCache() { Clear(); }
    QivLibraryCache(const QivLibraryCache&) = delete;
    QivLibraryCache& operator=(const QivLibraryCache&) = delete;

    // Deletes the entries, newest first.
    void Clear();

    int32_t count = 0;
    QivLibraryCacheFile* oldest = nullptr;
    QivLibraryCacheFile* newest = nullptr;
};
