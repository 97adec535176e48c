// A book's catalogue fields, as other people's library indexes bring them, made into file names
// by a template: whatever the fields hold, the name is never empty, every folder level and the
// file name are real names (not empty, ".", or ".."; no separator, control character or lone
// surrogate; at most 255 bytes in UTF-8), and the full path lies inside the folder.
//
// Input: a flags byte (bit 0 transliterate, bit 1 blanks to "_"), the maximum length (one byte),
// then UTF-16LE texts separated by a zero unit: the template, then the fields with IDs 32
// (source names), 33 (authors), 34 (title), 35 (categories), 36 (language) and 39 (series).

#include <string>

#include "fuzz/fuzz_support.h"
#include "catalogue/library_file.h"
#include "platform/native_path.h"

using namespace fuzzsupport;

namespace {

constexpr uint32_t kFieldIds[] = {32, 33, 34, 35, 36, 39};

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The next text up to a zero unit (or the end of the input).
std::u16string NextText(Input& in) {
    std::u16string text;
    while (in.Left() >= 2) {
        const char16_t unit = char16_t(in.Number(2));
        if (unit == 0) break;
        text += unit;
    }
    return text;
}

void CheckName(std::u16string_view name) {
    Check(!name.empty(), "a name is never empty");
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(name.find(u'/', start), name.size());
        const std::u16string_view segment = name.substr(start, end - start);
        Check(!segment.empty() && segment != u"." && segment != u"..", "every level is a real name");
        Check(platform::ToNativePath(segment).size() <= 255, "every level fits 255 bytes");
        for (size_t i = 0; i < segment.size(); ++i) {
            const char16_t u = segment[i];
            Check(u >= 0x20 && u != 0x7F && u != u'\\', "no control character or separator");
            if (IsHighSurrogate(u)) {
                Check(i + 1 < segment.size() && IsLowSurrogate(segment[i + 1]), "no lone surrogate");
                ++i;
            } else {
                Check(!IsLowSurrogate(u), "no lone surrogate");
            }
        }
        if (end == name.size()) return;
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint8_t flags = in.Byte();
    const int32_t maximum = in.Byte();
    const QivWideString pattern(NextText(in));
    QivOpt record;
    for (uint32_t id : kFieldIds) record.SetChildTextWide(id, NextText(in));

    QivLibrary library;
    QivLibraryFile book(&library, &record, nullptr, "", QivWideString());
    const bool transliterate = flags & 1, blanks = flags & 2;
    CheckName(book.ExpandTemplate(pattern, maximum, blanks, transliterate).View());
    CheckName(book.MakeUniqueExportName(QivWideString(u"/nonexistent"), pattern, blanks, transliterate, maximum).View());

    const std::u16string folder = platform::FromNativePath(ScratchFolder::Path());
    const QivWideString path = book.MakeFileName(QivWideString(folder), u".ibk", blanks, transliterate, maximum, pattern);
    Check(path.View().substr(0, folder.size() + 1) == folder + u"/", "the path lies inside the folder");
    CheckName(path.View().substr(folder.size() + 1));
    return 0;
}
