#pragma once
// The compressed container file: many named entries inside one disk file. Each entry is cut
// into clusters; a cluster is compressed with bzip2 when that makes it smaller, optionally
// enciphered, closed by keyed check bytes and written as one or more blocks of the disk file.
// A directory of entries, clusters, blocks and free ranges and a short trailer sit at the end
// of the file and are rewritten by every flush.
//
// Flushes are crash-safe: docs/container_flush.md says where they place things and in what order
// they sync them.
//
// Everything here belongs to one thread at a time and raises QivContainerError on failure.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/records/balanced_tree.h"
#include "common/containers/container_error.h"
#include "common/containers/container_format.h"
#include "common/containers/container_compress.h"
#include "common/base/primitives.h"
#include "common/files/scrambler.h"
#include "common/text/wide_string.h"
#include "platform/files.h"

class QivContainer;
class QivContainerFile;
class QivContainerFileCluster;
class QivContainerOpenedFile;
class ContainerPackAhead;

// An enciphering set-up: a keyed scramble table and the segment length. Owned by its
// container, which deletes it on close.
class QivContainerSecurity {
public:
    QivContainerSecurity(QivContainer* owner, int segmentLength) : container(owner), segmentLength(segmentLength) {}
    QivContainerSecurity(const QivContainerSecurity&) = delete;
    QivContainerSecurity& operator=(const QivContainerSecurity&) = delete;

    // In place, n bytes whose last 8 are the salt.
    void Encipher(uint8_t* data, uint32_t n) const;
    void Decipher(uint8_t* data, uint32_t n) const;

    QivCrypt crypt;
    QivContainer* container;
    int segmentLength;
};

// A free range [start, end) of the data area, in the by-offset tree (slot 0) and the by-size
// tree (slot 1).
struct QivContainerBlockFree : TBTreeItem {
    int64_t start = 0;
    int64_t end = 0;
    int64_t size = 0;
    QivContainer* container = nullptr;
};

// One block of a cluster's stored form: the bytes [start, end) of the disk file.
struct QivContainerFileBlock {
    int64_t start = 0;
    int64_t end = 0;
    int32_t Size() const { return int32_t(end - start); }
};

// A cluster of an entry: the entry bytes [start, end), loaded into a buffer of up to the entry's
// cluster size or on disk only.
class QivContainerFileCluster {
public:
    enum State : uint8_t { kOnDisk = 1, kClean = 2, kModified = 3 };

    QivContainerFileCluster(QivContainerFile* owner, uint32_t clusterNumber);
    QivContainerFileCluster(const QivContainerFileCluster&) = delete;
    QivContainerFileCluster& operator=(const QivContainerFileCluster&) = delete;

    // Copy the part of the entry range [position, position + length) that this cluster holds.
    void Write(const uint8_t* bytes, int64_t length, int64_t position);
    void Read(uint8_t* bytes, int64_t length, int64_t position);
    // Makes the buffer hold at least the first bytes of the cluster, keeping its bytes.
    void Reserve(int64_t bytes);

    int BlockCount() const { return int(blocks.size()); }
    bool IsLoaded() const { return state != kOnDisk; }

    int32_t cachedBytes = 0;
    QivContainer* container;
    QivContainerFile* entry;
    QivContainerFileCluster* next = nullptr;  // in the entry's list
    QivContainerFileCluster* previous = nullptr;
    QivContainerFileCluster* cacheNext = nullptr;  // in the container's cache list
    QivContainerFileCluster* cachePrevious = nullptr;
    uint32_t number;
    std::vector<QivContainerFileBlock> blocks;  // ascending disk offset
    int64_t start = 0;
    int64_t end = 0;
    int32_t storedSize = 0;
    int32_t dataLength = 0;
    std::unique_ptr<uint8_t[]> buffer;  // while loaded: capacity bytes from start
    int32_t capacity = 0;               // up to the entry's cluster size
    State state = kOnDisk;
    bool compressed = false;
    // The flush period in which its blocks were placed: blocks of an earlier period are named
    // by the directory the file holds now and are never written over.
    uint32_t generation = 0;
};

// One entry of the container, an item of its entry tree.
class QivContainerFile : public TBTreeItem {
public:
    QivContainerFile(QivContainer* owner, const QivWideString& fileName, const QivWideString& groupName);
    ~QivContainerFile();
    QivContainerFile(const QivContainerFile&) = delete;
    QivContainerFile& operator=(const QivContainerFile&) = delete;

