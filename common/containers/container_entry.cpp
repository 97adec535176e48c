// Entries, their clusters in memory, the cluster cache and the opened-file window.

#include <algorithm>
#include <cstring>

#include "common/containers/container.h"
#include "common/containers/container_pack_ahead.h"
#include "common/base/little_endian.h"
#include "common/text/wide_text.h"

using namespace container_format;
namespace site = container_site;

namespace {

// Keeps a container's entries in memory: finds them by normalized names, cuts their reads and
// writes into clusters and counts the loaded clusters against the cache limit. Small accesses
// collect in the opened file's window, pass from there to the entry and then into cluster buffers.
// Those reach the disk through ContainerClusterWrite, called by a flush of the entry or by a cache
// trim, and come back through ContainerClusterRead when a cluster on disk is touched. The window
// may hold newer bytes than the entry, so it has to be written back before the entry is flushed or
// accessed directly. The entry tree, the cache list and the lists of opened files belong to the
// container and are shared by all of its entries.
bool IsBlank(char16_t c) { return c <= 0x20; }

// The listed codes are the double quote, asterisk, slash, colon, angle brackets, question mark, at
// sign, backslash, vertical bar and DEL; control units below 0x20 fall to the default case.
bool IsForbiddenInFileName(char16_t c) {
    switch (c) {
    case 0x22: case 0x2A: case 0x2F: case 0x3A: case 0x3C: case 0x3E:
    case 0x3F: case 0x40: case 0x5C: case 0x7C: case 0x7F:
        return true;
    default:
        return c < 0x20;
    }
}

// Leading blanks go; trailing blanks and backslashes go.
QivWideString NormalizeGroupName(const QivWideString& name) {
    std::u16string_view v = name.View();
    while (!v.empty() && IsBlank(v.front()))
        v.remove_prefix(1);
    // Blanks and backslashes go in one loop because they may alternate: a name ending in
    // backslash, blank, backslash loses all three.
    while (!v.empty() && (IsBlank(v.back()) || v.back() == u'\\'))
        v.remove_suffix(1);
    // Equal lengths mean that nothing was trimmed, so the given string serves without building a
    // new one.
    return v.size() == size_t(name.Length()) ? name : QivWideString(v);
}

// Blanks at both ends go, then control units and the characters no file name may hold.
QivWideString NormalizeFileName(const QivWideString& name) {
    std::u16string_view v = name.View();
    while (!v.empty() && IsBlank(v.front()))
        v.remove_prefix(1);
    while (!v.empty() && IsBlank(v.back()))
        v.remove_suffix(1);
    if (std::none_of(v.begin(), v.end(), IsForbiddenInFileName))
        return v.size() == size_t(name.Length()) ? name : QivWideString(v);
    std::u16string kept;
    kept.reserve(v.size());
    for (char16_t c : v)
        if (!IsForbiddenInFileName(c))
            kept.push_back(c);
    return QivWideString(std::u16string_view(kept));
}

}  // namespace

// ---- clusters -----------------------------------------------------------------------------

QivContainerFileCluster::QivContainerFileCluster(QivContainerFile* owner, uint32_t clusterNumber)
    : container(owner->container), entry(owner), number(clusterNumber) {}

// The last cluster may grow up to the cluster size; an earlier one takes bytes only up to its end.
// With cluster size 100 and a last cluster at [200, 230), 50 bytes for position 190 give from 200
// and to 240: the cluster takes 40 bytes, starting 10 into the source, and its end moves to 240.
void QivContainerFileCluster::Write(const uint8_t* bytes, int64_t length, int64_t position) {
    const int64_t cap = entry->lastCluster == this ? start + entry->clusterSize : end;
    const int64_t from = std::max(position, start);
    const int64_t to = std::min(position + length, cap);
    if (to <= from)
        return;
    // The stored bytes must be in the buffer first, since the write may replace just a part of
    // them.
    if (state == kOnDisk)
        container->ContainerClusterRead(this);
    Reserve(to - start);
    std::memcpy(buffer.get() + (from - start), bytes + (from - position), size_t(to - from));
    state = kModified;
    container->modified_ = true;
    if (to > end) {
        end = to;
        // The size grows cluster by cluster, so when a later cluster of the same write fails, it
        // still covers the bytes already taken.
        entry->size = std::max(entry->size, end);
        dataLength = int32_t(end - start);
        // Out of the list while trimming, so that this cluster is not the one evicted; back at
        // the most recent end whatever happens, so that no loaded cluster escapes the cache.
        container->CacheLeave(this);
        try {
            // This cluster's share is not counted during the trim, so joining again can lift the
            // total above the limit by up to one cluster size until the next trim.
            container->TrimCache();
        } catch (...) {
            container->CacheJoin(this);
            throw;
        }
        container->CacheJoin(this);
    }
}

