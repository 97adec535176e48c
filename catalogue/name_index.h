#pragma once
// The catalogue's counted name indexes and the library window's history of tree entries.
//
// An index is an ordered set of names (without regard to case); each entry counts the book
// entries that contribute its name and dies when the count falls below 1. The library window
// hangs its tree nodes on the entries and learns of new and vanishing ones through closures.
// Beside the ordered tree, a hash set of the entries, hashed and compared by their names'
// upper-case forms, answers exact lookups with one probe instead of a walk down the tree: at
// 100,000 books the walks, each a chain of cache misses, were most of the time a catalogue took
// to load.
//
// Everything here belongs to the user-interface thread.

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/records/balanced_tree.h"
#include "common/records/property_record.h"
#include "common/text/wide_string.h"

class QivLibraryIndex;
class QivLibraryIndexItem;
class QivLibraryTreeUndo;

// Called with an index entry: added, about to be removed, or expanded by a restore.
using QivLibraryIndexFn = void (*)(void* data, QivLibraryIndexItem* entry);

struct QivLibraryIndexClosure {
    QivLibraryIndexFn code = nullptr;
    void* data = nullptr;
    void operator()(QivLibraryIndexItem* entry) const {
        if (code) code(data, entry);
    }
};

// One entry of the tree history: the index entry the user selected.
class QivLibraryTreeUndoItem {
public:
    // Appends a new entry for item to the history; item points back at it.
    QivLibraryTreeUndoItem(QivLibraryTreeUndo* owner, QivLibraryIndexItem* item);
    // Unlinks itself, lowers the count and clears the back pointer of its index entry.
    ~QivLibraryTreeUndoItem();
    QivLibraryTreeUndoItem(const QivLibraryTreeUndoItem&) = delete;
    QivLibraryTreeUndoItem& operator=(const QivLibraryTreeUndoItem&) = delete;

    QivLibraryTreeUndoItem* next = nullptr;
    QivLibraryTreeUndoItem* previous = nullptr;
    QivLibraryTreeUndo* owner;
    QivLibraryIndexItem* item;
    int32_t row = 0;  // the grid position of the current book then; -1 none
};

class QivLibraryTreeUndo {
public:
    QivLibraryTreeUndo() = default;
    ~QivLibraryTreeUndo() { Clear(); }
    QivLibraryTreeUndo(const QivLibraryTreeUndo&) = delete;
    QivLibraryTreeUndo& operator=(const QivLibraryTreeUndo&) = delete;

    // Deletes every entry.
    void Clear();

    int32_t count = 0;
    QivLibraryTreeUndoItem* first = nullptr;
    QivLibraryTreeUndoItem* last = nullptr;
};

class QivLibraryIndexItem : public TBTreeItem {
public:
    // An embedded entry (a search key, a collection's tree entry): in no index, count 0.
    QivLibraryIndexItem() = default;
    // A new entry of the index with count 1, inserted after the entries of an equal name; the
    // index's added closure is called with it (once it is placed, in an index on hold).
    QivLibraryIndexItem(QivLibraryIndex* index, QivWideString name, int32_t value);
    // Deletes its history entry, if any.
    ~QivLibraryIndexItem();
    QivLibraryIndexItem(const QivLibraryIndexItem&) = delete;
    QivLibraryIndexItem& operator=(const QivLibraryIndexItem&) = delete;

    // Clears an embedded entry: name, node, second slot, history, number, value, counts, mark.
    void Init();

    void* treeNode = nullptr;    // the library window's node that shows the entry
    void* secondSlot = nullptr;  // kept for the library window
    QivLibraryTreeUndoItem* historyLink = nullptr;
    int32_t number = 0;       // 0 for index entries
    int32_t value = 0;        // level or source kind, per index
    int32_t count = 0;        // book entries that contribute the name
    int32_t markedCount = 0;  // author tree: contributing lines with a surname mark
    QivWideString name;
    void* owner = nullptr;  // the collection, for a collection's tree entry
    uint8_t expanded = 0;
};

class QivLibraryIndex {
public:
    QivLibraryIndex();
    // Deletes the entries without calling any closure.
    ~QivLibraryIndex() { Clear(); }
    QivLibraryIndex(const QivLibraryIndex&) = delete;
    QivLibraryIndex& operator=(const QivLibraryIndex&) = delete;

    // Orders two entries by name without regard to case; on a common prefix the shorter first.
    static int CompareNames(void* userData, const void* a, const void* b);

