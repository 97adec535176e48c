#include "common/shared_lists.h"

#include <utility>

#include "common/linked_list.h"
#include "platform/drives.h"

namespace {

// Three of the lists count their items and drop their index array on every change.
template <class Owner, class Item>
void JoinCounted(Owner* owner, Item* item, Item* after) {
    if (owner == nullptr)
        return;
    LinkAfter(owner->first, owner->last, item, after);
    ++owner->count;
    owner->index.clear();
}

template <class Owner, class Item>
void LeaveCounted(Owner* owner, Item* item) {
    if (owner == nullptr)
        return;
    Unlink(owner->first, owner->last, item);
    --owner->count;
    owner->index.clear();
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
    : owner(o), codePage(cp), maxBytesPerChar(maxBytes), displayName(std::move(name)) {
    JoinCounted(owner, this, owner != nullptr ? owner->last : nullptr);
}

QivCodepageObject::~QivCodepageObject() {
    LeaveCounted(owner, this);
}

void QivCodepage::Clear() {
    DeleteFromLast(*this);
}

void QivCodepage::BuildIndex() {
    if (count >= 1)
        BuildIndexOf(*this, index);
}

// ---- archive members ----------------------------------------------------------------------------

QivArchiveFile::QivArchiveFile(QivArchive* o, std::string n, int64_t s) : owner(o), name(std::move(n)), size(s) {
    JoinCounted(owner, this, owner != nullptr ? owner->last : nullptr);
}

QivArchiveFile::~QivArchiveFile() {
    LeaveCounted(owner, this);
}

void QivArchive::Clear() {
    DeleteFromLast(*this);
}

// ---- places of the open-file dialog ----------------------------------------------------------

QivShellDrivesItem::QivShellDrivesItem(QivShellDrives* o, QivWideString p, QivWideString name)
    : owner(o), path(std::move(p)), displayName(std::move(name)) {
    if (owner != nullptr)
        LinkLast(owner->first, owner->last, this);
}

QivShellDrivesItem::~QivShellDrivesItem() {
    if (owner != nullptr)
        Unlink(owner->first, owner->last, this);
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

QivCustomOrderItem::QivCustomOrderItem(QivCustomOrder* o, int32_t afterNumber, int32_t n) : number(n), owner(o) {
    QivCustomOrderItem* after = o != nullptr ? o->last : nullptr;
    if (o != nullptr && afterNumber >= 0) {
        QivCustomOrderItem* found = o->last;
        while (found != nullptr && found->number != afterNumber)
            found = found->previous;
        if (found != nullptr)
            after = found;
    }
    JoinCounted(o, this, after);
}

QivCustomOrderItem::~QivCustomOrderItem() {
    LeaveCounted(owner, this);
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