// A cluster being written grows its buffer with its bytes, doubling, so that the many small
// entries of a book do not each hold a whole cluster.
void QivContainerFileCluster::Reserve(int64_t bytes) {
    constexpr int64_t kFirstBuffer = 4096;
    if (bytes <= capacity)
        return;
    // From an empty buffer, 10 bytes give 4096; from 4096, a need of 4097 gives 8192 and a need of
    // 20000 gives 20000, each cut to the cluster size. The cut matters for a new cluster, whose
    // caller asks for the whole rest of a write.
    const int64_t size = std::min<int64_t>(entry->clusterSize, std::max({bytes, 2 * int64_t(capacity), kFirstBuffer}));
    // The new bytes are not initialised; only the first end - start of them hold data. Allocating
    // before the old buffer is let go keeps the cluster intact when memory runs out.
    std::unique_ptr<uint8_t[]> grown(new uint8_t[size_t(size)]);
    if (end > start)
        std::memcpy(grown.get(), buffer.get(), size_t(end - start));
    buffer = std::move(grown);
    capacity = int32_t(size);
}

// A cluster outside the range returns before any load. Reading a cluster that is already loaded
// does not move it in the cache list.
void QivContainerFileCluster::Read(uint8_t* bytes, int64_t length, int64_t position) {
    const int64_t from = std::max(position, start);
    const int64_t to = std::min(position + length, end);
    if (to <= from)
        return;
    if (state == kOnDisk)
        container->ContainerClusterRead(this);
    std::memcpy(bytes + (from - position), buffer.get() + (from - start), size_t(to - from));
}

// ---- entries ---------------------------------------------------------------------------------

QivContainerFile::QivContainerFile(QivContainer* owner, const QivWideString& file, const QivWideString& group)
    : container(owner), groupName(group), fileName(file) {}

// Frees just the clusters. Their cache links and disk blocks must have been given up through
// DestroyCluster before, or the cache list would point at freed memory.
QivContainerFile::~QivContainerFile() {
    for (QivContainerFileCluster* c = firstCluster; c;) {
        QivContainerFileCluster* next = c->next;
        delete c;
        c = next;
    }
}

// Numbers run from 0 without gaps, so the count is the next number and the index key. The new
// cluster is empty, still marked as on disk and not in the cache list; the caller completes it.
QivContainerFileCluster* QivContainerFile::AppendCluster() {
    auto* c = new QivContainerFileCluster(this, uint32_t(clusterCount));
    c->previous = lastCluster;
    (lastCluster ? lastCluster->next : firstCluster) = c;
    lastCluster = c;
    clusterIndex.Set(c->number, c);
    ++clusterCount;
    // Widened to 64 bits before multiplying, so that the product cannot overflow 32 bits. The
    // entry's cluster size must therefore be settled before its first cluster exists.
    c->start = c->end = int64_t(c->number) * clusterSize;
    return c;
}

void QivContainerFile::Write(const void* bytes, int64_t length, int64_t position) {
    // The size stays below 2^32: cluster starts are 32-bit numbers in the format.
    if (length <= 0 || position < 0 || position > size || length > int64_t(kMaxEntrySize) - position)
        throw QivContainerError(site::kEntryWrite);
    const auto* src = static_cast<const uint8_t*>(bytes);
    // With cluster size 100, 50 bytes at 190 touch clusters 1 and 2. The - 1 below keeps a write
    // that ends on a boundary out of the next one: 50 bytes at 150 end at 199, still cluster 1.
    // Since the position is not beyond the size, a missing cluster is the next one to append.
    const uint32_t first = uint32_t(position / clusterSize);
    const uint32_t last = uint32_t((position + length - 1) / clusterSize);
    for (uint32_t n = first; n <= last; ++n) {
        QivContainerFileCluster* c = Cluster(n);
        if (!c) {
            // Trim before the cluster exists, so a failed store leaves no empty cluster behind.
            container->TrimCache();
            c = AppendCluster();
            // Asking for the rest of the write at once spares a large write the repeated doubling.
            c->Reserve(position + length - c->start);
            // Left as on disk, the cluster would make the Write below load stored bytes that do
            // not exist.
            c->state = QivContainerFileCluster::kClean;
            container->CacheJoin(c);
        }
        // Every cluster gets the whole range and picks out its own part.
        c->Write(src, length, position);
    }
}

