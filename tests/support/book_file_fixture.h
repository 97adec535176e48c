#pragma once
// Book files written as the program writes them: the 16-byte signature, then the container from
// offset 16 with the book's check seed, its directory and "Info" and "PubInfo" under the book
// key table, every other entry under the book text key. And the paragraphs of an opened book.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "book/book_object.h"
#include "book/text_atom.h"
#include "common/containers/container.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "catalogue/book_file_keys.h"
#include "platform/files.h"
#include "tests/support/wide_text.h"

namespace bookfile {

using Bytes = std::vector<uint8_t>;

struct Entry {
    const char16_t* name;
    int level;  // 0 stores the clusters as they are
    Bytes bytes;  // an empty entry when empty
};

// Whether the book key table (else the text key) enciphers an entry of that name.
inline bool UnderBookKey(const char16_t* name) {
    const std::u16string n = name;
    return n == u"Info" || n == u"PubInfo";
}

// Writes the entries in their order. salt, when given, fills every salt (the clock otherwise):
// the same entries and salts give the same bytes.
inline void WriteBookFile(const std::string& native, const std::vector<Entry>& entries, QivSaltFn salt = nullptr,
                          void* saltUserData = nullptr) {
    const QivWideString path = testsupport::WidePath(native);
    const int handle = CreateNewFile(path);
    ASSERT_NE(handle, -1) << native;
    ASSERT_EQ(platform::WriteFile(handle, kBookFileSignature, 16), 16);
    QivContainer c;
    c.SetSaltSource(salt, saltUserData);
    QivContainerSecurity* book = CreateBookSecurity(c);
    c.Create(1 << 20, handle, book, 1, kBookFileDataStart, kBookFileCheckLength, kBookContainerCheckSeed, path);
    QivContainerSecurity* text = CreateTextSecurity(c);
    for (const Entry& e : entries) {
        QivContainerOpenedFile* f = c.CreateFile(e.level, e.name, QivWideString(), UnderBookKey(e.name) ? book : text);
        if (!e.bytes.empty())
            f->Write(e.bytes.data(), int64_t(e.bytes.size()), 0);
        c.ReleaseOpenedFile(f);
    }
    c.Close();
}

// The text of every paragraph of an opened book, edited ones as edited when patches is set.
inline std::vector<std::u16string> ReadParagraphs(QivBookObject& b, bool patches) {
    std::vector<std::u16string> out;
    QivTextAtomRead r;
    r.stream = b.textStream;
    r.paragraphs = &b.paragraphs;
    r.patches = b.patches;
    r.Start(0, b.paragraphs.last->position);
    std::u16string current;
    for (int32_t kind; (kind = r.Next(patches)) != kAtomEnd;) {
        if (kind == kAtomText)
            current += r.text.View();
        if (kind == kAtomBreak) {
            out.push_back(current);
            current.clear();
        }
    }
    return out;
}

}  // namespace bookfile
