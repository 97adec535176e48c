#include "catalogue/name_index.h"

#include <algorithm>
#include <compare>
#include <utility>

#include "common/text/char_tables.h"
#include "common/base/linked_list.h"
#include "common/text/wide_text.h"

namespace {

// An entry's name ends at a zero unit, so a name looked up does too.
std::u16string_view AsName(std::u16string_view name) { return name.substr(0, name.find(u'\0')); }

}  // namespace

// ---- tree history -----------------------------------------------------------------------------

QivLibraryTreeUndoItem::QivLibraryTreeUndoItem(QivLibraryTreeUndo* owner, QivLibraryIndexItem* item)
    : owner(owner), item(item) {
    LinkLast(owner->first, owner->last, this);
    owner->count++;
    item->historyLink = this;
}

QivLibraryTreeUndoItem::~QivLibraryTreeUndoItem() {
    Unlink(owner->first, owner->last, this);
    owner->count--;
    if (item) item->historyLink = nullptr;
}

void QivLibraryTreeUndo::Clear() {
    while (last) delete last;
}

// ---- entries ----------------------------------------------------------------------------------

QivLibraryIndexItem::QivLibraryIndexItem(QivLibraryIndex* index, QivWideString name, int32_t value)
    : value(value), count(1), name(std::move(name)) {
    index->Enter(this);
}

QivLibraryIndexItem::~QivLibraryIndexItem() { delete historyLink; }

void QivLibraryIndexItem::Init() {
    delete historyLink;
    treeNode = secondSlot = nullptr;
    number = value = count = markedCount = 0;
    name = QivWideString();
    expanded = 0;
}

// ---- the index --------------------------------------------------------------------------------

QivLibraryIndex::QivLibraryIndex() : tree(0, &QivLibraryIndex::CompareNames, nullptr) {}

int QivLibraryIndex::CompareNames(void*, const void* a, const void* b) {
    const QivWideString& x = static_cast<const QivLibraryIndexItem*>(static_cast<const TBTreeItem*>(a))->name;
    const QivWideString& y = static_cast<const QivLibraryIndexItem*>(static_cast<const TBTreeItem*>(b))->name;
    return WideCompareNoCase(x.CStr(), x.Length(), y.CStr(), y.Length());
}

QivLibraryIndexItem* QivLibraryIndex::LowerBound(const QivWideString& name) {
    PlaceHeldEntries();
    QivLibraryIndexItem key;
    key.name = name;
    return static_cast<QivLibraryIndexItem*>(tree.Find(&key));
}

uint64_t QivLibraryIndex::NameHash(std::u16string_view name) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a over the upper-case units
    for (char16_t unit : AsName(name)) hash = (hash ^ UpperMap[unit]) * 1099511628211ull;
    return hash;
}

namespace {

// FNV-1a leaves its low bits weak: the slot number comes from the mixed high bits.
size_t SlotOf(uint64_t hash, size_t mask) { return size_t((hash * 0x9E3779B97F4A7C15ull) >> 32) & mask; }

// Four upper-case units of a name from unit first on, the first in the high bits, a shorter name
// padded with zeros: a name whose units are below another's is below it in index order (equal
// units leave the order to the rest of the names).
uint64_t UnitsFrom(std::u16string_view name, size_t first) {
    uint64_t units = 0;
    for (size_t i = first; i < first + 4; ++i) units = units << 16 | (i < name.size() ? UpperMap[name[i]] : 0);
    return units;
}

// The first eight upper-case units of a name, in the order of its index: the names of a level
// tree share their first level, often longer than four units.
struct LeadingUnits {
    uint64_t first, second;
    explicit LeadingUnits(std::u16string_view name) : first(UnitsFrom(name, 0)), second(UnitsFrom(name, 4)) {}
    auto operator<=>(const LeadingUnits&) const = default;
};

bool SameName(std::u16string_view name, const QivLibraryIndexItem* entry) {
    return WideCompareNoCase(name.data(), int(name.size()), entry->name.CStr(), entry->name.Length()) == 0;
}

}  // namespace

size_t QivLibraryIndex::Probe(std::u16string_view name, uint64_t hash) const {
    const size_t mask = firstOfName_.size() - 1;
    for (size_t at = SlotOf(hash, mask);; at = (at + 1) & mask) {
        const Slot& slot = firstOfName_[at];
        if (!slot.entry || (slot.hash == hash && SameName(name, slot.entry))) return at;
    }
}

void QivLibraryIndex::Grow() {
    std::vector<Slot> old(std::max<size_t>(64, firstOfName_.size() * 2));
    old.swap(firstOfName_);
    const size_t mask = firstOfName_.size() - 1;
    for (const Slot& slot : old) {
        if (!slot.entry) continue;
        size_t at = SlotOf(slot.hash, mask);
        while (firstOfName_[at].entry) at = (at + 1) & mask;
        firstOfName_[at] = slot;
    }
}

