// How clusters reach the disk file and come back, block placement and the free space.

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/containers/container.h"
#include "common/containers/container_compress.h"
#include "common/containers/container_pack_ahead.h"

using namespace container_format;
namespace site = container_site;

namespace {

int64_t BlocksTotal(const QivContainerFileCluster& cluster) {
    int64_t total = 0;
    for (const QivContainerFileBlock& b : cluster.blocks)
        total += b.Size();
    return total;
}

}  // namespace

// ---- storing and loading ------------------------------------------------------------------------

void QivContainer::ContainerClusterWrite(QivContainerFileCluster* cluster, bool dropBuffer) {
    if (cluster->state == QivContainerFileCluster::kModified) {
        if (!IsOpen())
            throw QivContainerError(site::kNoDiskFile);
        QivContainerFile* entry = cluster->entry;
        if (entry->enciphered && !entry->security)
            throw QivContainerError(site::kEntrySecurity);

        const uint32_t n = uint32_t(cluster->dataLength);
        storeBuffer_.resize(ContainerPackCapacity(n, checkLength_));
        uint8_t* out = storeBuffer_.data();
        const uint32_t packed = PackCluster(*cluster, out, uint32_t(storeBuffer_.size()));
        uint32_t length = packed ? packed : n;
        if (!packed)
            std::memcpy(out, cluster->buffer.get(), n);
        if (entry->enciphered) {
            WriteSalt(out + length);
            length += kSaltSize;
            entry->security->Encipher(out, length);
        }
        ComputeCheck(out, length, out + length);
        length += uint32_t(checkLength_);

        // The cluster stays modified until every block is written, so a later flush never
        // describes bytes that did not reach the disk.
        FitBlocks(cluster, length);
        cluster->storedSize = int32_t(length);
        cluster->compressed = packed != 0;
        MoveFlushedDirectoryAbove(dataEnd_);
        int64_t written = 0;
        for (const QivContainerFileBlock& b : cluster->blocks) {
            WriteStoredBytes(b.start, out + written, b.Size());
            written += b.Size();
        }
        if (written != length)
            throw QivContainerError(site::kStoreBlockSum);
        cluster->state = QivContainerFileCluster::kClean;
        if (!dropBuffer) {
            // Stored and kept: the most recent end of the cache.
            CacheLeave(cluster);
            CacheJoin(cluster);
        }
        if (storeTickFn_)
            storeTickFn_(storeTickUserData_);
    }
    if (dropBuffer && cluster->IsLoaded()) {
        CacheLeave(cluster);
        cluster->buffer.reset();
        cluster->capacity = 0;
        cluster->state = QivContainerFileCluster::kOnDisk;
    }
}

uint32_t QivContainer::PackCluster(const QivContainerFileCluster& cluster, uint8_t* out, uint32_t capacity) {
    const uint32_t n = uint32_t(cluster.dataLength);
    const int level = cluster.entry->level;
    if (packAhead_) {
        if (std::optional<std::vector<uint8_t>> packed =
                packAhead_->Take(&cluster, cluster.buffer.get(), n, level, {storeTickFn_, storeTickUserData_})) {
            std::memcpy(out, packed->data(), packed->size());
            return uint32_t(packed->size());
        }
    }
    return packFn_(cluster.buffer.get(), n, level, out, capacity, site::kClusterCompress);
}

void QivContainer::PackAheadFrom(QivContainerFileCluster* first,
                                 QivContainerFileCluster* QivContainerFileCluster::*step) {
    if (packWorkers_ == 0 || !modified_)
        return;
    // A short look: past it, clusters are stored too far ahead to be worth holding a copy of.
    constexpr int kLook = 64;
    int looked = 0;
    for (QivContainerFileCluster* c = first; c && looked < kLook; c = c->*step, ++looked) {
        if (c->state != QivContainerFileCluster::kModified || c->entry->level == 0 || c->dataLength == 0)
            continue;
        // The workers start with the first cluster there is for them.
        if (!packAhead_) {
            try {
                packAhead_ = std::make_unique<ContainerPackAhead>(packWorkers_, 2 * packWorkers_, packFn_,
                                                                  site::kClusterCompress);
            } catch (const std::exception&) {
                packWorkers_ = 0;  // no threads to be had: each cluster is compressed when stored
                return;
            }
        }
        if (packAhead_->Full())
            return;
        packAhead_->Offer(c, c->buffer.get(), uint32_t(c->dataLength), c->entry->level);
    }
}

