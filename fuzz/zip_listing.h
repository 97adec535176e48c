#pragma once
// How many entries the ZIP reader lists of an archive: what the targets that read ZIP archives
// hold against the oracle of zip_sharing.h.

#include <cstdint>
#include <string>

#include "common/containers/zip_reader.h"
#include "fuzz/wide_path.h"

namespace fuzzsupport {

inline int ListedZipEntries(const std::string& path) {
    QivZIP zip;
    if (!zip.Open(Wide(path), QivWideString()))
        return 0;
    int listed = 0;
    int64_t size = 0;
    for (; !zip.NextEntry(size).IsEmpty(); ++listed)
        zip.SkipEntry();
    return listed;
}

}  // namespace fuzzsupport
