/*
 * Tries the steps of a write in order and returns the errno of the first that fails, so an earlier
 * cause hides a later one.
 */
#include "app/save_failure.h"

#include "common/files/path_names.h"
#include "platform/files.h"
#include "platform/native_path.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <string>

int WriteFailureCause(const QivWideString& file, bool mustExist, uint64_t room) {
    const std::string path = platform::ToNativePath(file.View());
    const std::string folder = platform::ToNativePath(ExtractFolder(file).View());
    struct stat info{};
    // An empty folder means a bare file name, looked up in the current directory.
    if (stat(folder.empty() ? "." : folder.c_str(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    const bool exists = stat(path.c_str(), &info) == 0;
    if (mustExist && !exists)
        return ENOENT;
    // A new file beside it, as a safe save and the configuration's save make first.
    std::string probe;
    const platform::FileHandle created = platform::CreateTemporaryBeside(path, probe);
    if (created == platform::kInvalidHandle)
        return errno;
    platform::CloseFile(created);
    platform::RemoveFile(probe);
    // A folder can take new files while the existing file itself refuses writing.
    if (exists) {
        const platform::FileHandle opened = platform::OpenFileExisting(path, true);
        if (opened == platform::kInvalidHandle)
            return errno;
        platform::CloseFile(opened);
    }
    struct statvfs disk{};
    // With 10 blocks of 4096 bytes, 40960 are free, so a room of 40961 gives ENOSPC; a failing
    // statvfs counts as no cause.
    if (statvfs(folder.empty() ? "." : folder.c_str(), &disk) == 0 &&
        uint64_t(disk.f_bavail) * uint64_t(disk.f_frsize) < room)
        return ENOSPC;
    return 0;
}