// One more try on the same handle: opening the path again could reach whatever file has taken
// that name since the container was opened.
void QivContainer::WriteStoredBytes(int64_t position, const uint8_t* bytes, int64_t n) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (platform::SeekFile(handle_, position, 0) != position)
            throw QivContainerError(site::kStoreSeek);
        const int64_t written = platform::WriteFile(handle_, bytes, n);
        unsynced_ = unsynced_ || written > 0;
        if (written == n)
            return;
    }
    throw QivContainerError(site::kStoreWrite);
}

void QivContainer::MoveFlushedDirectoryAbove(int64_t position) {
    if (!flushed_.valid || position <= flushed_.directoryAt)
        return;
    // The copy names the room between its E and itself as free: a file opened from it loses
    // nothing of that room, whatever was written there since. The room grows with what the
    // data area took since the flush, so that a session of appends moves the copy a few times.
    const int64_t above = std::max(position, flushed_.fileEnd);
    const int64_t at = above + std::max(kMinDirectoryHeadroom, above - flushed_.dataEnd);
    std::vector<QivContainerRange> ranges = flushed_.free;
    if (at > flushed_.dataEnd)
        ranges.push_back({flushed_.dataEnd, at});
    uint32_t directorySize = 0;
    const std::vector<uint8_t> block =
        SealDirectory(DirectoryPayload(ranges, flushed_.entryRecords, flushed_.entryCount), directorySize);
    try {
        WriteStoredBytes(at, block.data(), int64_t(block.size()));
        // Blocks go over the old copy from here on: the new one must be on the disk first.
        SyncFile(site::kDirectoryWrite);
    } catch (...) {
        CutBackToFlushedEnd();
        throw;
    }
    flushed_.directoryAt = at;
    flushed_.fileEnd = at + int64_t(block.size());
}

void QivContainer::CutBackToFlushedEnd() noexcept {
    if (flushed_.valid && IsOpen() && platform::SeekFile(handle_, flushed_.fileEnd, 0) == flushed_.fileEnd)
        platform::SetEndOfFile(handle_);
}

void QivContainer::ContainerClusterRead(QivContainerFileCluster* cluster) {
    if (cluster->IsLoaded())
        return;
    QivContainerFile* entry = cluster->entry;
    if (entry->enciphered && !entry->security)
        throw QivContainerError(site::kEntrySecurity);
    const int64_t extra = checkLength_ + (entry->enciphered ? kSaltSize : 0);
    const int64_t stored = cluster->storedSize;
    if (stored <= extra)
        throw QivContainerError(site::kClusterStoredSize);
    // Make room before the buffers grow.
    TrimCache();

    loadBuffer_.resize(size_t(stored));
    int64_t read = 0;
    for (const QivContainerFileBlock& b : cluster->blocks) {
        if (read + b.Size() > stored)
            throw QivContainerError(site::kClusterBlockSum);
        if (platform::SeekFile(handle_, b.start, 0) != b.start)
            throw QivContainerError(site::kClusterSeek);
        if (platform::ReadFile(handle_, loadBuffer_.data() + read, b.Size()) != b.Size())
            throw QivContainerError(site::kClusterRead);
        read += b.Size();
    }
    if (read != stored)
        throw QivContainerError(site::kClusterBlockSum);
    uint8_t* data = loadBuffer_.data();
    int64_t length = stored - checkLength_;
    if (!CheckMatches(data, length, data + length))
        throw QivContainerError(site::kClusterCheck);
    if (entry->enciphered) {
        entry->security->Decipher(data, uint32_t(length));
        length -= kSaltSize;
    }

    // The payload must give exactly the cluster's bytes.
    const int64_t expected = cluster->end - cluster->start;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(entry->clusterSize)]);
    if (cluster->compressed) {
        if (!ContainerDecompress(data, uint32_t(length), buffer.get(), uint32_t(entry->clusterSize),
                                 uint32_t(expected)))
            throw QivContainerError(site::kClusterUnpack);
    } else {
        if (length != expected)
            throw QivContainerError(site::kClusterUnpack);
        std::memcpy(buffer.get(), data, size_t(length));
    }
    cluster->buffer = std::move(buffer);
    cluster->capacity = entry->clusterSize;
    cluster->dataLength = int32_t(expected);
    cluster->state = QivContainerFileCluster::kClean;
    CacheJoin(cluster);
}

