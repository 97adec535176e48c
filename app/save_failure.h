#pragma once
// A file the program could not write, and the cause found for it, for a message that names both.

#include <cstdint>

#include "common/text/wide_string.h"

struct SaveFailure {
    QivWideString path;  // the file that was to be written
    int cause = 0;       // an errno value; 0 when no cause could be found
};

// Why file cannot be written, found after a write failed by trying what a write needs: its folder
// exists and takes a new file, the file exists (when mustExist) and opens for writing, and the
// disk has room bytes free. ENOENT, ENOTDIR, EACCES, EROFS, ENOSPC and the like; 0 when all of
// that works. Leaves nothing behind.
int WriteFailureCause(const QivWideString& file, bool mustExist, uint64_t room);
