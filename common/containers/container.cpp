// The container as a whole: create, open, flush, close, copy, the enciphering set-ups, the
// checked blocks and the directory.

#include "common/containers/container.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "common/containers/container_compress.h"
#include "common/containers/container_pack_ahead.h"
#include "common/base/little_endian.h"
#include "common/files/file_system.h"
#include "platform/clock.h"
#include "platform/date_time.h"

using namespace container_format;
namespace site = container_site;

namespace {

std::atomic<int> g_droppedCloseFailures{0};

int DefaultPackWorkers() {
    const int processors = int(std::thread::hardware_concurrency());
    return std::clamp(processors - 1, 0, kMaxPackWorkers);
}

bool CheckLengthFits(int checkLength) { return checkLength >= kMinCheckLength && checkLength <= kMaxCheckLength; }

// A record of n bytes must follow in the directory, else the check of failSite fails.
void Need(const LittleEndianReader& in, uint64_t n, int failSite) {
    if (!in.Has(n))
        throw QivContainerError(failSite);
}

// Units up to the first zero unit of the next n units; all n are taken.
std::u16string TakeUnits(LittleEndianReader& in, int n) {
    const uint8_t* p = in.Take(2 * size_t(n));
    if (!p)
        return {};
    std::u16string s = GetLE16Units(p, size_t(n));
    s.resize(std::char_traits<char16_t>::length(s.c_str()));
    return s;
}

}  // namespace

// The directory as read from the file, checked as a whole before anything is built from it.
struct QivContainer::ParsedDirectory {
    struct Cluster {
        bool compressed;
        uint32_t firstBlock;
        uint32_t blockCount;
    };
    struct Entry {
        std::u16string fileName;
        std::u16string groupName;
        int64_t size;
        uint8_t level;
        bool enciphered;
        uint32_t firstCluster;
        uint32_t clusterCount;
    };
    uint8_t level = 0;
    std::vector<QivContainerRange> freeRanges;
    std::vector<Entry> entries;
    std::vector<Cluster> clusters;
    std::vector<QivContainerRange> blocks;
};

// ---- enciphering ---------------------------------------------------------------------------------

// Segments of s bytes, each with its first 8 bytes mixed with the salt, then one pass over the
// tail [H, n), which holds the salt. Short blocks get one pass over everything.
void QivContainerSecurity::Encipher(uint8_t* data, uint32_t n) const {
    const uint32_t s = uint32_t(std::max(segmentLength, 0));
    if (segmentLength < 8 || n < 2 * s) {
        ScrambleBlock(crypt, data, int(n));
        return;
    }
    const uint32_t tail = n - s * ((n - s) / s);
    const uint32_t head = n - tail;
    uint8_t key[kSaltSize];
    std::memcpy(key, data + n - kSaltSize, kSaltSize);
    for (uint32_t i = 0; i < head; i += s) {
        for (int k = 0; k < kSaltSize; ++k)
            data[i + k] ^= key[k];
        ScrambleBlock(crypt, data + i, int(s));
    }
    ScrambleBlock(crypt, data + head, int(tail));
}

void QivContainerSecurity::Decipher(uint8_t* data, uint32_t n) const {
    const uint32_t s = uint32_t(std::max(segmentLength, 0));
    if (segmentLength < 8 || n < 2 * s) {
        UnscrambleBlock(crypt, data, int(n));
        return;
    }
    const uint32_t tail = n - s * ((n - s) / s);
    const uint32_t head = n - tail;
    UnscrambleBlock(crypt, data + head, int(tail));
    uint8_t key[kSaltSize];
    std::memcpy(key, data + n - kSaltSize, kSaltSize);
    for (uint32_t i = 0; i < head; i += s) {
        UnscrambleBlock(crypt, data + i, int(s));
        for (int k = 0; k < kSaltSize; ++k)
            data[i + k] ^= key[k];
    }
}

QivContainerSecurity* QivContainer::CreateSecurity(const void* key, int keyLength, int segmentLength) {
    if (keyLength < 1)
        throw QivContainerError(site::kSecurityKey);
    auto security = std::make_unique<QivContainerSecurity>(this, segmentLength);
    BuildScrambleTableFromKey(security->crypt, key, keyLength);
    securities_.push_back(std::move(security));
    return securities_.back().get();
}

