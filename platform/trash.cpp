#include "platform/trash.h"

#include "platform/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform {

namespace {

std::string DataHome() {
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = getenv("HOME");
    if (home && home[0])
        return std::string(home) + "/.local/share";
    const passwd* user = getpwuid(getuid());
    return user ? std::string(user->pw_dir) + "/.local/share" : std::string();
}

// Creates every missing level of an absolute folder path; true when it is a folder afterwards.
bool MakeFolders(const std::string& path, mode_t mode) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string level = path.substr(0, slash);
        if (mkdir(level.c_str(), mode) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeTrashFolders(const std::string& trash) {
    return MakeFolders(trash + "/files", 0700) && MakeFolders(trash + "/info", 0700);
}

// The location as a URL path: every byte outside the unreserved characters and "/" escaped.
std::string PercentEncode(const std::string& path) {
    static const char kKeep[] = "-_.!~*'()/";
    std::string out;
    for (unsigned char c : path) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    (c && std::string_view(kKeep).find(char(c)) != std::string_view::npos);
        if (keep) {
            out += char(c);
        } else {
            char escaped[4];
            snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

std::string DeletionDate() {
    time_t now = time(nullptr);
    tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    return text;
}

std::string LastName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Claims a free name in the trash by creating its info file exclusively, then moves the item
// under that name; a collision in either folder tries the next name.
bool TrashInto(const std::string& trash, const std::string& path, const std::string& recordedPath) {
    std::string name = LastName(path).substr(0, 200);
    std::string info = "[Trash Info]\nPath=" + PercentEncode(recordedPath) + "\nDeletionDate=" + DeletionDate() + "\n";
    for (int n = 1; n < 10000; ++n) {
        std::string candidate = n == 1 ? name : name + "." + std::to_string(n);
        std::string infoPath = trash + "/info/" + candidate + ".trashinfo";
        int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return false;
        bool written = WriteFile(fd, info.data(), int64_t(info.size())) == int64_t(info.size());
        written = close(fd) == 0 && written;
        std::string target = trash + "/files/" + candidate;
        if (written && renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        int reason = errno;
        unlink(infoPath.c_str());
        if (!written || reason != EEXIST)
            return false;
    }
    return false;
}

// The highest folder above path (inclusive of path's own folder) on the same device.
std::string TopFolderOf(const std::string& folder, dev_t device) {
    std::string top = folder;
    while (top != "/") {
        size_t slash = top.rfind('/');
        std::string parent = slash == 0 ? std::string("/") : top.substr(0, slash);
        struct stat st{};
        if (stat(parent.c_str(), &st) != 0 || st.st_dev != device)
            break;
        top = parent;
    }
    return top;
}

// The volume's trash folder for this user, created when missing; empty when unusable.
std::string VolumeTrash(const std::string& top) {
    std::string base = top == "/" ? std::string() : top;
    std::string uid = std::to_string(getuid());
    // The administrator's shared folder counts only when it is a real sticky folder.
    std::string shared = base + "/.Trash";
    struct stat st{};
    if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        std::string own = shared + "/" + uid;
        if ((mkdir(own.c_str(), 0700) == 0 || errno == EEXIST) && lstat(own.c_str(), &st) == 0 &&
            S_ISDIR(st.st_mode) && st.st_uid == getuid() && MakeTrashFolders(own))
            return own;
    }
    std::string own = base + "/.Trash-" + uid;
    if ((mkdir(own.c_str(), 0700) == 0 || errno == EEXIST) && lstat(own.c_str(), &st) == 0 &&
        S_ISDIR(st.st_mode) && st.st_uid == getuid() && MakeTrashFolders(own))
        return own;
    return {};
}

// The absolute path with its folder resolved on disk (links followed), its name kept;
// empty for the root or a name of "." or "..".
std::string ResolvedPath(const std::string& path) {
    std::string full = AbsolutePath(path);
    while (full.size() > 1 && full.back() == '/')
        full.pop_back();
    std::string name = LastName(full);
    if (full == "/" || name.empty() || name == "." || name == "..")
        return {};
    std::string folder = full.substr(0, full.size() - name.size());
    char resolved[PATH_MAX];
    if (!realpath(folder.c_str(), resolved))
        return {};
    std::string result = resolved;
    return (result == "/" ? result : result + "/") + name;
}

}  // namespace

bool MoveToVolumeTrash(const std::string& path, const std::string& topFolder) {
    std::string full = ResolvedPath(path);
    char resolved[PATH_MAX];
    if (full.empty() || !realpath(topFolder.c_str(), resolved))
        return false;
    std::string top = resolved;
    std::string prefix = top == "/" ? top : top + "/";
    if (full.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::string trash = VolumeTrash(top);
    return !trash.empty() && TrashInto(trash, full, full.substr(prefix.size()));
}

bool MoveToTrash(const std::string& path) {
    std::string full = ResolvedPath(path);
    struct stat item{};
    if (full.empty() || lstat(full.c_str(), &item) != 0)
        return false;
    std::string dataHome = DataHome();
    if (!dataHome.empty()) {
        std::string home = dataHome + "/Trash";
        struct stat st{};
        if (MakeTrashFolders(home) && stat(home.c_str(), &st) == 0 && st.st_dev == item.st_dev)
            return TrashInto(home, full, full);
    }
    std::string folder = full.substr(0, full.rfind('/'));
    return MoveToVolumeTrash(full, TopFolderOf(folder.empty() ? "/" : folder, item.st_dev));
}

}  // namespace platform
