/*
 * Builds the list by passing $HOME and then each device mount point through one filter, which
 * trims trailing slashes, drops whatever is not a folder and skips paths already listed.
 */
#include "platform/drives.h"

#include <mntent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

namespace {

std::string DisplayName(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    // The root has no file name part, so "/" is shown as itself.
    return name.empty() ? path : name;
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as no folder instead of throwing.
    return std::filesystem::is_directory(path, ec);
}

void AddOnce(std::vector<DriveEntry>& drives, const std::string& path) {
    std::string clean = path;
    // Makes "/media/usb/" and "/media/usb" compare equal below; the size test keeps "/" from
    // becoming empty.
    while (clean.size() > 1 && clean.back() == '/')
        clean.pop_back();
    if (clean.empty() || !IsFolder(clean))
        return;
    if (std::any_of(drives.begin(), drives.end(), [&](const DriveEntry& d) { return d.path == clean; }))
        return;
    drives.push_back({clean, DisplayName(clean)});
}

}  // namespace

std::vector<DriveEntry> ListDrives() {
    std::vector<DriveEntry> drives;
    if (const char* home = std::getenv("HOME"))
        AddOnce(drives, home);
    FILE* mounts = setmntent("/proc/self/mounts", "r");
    if (mounts == nullptr)
        return drives;
    while (const mntent* m = getmntent(mounts)) {
        // Device file systems only: the pseudo file systems (proc, sysfs, tmpfs, ...) are no
        // places for books.
        if (std::string(m->mnt_fsname).rfind("/dev/", 0) == 0)
            AddOnce(drives, m->mnt_dir);
    }
    endmntent(mounts);
    return drives;
}

}  // namespace platform
