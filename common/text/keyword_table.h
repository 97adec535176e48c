#pragma once
// QivTag, a keyword table of named items, ordered by the collation of common/text/wide_text.h.

#include "common/base/primitives.h"
#include "common/text/wide_string.h"

class QivTag;

// Base of every keyword item; the owning table deletes its items.
class QivTagItem {
public:
    // Appends the item to the owner's list (a null owner: an item of no table).
    QivTagItem(QivTag* owner, const QivWideString& name);
    QivTagItem(QivTag* owner, const char16_t* name);
    virtual ~QivTagItem();
    QivTagItem(const QivTagItem&) = delete;
    QivTagItem& operator=(const QivTagItem&) = delete;

    // A plain item named by a C string, owned by the table.
    static QivTagItem* FromWChars(QivTag* owner, const char16_t* name);

    QivTagItem* next = nullptr;
    QivTagItem* previous = nullptr;
    QivTag* owner = nullptr;
    QivWideString name;

private:
    void Link();
};

// A list of named items in insertion order with a sorted index, rebuilt on the first lookup
// after a change.
class QivTag {
public:
    QivTag() = default;
    ~QivTag();
    QivTag(const QivTag&) = delete;
    QivTag& operator=(const QivTag&) = delete;

    // The item whose name equals key (ordinal), or null. Among equal names, any one of them.
    QivTagItem* Find(const QivWideString& key);
    static int CompareItems(QivTag* tag, const QivTagItem* a, const QivTagItem* b);

    QivTagItem* first = nullptr;
    QivTagItem* last = nullptr;
    int count = 0;
    QivSort index;
    QivTagItem key{nullptr, QivWideString()};

private:
    friend class QivTagItem;
    void DropIndex() { index.entries = {}; }
    void RebuildIndex();
};
