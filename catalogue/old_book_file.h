#pragma once
// Conversion of an old book file (".book": a fixed header, a block table, a paragraph table, the
// text as byte-coded segments and a sealed settings tree) into a book file (".ibk") beside it.

#include <cstdint>

#include "common/text/wide_string.h"

// The 40-byte header of an old book file.
struct OldBookHeader {
    static constexpr int kSize = 40;
    int32_t headerSize = 0;
    int32_t blockTable = 0;  // O1
    int32_t blockCount = 0;  // N1
    int32_t paragraphTable = 0;  // O2
    int32_t paragraphCount = 0;  // N2
    int32_t settings = 0;        // R
};

// What the conversion needs besides the paths.
struct OldBookTarget {
    int64_t cacheLimit = int64_t(16) << 20;  // the reading settings' disk-cache size
    int compressionLevel = 1;                 // the library's default compression
};

// Converts the old book file at oldPath. newPath receives oldPath with the extension ".ibk" once
// the old file has passed its checks. The new file is written under a temporary name and takes
// its name only when complete, never over an existing file; only then is the old file deleted.
// The size of the new file, or -1 when nothing was converted (the old file then stays as it was
// and nothing is left behind).
int64_t ConvertOldBookFile(const QivWideString& oldPath, QivWideString& newPath, const OldBookTarget& target);
