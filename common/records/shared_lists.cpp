#include "common/records/shared_lists.h"

#include <utility>

#include "platform/drives.h"

namespace {

// Three of the lists drop their index array on every change.
template <class Owner, class Item>
void JoinIndexed(Owner* owner, Item* item, Item* after) {
    if (owner == nullptr)
        return;
    owner->LinkAfter(item, after);
    owner->index.clear();
}

template <class Owner, class Item>
void LeaveIndexed(Owner* owner, Item* item) {
    if (owner == nullptr)
        return;
    owner->Unlink(item);
    owner->index.clear();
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
    JoinIndexed(owner, this, owner != nullptr ? owner->last : nullptr);
}

QivCodepageObject::~QivCodepageObject() {
    LeaveIndexed(owner, this);
}

void QivCodepage::BuildIndex() {
    if (count >= 1)
        BuildIndexOf(*this, index);
}

// ---- archive members ----------------------------------------------------------------------------

QivArchiveFile::QivArchiveFile(QivArchive* o, std::string n, int64_t s) : owner(o), name(std::move(n)), size(s) {
    JoinIndexed(owner, this, owner != nullptr ? owner->last : nullptr);
}

QivArchiveFile::~QivArchiveFile() {
    LeaveIndexed(owner, this);
}

// ---- places of the open-file dialog ----------------------------------------------------------

QivShellDrivesItem::QivShellDrivesItem(QivShellDrives* o, QivWideString p, QivWideString name)
    : owner(o), path(std::move(p)), displayName(std::move(name)) {
    if (owner != nullptr)
        owner->LinkLast(this);
}

QivShellDrivesItem::~QivShellDrivesItem() {
    if (owner != nullptr)
        owner->Unlink(this);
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
    JoinIndexed(o, this, after);
}

QivCustomOrderItem::~QivCustomOrderItem() {
    LeaveIndexed(owner, this);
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
