#pragma once
// What the container targets do with a container that opened: read every entry with its
// set-up, write one entry and close, so that whatever a damaged file lets through also meets
// the free-space and placement code of the flush.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/containers/container.h"

namespace fuzzsupport {

// "Info" and "PubInfo" use the book set-up, every other enciphered entry the text set-up.
inline QivContainerSecurity* SecurityOf(const QivContainerFile& entry, QivContainerSecurity* book,
                                        QivContainerSecurity* text) {
    if (!entry.enciphered)
        return nullptr;
    const std::u16string_view name = entry.fileName.View();
    return name == u"Info" || name == u"PubInfo" ? book : text;
}

inline void ExerciseContainer(QivContainer& c, QivContainerSecurity* book, QivContainerSecurity* text,
                              std::string_view newEntry) {
    for (QivContainerFile* e : c.Entries()) {
        QivContainerOpenedFile* f = c.OpenFile(SecurityOf(*e, book, text), e->fileName, e->groupName);
        std::vector<uint8_t> bytes(size_t(std::min<int64_t>(f->Size(), 1 << 20)));
        if (!bytes.empty())
            f->Read(bytes.data(), int64_t(bytes.size()), 0);
        c.ReleaseOpenedFile(f);
    }
    QivContainerOpenedFile* f = c.CreateFile(1, QivWideString(u"Options"), QivWideString(), text);
    if (!newEntry.empty())
        f->Write(newEntry.data(), int64_t(newEntry.size()), 0);
    c.ReleaseOpenedFile(f);
    c.Close();
}

}  // namespace fuzzsupport