    // length above 0, position not negative and not beyond the size (site 326).
    void Write(const void* bytes, int64_t length, int64_t position);
    // length above 0, position not negative, position + length not beyond the size (site 355).
    void Read(void* bytes, int64_t length, int64_t position);
    // Writes back the bound window, then stores every modified cluster (dropping buffers when asked).
    void Flush(bool dropBuffers);

    QivContainerFileCluster* Cluster(uint32_t n) const {
        return static_cast<QivContainerFileCluster*>(clusterIndex.Get(n));
    }

    QivContainer* container;
    QivContainerFileCluster* firstCluster = nullptr;
    QivContainerFileCluster* lastCluster = nullptr;
    QivWideString groupName;
    QivWideString fileName;
    int32_t clusterCount = 0;
    int32_t clusterSize = container_format::kClusterUnit;
    int64_t size = 0;
    QivTreeIndexFixed clusterIndex;
    QivContainerSecurity* security = nullptr;
    QivContainerOpenedFile* openedFile = nullptr;
    uint8_t level = 0;
    bool enciphered = false;

private:
    friend class QivContainer;
    QivContainerFileCluster* AppendCluster();
};

// The handle through which an entry is read and written, with a 256-byte window for small
// accesses. Values are little-endian. Owned by the container.
class QivContainerOpenedFile {
public:
    explicit QivContainerOpenedFile(QivContainer* owner) : container(owner) {}
    QivContainerOpenedFile(const QivContainerOpenedFile&) = delete;
    QivContainerOpenedFile& operator=(const QivContainerOpenedFile&) = delete;

    void Write(const void* bytes, int64_t length, int64_t position);
    // Bytes past the entry's end are left in the caller's buffer as they were.
    void Read(void* bytes, int64_t length, int64_t position);
    uint8_t ReadByte(int64_t position);
    void WriteByte(uint8_t value, int64_t position);
    uint16_t ReadWord(int64_t position);
    void WriteWord(uint16_t value, int64_t position);
    uint32_t ReadDword(int64_t position);
    void WriteDword(uint32_t value, int64_t position);

    // The entry's size, counting bytes still held in the window.
    int64_t Size() const;

    bool WindowEmpty() const { return validEnd <= start; }
    // Writes unwritten window bytes into the entry and empties the window.
    void WriteBackWindow();

    QivContainerFile* entry = nullptr;
    uint8_t window[container_format::kWindowSize] = {};
    int64_t start = 0;
    int64_t validEnd = 0;
    int64_t limit = 0;
    int referenceCount = 0;
    bool dirty = false;
    bool pooled = false;  // idle in the container's pool
    QivContainer* container;
    QivContainerOpenedFile* next = nullptr;
    QivContainerOpenedFile* previous = nullptr;

private:
    QivContainerFile& Bound() const;
    void EmptyWindow();
    // Small accesses below the window size.
    void SmallWrite(const uint8_t* bytes, int n, int64_t p);
    void SmallRead(uint8_t* bytes, int n, int64_t p);
    bool InWindow(int64_t p, int n) const { return p >= start && p + n <= validEnd; }
    bool WindowTakes(int64_t p, int n) const { return !WindowEmpty() && p >= start && p <= validEnd && p + n <= limit; }
    void PutInWindow(const uint8_t* bytes, int n, int64_t p);
};

// A free range as the tests and tools see it.
struct QivContainerRange {
    int64_t start;
    int64_t end;
    bool operator==(const QivContainerRange&) const = default;
};

// Fills the 8 salt bytes of an enciphered block.
using QivSaltFn = void (*)(void* userData, uint8_t* out);

class QivContainer {
public:
    QivContainer();
    // Closes. A failure cannot leave a destructor: it is written to the standard error and
    // counted (DroppedCloseFailures); the file keeps the state of its last completed flush.
    ~QivContainer();
    QivContainer(const QivContainer&) = delete;
    QivContainer& operator=(const QivContainer&) = delete;

