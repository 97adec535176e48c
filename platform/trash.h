#pragma once
// The recycle bin is the freedesktop trash: a trashed file moves into Trash/files and a
// Trash/info/<name>.trashinfo file records where it came from and when, so that the desktop's
// file manager can show and restore it.

#include <string>

namespace platform {

// Moves a file or folder (native path) into the trash: the user's own trash
// ($XDG_DATA_HOME/Trash) when it lies on the same file system, else the trash at the top of the
// path's mount (.Trash/<uid> when the administrator provides it, else .Trash-<uid>). Never
// replaces anything in the trash and never deletes; false when the path stays where it was.
bool MoveToTrash(const std::string& path);

// The second case alone, with the top folder given: the trash of a mounted volume. The
// recorded location is relative to that folder, as freedesktop.org's trash rules ask for volumes.
bool MoveToVolumeTrash(const std::string& path, const std::string& topFolder);

}  // namespace platform
