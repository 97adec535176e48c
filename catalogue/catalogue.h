#pragma once
// The catalogue: the library with its collections, its book files, the list of books the
// library window shows, the six name indexes, the preview tree and the preview cache.
//
// The library owns its collections and book files; a collection owns the book files that name
// it. Books and collections are made with new and link themselves into the library; deleting
// one unlinks it. Closures are plain function pointers with their data; a null code is not
// called.
//
// Everything here belongs to the user-interface thread. The busy counter is no lock: it tells
// the windows that the data is in the middle of a change.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/records/balanced_tree.h"
#include "common/records/property_record.h"
#include "common/text/wide_string.h"
#include "common/text/wide_text.h"
#include "catalogue/name_index.h"
#include "catalogue/preview_cache.h"

class QivLibrary;
class QivLibraryCollection;
class QivLibraryFile;
namespace platform {
class Form;
}

// Called with the preview book when it is deleted; sender is null.
using QivLibraryBookRemovedFn = void (*)(void* data, void* sender, QivLibraryFile* book);
// The library window's order of two books: -1, 0 or 1.
using QivLibraryBookOrderFn = int (*)(void* data, const QivLibraryFile* a, const QivLibraryFile* b);
// Sorts the listed books, given in list order, into the view order; equal books keep their order.
using QivLibraryViewSortFn = void (*)(void* data, std::vector<QivLibraryFile*>& books);
// Called with a collection after it is made or before it is unlinked.
using QivLibraryCollectionFn = void (*)(void* data, QivLibraryCollection* collection);

class QivLibraryCollection {
public:
    enum Kind : int32_t { kOwnLibrary = 0, kMountedFolder = 1, kMountedIndex = 2, kBookList = 3 };
    // The tree entry number of the first collection; each further one gets the last one's + 1.
    static constexpr int32_t kFirstNumber = 4096;

    // Links the collection at the end of the library's list and calls its collection-added
    // closure.
    QivLibraryCollection(QivLibrary* library, int32_t kind, const QivWideString& name);
    // Deletes the library's book files of this collection, calls the collection-removed
    // closure and unlinks the collection.
    ~QivLibraryCollection();
    QivLibraryCollection(const QivLibraryCollection&) = delete;
    QivLibraryCollection& operator=(const QivLibraryCollection&) = delete;

    int32_t kind;
    QivWideString name;
    QivLibraryCollection* next = nullptr;
    QivLibraryCollection* previous = nullptr;
    QivLibrary* library;
    QivWideString folder;      // with a trailing separator: the books folder (own library) or the mounted folder
    QivWideString sourceFile;  // kinds 2 and 3
    QivLibraryIndexItem treeEntry;  // in no index; its owner is the collection
};

class QivLibrary {
public:
    static constexpr int64_t kDefaultContainerCacheLimit = int64_t(16) << 20;
    static constexpr int32_t kDefaultReadingSpeed = 50;

    QivLibrary();
    // Clears the catalogue, the tree history, the indexes and the cache.
    ~QivLibrary();
    QivLibrary(const QivLibrary&) = delete;
    QivLibrary& operator=(const QivLibrary&) = delete;

    // Raised around every operation that changes books or indexes; never below 0.
    void RaiseBusy() { busyCounter++; }
    void LowerBusy() {
        if (busyCounter > 0) busyCounter--;
    }

    // Deletes the tree history, the cache entries, every book file (the last first) and every
    // collection (the last first).
    void Clear();
    // Empties the displayed list.
    void ClearView();
    void ClearViewSelection();
    void ClearJobMarks();
    void ClearSearchMarks();
    // The library window's list builder: links the book at the end of the displayed list, sets
    // its displayed mark, raises the view count and drops the view index. Nothing when the book
    // is displayed already.
    void AddToView(QivLibraryFile* book);
    // Unlinks the book from the displayed list, clears its selection and its grid position, and
    // drops the view index. Nothing when the book is not displayed.
    void RemoveBookFromView(QivLibraryFile* book);
    // Builds the view index (sorted by the view sorter, else by the book order closure, when
    // one is set) unless it exists or nothing is displayed; focuses and selects the first book
    // when none has the focus.
    void BuildViewIndex();
    // The first book file, in list order, whose file name equals that of path without regard
    // to case; null when none.
    QivLibraryFile* FindFileByPath(const QivWideString& path) const;