void QivContainerFile::Read(void* bytes, int64_t length, int64_t position) {
    if (length <= 0 || position < 0 || position > size || length > size - position)
        throw QivContainerError(site::kEntryRead);
    auto* dst = static_cast<uint8_t*>(bytes);
    // The range check above guarantees that these clusters exist, so the loop does not test for
    // null.
    const uint32_t first = uint32_t(position / clusterSize);
    const uint32_t last = uint32_t((position + length - 1) / clusterSize);
    for (uint32_t n = first; n <= last; ++n)
        Cluster(n)->Read(dst, length, position);
}

void QivContainerFile::Flush(bool dropBuffers) {
    // Has to come before the loop: the window's bytes may modify a cluster or append one, which
    // the loop then stores.
    if (openedFile && openedFile->dirty && !openedFile->WindowEmpty())
        openedFile->WriteBackWindow();
    for (QivContainerFileCluster* c = firstCluster; c; c = c->next) {
        // Starts at the next cluster because this one is stored right below.
        if (c->state == QivContainerFileCluster::kModified)
            container->PackAheadFrom(c->next, &QivContainerFileCluster::next);
        container->ContainerClusterWrite(c, dropBuffers);
    }
}

// ---- the container's entry operations ---------------------------------------------------------

int QivContainer::CompareEntries(void*, const void* a, const void* b) {
    const auto* x = static_cast<const QivContainerFile*>(static_cast<const TBTreeItem*>(a));
    const auto* y = static_cast<const QivContainerFile*>(static_cast<const TBTreeItem*>(b));
    // The group name decides first, so the entries of one group are neighbours in the tree.
    const int r = WideCompare(x->groupName.CStr(), x->groupName.Length(), y->groupName.CStr(), y->groupName.Length());
    return r != 0 ? r : WideCompare(x->fileName.CStr(), x->fileName.Length(), y->fileName.CStr(), y->fileName.Length());
}

void QivContainer::DisposeEntry(void* userData, TBTreeItem* item) {
    static_cast<QivContainer*>(userData)->DestroyEntry(static_cast<QivContainerFile*>(item));
}

// Names are normalized as AddFile does it, so differently padded spellings meet the same entry.
// The lookup fills the container's one shared key, which is why it is not const.
QivContainerFile* QivContainer::FindFile(const QivWideString& fileName, const QivWideString& groupName) {
    entryKey_.fileName = NormalizeFileName(fileName);
    entryKey_.groupName = NormalizeGroupName(groupName);
    auto* found = static_cast<QivContainerFile*>(entries_.Find(&entryKey_));
    // The tree's answer counts only when both names compare equal.
    const bool hit = found && CompareEntries(nullptr, found, &entryKey_) == 0;
    entryKey_.fileName = QivWideString();
    entryKey_.groupName = QivWideString();
    return hit ? found : nullptr;
}

QivContainerFile* QivContainer::AddFile(const QivWideString& fileName, const QivWideString& groupName) {
    QivWideString file = NormalizeFileName(fileName), group = NormalizeGroupName(groupName);
    // The directory stores name lengths in 16 bits.
    if (file.Length() > 0xFFFF || group.Length() > 0xFFFF)
        throw QivContainerError(site::kEntryNames);
    // An opened file still bound to the old entry loses it here, and its next access raises
    // kEntryMissing.
    if (QivContainerFile* old = FindFile(file, group))
        entries_.Remove(old);  // disposes of it
    auto* entry = new QivContainerFile(this, file, group);
    entries_.Insert(entry);
    return entry;
}

QivContainerOpenedFile* QivContainer::CreateFile(int level, const QivWideString& fileName,
                                                 const QivWideString& groupName, QivContainerSecurity* security) {
    // Checked before AddFile, which deletes an existing entry of the same names; a bad level must
    // not cost that entry.
    if (level < 0 || level > kMaxLevel)
        throw QivContainerError(site::kCreateLevel);
    QivContainerFile* entry = AddFile(fileName, groupName);
    entry->level = uint8_t(level);
    // Set before anything is written, since cluster starts are multiples of it.
    entry->clusterSize = ClusterSizeForLevel(level);
    entry->enciphered = security != nullptr;
    entry->security = security;
    // A created entry belongs in the next directory even when nothing is written into it.
    modified_ = true;
    // Unlike OpenFile this adds no reference: the object starts at 0, and one release unbinds it.
    return BindOpenedFile(entry);
}

