/*
 * Finds the running copy of the same session and passes a second start's import paths to it. The
 * environment is reduced to the X11 display, the Wayland display and the home folder, and
 * InstanceName hashes these into a suffix for the names of the flag and the map. Two starts
 * therefore meet when all three agree. InstanceFlag::Create tells whether a copy is already there,
 * ForwardImportToInstance sends the paths through the map, and HandOverPath turns a received
 * message back into a path.
 */
#include "app/instance.h"

#include "common/files/file_system.h"
#include "common/base/little_endian.h"
#include "common/base/primitives.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// An X11 display name without its screen number (":0.1" and ":0" are one display), "unix:" being
// the local host.
std::string DisplayOnly(std::string name) {
    const size_t colon = name.rfind(':');
    if (colon == std::string::npos)
        return name;
    // Searched from the last colon on, so that dots in a host name stay: "host.lan:0.1" becomes
    // "host.lan:0".
    const size_t dot = name.find('.', colon);
    if (dot != std::string::npos)
        name.erase(dot);
    // Four characters go and the colon stays: "unix:0" becomes ":0".
    if (name.starts_with("unix:"))
        name.erase(0, 4);
    return name;
}

std::string HomeFolder() {
    std::string home = Environment("HOME");
    if (home.empty())
        if (const passwd* user = getpwuid(geteuid()); user && user->pw_dir)
            home = user->pw_dir;
    std::error_code error;
    // Resolving symbolic links gives two spellings of one home the same digest. A home that cannot
    // be resolved is used as it stands.
    const std::filesystem::path canonical = std::filesystem::canonical(home, error);
    return error ? home : canonical.string();
}

// 64-bit FNV-1a, whose multiplication is meant to wrap. Separate processes must get the same
// value, which std::hash does not promise.
uint64_t Fnv1a(std::string_view bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        hash ^= uint8_t(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace

InstanceSession CurrentInstanceSession() {
    return {DisplayOnly(Environment("DISPLAY")), Environment("WAYLAND_DISPLAY"), HomeFolder()};
}

std::u16string InstanceName(std::u16string_view base, const InstanceSession& session) {
    // Zero bytes keep the three fields apart whatever they hold.
    std::string key = session.display;
    key.push_back('\0');
    key += session.waylandDisplay;
    key.push_back('\0');
    key += session.home;
    char digest[20];
    // Padded to 16 digits, which with the closing zero take 17 of the 20 bytes.
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(Fnv1a(key)));
    std::u16string name(base);
    name += u'.';
    for (const char* c = digest; *c; ++c)
        name += char16_t(*c);
    return name;
}

InstanceFlag::Result InstanceFlag::Create() {
    bool livedAlready = false;
    if (memory_.Create(InstanceName(kInstanceFlagName), 1, true, &livedAlready))
        return kMadeNow;
    return livedAlready ? kLivedAlready : kFailed;
}

std::vector<QivWideString> ForwardImportToInstance(const ProgramArguments& arguments, int timeoutMs) {
    std::vector<QivWideString> notTaken;
    bool mapFailed = false;
    for (const QivWideString& given : ImportSwitchPaths(arguments)) {
        if (given.IsEmpty())
            continue;
        // Made absolute in this process, because the running copy may have another current folder.
        const QivWideString path = GetFullPath(given);
        if (mapFailed) {
            notTaken.push_back(path);
            continue;
        }
        QivFileMemStream map;
        const QivWideString name(InstanceName(kInstanceMapName));
        // An existing map is preferred; one is created when opening fails, and only the failure of
        // both gives up the remaining paths.
        if (map.Open(name) != 0 && map.Create(name, kInstanceMapSlots) != 0) {
            // The remaining files cannot be handed over either.
            mapFailed = true;
            notTaken.push_back(path);
            continue;
        }
        // Length counts UTF-16 units, so 10 units are sent as 20 bytes. A failed send costs this
        // path alone; the next is still tried.
        if (!map.Send(path.Data(), path.Length() * 2, timeoutMs))
            notTaken.push_back(path);
        map.Close();
    }
    return notTaken;
}

QivWideString HandOverPath(const QivMem& payload) {
    // Seven bytes make three units; an empty or one-byte payload gives an empty path.
    const int64_t units = payload.Size() / 2;
    if (units <= 0)
        return {};
    const std::u16string text = GetLE16Units(payload.Data(), size_t(units));
    return QivWideString(std::u16string_view(text));  // cut at the first zero unit
}
