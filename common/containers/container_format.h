#pragma once
// Layout constants of the container file and the numbers of its failure sites.

#include <cstdint>

namespace container_format {

// "Qiv1" opens both the trailer and the directory.
constexpr char kMagic[4] = {'Q', 'i', 'v', '1'};

constexpr int kSaltSize = 8;
constexpr int kTrailerSize = 20;           // magic, u32 Ds, u32 unpacked size, u64 S
constexpr int kDirectoryHeadSize = 13;     // magic, u32 F, u32 N, level byte
constexpr int kFreeRangeRecordSize = 16;   // u64 offset, u64 size
constexpr int kEntryHeadSize = 19;         // u64 size, u32 K, u16 name, u16 P, u16 rest, flags
constexpr int kBlockRecordSize = 16;       // u64 offset, u64 size

constexpr uint8_t kLevelMask = 0x7F;
constexpr uint8_t kEncipheredBit = 0x80;
constexpr uint8_t kBlockCountMask = 0x7F;  // a cluster record holds at most 127 blocks
constexpr uint8_t kCompressedBit = 0x80;

constexpr int kMaxLevel = 9;
constexpr int kClusterUnit = 100000;       // cluster size = max(1, level) x this
constexpr int kWindowSize = 256;           // the opened-file window
constexpr int kCopyPieceExponent = 20;     // copy to a new file in pieces of 1 MiB
constexpr int kSecurityTableSize = 262144;

// Placement: a cluster keeps at most this many blocks before it is placed again from scratch,
// and a partly used free range must be at least this large.
constexpr int kMaxPlacedBlocks = 8;
constexpr int64_t kMinPartialRange = 32;

// Check lengths the keyed digest produces and the block arithmetic keeps well inside its range.
constexpr int kMinCheckLength = 1;
constexpr int kMaxCheckLength = 4096;

// The copy of the last flushed directory that moves past the file's end leaves at least this
// much room below it, and as much as the data area grew since that flush: appends then move
// it a few times per session instead of before every block.
constexpr int64_t kMinDirectoryHeadroom = 256 << 10;

// Places below a file's end, other than runs of zeros, that opening tries when the end holds
// no whole trailer: a directory block cut short is far smaller.
constexpr int64_t kMaxTornTail = 8 << 20;

// An entry's size stays below 2^32 bytes.
constexpr uint64_t kMaxEntrySize = 0xFFFFFFFFull;
// Largest directory this program writes or reads: far above any real container, low enough
// that a damaged size cannot make it allocate without bound.
constexpr uint32_t kMaxDirectorySize = 256u << 20;

inline int ClusterSizeForLevel(int level) { return (level < 1 ? 1 : level) * kClusterUnit; }

}  // namespace container_format

// The numbers of the checks that raise QivContainerError.
namespace container_site {
constexpr int kEntryWrite = 326;
constexpr int kEntryRead = 355;
constexpr int kSecurityTable = 779;
constexpr int kSecurityKey = 789;
constexpr int kBlockPosition = 813;
constexpr int kBlockSeek = 814;
constexpr int kBlockRead = 817;
constexpr int kBlockCheck = 827;
constexpr int kTrailerMagic = 880;
constexpr int kDirectoryUnpack = 903;
constexpr int kDirectoryShort = 911;
constexpr int kDirectoryMagic = 914;
constexpr int kFreeRange = 925;
constexpr int kEntryHead = 936;
constexpr int kEntryNames = 941;
constexpr int kEntryLevel = 951;
constexpr int kClusterRecord = 965;
constexpr int kBlockRecords = 970;
constexpr int kCreateLevel = 1077;
constexpr int kCheckLength = 1078;  // create or open with a check length outside 1 .. 4096 (ours)
constexpr int kDirectoryCompress = 1286;
constexpr int kFlushSeek = 1326;
constexpr int kDirectoryWrite = 1327;
constexpr int kTrailerWrite = 1363;
constexpr int kEntryMissing = 1419;
constexpr int kEntrySecurity = 1420;
constexpr int kClusterStoredSize = 1775;
constexpr int kClusterSeek = 1784;
constexpr int kClusterRead = 1785;
constexpr int kClusterBlockSum = 1789;
constexpr int kClusterCheck = 1799;
constexpr int kClusterUnpack = 1823;
constexpr int kNoDiskFile = 1923;
constexpr int kClusterCompress = 1941;
constexpr int kStoreSeek = 2111;
constexpr int kStoreWrite = 2132;
constexpr int kStoreBlockSum = 2140;
}  // namespace container_site
