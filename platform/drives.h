#pragma once
// The places an open-file dialog offers at its top: the user's home folder and the mounted file
// systems of real devices, in place of the drives and special folders of "My Computer".

#include <string>
#include <vector>

namespace platform {

struct DriveEntry {
    std::string path;         // UTF-8, an existing folder
    std::string displayName;  // the folder's own name, "/" for the root
};

// Home first (when $HOME names a folder), then each mount point of a device file system in the
// order the system lists them, each folder once.
std::vector<DriveEntry> ListDrives();

}  // namespace platform
