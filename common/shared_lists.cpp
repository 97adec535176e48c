#include "common/shared_lists.h"

#include <utility>

#include "platform/drives.h"

namespace {

// The four lists link alike; only their item and owner types differ.
template <class Owner, class Item>
void InsertAfter(Owner* owner, Item* item, Item* after) {
    item->owner = owner;
    if (owner == nullptr)
        return;
    item->previous = after;
    item->next = after != nullptr ? after->next : owner->first;
    if (item->next != nullptr)
        item->next->previous = item;
    else
        owner->last = item;
    if (after != nullptr)
        after->next = item;
    else
        owner->first = item;
}

template <class Owner, class Item>
void Unlink(Owner* owner, Item* item) {
    if (owner == nullptr)
        return;
    if (item->previous != nullptr)
        item->previous->next = item->next;
    else
        owner->first = item->next;
    if (item->next != nullptr)
        item->next->previous = item->previous;
    else
        owner->last = item->previous;
    item->next = item->previous = nullptr;
}

template <class Owner>
void DeleteFromLast(Owner& owner) {
    while (owner.last != nullptr)
        delete owner.last;
}

template <class Owner, class Item>
void BuildIndexOf(Owner& owner, std::vector<Item*>& index) {
    index.clear();
    for (Item* item = owner.first; item != nullptr; item = item->next)
        index.push_back(item);
}

}  // namespace

// ---- code pages ----------------------------------------------------------------------------------

QivCodepageObject::QivCodepageObject(QivCodepage* o, int32_t cp, int maxBytes, std::u16string name)
    : codePage(cp), maxBytesPerChar(maxBytes), displayName(std::move(name)) {
    InsertAfter(o, this, o != nullptr ? o->last : nullptr);
    if (o != nullptr) {
        ++o->count;
        o->index.clear();
    }
}

QivCodepageObject::~QivCodepageObject() {
    Unlink(owner, this);
    if (owner != nullptr) {
        --owner->count;
        owner->index.clear();
    }
}

void QivCodepage::Clear() {
    DeleteFromLast(*this);
}

void QivCodepage::BuildIndex() {
    if (count >= 1)
        BuildIndexOf(*this, index);
}

// ---- archive members ----------------------------------------------------------------------------

QivArchiveFile::QivArchiveFile(QivArchive* o, std::string n, int64_t s) : name(std::move(n)), size(s) {
    InsertAfter(o, this, o != nullptr ? o->last : nullptr);
    if (o != nullptr) {
        ++o->count;
        o->index.clear();
    }
}

QivArchiveFile::~QivArchiveFile() {
    Unlink(owner, this);
    if (owner != nullptr) {
        --owner->count;
        owner->index.clear();
    }
}

void QivArchive::Clear() {
    DeleteFromLast(*this);
}

// ---- places of the open-file dialog ----------------------------------------------------------

QivShellDrivesItem::QivShellDrivesItem(QivShellDrives* o, QivWideString p, QivWideString name)
    : path(std::move(p)), displayName(std::move(name)) {
    InsertAfter(o, this, o != nullptr ? o->last : nullptr);
}

QivShellDrivesItem::~QivShellDrivesItem() {
    Unlink(owner, this);
}

void QivShellDrives::Clear() {
    DeleteFromLast(*this);
}

void QivShellDrives::Fill() {
    Clear();
    for (const platform::DriveEntry& d : platform::ListDrives()) {
        QivWideString path = QivWideString::FromCodePage(d.path.data(), int(d.path.size()), 65001);
        if (path.IsEmpty())
            continue;
        new QivShellDrivesItem(this, std::move(path),
                               QivWideString::FromCodePage(d.displayName.data(), int(d.displayName.size()), 65001));
    }
}

// ---- custom order ----------------------------------------------------------------------------------

QivCustomOrderItem::QivCustomOrderItem(QivCustomOrder* o, int32_t afterNumber, int32_t n) : number(n) {
    QivCustomOrderItem* after = o != nullptr ? o->last : nullptr;
    if (o != nullptr && afterNumber >= 0) {
        QivCustomOrderItem* found = o->last;
        while (found != nullptr && found->number != afterNumber)
            found = found->previous;
        if (found != nullptr)
            after = found;
    }
    InsertAfter(o, this, after);
    if (o != nullptr) {
        ++o->count;
        o->index.clear();
    }
}

QivCustomOrderItem::~QivCustomOrderItem() {
    Unlink(owner, this);
    if (owner != nullptr) {
        --owner->count;
        owner->index.clear();
    }
}

void QivCustomOrder::Clear() {
    DeleteFromLast(*this);
}

void QivCustomOrder::BuildIndex() {
    if (count != 0)
        BuildIndexOf(*this, index);
}

void QivCustomOrder::Rebuild(int n) {
    if (n <= 0) {
        Clear();
        return;
    }
    std::vector<bool> seen(size_t(n), false);
    for (QivCustomOrderItem* item = first; item != nullptr;) {
        QivCustomOrderItem* following = item->next;
        if (item->number < 0 || item->number >= n || seen[size_t(item->number)])
            delete item;
        else
            seen[size_t(item->number)] = true;
        item = following;
    }
    for (int i = 0; i < n; ++i)
        if (!seen[size_t(i)])
            new QivCustomOrderItem(this, -1, i);
}