    // The entry whose name equals name without regard to case (the first in index order when
    // several do), or null.
    QivLibraryIndexItem* Find(std::u16string_view name) { return FindHashed(name, NameHash(name)); }
    // A walk that looks up many names hashes them first and asks for their slots at once
    // (Prefetch), so that the cache misses of its lookups overlap instead of following each other.
    // The hash of a name's upper-case units, which equal names share whatever their case.
    static uint64_t NameHash(std::u16string_view name);
    // Find, given the name's hash.
    QivLibraryIndexItem* FindHashed(std::u16string_view name, uint64_t hash);
    // Asks the processor for the slot where the name of this hash is looked up first.
    void Prefetch(uint64_t hash) const;
    // Calls the removed closure, takes the entry out and deletes it (with its history entry).
    void DeleteEntry(QivLibraryIndexItem* entry);
    // Deletes every entry (with its history entry) without calling any closure.
    void Clear();
    // Deletes every entry as DeleteEntry does, calling the removed closure with each.
    void RemoveAll();

    // Writes the names of the expanded entries, in index order, as UTF-16 texts into the
    // record's children 0, 1, 2 ...
    void SaveExpanded(QivOpt* record);
    // Marks the entries named (exactly, with case) by the record's children as expanded and
    // calls the expanded closure with each; nothing while that closure has no code.
    void RestoreExpanded(const QivOpt* record);

    QivLibraryIndexItem* First() {
        PlaceHeldEntries();
        return static_cast<QivLibraryIndexItem*>(tree.First());
    }
    QivLibraryIndexItem* Next(QivLibraryIndexItem* entry) {
        PlaceHeldEntries();
        return static_cast<QivLibraryIndexItem*>(tree.Next(entry));
    }
    QivLibraryIndexItem* Prev(QivLibraryIndexItem* entry) {
        PlaceHeldEntries();
        return static_cast<QivLibraryIndexItem*>(tree.Prev(entry));
    }
    QivLibraryIndexItem* Last() {
        PlaceHeldEntries();
        return static_cast<QivLibraryIndexItem*>(tree.Last());
    }
    // The first entry in index order whose name is not below name (without regard to case), or
    // null when every name is below it.
    QivLibraryIndexItem* LowerBound(const QivWideString& name);

    // Between Hold and Release (which nest) new entries are found by Find at once but wait for
    // their places in the ordered tree, and for the added closure, until the last Release or the
    // first use of the order. An index that was empty then takes them sorted in one pass, and
    // the added closure sees them in index order; otherwise each is inserted and announced in the
    // order it came, as without a hold. A catalogue load holds its indexes: the entries of
    // 100,000 books walked down the tree one by one took a sixth of the load.
    void Hold() { holds_++; }
    void Release();

    QivLibraryIndexClosure added;
    QivLibraryIndexClosure removed;
    QivLibraryIndexClosure expanded;
    // Complete whenever no entries are held.
    TBTree tree;

private:
    friend class QivLibraryIndexItem;
    // Puts a new entry into the tree and, when it is the first of its name, the hash table.
    void Enter(QivLibraryIndexItem* entry);
    // Takes an entry out of the tree and the hash table (where the next of its name, if any,
    // takes its place).
    void Leave(QivLibraryIndexItem* entry);

    // The first entry of every name in index order, in an open-addressed table probed linearly:
    // a slot holds the name's hash beside the entry, so a probe reads one slot and touches an
    // entry only when the hashes agree. Slots are empty (null entry) or in use; the table grows
    // to keep at least a quarter of its slots empty.
    struct Slot {
        uint64_t hash = 0;
        QivLibraryIndexItem* entry = nullptr;
    };
    // The slot of the first entry of name, or the empty slot where it would go.
    size_t Probe(std::u16string_view name, uint64_t hash) const;
    // Puts entry into the table unless an entry of its name is there.
    void InsertFirst(QivLibraryIndexItem* entry);
    // Empties the slot at, moving later entries of its run back so that every probe still finds them.
    void EraseSlot(size_t at);
    void Grow();
    // Puts the held entries into the tree and calls the added closure with each.
    void PlaceHeldEntries() {
        if (!held_.empty()) PlaceHeld();
    }
    void PlaceHeld();

    std::vector<Slot> firstOfName_;
    size_t used_ = 0;
    int32_t holds_ = 0;
    std::vector<QivLibraryIndexItem*> held_;  // entries not yet in the tree, in the order they came
};
