#pragma once
// Files that outside input names (a picture a document refers to, a file of a skin, a member
// of an extracted archive), found inside one folder and never outside it.
//
// A name is resolved part by part ("/" and "\" both separate parts): each part as it is written
// when the folder holds an entry of that name, else the first entry (in byte order of the native
// names) equal to it without regard to case. A name that would leave the folder is refused: an
// absolute name, a ".." above the folder, and a name whose real path (links followed) lies
// outside the folder's real path.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum class FolderFileResult {
    kFound,       // Resolve: the path is set; ReadFile: the bytes are read
    kMissing,     // no such entry, or the folder itself is missing
    kRefused,     // the name leaves the folder
    kNotRegular,  // a folder, FIFO, device or socket: never opened for reading
    kTooLarge,    // more bytes than the limit
    kReadFailed,  // the file could not be opened or gave fewer bytes than its size
};

class FolderResolver {
public:
    // folder: the program's form of a path (UTF-16, "/" or "\" separators).
    explicit FolderResolver(std::u16string_view folder);

    // The native real path of the file or folder the name stands for.
    FolderFileResult Resolve(std::u16string_view name, std::string& path);
    // The whole file the name stands for when it is a regular file of at most limit bytes; a FIFO
    // or a device is refused without being read, so the call never blocks on one.
    FolderFileResult ReadFile(std::u16string_view name, int64_t limit, std::vector<uint8_t>& bytes);

private:
    // The entry of the folder at the native path dir whose name equals part without regard to
    // case; false when there is none.
    bool FindNoCase(const std::string& dir, std::u16string_view part, std::string& entry);

    std::string folder_;      // native, ending with "/"
    std::string realFolder_;  // its real path, ending with "/"; empty when it does not exist
    // Each folder's entries by their upper-case names, listed once per resolver.
    std::unordered_map<std::string, std::unordered_map<std::u16string, std::string>> listings_;
};
