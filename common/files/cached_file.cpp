/*
 * Gives random access to a file through a small set of cached clusters, so that many small reads
 * and writes cost few system calls. Every access rounds its position down to a cluster start and
 * asks GetCluster for it; a miss makes Load write back and refill the least recently used cluster.
 * Writes change only the cached bytes and a dirty range, which reach the disk on eviction, Flush,
 * Truncate or Close. fileSize_ counts cached writes, diskSize_ only what has been written back,
 * and bytes between them that nobody wrote read as zeros. The typed and cursor calls are built on
 * Read, Write and ReadByteAt.
 */
#include "common/files/cached_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "common/base/little_endian.h"

namespace {

// Shared by all QivFile objects and atomic, since files may be destroyed on several threads at
// once.
std::atomic<int> g_droppedCloseFailures{0};

// errno is read before any string is built, because an allocation could change it. Callers set
// errno to 0 before the system call, so a zero here means the call gave no reason and the text
// stays bare.
std::string WithErrno(const char* what) {
    int e = errno;
    return e ? std::string(what) + ": " + std::strerror(e) : std::string(what);
}

}  // namespace

QivFileError::QivFileError(Site site, const std::string& message)
    : std::runtime_error(std::string(kModule) + ": " + std::to_string(int(site)) + ": " + message), line_(site) {}

int QivFile::DroppedCloseFailures() { return g_droppedCloseFailures.load(); }

// A destructor must not throw, so a failure is counted and printed instead. Release then closes a
// handle that Close left attached after a failed write-back; after a failed sync the handle is
// already gone and Release has nothing to close.
QivFile::~QivFile() {
    try {
        Close();
    } catch (const std::exception& e) {
        ++g_droppedCloseFailures;
        std::fprintf(stderr, "QivFile: data lost on close: %s\n", e.what());
        Release();
    }
}

// ---- attach, close, flush ---------------------------------------------------------------------

void QivFile::Attach(platform::FileHandle handle, int clusterExponent, int clusterCount) {
    // The handle belongs to this object from the call on: each failure path below closes it before
    // throwing. The file attached before is closed first, even if the new geometry is then
    // refused.
    try {
        Close();
    } catch (...) {
        platform::CloseFile(handle);
        throw;
    }
    // The exponent's limit of 30 keeps 1 << exponent within an int, and at least one cluster must
    // exist because GetCluster takes the last one on a miss.
    if (clusterExponent < 0 || clusterExponent > 30 || clusterCount < 1) {
        platform::CloseFile(handle);
        throw std::invalid_argument("QivFile: bad cluster geometry");
    }
    errno = 0;
    int64_t size = platform::SeekFile(handle, 0, 2);
    if (size < 0) {
        std::string message = WithErrno("cannot find the end of the file");
        platform::CloseFile(handle);
        throw QivFileError(QivFileError::kSizeSeek, message);
    }
    handle_ = handle;
    clusterSize_ = 1 << clusterExponent;
    // The negated power of two has its low bits clear, so an AND rounds down to a cluster start:
    // with 65536-byte clusters, position 70000 gives 65536, offset 4464.
    positionMask_ = -int64_t(clusterSize_);
    fileSize_ = size;
    diskSize_ = size;
    // Buffers come with the data they hold (see Reserve): a small file costs no more memory
    // than its size, whatever the geometry.
    for (int i = 0; i < clusterCount; ++i)
        MarkEmpty(clusters_.emplace_back());
}

void QivFile::Close() {
    if (!IsAttached())
        return;
    // A failure here throws before Release, so the file stays attached, the unwritten ranges stay
    // dirty and Close can be called again.
    WriteBackAll();
    errno = 0;
    bool synced = platform::FlushFile(handle_);
    // The message is made before Release, whose own system call could overwrite errno. After a
    // failed sync the handle is closed all the same.
    std::string message = synced ? std::string() : WithErrno("cannot put the data on the disk");
    Release();
    if (!synced)
        throw QivFileError(QivFileError::kSync, message);
}

void QivFile::Flush() {
    // With no file attached this does nothing, so callers that need one check for it themselves.
    if (!IsAttached())
        return;
    WriteBackAll();
    Sync();
}

