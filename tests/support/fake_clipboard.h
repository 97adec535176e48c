#pragma once
// A clipboard snapshot of formats with fixed data, in the order given, for the tests of the
// clipboard reader and of the commands that read it.

#include <cstdint>
#include <string>
#include <vector>

#include "import/clipboard_reader.h"

namespace testsupport {

struct ClipboardOffer {
    uint32_t format;
    std::u16string name;  // empty for a predefined format
    std::string bytes;
};

inline void FillClipboard(QivClipboard& clipboard, const std::vector<ClipboardOffer>& offers) {
    clipboard.Open([offers](uint32_t format, const QivWideString&, QivMem& data) {
        for (const ClipboardOffer& o : offers)
            if (o.format == format) data.Assign(o.bytes.data(), int64_t(o.bytes.size()));
    });
    for (const ClipboardOffer& o : offers) clipboard.AddFormat(o.format, QivWideString(o.name));
}

}  // namespace testsupport
