#pragma once
// The table that maps old text positions to new ones while a book's text is rewritten: the
// rewrite adds every position that must survive (bookmarks, the reading position), copies the
// paragraphs, and sets each item's new position once it is known.

#include <cstdint>

#include "common/records/balanced_tree.h"

class QivAddrTranslate;

struct QivAddrTranslateItem : TBTreeItem {
    uint64_t oldPosition = 0;            // the key
    uint64_t newPosition = ~uint64_t(0);  // all bits set until known
    QivAddrTranslate* owner = nullptr;
};

class QivAddrTranslate {
public:
    QivAddrTranslate();
    ~QivAddrTranslate() { Clear(); }
    QivAddrTranslate(const QivAddrTranslate&) = delete;
    QivAddrTranslate& operator=(const QivAddrTranslate&) = delete;

    // Adds an item for the position unless one exists; forgets the remembered search.
    void Add(uint64_t oldPosition);
    // The item whose key is the position, or null. Repeated questions for the item found last
    // are answered without a search.
    QivAddrTranslateItem* Find(uint64_t oldPosition);
    // -1, 0 or 1 by the keys as unsigned numbers.
    static int Compare(void* userData, const void* a, const void* b);
    // Deletes every item.
    void Clear();

    // The remembered search: the key of the item found and of the one before it (0 when none);
    // after a miss, all bits set and the largest key.
    uint64_t keyBefore = 0;
    uint64_t keyFound = 0;
    QivAddrTranslateItem* itemFound = nullptr;
    TBTree tree;
    QivAddrTranslateItem searchItem;
};