    // Starts an empty container on an open, writable handle, which the container then owns.
    // The data area begins at dataStart; the first flush writes the directory. A level or check
    // length out of range is refused before the handle is taken.
    void Create(int64_t cacheLimit, platform::FileHandle handle, QivContainerSecurity* directorySecurity,
                int defaultLevel, int64_t dataStart, int checkLength, QivExtended checkSeed,
                const QivWideString& path);
    // Loads the trailer and directory of the disk file behind the handle, which the container
    // then owns.
    void ContainerOpen(int64_t cacheLimit, platform::FileHandle handle, QivContainerSecurity* directorySecurity,
                       int checkLength, QivExtended checkSeed, const QivWideString& path);
    // Writes every change and a new directory and trailer. Crash-safe: until the new directory
    // is on the disk, the file opens at the state of the last flush.
    void ContainerFlush();
    // Flushes, leaves the file compact (the directory right after the data end), closes the
    // handle and forgets everything; set-ups are deleted.
    void Close();
    // How many destructors have dropped a failed close.
    static int DroppedCloseFailures();
    // A copy of the whole disk file at path; the new handle, or -1 on failure.
    platform::FileHandle CopyToNewFile(const QivWideString& path);
    // Uses another handle and path from now on; the old handle is the caller's to close.
    void SwitchFile(platform::FileHandle handle, const QivWideString& path);

    // Salts come from the clock unless a function is set here (null goes back to the clock): the
    // tests make files of repeatable bytes with it.
    void SetSaltSource(QivSaltFn fn, void* userData) {
        saltFn_ = fn;
        saltUserData_ = userData;
    }

    // Called after every cluster stored, and now and then while a store waits for a worker's
    // compression: a flush or a large write stores many, and the caller's window answers there.
    // The routine must neither throw nor use this container. Null stops it.
    void SetStoreTick(void (*fn)(void* userData), void* userData) {
        storeTickFn_ = fn;
        storeTickUserData_ = userData;
    }

    // Clusters are compressed on up to this many worker threads ahead of their store, or with 0
    // on the calling thread as each is stored; the file's bytes are the same either way. The
    // default is one less than the processors, at most kMaxPackWorkers.
    void SetPackWorkers(int workers);
    // The compression of clusters, ContainerCompress unless set: the tests make it fail.
    void SetPackFunction(ContainerPackFn fn);

    QivContainerSecurity* CreateSecurity(const void* key, int keyLength, int segmentLength);
    QivContainerSecurity* CreateSecurityFromTable(const void* table, int64_t tableSize, int segmentLength);

    // Reads and checks a stored block; the payload (with the salt when enciphered) deciphered.
    std::vector<uint8_t> ReadCheckedBlock(int64_t length, const QivContainerSecurity* security, int64_t position);

    // ---- entries ----
    QivContainerOpenedFile* CreateFile(int level, const QivWideString& fileName, const QivWideString& groupName,
                                       QivContainerSecurity* security);
    QivContainerOpenedFile* OpenFile(QivContainerSecurity* security, const QivWideString& fileName,
                                     const QivWideString& groupName);
    bool FileExists(const QivWideString& fileName, const QivWideString& groupName);
    int64_t GetFileSize(const QivWideString& fileName, const QivWideString& groupName);
    void ReleaseOpenedFile(QivContainerOpenedFile* object);
    QivContainerFile* FindFile(const QivWideString& fileName, const QivWideString& groupName);
    // A new empty entry of those names; an entry of the same names is deleted first.
    QivContainerFile* AddFile(const QivWideString& fileName, const QivWideString& groupName);
    // While the cached bytes exceed the limit, stores and drops the least recently loaded cluster.
    void TrimCache();

    // ---- cluster storage and free space ----
    void ContainerClusterWrite(QivContainerFileCluster* cluster, bool dropBuffer);
    void ContainerClusterRead(QivContainerFileCluster* cluster);
    void ContainerFreeBlock(int64_t start, int64_t end);
    void ShrinkFreeBlock(QivContainerBlockFree* range, int64_t start, int64_t end);

    // ---- state ----
    bool IsOpen() const { return handle_ != platform::kInvalidHandle; }
    platform::FileHandle Handle() const { return handle_; }
    const QivWideString& Path() const { return path_; }
    int64_t DataStart() const { return dataStart_; }
    int64_t DataEnd() const { return dataEnd_; }
    int64_t CachedBytes() const { return cachedBytes_; }
    int64_t CacheLimit() const { return cacheLimit_; }
    int CheckLength() const { return checkLength_; }
    int DefaultLevel() const { return defaultLevel_; }
    bool IsModified() const { return modified_; }
    void MarkModified() { modified_ = true; }
    // Free ranges in ascending offset.
    std::vector<QivContainerRange> FreeRanges();
    // Ranges freed since the last flush that its directory still names, in ascending offset:
    // they join the free space when the next flush has completed.
    std::vector<QivContainerRange> PendingRanges() const;
    // Entries in directory order.
    std::vector<QivContainerFile*> Entries();

private:
    friend class QivContainerFile;
    friend class QivContainerFileCluster;
    friend class QivContainerOpenedFile;