QivContainerSecurity* QivContainer::CreateSecurityFromTable(const void* table, int64_t tableSize, int segmentLength) {
    if (tableSize != kSecurityTableSize)
        throw QivContainerError(site::kSecurityTable);
    auto security = std::make_unique<QivContainerSecurity>(this, segmentLength);
    BuildScrambleTableFromWords(security->crypt, table);
    securities_.push_back(std::move(security));
    return securities_.back().get();
}

// ---- construction and life ----------------------------------------------------------------------

QivContainer::QivContainer()
    : entryKey_(this, QivWideString(), QivWideString()),
      entries_(0, DisposeEntry, this, CompareEntries, this),
      freeByOffset_(0, DisposeFreeRange, this, CompareFreeByOffset, this),
      freeBySize_(1, CompareFreeBySize, this),
      packWorkers_(DefaultPackWorkers()),
      packFn_(ContainerCompress) {
    freeKey_.container = this;
}

void QivContainer::SetPackWorkers(int workers) {
    packAhead_.reset();
    packWorkers_ = std::clamp(workers, 0, kMaxPackWorkers);
}

void QivContainer::SetPackFunction(ContainerPackFn fn) {
    packAhead_.reset();
    packFn_ = fn ? fn : ContainerCompress;
}

int QivContainer::DroppedCloseFailures() { return g_droppedCloseFailures.load(); }

QivContainer::~QivContainer() {
    // Close releases the file on every path; what it could not write is reported here, since
    // the owner that would tell the user is going away.
    try {
        Close();
    } catch (const std::exception& e) {
        ++g_droppedCloseFailures;
        std::fprintf(stderr, "QivContainer: changes lost on close: %s\n", e.what());
    } catch (...) {
        ++g_droppedCloseFailures;
        std::fprintf(stderr, "QivContainer: changes lost on close\n");
    }
    for (QivContainerOpenedFile* list : {inUseFirst_, poolFirst_})
        while (list) {
            QivContainerOpenedFile* next = list->next;
            delete list;
            list = next;
        }
}

void QivContainer::Close() {
    try {
        CloseFile();
    } catch (...) {
        securities_.clear();
        directorySecurity_ = nullptr;
        throw;
    }
    securities_.clear();
    directorySecurity_ = nullptr;
}

void QivContainer::CloseFile() {
    if (IsOpen()) {
        try {
            ContainerFlush();
            Compact();
        } catch (...) {
            ReleaseFile();
            throw;
        }
    }
    ReleaseFile();
}

void QivContainer::ReleaseFile() {
    packAhead_.reset();
    if (IsOpen())
        platform::CloseFile(handle_);
    handle_ = platform::kInvalidHandle;
    path_ = QivWideString();
    tearingDown_ = true;
    entries_.Clear();
    freeBySize_.Clear();
    freeByOffset_.Clear();
    tearingDown_ = false;
    cacheFirst_ = cacheLast_ = nullptr;
    cachedBytes_ = 0;
    check_ = QivCrypt();
    dataStart_ = dataEnd_ = 0;
    modified_ = false;
    flushed_ = FlushedState();
    pending_.clear();
    generation_ = 1;
    unsynced_ = false;
    directoryWritten_ = false;
}

void QivContainer::Create(int64_t cacheLimit, platform::FileHandle handle, QivContainerSecurity* directorySecurity,
                          int defaultLevel, int64_t dataStart, int checkLength, QivExtended checkSeed,
                          const QivWideString& path) {
    if (defaultLevel < 0 || defaultLevel > kMaxLevel)
        throw QivContainerError(site::kCreateLevel);
    if (!CheckLengthFits(checkLength))
        throw QivContainerError(site::kCheckLength);
    // A seed the table cannot be built from fails here too, while the handle is the caller's.
    QivCrypt check;
    BuildScrambleTable(check, checkSeed);
    CloseFile();
    cacheLimit_ = cacheLimit;
    handle_ = handle;
    path_ = path;
    directorySecurity_ = directorySecurity;
    defaultLevel_ = uint8_t(defaultLevel);
    checkLength_ = checkLength;
    check_ = std::move(check);
    dataStart_ = dataEnd_ = dataStart;
    modified_ = true;
}

void QivContainer::SwitchFile(platform::FileHandle handle, const QivWideString& path) {
    handle_ = handle;
    path_ = path;
}

