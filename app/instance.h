#pragma once
// One copy of the program per user: the instance flag that the first copy holds, and the
// hand-over of a second start's "/IMPORT=" files to the running copy through the instance
// message map.

#include "app/command_line.h"
#include "common/threads/file_mapping.h"
#include "platform/shared_memory.h"

inline constexpr char16_t kInstanceFlagName[] = u"Lumivexaranthos_Professional_is_Started";
inline constexpr char16_t kInstanceMapName[] = u"Lumivexaranthos Professional Map";
inline constexpr int kInstanceMapSlots = 4;
inline constexpr int kHandOverTimeoutMs = 30000;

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