QivContainerOpenedFile* QivContainer::OpenFile(QivContainerSecurity* security, const QivWideString& fileName,
                                               const QivWideString& groupName) {
    QivContainerFile* entry = FindFile(fileName, groupName);
    if (!entry)
        throw QivContainerError(site::kEntryMissing);
    // Compares only whether a set-up is given with whether the entry is enciphered.
    if ((security != nullptr) != entry->enciphered)
        throw QivContainerError(site::kEntrySecurity);
    // An entry that is already bound keeps its present set-up and shares the one object, so all
    // its users see the same window.
    if (!entry->openedFile) {
        entry->security = security;
        BindOpenedFile(entry);
    }
    ++entry->openedFile->referenceCount;
    return entry->openedFile;
}

bool QivContainer::FileExists(const QivWideString& fileName, const QivWideString& groupName) {
    return FindFile(fileName, groupName) != nullptr;
}

int64_t QivContainer::GetFileSize(const QivWideString& fileName, const QivWideString& groupName) {
    const QivContainerFile* entry = FindFile(fileName, groupName);
    // A missing entry gives -1, because 0 is the size of an empty one.
    return entry ? entry->size : -1;
}

void QivContainer::ReleaseOpenedFile(QivContainerOpenedFile* object) {
    // Without the pooled test, a second release would link the object into the pool twice.
    if (!object || object->pooled)
        return;
    // Runs at every release, before the count falls: when storing fails, the object stays bound
    // with its count unchanged.
    if (object->entry)
        object->entry->Flush(false);
    if (object->referenceCount > 0)
        --object->referenceCount;
    if (object->referenceCount == 0)
        UnbindOpenedFile(object);
}

// Reuses the object at the front of the pool, the one unbound last, and makes a new one only when
// the pool is empty. A reused object still carries its old links and count, so everything but the
// window's bytes is set again.
QivContainerOpenedFile* QivContainer::BindOpenedFile(QivContainerFile* entry) {
    QivContainerOpenedFile* object = poolFirst_;
    if (object) {
        poolFirst_ = object->next;
        if (poolFirst_)
            poolFirst_->previous = nullptr;
    } else {
        object = new QivContainerOpenedFile(this);
    }
    object->entry = entry;
    object->pooled = false;
    object->referenceCount = 0;
    object->start = object->validEnd = object->limit = 0;
    object->dirty = false;
    object->previous = nullptr;
    object->next = inUseFirst_;
    if (inUseFirst_)
        inUseFirst_->previous = object;
    inUseFirst_ = object;
    entry->openedFile = object;
    return object;
}

void QivContainer::UnbindOpenedFile(QivContainerOpenedFile* object) {
    if (object->entry) {
        // Must precede the unbinding, since writing back goes through the bound entry.
        object->WriteBackWindow();
        object->entry->openedFile = nullptr;
        object->entry = nullptr;
    }
    object->start = object->validEnd = object->limit = 0;
    object->dirty = false;
    // From the in-use list to the front of the pool.
    (object->previous ? object->previous->next : inUseFirst_) = object->next;
    if (object->next)
        object->next->previous = object->previous;
    object->previous = nullptr;
    object->next = poolFirst_;
    if (poolFirst_)
        poolFirst_->previous = object;
    poolFirst_ = object;
    object->pooled = true;
}

// An entry that is replaced or dies with the container. Its unsaved bytes are dropped: the
// data goes away with it, and its blocks return to the free space.
void QivContainer::DestroyEntry(QivContainerFile* entry) {
    // The object stays in the in-use list until its holder releases it. Its window is emptied so
    // that no later read is answered from bytes of the dead entry.
    if (QivContainerOpenedFile* object = entry->openedFile) {
        object->entry = nullptr;
        object->start = object->validEnd = object->limit = 0;
        object->dirty = false;
        entry->openedFile = nullptr;
    }
    // DestroyCluster gives up what a cluster holds without deleting it, so the previous link is
    // still valid; the delete at the end frees the clusters.
    for (QivContainerFileCluster* c = entry->lastCluster; c; c = c->previous)
        DestroyCluster(c);
    if (!tearingDown_)
        modified_ = true;
    delete entry;
}

