/*
 * Finds the user's folders from environment variables, with the password database or a fixed path
 * behind them, and the logon name from that database alone. A relative XDG_DATA_HOME or HOME is
 * passed over as if it were unset.
 */
#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {

namespace {

bool IsAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

// The password database entry of the effective user, copied out field by field.
bool ReadPasswordEntry(std::string& name, std::string& home) {
    // sysconf gives -1 when it knows no limit; 16384 bytes serve then.
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(hint > 0 ? hint : 16384));
    struct passwd entry, *found = nullptr;
    // A user without an entry gives 0 with found left null, so both are checked.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    name = entry.pw_name ? entry.pw_name : "";
    home = entry.pw_dir ? entry.pw_dir : "";
    return true;
}

}  // namespace

std::string LogonName() {
    std::string name, home;
    return ReadPasswordEntry(name, home) ? name : std::string();
}

std::string UserDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (IsAbsolute(dataHome))
        return dataHome;
    std::string home;
    const char* homeVariable = std::getenv("HOME");
    if (IsAbsolute(homeVariable)) {
        home = homeVariable;
    } else {
        std::string name;
        ReadPasswordEntry(name, home);
    }
    if (home.empty())
        return {};
    // "/home/a" and "/home/a/" both lead to "/home/a/.local/share".
    if (home.back() != '/')
        home += '/';
    return home + ".local/share";
}

std::string TemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && tmp[0] != '\0' ? std::string(tmp) : std::string("/tmp");
}

}  // namespace platform
