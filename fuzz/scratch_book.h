#pragma once
// A scratch book file as the import writes one ("Info" under the book's security, then the given
// entries under the text's), its entries taken from a fuzz input.

#include "common/containers/container.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "fuzz/fuzz_support.h"
#include "catalogue/book_file_keys.h"
#include "platform/files.h"

#include <initializer_list>
#include <string_view>

namespace fuzzsupport {

struct ScratchEntry {
    const char16_t* name;
    std::string_view bytes;
};

inline void PutScratchEntry(QivContainer& c, const char16_t* name, QivContainerSecurity* security,
                            std::string_view bytes) {
    QivContainerOpenedFile* f = c.CreateFile(1, name, QivWideString(), security);
    if (!bytes.empty()) f->Write(bytes.data(), int64_t(bytes.size()), 0);
    c.ReleaseOpenedFile(f);
}

inline void WriteScratchBook(const QivWideString& path, std::initializer_list<ScratchEntry> entries) {
    const int handle = CreateNewFile(path);
    Check(handle >= 0 && platform::WriteFile(handle, kBookFileSignature, 16) == 16, "the scratch book is made");
    QivContainer c;
    QivContainerSecurity* book = CreateBookSecurity(c);
    c.Create(1 << 20, handle, book, 1, kBookFileDataStart, kBookFileCheckLength, kBookContainerCheckSeed, path);
    PutScratchEntry(c, u"Info", book, "");
    QivContainerSecurity* textSecurity = CreateTextSecurity(c);
    for (const ScratchEntry& e : entries) PutScratchEntry(c, e.name, textSecurity, e.bytes);
    c.Close();
}

}  // namespace fuzzsupport