    // The book file of an own-library book found on disk at path, made from its "PubInfo" or,
    // when it has none, from its other entries; never null: a book whose file cannot be used
    // is kept as unavailable.
    QivLibraryFile* AddBookFile(const QivWideString& path);
    // Reads a new book's record from its "PubInfo" or, when it has none, builds it from the
    // book's other entries; a book whose file cannot be used is marked unavailable.
    static void ReadNewBookRecord(QivLibraryFile* book);
    // Writes back the record of every available, changed, closed book of the own library, with
    // the progress window over owner (caption: the text to show). True when a changed book was
    // found.
    bool SaveChangedFiles(platform::Form* owner, const std::u16string& caption);

    // Sets the letter level and the name format and rebuilds every book's keys with them.
    void SetNameFormat(int32_t newLetterLevel, int32_t newNameFormat);

    // The category index and the five name indexes.
    std::array<QivLibraryIndex*, 6> Indexes() {
        return {&categoryIndex, &authorTreeIndex, &authorNameIndex, &surnameIndex, &markedAuthorTailIndex, &authorTailIndex};
    }

    // Orders two preview paragraphs by text without regard to case.
    static int ComparePreviewTexts(void* userData, const void* a, const void* b);

    // ---- fields ----
    std::vector<QivLibraryFile*> viewIndex;  // empty until built
    int32_t viewCount = 0;
    int32_t letterLevelInLookups = 0;  // the letter level the index walks and finders use
    int32_t letterLevel = 0;           // 1: the author tree has a first-letter level
    int32_t nameFormat = 0;            // 0..5, how the author tree shows names
    TBTree previewTree;
    QivLibraryCollection* firstCollection = nullptr;
    QivLibraryCollection* lastCollection = nullptr;
    QivLibraryFile* firstBook = nullptr;
    QivLibraryFile* lastBook = nullptr;
    int32_t bookCount = 0;
    QivLibraryFile* firstDisplayed = nullptr;
    QivLibraryFile* lastDisplayed = nullptr;
    QivLibraryFile* focusedBook = nullptr;
    QivLibraryFile* previewBook = nullptr;
    QivLibraryBookRemovedFn previewBookRemoved = nullptr;
    void* previewBookRemovedData = nullptr;
    QivLibraryBookOrderFn bookOrder = nullptr;
    void* bookOrderData = nullptr;
    // Sorts the whole list at once where comparing pairs through bookOrder would work out the
    // same keys again for every comparison.
    QivLibraryViewSortFn viewSort = nullptr;
    void* viewSortData = nullptr;
    QivLibraryCollectionFn collectionAdded = nullptr;
    void* collectionAddedData = nullptr;
    QivLibraryCollectionFn collectionRemoved = nullptr;
    void* collectionRemovedData = nullptr;
    QivOpt libraryOptions;
    QivLibraryCache cache;
    QivLibraryTreeUndo treeHistory;  // before the indexes: their entries point into it
    QivLibraryIndex categoryIndex;
    QivLibraryIndex authorTreeIndex;
    QivLibraryIndex authorNameIndex;
    QivLibraryIndex surnameIndex;
    QivLibraryIndex markedAuthorTailIndex;
    QivLibraryIndex authorTailIndex;
    QivLibraryFullItem previewKey;
    QivUnicode_ConvertCyrilic lookalikes;
    int32_t readingSpeed = kDefaultReadingSpeed;  // characters per second
    int32_t busyCounter = 0;
    int32_t sortKey = 0;
    int32_t sortFlag = 0;
    uint8_t previewTreeChanged = 0;
    // Cluster cache of an opened book container: the reading settings' disk-cache size.
    int64_t containerCacheLimit = kDefaultContainerCacheLimit;
};

// Holds the category index and the five name indexes while many books arrive at once (a load
// of the book list, a folder scan, a name-format switch): their new entries take their places
// in order, and the library window its tree nodes, in one sorted pass when the hold ends.
class QivLibraryIndexHold {
public:
    explicit QivLibraryIndexHold(QivLibrary& library) : library_(library) {
        for (QivLibraryIndex* index : library_.Indexes()) index->Hold();
    }
    ~QivLibraryIndexHold() {
        for (QivLibraryIndex* index : library_.Indexes()) index->Release();
    }
    QivLibraryIndexHold(const QivLibraryIndexHold&) = delete;
    QivLibraryIndexHold& operator=(const QivLibraryIndexHold&) = delete;

private:
    QivLibrary& library_;
};
