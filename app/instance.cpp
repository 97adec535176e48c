#include "app/instance.h"

#include "common/files/file_system.h"
#include "common/base/little_endian.h"
#include "common/base/primitives.h"

InstanceFlag::Result InstanceFlag::Create() {
    bool livedAlready = false;
    if (memory_.Create(kInstanceFlagName, 1, true, &livedAlready))
        return kMadeNow;
    return livedAlready ? kLivedAlready : kFailed;
}

std::vector<QivWideString> ForwardImportToInstance(const ProgramArguments& arguments, int timeoutMs) {
    std::vector<QivWideString> notTaken;
    bool mapFailed = false;
    for (const QivWideString& given : ImportSwitchPaths(arguments)) {
        if (given.IsEmpty())
            continue;
        const QivWideString path = GetFullPath(given);
        if (mapFailed) {
            notTaken.push_back(path);
            continue;
        }
        QivFileMemStream map;
        if (map.Open(QivWideString(kInstanceMapName)) != 0 &&
            map.Create(QivWideString(kInstanceMapName), kInstanceMapSlots) != 0) {
            // The remaining files cannot be handed over either.
            mapFailed = true;
            notTaken.push_back(path);
            continue;
        }
        if (!map.Send(path.Data(), path.Length() * 2, timeoutMs))
            notTaken.push_back(path);
        map.Close();
    }
    return notTaken;
}

QivWideString HandOverPath(const QivMem& payload) {
    const int64_t units = payload.Size() / 2;
    if (units <= 0)
        return {};
    const std::u16string text = GetLE16Units(payload.Data(), size_t(units));
    return QivWideString(std::u16string_view(text));  // cut at the first zero unit
}