platform::FileHandle QivContainer::CopyToNewFile(const QivWideString& path) {
    const platform::FileHandle copy = CreateNewFile(path);
    if (copy == platform::kInvalidHandle)
        return platform::kInvalidHandle;
    if (CopyHandleContents(handle_, copy, kCopyPieceExponent) != 0) {
        platform::CloseFile(copy);
        EraseFile(path);
        return platform::kInvalidHandle;
    }
    return copy;
}

// ---- checked blocks -------------------------------------------------------------------------------

void QivContainer::ComputeCheck(const uint8_t* data, int64_t n, uint8_t* out) {
    KeyedDigestInit(check_, checkLength_, 1);
    KeyedDigestUpdate(check_, data, int(n));  // blocks are far below 2 GiB: directories are capped
    const std::vector<uint8_t> digest = KeyedDigestFinal(check_);
    std::memcpy(out, digest.data(), size_t(checkLength_));
}

bool QivContainer::CheckMatches(const uint8_t* data, int64_t n, const uint8_t* check) {
    std::vector<uint8_t> expected(static_cast<size_t>(checkLength_));
    ComputeCheck(data, n, expected.data());
    return std::memcmp(expected.data(), check, size_t(checkLength_)) == 0;
}

void QivContainer::WriteSalt(uint8_t* out) const {
    if (saltFn_) {
        saltFn_(saltUserData_, out);
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t local = 0;
    SYSTEMTIME st;
    double days = 0;
    if (platform::FileTimeToLocalFileTime(platform::FileTimeFromUnix(now.tv_sec, now.tv_nsec), local) &&
        platform::FileTimeToSystemTime(local, st))
        platform::SystemTimeToDateTime(st, days);
    const float day = float(days);
    const uint32_t counter = uint32_t(platform::PerformanceCounter());
    PutLE32(out, std::bit_cast<uint32_t>(day));
    PutLE32(out + 4, counter);
}

void QivContainer::Seal(std::vector<uint8_t>& bytes, const QivContainerSecurity* security) {
    if (security) {
        const size_t n = bytes.size();
        bytes.resize(n + kSaltSize);
        WriteSalt(bytes.data() + n);
        security->Encipher(bytes.data(), uint32_t(bytes.size()));
    }
    const size_t n = bytes.size();
    bytes.resize(n + size_t(checkLength_));
    ComputeCheck(bytes.data(), int64_t(n), bytes.data() + n);
}

std::vector<uint8_t> QivContainer::ReadCheckedBlock(int64_t length, const QivContainerSecurity* security,
                                                    int64_t position) {
    if (position < 0)
        throw QivContainerError(site::kBlockPosition);
    // A block too short to carry its check bytes (and salt) cannot pass its check.
    if (length < ExtraBytes(security))
        throw QivContainerError(site::kBlockCheck);
    if (platform::SeekFile(handle_, position, 0) != position)
        throw QivContainerError(site::kBlockSeek);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (platform::ReadFile(handle_, bytes.data(), length) != length)
        throw QivContainerError(site::kBlockRead);
    const int64_t body = length - checkLength_;
    if (!CheckMatches(bytes.data(), body, bytes.data() + body))
        throw QivContainerError(site::kBlockCheck);
    bytes.resize(size_t(body));
    if (security)
        security->Decipher(bytes.data(), uint32_t(body));
    return bytes;
}

// ---- open ------------------------------------------------------------------------------------------

struct QivContainer::StoredState {
    int64_t end = 0;  // of the trailer
    int64_t directoryAt = 0;
    ParsedDirectory parsed;
};

void QivContainer::ContainerOpen(int64_t cacheLimit, platform::FileHandle handle,
                                 QivContainerSecurity* directorySecurity, int checkLength, QivExtended checkSeed,
                                 const QivWideString& path) {
    CloseFile();
    cacheLimit_ = cacheLimit;
    handle_ = handle;
    path_ = path;
    directorySecurity_ = directorySecurity;
    if (!CheckLengthFits(checkLength))
        throw QivContainerError(site::kCheckLength);
    checkLength_ = checkLength;
    BuildScrambleTable(check_, checkSeed);

    const int64_t fileSize = platform::SeekFile(handle_, 0, 2);
    if (fileSize < 0)
        throw QivContainerError(site::kBlockSeek);
    // A process killed while it extends the file leaves a directory cut short at the end; the
    // state before it still ends further down.
    StoredState state;
    try {
        state = ReadStateEndingAt(fileSize);
    } catch (const QivContainerError& e) {
        state = FindLastState(fileSize, e.Site());
    }
    const int64_t directoryAt = state.directoryAt;
    dataEnd_ = directoryAt;
    BuildFromDirectory(state.parsed);
    std::vector<uint8_t> records;
    const uint32_t entryCount = BuildEntryRecords(records);
    std::vector<QivContainerRange> freeRanges = FreeRanges();
    if (dataEnd_ < directoryAt)
        freeRanges.push_back({dataEnd_, directoryAt});
    CompleteFlush(directoryAt, state.end, std::move(freeRanges), std::move(records), entryCount);
    modified_ = false;
}

QivContainer::StoredState QivContainer::ReadStateEndingAt(int64_t end) {
    const int extra = ExtraBytes(directorySecurity_);
    const int64_t trailerAt = end - kTrailerSize - extra;
    const std::vector<uint8_t> trailer = ReadCheckedBlock(kTrailerSize + extra, directorySecurity_, trailerAt);
    if (std::memcmp(trailer.data(), kMagic, 4) != 0)
        throw QivContainerError(site::kTrailerMagic);
    const uint32_t storedSize = GetLE32(&trailer[4]);
    const uint32_t unpackedSize = GetLE32(&trailer[8]);
    const uint64_t dataStart = GetLE64(&trailer[12]);
    // The directory lies between the data start and the trailer, and is no larger than this
    // program ever writes one.
    if (storedSize > trailerAt || dataStart > uint64_t(trailerAt - storedSize) ||
        storedSize > uint64_t(kMaxDirectorySize) + uint64_t(extra))
        throw QivContainerError(site::kBlockPosition);
    dataStart_ = int64_t(dataStart);  // the directory's ranges are checked against it
    StoredState state;
    state.end = end;
    state.directoryAt = trailerAt - storedSize;
    std::vector<uint8_t> directory = ReadCheckedBlock(storedSize, directorySecurity_, state.directoryAt);
    if (directorySecurity_)
        directory.resize(directory.size() - kSaltSize);
    if (unpackedSize != 0) {
        if (unpackedSize > kMaxDirectorySize)
            throw QivContainerError(site::kDirectoryUnpack);
        std::vector<uint8_t> unpacked(unpackedSize);
        if (!ContainerDecompress(directory.data(), uint32_t(directory.size()), unpacked.data(), unpackedSize,
                                 unpackedSize))
            throw QivContainerError(site::kDirectoryUnpack);
        directory = std::move(unpacked);
    }
    state.parsed = ParseDirectory(directory, state.directoryAt);
    return state;
}

// Walks down from the end to the last place where a whole trailer ends whose directory reads.
// Bytes that only a write cut short can have left lie above it: at most one directory block,
// above a hole that reads as zeros. Windows of zeros are passed without a check, and the walk
// gives up after kMaxTornTail other places; then the file fails as its end did (endFailure).
QivContainer::StoredState QivContainer::FindLastState(int64_t fileSize, int endFailure) {
    const int64_t window = kTrailerSize + ExtraBytes(directorySecurity_);
    const int64_t body = window - checkLength_;
    constexpr int64_t kPiece = 1 << 20;
    std::vector<uint8_t> piece;
    int64_t checked = 0;
    for (int64_t pieceEnd = fileSize - 1; pieceEnd >= window && checked < kMaxTornTail;) {
        const int64_t pieceStart = std::max<int64_t>(0, pieceEnd - kPiece);
        piece.resize(size_t(pieceEnd - pieceStart));
        if (platform::SeekFile(handle_, pieceStart, 0) != pieceStart ||
            platform::ReadFile(handle_, piece.data(), int64_t(piece.size())) != int64_t(piece.size()))
            break;
        // The highest non-zero byte below a place, in the piece; -1 when there is none.
        auto nonZeroBelow = [&](int64_t place) {
            for (int64_t i = place - 1; i >= pieceStart; --i)
                if (piece[size_t(i - pieceStart)] != 0)
                    return i;
            return int64_t(-1);
        };
        int64_t nonZero = nonZeroBelow(pieceEnd);
        for (int64_t end = pieceEnd; end >= pieceStart + window && nonZero >= 0; --end) {
            if (nonZero >= end)
                nonZero = nonZeroBelow(end);
            if (nonZero < end - window) {
                end = nonZero + window + 1;  // the windows between hold zeros only
                continue;
            }
            const uint8_t* w = piece.data() + (end - window - pieceStart);
            if (CheckMatches(w, body, w + body)) {
                try {
                    return ReadStateEndingAt(end);
                } catch (const QivContainerError&) {
                    // a trailer by chance, or one whose directory no longer reads: walk on
                }
            }
            if (++checked >= kMaxTornTail)
                break;
        }
        if (pieceStart == 0)
            break;
        pieceEnd = pieceStart + window - 1;
    }
    throw QivContainerError(endFailure);
}

QivContainer::ParsedDirectory QivContainer::ParseDirectory(const std::vector<uint8_t>& directory,
                                                           int64_t directoryAt) {
    ParsedDirectory parsed;
    if (directory.size() < size_t(kDirectoryHeadSize))
        throw QivContainerError(site::kDirectoryShort);
    if (std::memcmp(directory.data(), kMagic, 4) != 0)
        throw QivContainerError(site::kDirectoryMagic);
    LittleEndianReader in(directory.data(), directory.size());
    in.Take(4);
    const uint32_t freeCount = in.U32();
    const uint32_t entryCount = in.U32();
    parsed.level = in.U8();
    if (parsed.level > kMaxLevel)
        throw QivContainerError(site::kEntryLevel);

    // A range of the data area: not empty, inside [S, directory), after the one before it.
    auto inDataArea = [&](uint64_t offset, uint64_t size, int64_t after) {
        return size > 0 && offset >= uint64_t(dataStart_) && offset >= uint64_t(after) &&
               offset <= uint64_t(directoryAt) && size <= uint64_t(directoryAt) - offset;
    };

    int64_t previousEnd = dataStart_;
    for (uint32_t i = 0; i < freeCount; ++i) {
        Need(in, kFreeRangeRecordSize, site::kFreeRange);
        const uint64_t offset = in.U64(), size = in.U64();
        if (!inDataArea(offset, size, previousEnd))
            throw QivContainerError(site::kFreeRange);
        parsed.freeRanges.push_back({int64_t(offset), int64_t(offset + size)});
        previousEnd = int64_t(offset + size);
    }

    std::u16string previousGroup;
    for (uint32_t i = 0; i < entryCount; ++i) {
        Need(in, kEntryHeadSize, site::kEntryHead);
        ParsedDirectory::Entry entry{};
        const uint64_t size = in.U64();
        const uint32_t clusterCount = in.U32();
        const int nameLength = in.U16();
        const int shared = in.U16();
        const int restLength = in.U16();
        const uint8_t flags = in.U8();
        Need(in, 2 * uint64_t(nameLength + restLength), site::kEntryNames);
        entry.fileName = TakeUnits(in, nameLength);
        const std::u16string rest = TakeUnits(in, restLength);
        if (size_t(shared) > previousGroup.size())
            throw QivContainerError(site::kEntryNames);
        entry.groupName = previousGroup.substr(0, size_t(shared)) + rest;
        entry.level = flags & kLevelMask;
        entry.enciphered = (flags & kEncipheredBit) != 0;
        if (entry.level > kMaxLevel)
            throw QivContainerError(site::kEntryLevel);
        // The cluster count must be the one the size asks for; every read relies on it.
        const int clusterSize = ClusterSizeForLevel(entry.level);
        if (size > kMaxEntrySize || clusterCount != (size + clusterSize - 1) / clusterSize)
            throw QivContainerError(site::kEntryHead);
        entry.size = int64_t(size);
        entry.firstCluster = uint32_t(parsed.clusters.size());
        entry.clusterCount = clusterCount;
        const int64_t maxStored = int64_t(clusterSize) + kSaltSize + checkLength_;

        for (uint32_t k = 0; k < clusterCount; ++k) {
            Need(in, 1, site::kClusterRecord);
            const uint8_t head = in.U8();
            ParsedDirectory::Cluster cluster{(head & kCompressedBit) != 0, uint32_t(parsed.blocks.size()),
                                             uint32_t(head & kBlockCountMask)};
            Need(in, uint64_t(cluster.blockCount) * kBlockRecordSize, site::kBlockRecords);
            int64_t stored = 0;
            int64_t after = dataStart_;
            for (uint32_t b = 0; b < cluster.blockCount; ++b) {
                const uint64_t offset = in.U64(), blockSize = in.U64();
                if (!inDataArea(offset, blockSize, after) || blockSize > uint64_t(maxStored - stored))
                    throw QivContainerError(site::kBlockRecords);
                stored += int64_t(blockSize);
                after = int64_t(offset + blockSize);
                parsed.blocks.push_back({int64_t(offset), after});
            }
            parsed.clusters.push_back(cluster);
        }
        previousGroup = entry.groupName;
        parsed.entries.push_back(std::move(entry));
    }

    // No byte of the data area may belong to two blocks, or to a block and a free range.
    std::vector<QivContainerRange> all = parsed.blocks;
    all.insert(all.end(), parsed.freeRanges.begin(), parsed.freeRanges.end());
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    for (size_t i = 1; i < all.size(); ++i)
        if (all[i].start < all[i - 1].end)
            throw QivContainerError(site::kBlockRecords);
    return parsed;
}

void QivContainer::BuildFromDirectory(const ParsedDirectory& parsed) {
    defaultLevel_ = parsed.level;
    for (const QivContainerRange& r : parsed.freeRanges)
        ContainerFreeBlock(r.start, r.end);
    for (const ParsedDirectory::Entry& e : parsed.entries) {
        QivContainerFile* entry =
            AddFile(QivWideString(std::u16string_view(e.fileName)), QivWideString(std::u16string_view(e.groupName)));
        entry->level = e.level;
        entry->clusterSize = ClusterSizeForLevel(e.level);
        entry->enciphered = e.enciphered;
        entry->size = e.size;
        for (uint32_t k = 0; k < e.clusterCount; ++k) {
            const ParsedDirectory::Cluster& record = parsed.clusters[e.firstCluster + k];
            QivContainerFileCluster* cluster = entry->AppendCluster();
            cluster->end = std::min<int64_t>(cluster->start + entry->clusterSize, e.size);
            cluster->compressed = record.compressed;
            int64_t stored = 0;
            for (uint32_t b = 0; b < record.blockCount; ++b) {
                const QivContainerRange& r = parsed.blocks[record.firstBlock + b];
                cluster->blocks.push_back({r.start, r.end});
                stored += r.end - r.start;
            }
            cluster->storedSize = int32_t(stored);
            cluster->state = QivContainerFileCluster::kOnDisk;
        }
    }
}

// ---- flush ---------------------------------------------------------------------------------------------

uint32_t QivContainer::BuildEntryRecords(std::vector<uint8_t>& out) {
    out.clear();
    out.reserve(16384);
    uint32_t count = 0;
    std::u16string_view previousGroup;
    for (TBTreeItem* i = entries_.First(); i; i = entries_.Next(i), ++count) {
        const QivContainerFile* e = static_cast<const QivContainerFile*>(i);
        const std::u16string_view group = e->groupName.View();
        size_t shared = 0;
        while (shared < group.size() && shared < previousGroup.size() && group[shared] == previousGroup[shared])
            ++shared;
        AppendLE64(out, uint64_t(e->size));
        AppendLE32(out, uint32_t(e->clusterCount));
        AppendLE16(out, uint16_t(e->fileName.Length()));
        AppendLE16(out, uint16_t(shared));
        AppendLE16(out, uint16_t(group.size() - shared));
        out.push_back(uint8_t(e->level | (e->enciphered ? kEncipheredBit : 0)));
        AppendLE16Units(out, e->fileName.View());
        AppendLE16Units(out, group.substr(shared));
        for (const QivContainerFileCluster* c = e->firstCluster; c; c = c->next) {
            out.push_back(uint8_t(c->blocks.size() | (c->compressed ? kCompressedBit : 0)));
            for (const QivContainerFileBlock& b : c->blocks) {
                AppendLE64(out, uint64_t(b.start));
                AppendLE64(out, uint64_t(b.Size()));
            }
        }
        previousGroup = group;
    }
    return count;
}

std::vector<uint8_t> QivContainer::DirectoryPayload(const std::vector<QivContainerRange>& freeRanges,
                                                    const std::vector<uint8_t>& entryRecords,
                                                    uint32_t entryCount) const {
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    out.reserve(kDirectoryHeadSize + kFreeRangeRecordSize * freeRanges.size() + entryRecords.size());
    AppendLE32(out, uint32_t(freeRanges.size()));
    AppendLE32(out, entryCount);
    out.push_back(defaultLevel_);
    for (const QivContainerRange& r : freeRanges) {
        AppendLE64(out, uint64_t(r.start));
        AppendLE64(out, uint64_t(r.end - r.start));
    }
    out.insert(out.end(), entryRecords.begin(), entryRecords.end());
    return out;
}

std::vector<uint8_t> QivContainer::SealDirectory(std::vector<uint8_t> directory, uint32_t& directorySize) {
    if (directory.size() > kMaxDirectorySize)
        throw QivContainerError(site::kDirectoryCompress);
    uint32_t unpackedSize = 0;
    if (defaultLevel_ > 0) {
        std::vector<uint8_t> packed(ContainerPackCapacity(uint32_t(directory.size()), checkLength_));
        const uint32_t n = ContainerCompress(directory.data(), uint32_t(directory.size()), defaultLevel_,
                                             packed.data(), uint32_t(packed.size()), site::kDirectoryCompress);
        if (n != 0) {
            unpackedSize = uint32_t(directory.size());
            packed.resize(n);
            directory = std::move(packed);
        }
    }
    Seal(directory, directorySecurity_);
    directorySize = uint32_t(directory.size());

    std::vector<uint8_t> trailer(kMagic, kMagic + 4);
    AppendLE32(trailer, directorySize);
    AppendLE32(trailer, unpackedSize);
    AppendLE64(trailer, uint64_t(dataStart_));
    Seal(trailer, directorySecurity_);
    directory.insert(directory.end(), trailer.begin(), trailer.end());
    return directory;
}

std::vector<QivContainerRange> QivContainer::FreeSpaceAfterFlush() {
    std::vector<QivContainerRange> all = FreeRanges();
    all.insert(all.end(), pending_.begin(), pending_.end());
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    std::vector<QivContainerRange> joined;
    for (const QivContainerRange& r : all) {
        if (!joined.empty() && joined.back().end == r.start)
            joined.back().end = r.end;
        else
            joined.push_back(r);
    }
    return joined;
}

// The file now names the new directory: what it describes is the state that a crash must find
// from here on, and every block placed so far belongs to it.
void QivContainer::CompleteFlush(int64_t directoryAt, int64_t fileEnd, std::vector<QivContainerRange> freeRanges,
                                 std::vector<uint8_t> entryRecords, uint32_t entryCount) {
    flushed_.valid = true;
    flushed_.directoryAt = directoryAt;
    flushed_.fileEnd = fileEnd;
    // Reading the directory lowers E over the free range that ends at it (ranges are joined,
    // so there is at most one).
    flushed_.dataEnd = directoryAt;
    if (!freeRanges.empty() && freeRanges.back().end == directoryAt) {
        flushed_.dataEnd = freeRanges.back().start;
        freeRanges.pop_back();
    }
    flushed_.free = std::move(freeRanges);
    flushed_.entryRecords = std::move(entryRecords);
    flushed_.entryCount = entryCount;
    ++generation_;
}

// Where the new directory goes: at E, unless it would overwrite the directory that the file
// still names; then after that one's trailer, with the room before it free. The flush after
// that finds the room big enough again, and the file shrinks back.
int64_t QivContainer::PlaceDirectory(std::vector<QivContainerRange>& freeRanges,
                                     const std::vector<uint8_t>& entryRecords, uint32_t entryCount,
                                     std::vector<uint8_t>& block, uint32_t& directorySize) {
    if (!flushed_.valid || dataEnd_ < flushed_.directoryAt) {
        block = SealDirectory(DirectoryPayload(freeRanges, entryRecords, entryCount), directorySize);
        if (!flushed_.valid || dataEnd_ + int64_t(block.size()) <= flushed_.directoryAt)
            return dataEnd_;
    }
    const int64_t at = std::max(dataEnd_, flushed_.fileEnd);
    if (!freeRanges.empty() && freeRanges.back().end == dataEnd_)
        freeRanges.back().end = at;
    else if (at > dataEnd_)
        freeRanges.push_back({dataEnd_, at});
    block = SealDirectory(DirectoryPayload(freeRanges, entryRecords, entryCount), directorySize);
    return at;
}

void QivContainer::SyncFile(int failSite) {
    if (!platform::FlushFile(handle_))
        throw QivContainerError(failSite);
    unsynced_ = false;
}

// A power cut keeps unsynced writes in any order or not at all; it must find either the old
// trailer or the new one at the file's end, and the new one only with everything it names.
// A directory that goes after the old one names its blocks as soon as it is written: they are
// synced first. One that goes below the old one is named only when the file is cut after it:
// it is synced together with the blocks, then the file is cut. `durable`: the new directory
// must be on the disk on return; a compacting rewrite describes what the file already names,
// so losing it loses nothing.
void QivContainer::WriteDirectory(int64_t at, const std::vector<uint8_t>& block, uint32_t directorySize,
                                  bool durable) {
    const int64_t end = at + int64_t(block.size());
    const int64_t fileSize = platform::SeekFile(handle_, 0, 2);
    if (fileSize < 0)
        throw QivContainerError(site::kFlushSeek);
    const bool namedOnWrite = end >= fileSize;
    if (namedOnWrite && unsynced_)
        SyncFile(site::kStoreWrite);
    if (platform::SeekFile(handle_, at, 0) != at)
        throw QivContainerError(site::kFlushSeek);
    // Directory and trailer in one write: the file never ends in a directory without its trailer.
    const int64_t written = platform::WriteFile(handle_, block.data(), int64_t(block.size()));
    unsynced_ = true;
    if (written != int64_t(block.size())) {
        CutBackToFlushedEnd();
        throw QivContainerError(written < int64_t(directorySize) ? site::kDirectoryWrite : site::kTrailerWrite);
    }
    // A file that keeps old bytes after the trailer is not a flushed container: that counts as
    // a failed trailer write, as do bytes that never reach the disk.
    if (!namedOnWrite) {
        SyncFile(site::kDirectoryWrite);
        if (platform::SeekFile(handle_, end, 0) != end || !platform::SetEndOfFile(handle_))
            throw QivContainerError(site::kTrailerWrite);
        unsynced_ = true;
    }
    if (durable)
        SyncFile(site::kTrailerWrite);
}

void QivContainer::CommitDirectory(bool durable) {
    std::vector<uint8_t> records;
    const uint32_t entryCount = BuildEntryRecords(records);
    // Blocks freed since the last flush are free in the new directory.
    std::vector<QivContainerRange> freeRanges = FreeSpaceAfterFlush();
    std::vector<uint8_t> block;
    uint32_t directorySize = 0;
    const int64_t at = PlaceDirectory(freeRanges, records, entryCount, block, directorySize);
    WriteDirectory(at, block, directorySize, durable);
    CompleteFlush(at, at + int64_t(block.size()), std::move(freeRanges), std::move(records), entryCount);
    directoryWritten_ = true;
    // Only a directory on the disk makes the ranges it no longer needs free for reuse.
    for (const QivContainerRange& r : pending_)
        ContainerFreeBlock(r.start, r.end);
    pending_.clear();
}

void QivContainer::ContainerFlush() {
    for (QivContainerOpenedFile* o = inUseFirst_; o; o = o->next)
        if (o->dirty && !o->WindowEmpty())
            o->WriteBackWindow();
    if (!modified_)
        return;
    if (!IsOpen())
        throw QivContainerError(site::kNoDiskFile);
    // Most recently loaded first; a stored cluster moves to that end, behind the walk.
    for (QivContainerFileCluster* c = cacheLast_; c;) {
        QivContainerFileCluster* previous = c->cachePrevious;
        if (c->state == QivContainerFileCluster::kModified) {
            PackAheadFrom(previous, &QivContainerFileCluster::cachePrevious);
            ContainerClusterWrite(c, false);
        }
        c = previous;
    }
    CommitDirectory(true);
    modified_ = false;
}

// A directory that could not go over its predecessor went after it, leaving room before it;
// written again it goes to the data end. Its size may change by a few bytes as the free ranges
// change, so a third write may be needed; a file left with room is whole all the same. The
// rewrites name what the file names already: a power cut that loses them loses nothing.
void QivContainer::Compact() {
    for (int round = 0; round < 3 && directoryWritten_ && flushed_.directoryAt > dataEnd_; ++round)
        CommitDirectory(false);
}