void QivContainer::DestroyCluster(QivContainerFileCluster* cluster) {
    // Comes before the buffer is freed, so that the pack-ahead keeps no hold on a cluster whose
    // bytes are going away.
    if (packAhead_)
        packAhead_->Forget(cluster);
    CacheLeave(cluster);
    if (!tearingDown_)
        for (auto b = cluster->blocks.rbegin(); b != cluster->blocks.rend(); ++b)
            ReleaseBlock(*cluster, b->start, b->end);
    cluster->blocks.clear();
    cluster->buffer.reset();
    cluster->capacity = 0;
}

// The pointers stay owned by the tree and dangle once their entry is replaced or the container
// closes.
std::vector<QivContainerFile*> QivContainer::Entries() {
    std::vector<QivContainerFile*> all;
    for (TBTreeItem* i = entries_.First(); i; i = entries_.Next(i))
        all.push_back(static_cast<QivContainerFile*>(i));
    return all;
}

// ---- the cache ---------------------------------------------------------------------------------

void QivContainer::CacheJoin(QivContainerFileCluster* cluster) {
    cluster->cacheNext = nullptr;
    cluster->cachePrevious = cacheLast_;
    (cacheLast_ ? cacheLast_->cacheNext : cacheFirst_) = cluster;
    cacheLast_ = cluster;
    // The charge is the full cluster size, even when the buffer is smaller. It is kept in the
    // cluster so that CacheLeave takes off the same amount, and a value other than 0 marks the
    // cluster as being in the list.
    cluster->cachedBytes = cluster->entry->clusterSize;
    cachedBytes_ += cluster->cachedBytes;
}

void QivContainer::CacheLeave(QivContainerFileCluster* cluster) {
    // A charge of 0 means not in the list, so leaving twice does no harm.
    if (cluster->cachedBytes == 0)
        return;
    (cluster->cachePrevious ? cluster->cachePrevious->cacheNext : cacheFirst_) = cluster->cacheNext;
    (cluster->cacheNext ? cluster->cacheNext->cachePrevious : cacheLast_) = cluster->cachePrevious;
    cluster->cacheNext = cluster->cachePrevious = nullptr;
    cachedBytes_ -= cluster->cachedBytes;
    cluster->cachedBytes = 0;
}

void QivContainer::TrimCache() {
    while (cachedBytes_ > cacheLimit_ && cacheFirst_) {
        // The clusters that the next trims store.
        PackAheadFrom(cacheFirst_->cacheNext, &QivContainerFileCluster::cacheNext);
        // The loop relies on this call taking the cluster out of the list. With a limit of 100 and
        // three clusters of 40, the first goes and 80 remain.
        ContainerClusterWrite(cacheFirst_, true);
    }
}

// ---- the opened-file window ------------------------------------------------------------------

QivContainerFile& QivContainerOpenedFile::Bound() const {
    // An object whose entry was replaced or closed no longer names an entry.
    if (!entry)
        throw QivContainerError(container_site::kEntryMissing);
    return *entry;
}

int64_t QivContainerOpenedFile::Size() const {
    const int64_t size = Bound().size;
    // With 100 bytes in the entry and unwritten window bytes over [90, 110), the size is 110.
    return dirty && !WindowEmpty() ? std::max(size, validEnd) : size;
}

void QivContainerOpenedFile::EmptyWindow() {
    start = validEnd = limit = 0;
    dirty = false;
}

// A clean window is simply forgotten, so callers also use this to discard it before they go to the
// entry directly.
void QivContainerOpenedFile::WriteBackWindow() {
    if (dirty && !WindowEmpty()) {
        // Empty the window first: when the entry refuses the bytes they are not offered again.
        const int64_t from = start, n = validEnd - start;
        uint8_t bytes[kWindowSize];
        std::memcpy(bytes, window, size_t(n));
        EmptyWindow();
        Bound().Write(bytes, n, from);
        return;
    }
    EmptyWindow();
}

// The window must be empty, or p must lie in [start, validEnd] with p + n not beyond the limit;
// otherwise the copy would leave a gap or overrun the window. Four bytes at 1000 open a window
// with validEnd 1004 and limit 1256; four more at 1004 extend validEnd to 1008.
void QivContainerOpenedFile::PutInWindow(const uint8_t* bytes, int n, int64_t p) {
    if (WindowEmpty()) {
        start = p;
        validEnd = p + n;
        limit = p + kWindowSize;
    } else {
        validEnd = std::max(validEnd, p + n);
    }
    std::memcpy(window + (p - start), bytes, size_t(n));
    dirty = true;
}

