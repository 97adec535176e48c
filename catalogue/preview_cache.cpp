/*
 * Keeps entries in a list ordered by last use: creation and Touch put an entry at the newest end,
 * and deleting one is enough to update list, count and book pointer.
 */
#include "catalogue/preview_cache.h"

#include "common/base/linked_list.h"
#include "catalogue/library_file.h"

QivLibraryCacheFile::QivLibraryCacheFile(QivLibraryCache* cache, QivLibraryFile* book, std::unique_ptr<QivOpt> record)
    : cache(cache), book(book), previewRecord(std::move(record)) {
    // Must precede the assignment below, since the destructor clears the book's pointer.
    delete book->cacheEntry;  // a book has at most one entry
    book->cacheEntry = this;
    LinkLast(cache->oldest, cache->newest, this);
    cache->count++;
    if (cache->count > QivLibraryCache::kMaxEntries) delete cache->oldest;
}

QivLibraryCacheFile::~QivLibraryCacheFile() {
    book->cacheEntry = nullptr;
    cache->count--;
    Unlink(cache->oldest, cache->newest, this);
}

void QivLibraryCacheFile::Touch() {
    Unlink(cache->oldest, cache->newest, this);
    LinkLast(cache->oldest, cache->newest, this);
}

void QivLibraryCache::Clear() {
    while (newest) delete newest;
}
