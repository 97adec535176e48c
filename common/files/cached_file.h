#pragma once
// The file of the whole system: an open file handle with random access at 64-bit positions
// through a small cache of fixed-size clusters, most recently used first. Writes stay in the
// cache; dirty byte ranges reach the disk when their cluster is reused, on Flush and on Close.
// Typed readers and writers sit on top, each at a position or at a caller's cursor, and two
// operations seal and check a byte range with a keyed digest. Every failure of the system
// underneath throws QivFileError.
//
// What a read returns: the bytes written, or the file's bytes, for positions inside the file;
// zero bytes for a gap written over past the end and for positions at or past the end. Bytes
// left in a cluster buffer from another position are never returned.

#include "common/files/scrambler.h"
#include "common/text/wide_string.h"
#include "platform/files.h"

#include <cstdint>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Its message names the module, the site and what failed ("Qiv_Files: 146: cluster could not be
// written whole: No space left on device").
class QivFileError : public std::runtime_error {
public:
    // Throw sites; the line numbers name the failed step.
    enum Site {
        kWriteBackSeek = 142,   // write-back: the seek to position + dirty start landed elsewhere
        kWriteBackShort = 146,  // write-back: fewer bytes written than the dirty range holds
        kLoadSeek = 173,        // load: the seek to the cluster position landed elsewhere
        kLoadShort = 177,       // load: fewer bytes read than the disk holds for the cluster
        kNoHandle = 272,        // a cached access while no file is attached
        kTruncateSeek = 337,    // truncate: the seek to the new size landed elsewhere
        // Failures that the cache reports beyond those above.
        kSizeSeek = 1001,       // attach: the seek to the end failed
        kSync = 1002,           // flush or close: the system could not put the data on the disk
        kTruncateCut = 1003,    // truncate: the file could not be cut
        kBadPosition = 1004,    // a negative position
        kRangePastEnd = 1005,   // a digest over a range that runs past the end of the file
    };

    QivFileError(Site site, const std::string& message);
    int Line() const { return line_; }
    static constexpr const char* kModule = "Qiv_Files";

private:
    int line_;
};

class QivFile {
public:
    QivFile() = default;
    // Closes the file. A failure cannot leave a destructor: it is written to the standard error
    // and counted (DroppedCloseFailures), and the handle is closed without the unwritten data.
    ~QivFile();
    QivFile(const QivFile&) = delete;
    QivFile& operator=(const QivFile&) = delete;

    // Takes over an open handle (closing it on every path from here on) with clusterCount
    // clusters of 2^clusterExponent bytes. An attached file is closed first, as by Close.
    void Attach(platform::FileHandle handle, int clusterExponent, int clusterCount);
    // Writes back every cluster, puts the data on the disk, closes the handle. A write-back that
    // fails throws and keeps the handle and the unwritten data, so Close can be called again.
    // Without a handle it does nothing.
    void Close();
    // Writes back every cluster and puts the data on the disk; the clusters stay cached.
    void Flush();
    // Closes the handle without writing back what the cache holds: for a file whose content is
    // not wanted (a write that failed, a file about to be removed).
    void Abandon() { Release(); }

    // Copy bytes between memory and the file through the cache; a count of 0 or less does nothing.
    void Read(void* dst, int count, int64_t position);
    void Write(const void* src, int count, int64_t position);
    // Flushes; a smaller size cuts the file there, any other size changes nothing.
    void Truncate(int64_t newSize);

    // Keyed digest of [start, end) through the cache. WriteDigest writes its digestSize bytes at
    // end and throws kRangePastEnd when end lies past the end of the file; VerifyDigest compares
    // them with the bytes stored at end: 0 equal, 1 different or past the end of the file.
    void WriteDigest(int digestSize, int blockCount, QivExtended seed, int64_t start, int64_t end);
    int VerifyDigest(int digestSize, int blockCount, QivExtended seed, int64_t start, int64_t end);

    // ---- typed access at a position ----
    // The byte there, or 256 at or past the end of the file.
    int ReadByteAt(int64_t position);
    void WriteByteAt(int value, int64_t position);
    // Little-endian values through Read.
    int ReadU16At(int64_t position);
    uint32_t ReadU32At(int64_t position);
    uint64_t ReadU64At(int64_t position);
    void WriteU16At(int value, int64_t position);
    // Most significant byte first, through ReadByteAt: bytes past the end count as 0.
    int ReadU16BE(int64_t position);
    uint32_t ReadU32BE(int64_t position);
    void WriteU16BE(int value, int64_t position);
    // 8-bit characters up to maxLength bytes, the first zero byte (not included) or the end of
    // the file.
    std::string ReadStringAt(int maxLength, int64_t position);

    // ---- typed access at a cursor: the cursor advances by the bytes consumed or produced ----
    int ReadByte(int64_t& cursor);  // advances by 1 even at the end of the file
    void WriteByte(int64_t& cursor, int value);
    int ReadU16(int64_t& cursor);
    uint32_t ReadU32(int64_t& cursor);
    void WriteU16(int64_t& cursor, int value);
    void ReadBytes(int64_t& cursor, void* dst, int count);
    int WriteBytes(int64_t& cursor, const void* src, int count);
    // The string's UTF-16 units, little-endian, without count or terminator.
    void WriteText(int64_t& cursor, const QivWideString& text);
    // As ReadStringAt without a limit; the cursor passes the terminating zero too.
    std::string ReadString(int64_t& cursor);

    bool IsAttached() const { return handle_ != platform::kInvalidHandle; }
    platform::FileHandle Handle() const { return handle_; }
    // The logical size, including data still in the cache.
    int64_t Size() const { return fileSize_; }
    int ClusterSize() const { return clusterSize_; }

    // How many destructors could not write their data back (process-wide).
    static int DroppedCloseFailures();

private:
    struct Cluster {
        std::unique_ptr<uint8_t[]> buffer;  // bytes past validLength are undefined, never read
        int capacity = 0;                   // bytes the buffer holds, up to the cluster size
        int64_t position = -1;              // -1 while the cluster holds nothing
        int validLength = 0;                // bytes from the start that hold file data
        int dirtyStart = 0;                 // [dirtyStart, dirtyEnd) differs from the disk;
        int dirtyEnd = 0;                   // clean is dirtyStart = cluster size, dirtyEnd = 0
    };
    using ClusterList = std::list<Cluster>;

    Cluster& GetCluster(int64_t alignedPosition);
    void Load(ClusterList::iterator it, int64_t position);
    void WriteBack(Cluster& c);
    void WriteBackAll();
    void MarkEmpty(Cluster& c);
    void Reserve(Cluster& c, int bytes, int keep);
    static void CopyOut(const Cluster& c, int from, int to, uint8_t* out);
    void Sync();
    void Release();
    std::vector<uint8_t> DigestOfRange(int digestSize, int blockCount, QivExtended seed, int64_t start, int64_t end);

    ClusterList clusters_;  // most recently used first
    platform::FileHandle handle_ = platform::kInvalidHandle;
    int clusterSize_ = 0;
    int64_t fileSize_ = 0;
    int64_t diskSize_ = 0;  // bytes the file holds on disk; the logical size may be larger
    int64_t positionMask_ = 0;
};