    struct ParsedDirectory;

    // The directory that the file's trailer names: the last completed flush, or the file as
    // opened. Until the next flush completes, neither it nor any block it describes is written
    // over, so that a crash or a container dropped unflushed leaves a file that opens.
    struct FlushedState {
        bool valid = false;       // false while no directory of this container is on disk
        int64_t directoryAt = 0;  // where its directory block starts
        int64_t fileEnd = 0;      // the end of its trailer: the end of the file
        int64_t dataEnd = 0;      // E as reading it gives
        std::vector<QivContainerRange> free;  // its free ranges below that E
        std::vector<uint8_t> entryRecords;    // its entry records
        uint32_t entryCount = 0;
    };

    static int CompareEntries(void* userData, const void* a, const void* b);
    static int CompareFreeByOffset(void* userData, const void* a, const void* b);
    static int CompareFreeBySize(void* userData, const void* a, const void* b);
    static void DisposeEntry(void* userData, TBTreeItem* item);
    static void DisposeFreeRange(void* userData, TBTreeItem* item);

    // Closes the disk file and forgets its contents; set-ups survive (a caller may be handing
    // one to the open or create that follows).
    void CloseFile();
    void ReleaseFile();
    // The keyed digest of n bytes (check length C) into out.
    void ComputeCheck(const uint8_t* data, int64_t n, uint8_t* out);
    bool CheckMatches(const uint8_t* data, int64_t n, const uint8_t* check);
    // 8 varying bytes: the local date-time as a 32-bit float and the low half of the counter
    // (or what the salt source gives).
    void WriteSalt(uint8_t* out) const;
    // Payload to stored form: salt and enciphering when a set-up is given, then the check bytes.
    void Seal(std::vector<uint8_t>& bytes, const QivContainerSecurity* security);
    int ExtraBytes(const QivContainerSecurity* security) const {
        return checkLength_ + (security ? container_format::kSaltSize : 0);
    }

    // A trailer and the directory it names, read and parsed from the trailer's end.
    struct StoredState;
    // The trailer's data start is kept in dataStart_, which the directory's ranges are checked
    // against.
    StoredState ReadStateEndingAt(int64_t end);
    // The last whole state below the file's end, when the end holds none.
    StoredState FindLastState(int64_t fileSize, int endFailure);
    ParsedDirectory ParseDirectory(const std::vector<uint8_t>& directory, int64_t directoryStart);
    void BuildFromDirectory(const ParsedDirectory& parsed);
    // The entry records of the directory, in tree order; returns their number.
    uint32_t BuildEntryRecords(std::vector<uint8_t>& out);
    std::vector<uint8_t> DirectoryPayload(const std::vector<QivContainerRange>& freeRanges,
                                          const std::vector<uint8_t>& entryRecords, uint32_t entryCount) const;
    // The stored directory block followed by the trailer block; directorySize gets Ds.
    std::vector<uint8_t> SealDirectory(std::vector<uint8_t> payload, uint32_t& directorySize);
    // Free and pending ranges together, neighbours joined: the free space after this flush.
    std::vector<QivContainerRange> FreeSpaceAfterFlush();
    int64_t PlaceDirectory(std::vector<QivContainerRange>& freeRanges, const std::vector<uint8_t>& entryRecords,
                           uint32_t entryCount, std::vector<uint8_t>& block, uint32_t& directorySize);
    // Writes a new directory and trailer and makes the file name them; the ranges the last
    // directory held then become free.
    void CommitDirectory(bool durable);
    // Writes directory and trailer at a position and cuts the file after them, each step on the
    // disk before the one that depends on it.
    void WriteDirectory(int64_t at, const std::vector<uint8_t>& block, uint32_t directorySize, bool durable);
    // Puts what was written on the disk; failSite when the system cannot.
    void SyncFile(int failSite);
    // Directories written again at the data end until the file ends where a plain flush puts it.
    void Compact();
    void CompleteFlush(int64_t directoryAt, int64_t fileEnd, std::vector<QivContainerRange> freeRanges,
                       std::vector<uint8_t> entryRecords, uint32_t entryCount);
    // Before blocks reaching past the named directory are written: a copy of it goes past the
    // file's end, with room below it for more blocks, and is on the disk before any block goes
    // over the old one, so that the file goes on ending in a trailer of the last flush.
    void MoveFlushedDirectoryAbove(int64_t position);
    // After a failed write past the end of the file: the file ends at the named trailer again.
    void CutBackToFlushedEnd() noexcept;