void QivContainerOpenedFile::SmallWrite(const uint8_t* bytes, int n, int64_t p) {
    // A write beyond validEnd cannot join the window, because the bytes between would count as
    // valid without ever having been set.
    if (!WindowEmpty() && (p < start || p + n > limit || p > validEnd))
        WriteBackWindow();
    PutInWindow(bytes, n, p);
}

void QivContainerOpenedFile::SmallRead(uint8_t* bytes, int n, int64_t p) {
    // Unwritten bytes go into the entry first, so that the refill below reads them back.
    if (!WindowEmpty() && !InWindow(p, n))
        WriteBackWindow();
    if (WindowEmpty()) {
        QivContainerFile& e = Bound();
        if (p < 0 || p >= e.size)
            throw QivContainerError(container_site::kEntryRead);
        // Near the end the window is only partly valid: for size 1000 and p 900, validEnd is 1000
        // while the limit is 1156, which leaves room for appended bytes.
        const int64_t end = std::min(p + kWindowSize, e.size);
        e.Read(window, end - p, p);
        // Set after the read, so a failed load leaves the window empty.
        start = p;
        validEnd = end;
        limit = p + kWindowSize;
        dirty = false;
    }
    // Reading 4 bytes at 998 of a 1000-byte entry copies 2.
    const int64_t available = std::min<int64_t>(n, validEnd - p);
    std::memcpy(bytes, window + (p - start), size_t(available));
}

void QivContainerOpenedFile::Write(const void* bytes, int64_t length, int64_t position) {
    QivContainerFile& e = Bound();
    if (length >= kWindowSize) {
        // Older window bytes must go in first; written back later they would cover the newer ones.
        WriteBackWindow();
        e.Write(bytes, length, position);
        return;
    }
    if (length <= 0 || position < 0)
        throw QivContainerError(container_site::kEntryWrite);
    SmallWrite(static_cast<const uint8_t*>(bytes), int(length), position);
}

void QivContainerOpenedFile::Read(void* bytes, int64_t length, int64_t position) {
    QivContainerFile& e = Bound();
    if (length <= 0 || position < 0)
        throw QivContainerError(container_site::kEntryRead);
    if (length < kWindowSize) {
        SmallRead(static_cast<uint8_t*>(bytes), int(length), position);
        return;
    }
    // Comes before the size test because the window may still hold bytes that lengthen the entry.
    WriteBackWindow();
    if (position >= e.size)
        throw QivContainerError(container_site::kEntryRead);
    e.Read(bytes, std::min(length, e.size - position), position);
}

uint8_t QivContainerOpenedFile::ReadByte(int64_t position) {
    uint8_t b;
    // A hit needs no check for a bound entry: losing the entry empties the window.
    if (InWindow(position, 1))
        return window[position - start];
    SmallRead(&b, 1, position);
    return b;
}

uint16_t QivContainerOpenedFile::ReadWord(int64_t position) {
    // Zeroed because a read across the entry's end fills only part: a word at the last byte gives
    // that byte as its low half and 0 above.
    uint8_t b[2] = {};
    if (InWindow(position, 2))
        std::memcpy(b, window + (position - start), 2);
    else
        SmallRead(b, 2, position);
    return GetLE16(b);
}

uint32_t QivContainerOpenedFile::ReadDword(int64_t position) {
    uint8_t b[4] = {};
    if (InWindow(position, 4))
        std::memcpy(b, window + (position - start), 4);
    else
        SmallRead(b, 4, position);
    return GetLE32(b);
}

void QivContainerOpenedFile::WriteByte(uint8_t value, int64_t position) {
    // Called for its exception alone: with an empty window nothing below would notice a missing
    // entry.
    Bound();
    if (position < 0)
        throw QivContainerError(container_site::kEntryWrite);
    // Also true for an empty window, where the write-back changes nothing and the byte opens a new
    // window at its position.
    if (!WindowTakes(position, 1))
        WriteBackWindow();
    PutInWindow(&value, 1, position);
}

void QivContainerOpenedFile::WriteWord(uint16_t value, int64_t position) {
    uint8_t b[2];
    PutLE16(b, value);
    Write(b, 2, position);
}

void QivContainerOpenedFile::WriteDword(uint32_t value, int64_t position) {
    uint8_t b[4];
    PutLE32(b, value);
    Write(b, 4, position);
}
