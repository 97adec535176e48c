/*
 * Keeps index entries in two structures at once: a tree ordered by name without regard to letter
 * case, which may hold several entries of one name, and a hash set with one entry per name, which
 * answers Find. An entry puts itself into both when constructed and leaves them through
 * DeleteEntry or Clear. An entry and its tree history item point at each other, and the destructor
 * of either one undoes the link.
 */
#include "library/model/name_index.h"

#include "common/char_tables.h"
#include "common/linked_list.h"
#include "common/wide_text.h"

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

// Ends because each deleted item unlinks itself, which moves last back.
void QivLibraryTreeUndo::Clear() {
    while (last) delete last;
}

// ---- entries ----------------------------------------------------------------------------------

QivLibraryIndexItem::QivLibraryIndexItem(QivLibraryIndex* index, const QivWideString& name, int32_t value)
    : value(value), count(1), name(name) {
    // Entered before the callback runs, so that added can already find the entry by name.
    index->Enter(this);
    index->added(this);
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

// Must agree with NameEqual: "Ann" and "ANN" count as equal, so they need the same hash, or the
// set would take both.
size_t QivLibraryIndex::NameHash::operator()(std::u16string_view name) const {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a over the upper-case units
    for (char16_t unit : AsName(name)) hash = (hash ^ UpperMap[unit]) * 1099511628211ull;
    return size_t(hash);
}

size_t QivLibraryIndex::NameHash::operator()(const QivLibraryIndexItem* entry) const { return (*this)(entry->name.View()); }

bool QivLibraryIndex::NameEqual::operator()(std::u16string_view name, const QivLibraryIndexItem* entry) const {
    name = AsName(name);
    return WideCompareNoCase(name.data(), int(name.size()), entry->name.CStr(), entry->name.Length()) == 0;
}

bool QivLibraryIndex::NameEqual::operator()(const QivLibraryIndexItem* a, const QivLibraryIndexItem* b) const {
    return CompareNames(nullptr, a, b) == 0;
}

void QivLibraryIndex::Enter(QivLibraryIndexItem* entry) {
    tree.Insert(entry);
    firstOfName_.insert(entry);  // an earlier entry of the name stays first
}

void QivLibraryIndex::Leave(QivLibraryIndexItem* entry) {
    const auto found = firstOfName_.find(entry);
    // The set changes only when it holds this very entry, not a namesake. Equal names are
    // neighbours in the tree, so the next one takes over: with "Ann" in the set and "ANN" after
    // it, removing "Ann" makes Find return "ANN". The erase comes first because the set refuses a
    // second equal name.
    if (found != firstOfName_.end() && *found == entry) {
        firstOfName_.erase(found);
        auto* following = static_cast<QivLibraryIndexItem*>(tree.Next(entry));
        if (following && CompareNames(nullptr, following, entry) == 0) firstOfName_.insert(following);
    }
    tree.Remove(entry);
}

QivLibraryIndexItem* QivLibraryIndex::Find(std::u16string_view name) {
    const auto found = firstOfName_.find(name);
    return found == firstOfName_.end() ? nullptr : *found;
}

// The callback still sees the entry in the index. The entry's destructor does not take it out of
// there, so Leave must come before the delete.
void QivLibraryIndex::DeleteEntry(QivLibraryIndexItem* entry) {
    removed(entry);
    Leave(entry);
    delete entry;
}

// Unlike RemoveAll, runs no removed callback.
void QivLibraryIndex::Clear() {
    while (TBTreeItem* item = tree.First()) {
        tree.Remove(item);
        delete static_cast<QivLibraryIndexItem*>(item);
    }
    firstOfName_.clear();
}

void QivLibraryIndex::RemoveAll() {
    while (QivLibraryIndexItem* entry = First()) DeleteEntry(entry);
}

void QivLibraryIndex::SaveExpanded(QivOpt* record) {
    // Counts saved entries, not visited ones: if the first and third are expanded, they get ids 0
    // and 1.
    uint32_t id = 0;
    for (QivLibraryIndexItem* entry = First(); entry; entry = Next(entry))
        if (entry->expanded) record->SetChildText(id++, entry->name);
}

void QivLibraryIndex::RestoreExpanded(const QivOpt* record) {
    if (!expanded.code) return;
    for (const QivOpt* child = record->FirstChild(); child; child = record->NextChild(child)) {
        const QivWideString name = child->GetText();
        // The first entry not below the name can only be the name itself when one equals it.
        QivLibraryIndexItem* entry = Find(name.View());
        // Find ignores letter case, but here the case must match too: a saved "ann" does not
        // expand "Ann".
        if (!entry || entry->name.View() != name.View()) continue;
        entry->expanded = 1;
        expanded(entry);
    }
}
