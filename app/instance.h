#pragma once
// One copy of the program per user on one display and one home: the instance flag that the first
// copy holds, and the hand-over of a second start's "/IMPORT=" files to the running copy through
// the instance message map.

#include "app/command_line.h"
#include "common/threads/file_mapping.h"
#include "platform/shared_memory.h"

#include <string>
#include <string_view>

inline constexpr char16_t kInstanceFlagName[] = u"Lumivexaranthos_Professional_is_Started";
inline constexpr char16_t kInstanceMapName[] = u"Lumivexaranthos Professional Map";
inline constexpr int kInstanceMapSlots = 4;
inline constexpr int kHandOverTimeoutMs = 30000;

// What tells one person's session from another's on the same machine and user account: the
// display (X11 and Wayland, the screen number left out) and the home folder.
struct InstanceSession {
    std::string display;
    std::string waylandDisplay;
    std::string home;
};
// This process's session, from its environment.
InstanceSession CurrentInstanceSession();
// The name of the flag or the map in a session: the base name and a digest of the session, so
// that a start on another display or with another home neither finds nor feeds this copy.
std::u16string InstanceName(std::u16string_view base, const InstanceSession& session = CurrentInstanceSession());

// The one-byte instance flag; held until the object goes (a copy that ends abnormally loses it
// with its process).
class InstanceFlag {
public:
    enum Result { kMadeNow, kLivedAlready, kFailed };
    Result Create();
    void Close() { memory_.Close(); }

private:
    platform::SharedMemory memory_;
};

// Hands every "/IMPORT=" path to the running copy, as its full path in UTF-16LE, one message
// each, in the order of the parameters: a folder's files are imported there, and a path that
// names nothing gets its error line there. Only an empty path is skipped. Returns the full paths
// that the running copy did not take (or that could not be offered: no map).
std::vector<QivWideString> ForwardImportToInstance(const ProgramArguments& arguments,
                                                   int timeoutMs = kHandOverTimeoutMs);

// A received hand-over message as the path it carries: the UTF-16LE units of the payload (an
// odd last byte dropped), cut at the first zero unit.
QivWideString HandOverPath(const QivMem& payload);
