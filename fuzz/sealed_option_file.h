#pragma once
// Seals a written record tree as an option file is sealed: a keyed digest of the tree after it.

#include <string>

#include "common/files/cached_file.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/wide_path.h"

namespace fuzzsupport {

inline void Seal(const std::string& path, const QivExtended& seed) {
    const int handle = OpenExistingFile(Wide(path), true);
    Check(handle >= 0, "the scratch file opens");
    QivFile file;
    file.Attach(handle, 16, 2);
    file.WriteDigest(kSealedOptDigestSize, 1, seed, 0, file.Size());
    file.Close();
}

}  // namespace fuzzsupport
