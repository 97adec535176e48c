/*
 * Maps a name to a real path inside one folder and reads files found that way. The constructor
 * fixes the folder and its real path. Resolve walks the parts by text, taking the exact spelling
 * or else the match from FindNoCase, then checks the joined path again with links followed;
 * ReadFile opens only a path that Resolve returned. Listings are cached in the object without a
 * lock, so threads must not share a resolver unguarded, and an entry added after its folder was
 * listed is found only by its exact spelling.
 */
#include "common/files/folder_resolver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "common/files/path_names.h"
#include "common/text/wide_text.h"
#include "platform/descriptor_io.h"
#include "platform/files.h"
#include "platform/native_path.h"

namespace {

// The real path (links followed) of an existing path; empty when there is none.
std::string RealPath(const std::string& path) {
    // With a null buffer realpath allocates the result with malloc, so it must be released with
    // free.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// lstat does not follow links, so a dangling link counts as an entry here; Resolve then reports it
// missing when RealPath finds nothing.
bool EntryExists(const std::string& path) {
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
}

// The parts of a name, "." and empty parts left out.
std::vector<std::u16string_view> SplitParts(std::u16string_view name) {
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    // The loop runs one step past the end to close the last part: "a/b" yields "a" at i = 1 and
    // "b" at i = 3. The parts are views into name and must not outlive it.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !IsPathSeparator(name[i]))
            continue;
        const std::u16string_view part = name.substr(start, i - start);
        if (!part.empty() && part != u".")
            parts.push_back(part);
        start = i + 1;
    }
    return parts;
}

// Closes the descriptor when the read ends, however it ends.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            close(fd);
    }
};

}  // namespace

FolderResolver::FolderResolver(std::u16string_view folder)
    : folder_(WithSlash(platform::ToNativePath(folder))) {
    const std::string real = RealPath(folder_);
    if (!real.empty())
        realFolder_ = WithSlash(real);
}

bool FolderResolver::FindNoCase(const std::string& dir, std::u16string_view part, std::string& entry) {
    auto listing = listings_.find(dir);
    if (listing == listings_.end()) {
        std::unordered_map<std::u16string, std::string> names;
        platform::FolderReader reader;
        std::string name;
        if (reader.Open(dir))
            while (reader.Next(name)) {
                if (name == "." || name == "..")
                    continue;
                // emplace leaves an existing key untouched, so "a.png" and "A.png" meet here and
                // "A.png" stays, being first in byte order.
                auto [at, added] = names.emplace(WideUpperCase(platform::FromNativePath(name)), name);
                if (!added && name < at->second)
                    at->second = name;  // the first in byte order, whatever order the system lists
            }
        // A folder that could not be opened is stored too, as an empty listing, and is not tried
        // again.
        listing = listings_.emplace(dir, std::move(names)).first;
    }
    const auto found = listing->second.find(WideUpperCase(std::u16string(part)));
    if (found == listing->second.end())
        return false;
    entry = found->second;
    return true;
}

FolderFileResult FolderResolver::Resolve(std::u16string_view name, std::string& path) {
    if (name.empty())
        return FolderFileResult::kMissing;
    if (IsPathSeparator(name[0]))
        return FolderFileResult::kRefused;
    std::vector<std::string> found;
    for (const std::u16string_view part : SplitParts(name)) {
        // ".." drops the last part found, by text: "a/../b" leads to "b" if "a" exists, while
        // "../b" has nothing to drop and is refused.
        if (part == u"..") {
            if (found.empty())
                return FolderFileResult::kRefused;
            found.pop_back();
            continue;
        }
        std::string dir = folder_;
        for (const std::string& f : found)
            dir += f + '/';
        std::string entry = platform::ToNativePath(part);
        // entry starts as the exact spelling, and FindNoCase replaces it only when it finds a
        // match.
        if (!EntryExists(dir + entry) && !FindNoCase(dir, part, entry))
            return FolderFileResult::kMissing;
        found.push_back(std::move(entry));
    }
    std::string joined = folder_;
    for (size_t i = 0; i < found.size(); ++i)
        joined += (i ? "/" : "") + found[i];
    const std::string real = RealPath(joined);
    if (real.empty() || realFolder_.empty())
        return FolderFileResult::kMissing;
    // The closing "/" of realFolder_ keeps siblings out: with "/a/b/", the path "/a/bc" does not
    // match. The first test admits the folder itself, whose real path comes without that slash.
    if (WithSlash(real) != realFolder_ && real.compare(0, realFolder_.size(), realFolder_) != 0)
        return FolderFileResult::kRefused;
    path = real;
    return FolderFileResult::kFound;
}

FolderFileResult FolderResolver::ReadFile(std::u16string_view name, int64_t limit, std::vector<uint8_t>& bytes) {
    bytes.clear();
    std::string path;
    const FolderFileResult resolved = Resolve(name, path);
    if (resolved != FolderFileResult::kFound)
        return resolved;
    // Not blocking: opening a FIFO must not wait for a writer. The real path has no link at its
    // end, so a link put there since is not followed.
    const Descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW)};
    if (file.fd < 0)
        return FolderFileResult::kReadFailed;
    struct stat st{};
    // Type and size come from the open descriptor, not the path, so they describe the very file
    // that is read even if the path is replaced meanwhile.
    if (fstat(file.fd, &st) != 0)
        return FolderFileResult::kReadFailed;
    if (!S_ISREG(st.st_mode))
        return FolderFileResult::kNotRegular;
    if (st.st_size > limit)
        return FolderFileResult::kTooLarge;
    bytes.resize(size_t(st.st_size));
    // A file that shrank after fstat delivers too few bytes; the partial content is dropped so
    // that callers never see it.
    if (platform::ReadAll(file.fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        bytes.clear();
        return FolderFileResult::kReadFailed;
    }
    return FolderFileResult::kFound;
}