    // Entry life.
    void DestroyEntry(QivContainerFile* entry);
    void DestroyCluster(QivContainerFileCluster* cluster);
    QivContainerOpenedFile* BindOpenedFile(QivContainerFile* entry);
    void UnbindOpenedFile(QivContainerOpenedFile* object);

    // Cache list.
    void CacheJoin(QivContainerFileCluster* cluster);
    void CacheLeave(QivContainerFileCluster* cluster);

    // Placement.
    void FitBlocks(QivContainerFileCluster* cluster, int64_t newSize);
    void ShrinkBlocks(QivContainerFileCluster* cluster, int64_t newSize);
    void GrowInPlace(QivContainerFileCluster* cluster, int64_t& need);
    void PlaceNew(QivContainerFileCluster* cluster, int64_t& need);
    void AddBlock(QivContainerFileCluster* cluster, int64_t start, int64_t end);
    QivContainerBlockFree* FreeRangeStartingAt(int64_t position);
    QivContainerBlockFree* BestFit(int64_t need);
    void ResizeFreeRange(QivContainerBlockFree* range, int64_t start, int64_t end);
    void AddFreeRange(int64_t start, int64_t end);
    void DeleteFreeRange(QivContainerBlockFree* range);
    // Blocks of a cluster that leave it: to the free space, or, when the flushed directory
    // names them, to the pending ranges.
    void ReleaseBlock(const QivContainerFileCluster& cluster, int64_t start, int64_t end);
    bool HoldsFlushedBlocks(const QivContainerFileCluster& cluster) const {
        return !cluster.blocks.empty() && cluster.generation < generation_;
    }
    // The compressed form of a modified cluster's bytes into out; 0 to store them raw.
    uint32_t PackCluster(const QivContainerFileCluster& cluster, uint8_t* out, uint32_t capacity);
    // Hands the next modified clusters from first on, following step, to the pack workers.
    void PackAheadFrom(QivContainerFileCluster* first, QivContainerFileCluster* QivContainerFileCluster::*step);
    // Writes n bytes at a position, once more when the write falls short.
    void WriteStoredBytes(int64_t position, const uint8_t* bytes, int64_t n);

    int checkLength_ = 0;
    platform::FileHandle handle_ = platform::kInvalidHandle;
    int64_t cacheLimit_ = 0;
    QivContainerFile entryKey_;
    QivContainerBlockFree freeKey_;
    QivWideString path_;
    TBTree entries_;
    TBTree freeByOffset_;
    TBTree freeBySize_;
    std::vector<std::unique_ptr<QivContainerSecurity>> securities_;
    QivContainerSecurity* directorySecurity_ = nullptr;
    QivContainerFileCluster* cacheFirst_ = nullptr;  // least recently loaded
    QivContainerFileCluster* cacheLast_ = nullptr;   // most recently loaded
    QivContainerOpenedFile* inUseFirst_ = nullptr;
    QivContainerOpenedFile* poolFirst_ = nullptr;
    int64_t dataStart_ = 0;
    int64_t dataEnd_ = 0;
    int64_t cachedBytes_ = 0;
    QivCrypt check_;
    bool hasCheckTable_ = false;
    uint8_t defaultLevel_ = 0;
    bool modified_ = false;
    FlushedState flushed_;
    std::vector<QivContainerRange> pending_;
    uint32_t generation_ = 1;  // the current flush period; ends when a flush completes
    bool unsynced_ = false;          // bytes written since the file was last put on the disk
    bool directoryWritten_ = false;  // a flush since create or open wrote a directory
    bool tearingDown_ = false;       // entries die with the container: no free-space bookkeeping
    std::vector<uint8_t> storeBuffer_;  // stored form of the cluster being written
    std::vector<uint8_t> loadBuffer_;   // stored form of the cluster being loaded
    QivSaltFn saltFn_ = nullptr;
    void* saltUserData_ = nullptr;
    void (*storeTickFn_)(void* userData) = nullptr;
    void* storeTickUserData_ = nullptr;
    int packWorkers_;
    ContainerPackFn packFn_;
    // Made when the first cluster is handed on, gone with the disk file.
    std::unique_ptr<ContainerPackAhead> packAhead_;
};