// ---- placement ------------------------------------------------------------------------------------

void QivContainer::FitBlocks(QivContainerFileCluster* cluster, int64_t newSize) {
    if (HoldsFlushedBlocks(*cluster)) {
        // The file's directory names these bytes: the new stored form goes elsewhere, and the
        // old one stays readable until a flush no longer needs it.
        for (const QivContainerFileBlock& b : cluster->blocks)
            ReleaseBlock(*cluster, b.start, b.end);
        cluster->blocks.clear();
    }
    cluster->generation = generation_;
    const int64_t old = BlocksTotal(*cluster);
    if (newSize < old) {
        ShrinkBlocks(cluster, newSize);
        return;
    }
    int64_t need = newSize - old;
    if (need == 0)
        return;
    GrowInPlace(cluster, need);
    PlaceNew(cluster, need);
    if (cluster->BlockCount() > kMaxPlacedBlocks) {
        // Too scattered to read with few seeks: place the whole stored form again.
        for (const QivContainerFileBlock& b : cluster->blocks)
            ContainerFreeBlock(b.start, b.end);
        cluster->blocks.clear();
        need = newSize;
        PlaceNew(cluster, need);
    }
}

void QivContainer::ShrinkBlocks(QivContainerFileCluster* cluster, int64_t newSize) {
    auto& blocks = cluster->blocks;
    int64_t total = 0;
    size_t i = 0;
    for (; i < blocks.size(); ++i) {
        if (total + blocks[i].Size() >= newSize)
            break;
        total += blocks[i].Size();
    }
    // Block i holds the new end: cut it there, then give back every later block.
    const int64_t cut = blocks[i].start + (newSize - total);
    if (cut < blocks[i].end) {
        const int64_t tail = blocks[i].end;
        blocks[i].end = cut;
        ContainerFreeBlock(cut, tail);
    }
    for (size_t j = i + 1; j < blocks.size(); ++j)
        ContainerFreeBlock(blocks[j].start, blocks[j].end);
    blocks.resize(i + 1);
}

void QivContainer::GrowInPlace(QivContainerFileCluster* cluster, int64_t& need) {
    for (QivContainerFileBlock& b : cluster->blocks) {
        if (b.end == dataEnd_) {
            b.end += need;
            dataEnd_ += need;
            need = 0;
            return;
        }
        if (QivContainerBlockFree* range = FreeRangeStartingAt(b.end)) {
            const int64_t take = std::min(need, range->size);
            ShrinkFreeBlock(range, range->start, range->start + take);
            b.end += take;
            need -= take;
            if (need == 0)
                return;
        }
    }
}

void QivContainer::PlaceNew(QivContainerFileCluster* cluster, int64_t& need) {
    while (need > 0) {
        QivContainerBlockFree* range = BestFit(need);
        if (!range)
            break;
        const int64_t from = range->start;
        const int64_t take = std::min(need, range->size);
        ShrinkFreeBlock(range, from, from + take);
        AddBlock(cluster, from, from + take);
        need -= take;
    }
    if (need > 0) {
        AddBlock(cluster, dataEnd_, dataEnd_ + need);
        dataEnd_ += need;
        need = 0;
    }
}

void QivContainer::AddBlock(QivContainerFileCluster* cluster, int64_t start, int64_t end) {
    auto& blocks = cluster->blocks;
    auto at = std::upper_bound(blocks.begin(), blocks.end(), start,
                               [](int64_t s, const QivContainerFileBlock& b) { return s < b.start; });
    blocks.insert(at, QivContainerFileBlock{start, end});
}

// The smallest range not below need (of equal sizes the lowest offset); failing that the
// largest range, when it is at least 32 bytes and a quarter of the need.
QivContainerBlockFree* QivContainer::BestFit(int64_t need) {
    freeKey_.size = need;
    freeKey_.start = INT64_MIN;
    if (auto* fit = static_cast<QivContainerBlockFree*>(freeBySize_.Find(&freeKey_)))
        return fit;
    auto* largest = static_cast<QivContainerBlockFree*>(freeBySize_.Last());
    if (largest && largest->size >= kMinPartialRange && 4 * largest->size >= need)
        return largest;
    return nullptr;
}

// ---- free space --------------------------------------------------------------------------------------