void QivLibraryIndex::InsertFirst(QivLibraryIndexItem* entry) {
    if ((used_ + 1) * 4 > firstOfName_.size() * 3) Grow();
    const uint64_t hash = NameHash(entry->name.View());
    Slot& slot = firstOfName_[Probe(AsName(entry->name.View()), hash)];
    if (slot.entry) return;  // an earlier entry of the name stays first
    slot = {hash, entry};
    used_++;
}

void QivLibraryIndex::EraseSlot(size_t at) {
    const size_t mask = firstOfName_.size() - 1;
    firstOfName_[at] = Slot();
    used_--;
    // An entry after the gap moves into it unless its home slot lies between the gap and it.
    for (size_t next = (at + 1) & mask; firstOfName_[next].entry; next = (next + 1) & mask) {
        const size_t home = SlotOf(firstOfName_[next].hash, mask);
        if (((next - home) & mask) >= ((next - at) & mask)) {
            firstOfName_[at] = firstOfName_[next];
            firstOfName_[next] = Slot();
            at = next;
        }
    }
}

void QivLibraryIndex::Enter(QivLibraryIndexItem* entry) {
    InsertFirst(entry);
    if (holds_ > 0) {
        held_.push_back(entry);
        return;
    }
    tree.Insert(entry);
    added(entry);
}

void QivLibraryIndex::Release() {
    if (holds_ > 0 && --holds_ == 0) PlaceHeldEntries();
}

void QivLibraryIndex::PlaceHeld() {
    // Taken out first: the added closure walks the index, which must not place them again.
    std::vector<QivLibraryIndexItem*> entries;
    entries.swap(held_);
    if (!tree.Empty()) {
        for (QivLibraryIndexItem* entry : entries) {
            tree.Insert(entry);
            added(entry);
        }
        return;
    }
    // Sorted by the first units of the names kept beside them, so that most comparisons read no
    // name. Stable: entries of equal names keep the order they came in, as inserts leave them.
    std::vector<std::pair<LeadingUnits, QivLibraryIndexItem*>> keyed;
    keyed.reserve(entries.size());
    for (QivLibraryIndexItem* entry : entries) keyed.emplace_back(LeadingUnits(entry->name.View()), entry);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return CompareNames(nullptr, static_cast<const TBTreeItem*>(a.second), static_cast<const TBTreeItem*>(b.second)) < 0;
    });
    std::vector<TBTreeItem*> items;
    items.reserve(keyed.size());
    for (const auto& [key, entry] : keyed) items.push_back(entry);
    tree.BuildFromSorted(items.data(), items.size());
    for (const auto& [key, entry] : keyed) added(entry);
}

void QivLibraryIndex::Leave(QivLibraryIndexItem* entry) {
    PlaceHeldEntries();
    if (!firstOfName_.empty()) {
        const size_t at = Probe(AsName(entry->name.View()), NameHash(entry->name.View()));
        if (firstOfName_[at].entry == entry) {
            auto* following = static_cast<QivLibraryIndexItem*>(tree.Next(entry));
            if (following && CompareNames(nullptr, following, entry) == 0)
                firstOfName_[at].entry = following;
            else
                EraseSlot(at);
        }
    }
    tree.Remove(entry);
}

QivLibraryIndexItem* QivLibraryIndex::FindHashed(std::u16string_view name, uint64_t hash) {
    if (firstOfName_.empty()) return nullptr;
    return firstOfName_[Probe(AsName(name), hash)].entry;
}

void QivLibraryIndex::Prefetch(uint64_t hash) const {
    if (!firstOfName_.empty()) __builtin_prefetch(&firstOfName_[SlotOf(hash, firstOfName_.size() - 1)]);
}

void QivLibraryIndex::DeleteEntry(QivLibraryIndexItem* entry) {
    PlaceHeldEntries();  // the removed closure is told only of entries it was told of
    removed(entry);
    Leave(entry);
    delete entry;
}

void QivLibraryIndex::Clear() {
    for (QivLibraryIndexItem* entry : held_) delete entry;
    held_.clear();
    while (TBTreeItem* item = tree.First()) {
        tree.Remove(item);
        delete static_cast<QivLibraryIndexItem*>(item);
    }
    firstOfName_.clear();
    used_ = 0;
}

void QivLibraryIndex::RemoveAll() {
    while (QivLibraryIndexItem* entry = First()) DeleteEntry(entry);
}

void QivLibraryIndex::SaveExpanded(QivOpt* record) {
    uint32_t id = 0;
    for (QivLibraryIndexItem* entry = First(); entry; entry = Next(entry))
        if (entry->expanded) record->SetChildText(id++, entry->name);
}

void QivLibraryIndex::RestoreExpanded(const QivOpt* record) {
    if (!expanded.code) return;
    PlaceHeldEntries();  // the expanded closure finds the entries' nodes
    for (const QivOpt* child = record->FirstChild(); child; child = record->NextChild(child)) {
        const QivWideString name = child->GetText();
        // The first entry not below the name can only be the name itself when one equals it.
        QivLibraryIndexItem* entry = Find(name.View());
        if (!entry || entry->name.View() != name.View()) continue;
        entry->expanded = 1;
        expanded(entry);
    }
}