void QivFile::Sync() {
    errno = 0;
    if (!platform::FlushFile(handle_))
        throw QivFileError(QivFileError::kSync, WithErrno("cannot put the data on the disk"));
}

// Closes the handle and forgets the clusters, written back or not.
void QivFile::Release() {
    if (IsAttached())
        platform::CloseFile(handle_);
    handle_ = platform::kInvalidHandle;
    clusters_.clear();
    clusterSize_ = 0;
    positionMask_ = 0;
    fileSize_ = 0;
    diskSize_ = 0;
}

// Every cluster from the most recently used on; a failure is thrown after the others had
// their turn, so that as much as possible reaches the disk.
void QivFile::WriteBackAll() {
    std::exception_ptr first;
    for (Cluster& c : clusters_) {
        try {
            WriteBack(c);
        } catch (const QivFileError&) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

// ---- clusters -----------------------------------------------------------------------------------

void QivFile::MarkEmpty(Cluster& c) {
    // No aligned position is negative, so -1 never matches a lookup. The dirty range starts out
    // inverted (start at the cluster size, end at 0), which lets Write widen it with plain min and
    // max and WriteBack see it as empty.
    c.position = -1;
    c.validLength = 0;
    c.dirtyStart = clusterSize_;
    c.dirtyEnd = 0;
}

QivFile::Cluster& QivFile::GetCluster(int64_t alignedPosition) {
    if (!IsAttached())
        throw QivFileError(QivFileError::kNoHandle, "no file attached");
    if (alignedPosition < 0)
        throw QivFileError(QivFileError::kBadPosition, "negative file position");
    for (auto it = clusters_.begin(); it != clusters_.end(); ++it) {
        if (it->position != alignedPosition)
            continue;
        // The list is kept in order of use, latest first. Splicing relinks the node without
        // copying its buffer. The reference returned stays meaningful only until a later miss
        // reuses that cluster.
        if (it != clusters_.begin())
            clusters_.splice(clusters_.begin(), clusters_, it);
        return clusters_.front();
    }
    Load(std::prev(clusters_.end()), alignedPosition);
    return clusters_.front();
}

// Makes the buffer hold at least `bytes` (at most a cluster), keeping its first `keep` bytes. It
// grows by doubling, from a page; its bytes past what is kept are not cleared: a cluster's bytes
// count only up to its validLength (see CopyOut).
void QivFile::Reserve(Cluster& c, int bytes, int keep) {
    if (bytes <= c.capacity)
        return;
    constexpr int kPage = 4096;
    // Computed in 64 bits, as doubling a capacity of 1 << 30 would overflow an int. A need of
    // 10000 bytes goes 4096, 8192, 16384 and is then capped at the cluster size.
    int64_t grown = std::max<int64_t>(int64_t(c.capacity) * 2, kPage);
    while (grown < bytes)
        grown *= 2;
    const int capacity = int(std::min<int64_t>(grown, clusterSize_));
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(size_t(capacity));
    if (keep > 0)
        std::memcpy(buffer.get(), c.buffer.get(), size_t(keep));
    c.buffer = std::move(buffer);
    c.capacity = capacity;
}

void QivFile::Load(ClusterList::iterator it, int64_t position) {
    Cluster& c = *it;
    // Must come before the cluster is marked empty: if the write fails, the cluster still holds
    // its position and dirty bytes, and nothing is lost.
    WriteBack(c);
    if (it != clusters_.begin())
        clusters_.splice(clusters_.begin(), clusters_, it);
    MarkEmpty(c);
    // The last cluster is usually partial: in a file of 10000 bytes with 4096-byte clusters, the
    // one at 8192 has 1808 valid bytes. Past the end of the file the count is 0.
    int64_t valid = std::clamp<int64_t>(fileSize_ - position, 0, clusterSize_);
    // Past the disk's end lie bytes of a gap that a later write-back fills with zeros.
    int64_t fromDisk = std::clamp<int64_t>(diskSize_ - position, 0, valid);
    Reserve(c, int(valid), 0);
    if (fromDisk > 0) {
        errno = 0;
        if (platform::SeekFile(handle_, position, 0) != position)
            throw QivFileError(QivFileError::kLoadSeek, WithErrno("seek failed while reading"));
        errno = 0;
        if (platform::ReadFile(handle_, c.buffer.get(), fromDisk) != fromDisk) {
            std::string message = WithErrno("cluster could not be read whole");
            throw QivFileError(QivFileError::kLoadShort, message);
        }
    }
    if (valid > fromDisk)
        std::memset(c.buffer.get() + fromDisk, 0, size_t(valid - fromDisk));
    // Set only once the data is in, so that a failed read leaves an empty cluster that no lookup
    // can match.
    c.position = position;
    c.validLength = int(valid);
}

void QivFile::WriteBack(Cluster& c) {
    // Only the span from the first to the last changed byte is written, in one piece. Unchanged
    // bytes between two writes go along, which is harmless since they hold the file's current
    // content.
    if (c.position == -1 || c.dirtyEnd <= c.dirtyStart)
        return;
    int64_t at = c.position + c.dirtyStart;
    int64_t n = c.dirtyEnd - c.dirtyStart;
    errno = 0;
    if (platform::SeekFile(handle_, at, 0) != at)
        throw QivFileError(QivFileError::kWriteBackSeek, WithErrno("seek failed while writing"));
    errno = 0;
    if (platform::WriteFile(handle_, c.buffer.get() + c.dirtyStart, n) != n)
        throw QivFileError(QivFileError::kWriteBackShort, WithErrno("cluster could not be written whole"));
    // Reached only after a full write. On a failure above, the range stays dirty and a later
    // write-back tries it again.
    diskSize_ = std::max(diskSize_, c.position + c.dirtyEnd);
    c.dirtyStart = clusterSize_;
    c.dirtyEnd = 0;
}

// Bytes [from, to) of a cluster: its data up to validLength, zeros past it (a gap or the end).
void QivFile::CopyOut(const Cluster& c, int from, int to, uint8_t* out) {
    const int data = std::clamp(c.validLength - from, 0, to - from);
    if (data > 0)
        std::memcpy(out, c.buffer.get() + from, size_t(data));
    std::memset(out + data, 0, size_t(to - from - data));
}

// ---- bulk access --------------------------------------------------------------------------------

void QivFile::Read(void* dst, int count, int64_t position) {
    // Reading past the end is no error: the missing bytes come back as zeros. A negative position
    // throws in GetCluster, and so does a detached file.
    if (count <= 0)
        return;
    auto* out = static_cast<uint8_t*>(dst);
    int64_t end = position + count;
    for (int64_t cur = position; cur < end;) {
        int64_t cp = cur & positionMask_;
        Cluster& c = GetCluster(cp);
        int64_t stop = std::min(end, cp + clusterSize_);
        CopyOut(c, int(cur - cp), int(stop - cp), out + (cur - position));
        cur = stop;
    }
}

// The data is split at cluster borders: with 4096-byte clusters, 100 bytes at 4050 become 46 in
// the first and 54 in the next. If a later cluster fails to load, the earlier pieces are already
// in the cache.
void QivFile::Write(const void* src, int count, int64_t position) {
    if (count <= 0)
        return;
    auto* in = static_cast<const uint8_t*>(src);
    int64_t end = position + count;
    for (int64_t cur = position; cur < end;) {
        int64_t cp = cur & positionMask_;
        Cluster& c = GetCluster(cp);
        int64_t stop = std::min(end, cp + clusterSize_);
        int from = int(cur - cp), to = int(stop - cp);
        Reserve(c, to, c.validLength);
        // A write past the cluster's data leaves a gap that reads, and reaches the disk, as zeros.
        if (from > c.validLength)
            std::memset(c.buffer.get() + c.validLength, 0, size_t(from - c.validLength));
        std::memcpy(c.buffer.get() + from, in + (cur - position), size_t(to - from));
        c.dirtyStart = std::min(c.dirtyStart, from);
        // validLength is never below dirtyEnd, so a write ending inside the dirty range can change
        // neither the valid length nor the file size.
        if (to > c.dirtyEnd) {
            c.dirtyEnd = to;
            c.validLength = std::max(c.validLength, to);
            fileSize_ = std::max(fileSize_, cp + c.validLength);
        }
        cur = stop;
    }
}

void QivFile::Truncate(int64_t newSize) {
    if (newSize < 0)
        throw QivFileError(QivFileError::kBadPosition, "negative file size");
    // Everything is written back first, so the clusters dropped below hold no unsaved bytes. A
    // size at or above the present one changes nothing: this call never extends a file.
    Flush();
    if (fileSize_ <= newSize)
        return;
    fileSize_ = newSize;
    for (Cluster& c : clusters_) {
        if (c.position == -1)
            continue;
        if (c.position >= newSize) {
            MarkEmpty(c);
        } else if (c.position + c.validLength > newSize) {
            // With a cluster at 8192 and a new size of 9000, 808 bytes stay valid. The stale bytes
            // behind them are never read, and Write zeroes them if it leaves a gap there.
            c.validLength = int(newSize - c.position);
        }
    }
    errno = 0;
    if (platform::SeekFile(handle_, newSize, 0) != newSize)
        throw QivFileError(QivFileError::kTruncateSeek, WithErrno("seek failed while truncating"));
    errno = 0;
    if (!platform::SetEndOfFile(handle_))
        throw QivFileError(QivFileError::kTruncateCut, WithErrno("cannot cut the file"));
    // Were this left too high, a file grown again after the cut would have Load ask the disk for
    // bytes that are no longer there.
    diskSize_ = std::min(diskSize_, newSize);
}

// ---- keyed digest --------------------------------------------------------------------------------

std::vector<uint8_t> QivFile::DigestOfRange(int digestSize, int blockCount, QivExtended seed, int64_t start,
                                            int64_t end) {
    QivCrypt crypt;
    BuildScrambleTable(crypt, seed);
    KeyedDigestInit(crypt, digestSize, blockCount);
    for (int64_t cur = start; cur < end;) {
        int64_t cp = cur & positionMask_;
        Cluster& c = GetCluster(cp);
        int64_t stop = std::min(end, cp + clusterSize_);
        const int from = int(cur - cp), to = int(stop - cp);
        const int data = std::clamp(c.validLength - from, 0, to - from);
        if (data > 0)
            KeyedDigestUpdate(crypt, c.buffer.get() + from, data);
        // A gap inside the range counts as the zeros it reads as.
        static constexpr uint8_t kZeros[4096] = {};
        // Zeros go in by pieces of at most 4096: a gap of 5000 takes 4096, then 904.
        for (int gap = to - from - data; gap > 0; gap -= int(sizeof kZeros))
            KeyedDigestUpdate(crypt, kZeros, std::min(gap, int(sizeof kZeros)));
        cur = stop;
    }
    return KeyedDigestFinal(crypt);
}

void QivFile::WriteDigest(int digestSize, int blockCount, QivExtended seed, int64_t start, int64_t end) {
    Flush();
    if (!IsAttached())
        throw QivFileError(QivFileError::kNoHandle, "no file attached");
    // Past the end the walk would find no data and never advance: refuse the range instead.
    if (end > fileSize_)
        throw QivFileError(QivFileError::kRangePastEnd, "digest range runs past the end of the file");
    std::vector<uint8_t> digest = DigestOfRange(digestSize, blockCount, seed, start, end);
    // The digest lands right behind its range, over whatever stood there or extending the file,
    // and stays in the cache until the next write-back.
    Write(digest.data(), digestSize, end);
}

// Returns 0 for a match and 1 for a mismatch. The size, block count and seed must be those given
// to WriteDigest.
int QivFile::VerifyDigest(int digestSize, int blockCount, QivExtended seed, int64_t start, int64_t end) {
    Flush();
    if (!IsAttached())
        throw QivFileError(QivFileError::kNoHandle, "no file attached");
    // A file too short to hold the digest counts as a mismatch: a range ending at 100 with a
    // 16-byte digest needs 116 bytes.
    if (end + digestSize > fileSize_)
        return 1;
    std::vector<uint8_t> digest = DigestOfRange(digestSize, blockCount, seed, start, end);
    std::vector<uint8_t> stored(digest.size());
    Read(stored.data(), digestSize, end);
    return stored == digest ? 0 : 1;
}

// ---- typed access ---------------------------------------------------------------------------------

int QivFile::ReadByteAt(int64_t position) {
    if (!IsAttached())
        throw QivFileError(QivFileError::kNoHandle, "no file attached");
    // 256 lies outside the byte range, so a caller can tell the end of the file from a stored
    // byte.
    if (position >= fileSize_)
        return 256;
    int64_t cp = position & positionMask_;
    const Cluster& c = GetCluster(cp);
    // Inside the file a cluster can still be short, when a write to a later cluster extended the
    // file after this one was loaded; the bytes between read as 0.
    return position - cp < c.validLength ? c.buffer[size_t(position - cp)] : 0;
}

void QivFile::WriteByteAt(int value, int64_t position) {
    uint8_t b = uint8_t(value);
    Write(&b, 1, position);
}

int QivFile::ReadU16At(int64_t position) {
    uint8_t b[2];
    Read(b, 2, position);
    return GetLE16(b);
}

uint32_t QivFile::ReadU32At(int64_t position) {
    uint8_t b[4];
    Read(b, 4, position);
    return GetLE32(b);
}

uint64_t QivFile::ReadU64At(int64_t position) {
    uint8_t b[8];
    Read(b, 8, position);
    return GetLE64(b);
}

void QivFile::WriteU16At(int value, int64_t position) {
    uint8_t b[2];
    PutLE16(b, uint16_t(value));
    Write(b, 2, position);
}

int QivFile::ReadU16BE(int64_t position) {
    // The mask turns the end marker 256 into 0, so bytes past the end count as zeros, as they do
    // in Read.
    return (ReadByteAt(position) & 0xFF) << 8 | (ReadByteAt(position + 1) & 0xFF);
}

uint32_t QivFile::ReadU32BE(int64_t position) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | uint32_t(ReadByteAt(position + i) & 0xFF);
    return v;
}

void QivFile::WriteU16BE(int value, int64_t position) {
    // WriteByteAt keeps the low eight bits, so 0x1234 is stored as 0x12, 0x34 and higher bits are
    // dropped.
    WriteByteAt(value >> 8, position);
    WriteByteAt(value, position + 1);
}

std::string QivFile::ReadStringAt(int maxLength, int64_t position) {
    if (!IsAttached())
        throw QivFileError(QivFileError::kNoHandle, "no file attached");
    std::string s;
    // Ends at a zero byte, at maxLength or at the end of the file, whichever comes first, so a
    // missing terminator is no error.
    while (int(s.size()) < maxLength && position < fileSize_) {
        int b = ReadByteAt(position++);
        if (b == 0)
            break;
        s += char(b);
    }
    return s;
}

// The cursor moves on even at the end of the file, where 256 is returned.
int QivFile::ReadByte(int64_t& cursor) { return ReadByteAt(cursor++); }

void QivFile::WriteByte(int64_t& cursor, int value) { WriteByteAt(value, cursor++); }

int QivFile::ReadU16(int64_t& cursor) {
    int v = ReadU16At(cursor);
    // Moved only after the read, so an exception leaves the cursor in place.
    cursor += 2;
    return v;
}

uint32_t QivFile::ReadU32(int64_t& cursor) {
    uint32_t v = ReadU32At(cursor);
    cursor += 4;
    return v;
}

void QivFile::WriteU16(int64_t& cursor, int value) {
    WriteU16At(value, cursor);
    cursor += 2;
}

void QivFile::ReadBytes(int64_t& cursor, void* dst, int count) {
    Read(dst, count, cursor);
    // A negative count reads nothing, and the clamp keeps it from moving the cursor back.
    cursor += std::max(count, 0);
}

int QivFile::WriteBytes(int64_t& cursor, const void* src, int count) {
    Write(src, count, cursor);
    cursor += std::max(count, 0);
    return count;
}

void QivFile::WriteText(int64_t& cursor, const QivWideString& text) {
    std::vector<uint8_t> bytes;
    // Neither a length nor a terminator is added here, so a reader must learn the extent in some
    // other way.
    AppendLE16Units(bytes, text.View());
    WriteBytes(cursor, bytes.data(), int(bytes.size()));
}

std::string QivFile::ReadString(int64_t& cursor) {
    if (!IsAttached())
        throw QivFileError(QivFileError::kNoHandle, "no file attached");
    std::string s;
    while (cursor < fileSize_) {
        // The terminator is consumed but not returned, leaving the cursor on the byte after it;
        // without one the cursor stops at the end of the file.
        int b = ReadByteAt(cursor++);
        if (b == 0)
            break;
        s += char(b);
    }
    return s;
}
