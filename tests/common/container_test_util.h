#pragma once
// Shared helpers of the container tests: entry round trips, and an independent reader of the
// disk format that the format and corruption tests use to look at (and to re-seal) what the
// container wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/containers/container.h"
#include "common/base/little_endian.h"
#include "common/files/scrambler.h"
#include "common/text/wide_string.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "tests/support/test_files.h"

namespace container_test {

using Bytes = testsupport::Bytes;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

constexpr int kCheck = 8;
constexpr int64_t kStart = 16;
constexpr int64_t kCache = 4 << 20;
// Any fixed value serves the tests; the program's seeds live with the format constants.
constexpr QivExtended kSeed{0xb17217f7d1cf79acULL, 0x3FFE};
constexpr QivExtended kOtherSeed{0xc90fdaa22168c235ULL, 0x4000};
inline const char kKey[] = "container test key";

inline QivWideString W(std::u16string_view s) { return QivWideString(s); }
inline QivWideString PathOf(const std::string& native) { return QivWideString(platform::FromNativePath(native)); }

inline Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

// Text-like bytes: words of a small vocabulary, which bzip2 compresses well.
inline Bytes TextBytes(size_t n, uint32_t seed) {
    static const char* words[] = {"the ", "reader ", "of ", "books ", "turns ", "a ", "page ", "and ",
                                  "light ", "falls ", "on ", "words, ", "slowly. ", "Night ", "river "};
    std::mt19937 rng(seed);
    Bytes b;
    b.reserve(n + 16);
    while (b.size() < n) {
        const char* w = words[rng() % 15];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    b.resize(n);
    return b;
}

inline void CreateAt(QivContainer& c, const std::string& path, int level, QivContainerSecurity* directory = nullptr,
                     int64_t cache = kCache) {
    const platform::FileHandle h = platform::CreateFileTruncating(path);
    ASSERT_NE(h, platform::kInvalidHandle);
    // The caller's part of the file: the bytes before the data start.
    const Bytes head(kStart, 0xA5);
    ASSERT_EQ(platform::WriteFile(h, head.data(), kStart), kStart);
    c.Create(cache, h, directory, level, kStart, kCheck, kSeed, PathOf(path));
}

inline void OpenAt(QivContainer& c, const std::string& path, QivContainerSecurity* directory = nullptr,
                   int64_t cache = kCache, QivExtended seed = kSeed) {
    const platform::FileHandle h = platform::OpenFileExisting(path, true);
    ASSERT_NE(h, platform::kInvalidHandle);
    c.ContainerOpen(cache, h, directory, kCheck, seed, PathOf(path));
}

inline void Put(QivContainer& c, std::u16string_view name, const Bytes& data, int level,
                QivContainerSecurity* security = nullptr) {
    QivContainerOpenedFile* f = c.CreateFile(level, W(name), QivWideString(), security);
    if (!data.empty())
        f->Write(data.data(), int64_t(data.size()), 0);
    c.ReleaseOpenedFile(f);
}

inline Bytes Get(QivContainer& c, std::u16string_view name, QivContainerSecurity* security = nullptr) {
    QivContainerOpenedFile* f = c.OpenFile(security, W(name), QivWideString());
    Bytes data(size_t(f->Size()));
    if (!data.empty())
        f->Read(data.data(), int64_t(data.size()), 0);
    c.ReleaseOpenedFile(f);
    return data;
}

// The site of the QivContainerError that fn raises, 0 when it raises none.
template <class Fn>
int SiteOf(Fn&& fn) {
    try {
        fn();
    } catch (const QivContainerError& e) {
        EXPECT_STREQ(e.Module(), "Qiv_Compress");
        return e.Site();
    }
    return 0;
}

// The blocks of every cluster, the free ranges and the ranges waiting for the next flush tile
// the data area [S, E) exactly.
inline void ExpectTiled(QivContainer& c) {
    std::vector<QivContainerRange> all = c.FreeRanges();
    const std::vector<QivContainerRange> pending = c.PendingRanges();
    all.insert(all.end(), pending.begin(), pending.end());
    for (QivContainerFile* e : c.Entries())
        for (QivContainerFileCluster* k = e->firstCluster; k; k = k->next)
            for (const QivContainerFileBlock& b : k->blocks)
                all.push_back({b.start, b.end});
    std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.start < b.start; });
    int64_t at = c.DataStart();
    for (const QivContainerRange& r : all) {
        ASSERT_EQ(r.start, at) << "gap or overlap in the data area";
        ASSERT_LT(r.start, r.end);
        at = r.end;
    }
    EXPECT_EQ(at, c.DataEnd());
}

// ---- an independent view of the disk format ----------------------------------------------------

inline Bytes CheckBytes(const uint8_t* data, size_t n, QivExtended seed = kSeed) {
    QivCrypt crypt;
    BuildScrambleTable(crypt, seed);
    KeyedDigestInit(crypt, kCheck, 1);
    KeyedDigestUpdate(crypt, data, int(n));
    Bytes d = KeyedDigestFinal(crypt);
    d.resize(kCheck);
    return d;
}

// Runs the bzip2 tool over bytes (arguments such as "-dc") and returns its output.
inline Bytes RunBzip2(const std::string& args, const Bytes& input, const std::string& scratch) {
    WriteAll(scratch, input);
    const std::string out = scratch + ".out";
    const std::string cmd = "bzip2 " + args + " < '" + scratch + "' > '" + out + "' 2>/dev/null";
    const int rc = std::system(cmd.c_str());
    Bytes result = rc == 0 ? ReadAll(out) : Bytes();
    std::remove(out.c_str());
    std::remove(scratch.c_str());
    return result;
}