int QivContainer::CompareFreeByOffset(void*, const void* a, const void* b) {
    const auto* x = static_cast<const QivContainerBlockFree*>(static_cast<const TBTreeItem*>(a));
    const auto* y = static_cast<const QivContainerBlockFree*>(static_cast<const TBTreeItem*>(b));
    return x->start < y->start ? -1 : x->start > y->start ? 1 : 0;
}

int QivContainer::CompareFreeBySize(void*, const void* a, const void* b) {
    const auto* x = static_cast<const QivContainerBlockFree*>(static_cast<const TBTreeItem*>(a));
    const auto* y = static_cast<const QivContainerBlockFree*>(static_cast<const TBTreeItem*>(b));
    if (x->size != y->size)
        return x->size < y->size ? -1 : 1;
    return x->start < y->start ? -1 : x->start > y->start ? 1 : 0;
}

void QivContainer::DisposeFreeRange(void*, TBTreeItem* item) {
    delete static_cast<QivContainerBlockFree*>(item);
}

QivContainerBlockFree* QivContainer::FreeRangeStartingAt(int64_t position) {
    freeKey_.start = position;
    auto* range = static_cast<QivContainerBlockFree*>(freeByOffset_.Find(&freeKey_));
    return range && range->start == position ? range : nullptr;
}

void QivContainer::AddFreeRange(int64_t start, int64_t end) {
    auto* range = new QivContainerBlockFree;
    range->start = start;
    range->end = end;
    range->size = end - start;
    range->container = this;
    freeByOffset_.Insert(range);
    freeBySize_.Insert(range);
}

void QivContainer::DeleteFreeRange(QivContainerBlockFree* range) {
    freeBySize_.Remove(range);
    freeByOffset_.Remove(range);  // disposes of it
}

// Ranges never overlap, so a range that grows or shrinks keeps its place among the others by
// offset; only its place by size changes.
void QivContainer::ResizeFreeRange(QivContainerBlockFree* range, int64_t start, int64_t end) {
    range->start = start;
    range->end = end;
    range->size = end - start;
    freeBySize_.Reinsert(range);
}

void QivContainer::ShrinkFreeBlock(QivContainerBlockFree* range, int64_t start, int64_t end) {
    if (start <= range->start && end >= range->end)
        DeleteFreeRange(range);
    else if (start <= range->start)
        ResizeFreeRange(range, end, range->end);
    else
        ResizeFreeRange(range, range->start, start);
}

void QivContainer::ReleaseBlock(const QivContainerFileCluster& cluster, int64_t start, int64_t end) {
    if (HoldsFlushedBlocks(cluster))
        pending_.push_back({start, end});
    else
        ContainerFreeBlock(start, end);
}

std::vector<QivContainerRange> QivContainer::PendingRanges() const {
    std::vector<QivContainerRange> ranges = pending_;
    std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return ranges;
}

void QivContainer::ContainerFreeBlock(int64_t start, int64_t end) {
    if (end <= start)
        return;
    if (end == dataEnd_) {
        dataEnd_ = start;
        for (auto* last = static_cast<QivContainerBlockFree*>(freeByOffset_.Last()); last && last->end == dataEnd_;
             last = static_cast<QivContainerBlockFree*>(freeByOffset_.Last())) {
            dataEnd_ = last->start;
            DeleteFreeRange(last);
        }
        return;
    }
    freeKey_.start = start;
    auto* right = static_cast<QivContainerBlockFree*>(freeByOffset_.Find(&freeKey_));
    auto* left = static_cast<QivContainerBlockFree*>(right ? freeByOffset_.Prev(right) : freeByOffset_.Last());
    const bool joinRight = right && right->start == end;
    const bool joinLeft = left && left->end == start;
    if (joinRight && joinLeft) {
        const int64_t rightEnd = right->end;
        DeleteFreeRange(right);
        ResizeFreeRange(left, left->start, rightEnd);
    } else if (joinRight) {
        ResizeFreeRange(right, start, right->end);
    } else if (joinLeft) {
        ResizeFreeRange(left, left->start, end);
    } else {
        AddFreeRange(start, end);
    }
}

std::vector<QivContainerRange> QivContainer::FreeRanges() {
    std::vector<QivContainerRange> ranges;
    for (TBTreeItem* i = freeByOffset_.First(); i; i = freeByOffset_.Next(i)) {
        const auto* r = static_cast<const QivContainerBlockFree*>(i);
        ranges.push_back({r->start, r->end});
    }
    return ranges;
}