struct ImageBlock {
    uint64_t offset, size;
};
struct ImageCluster {
    size_t at;  // offset of its record in the directory
    bool compressed;
    std::vector<ImageBlock> blocks;
};
struct ImageEntry {
    size_t at;  // offset of its record in the directory
    uint64_t size;
    std::u16string name, group;
    int shared;  // P as stored
    int level;
    bool enciphered;
    std::vector<ImageCluster> clusters;
};

// An unenciphered container file taken apart by the layout alone.
struct DiskImage {
    Bytes file;
    uint64_t trailerAt = 0, directoryAt = 0;
    uint32_t storedSize = 0, unpackedSize = 0;
    uint64_t dataStart = 0;
    Bytes directory;  // unpacked
    uint32_t freeCount = 0, entryCount = 0;
    int level = 0;
    std::vector<ImageBlock> freeRanges;
    std::vector<ImageEntry> entries;
};

inline DiskImage ReadImage(const std::string& path, const std::string& scratch) {
    DiskImage im;
    im.file = ReadAll(path);
    const Bytes& f = im.file;
    im.trailerAt = f.size() - 20 - kCheck;
    const uint8_t* t = f.data() + im.trailerAt;
    EXPECT_EQ(std::memcmp(t, "Qiv1", 4), 0);
    im.storedSize = uint32_t(GetLE32(t + 4));
    im.unpackedSize = uint32_t(GetLE32(t + 8));
    im.dataStart = GetLE64(t + 12);
    im.directoryAt = im.trailerAt - im.storedSize;
    const Bytes payload(f.begin() + long(im.directoryAt), f.begin() + long(im.trailerAt) - kCheck);
    im.directory = im.unpackedSize ? RunBzip2("-dc", payload, scratch) : payload;
    const uint8_t* d = im.directory.data();
    size_t p = 13;
    im.freeCount = uint32_t(GetLE32(d + 4));
    im.entryCount = uint32_t(GetLE32(d + 8));
    im.level = d[12];
    for (uint32_t i = 0; i < im.freeCount; ++i, p += 16)
        im.freeRanges.push_back({GetLE64(d + p), GetLE64(d + p + 8)});
    std::u16string previous;
    for (uint32_t i = 0; i < im.entryCount; ++i) {
        ImageEntry e;
        e.at = p;
        e.size = GetLE64(d + p);
        const uint32_t k = uint32_t(GetLE32(d + p + 8));
        const int nameLength = int(GetLE16(d + p + 12));
        e.shared = int(GetLE16(d + p + 14));
        const int rest = int(GetLE16(d + p + 16));
        e.level = d[p + 18] & 0x7F;
        e.enciphered = (d[p + 18] & 0x80) != 0;
        p += 19;
        for (int u = 0; u < nameLength; ++u, p += 2)
            e.name.push_back(char16_t(GetLE16(d + p)));
        e.group = previous.substr(0, size_t(e.shared));
        for (int u = 0; u < rest; ++u, p += 2)
            e.group.push_back(char16_t(GetLE16(d + p)));
        for (uint32_t c = 0; c < k; ++c) {
            ImageCluster cl;
            cl.at = p;
            const uint8_t head = d[p++];
            cl.compressed = (head & 0x80) != 0;
            for (int b = 0; b < (head & 0x7F); ++b, p += 16)
                cl.blocks.push_back({GetLE64(d + p), GetLE64(d + p + 8)});
            e.clusters.push_back(cl);
        }
        previous = e.group;
        im.entries.push_back(e);
    }
    return im;
}

// The stored bytes of a cluster: its blocks in order.
inline Bytes StoredForm(const DiskImage& im, const ImageCluster& c) {
    Bytes out;
    for (const ImageBlock& b : c.blocks)
        out.insert(out.end(), im.file.begin() + long(b.offset), im.file.begin() + long(b.offset + b.size));
    return out;
}

// The file with a new raw directory, a new trailer and fresh check bytes; the data area is kept.
inline Bytes WithDirectory(const DiskImage& im, const Bytes& directory, QivExtended seed = kSeed) {
    Bytes out(im.file.begin(), im.file.begin() + long(im.directoryAt));
    Bytes block = directory;
    Bytes check = CheckBytes(block.data(), block.size(), seed);
    block.insert(block.end(), check.begin(), check.end());
    out.insert(out.end(), block.begin(), block.end());
    Bytes trailer{'Q', 'i', 'v', '1'};
    AppendLE32(trailer, uint32_t(block.size()));
    AppendLE32(trailer, 0);
    AppendLE64(trailer, im.dataStart);
    check = CheckBytes(trailer.data(), trailer.size(), seed);
    trailer.insert(trailer.end(), check.begin(), check.end());
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

// The file with its trailer fields replaced and re-sealed.
inline Bytes WithTrailer(const DiskImage& im, const Bytes& trailer20) {
    Bytes out(im.file.begin(), im.file.begin() + long(im.trailerAt));
    out.insert(out.end(), trailer20.begin(), trailer20.end());
    const Bytes check = CheckBytes(trailer20.data(), trailer20.size());
    out.insert(out.end(), check.begin(), check.end());
    return out;
}

inline Bytes TrailerOf(const DiskImage& im) {
    return Bytes(im.file.begin() + long(im.trailerAt), im.file.begin() + long(im.trailerAt) + 20);
}

}  // namespace container_test
