#pragma once
// A test book's entries written into a book file as the import writes them (through the one
// new-book writer), at compression level 1, with an empty "PubInfo" record.

#include <string>
#include <utility>

#include "common/containers/container_entry_hold.h"
#include "common/containers/option_container.h"
#include "catalogue/new_book_file.h"
#include "platform/native_path.h"
#include "tests/support/book_files.h"

inline void WriteImportedBook(const std::string& native, const bookfiles::BookContent& content) {
    NewBookFile out(QivWideString(platform::FromNativePath(native)), int64_t(16) << 20, 1);
    const std::pair<const char16_t*, const bookfiles::Bytes*> entries[] = {
        {u"Text", &content.text}, {u"Index", &content.index}, {u"IndexRaw", &content.indexRaw},
        {u"Options", &content.options}};
    for (const auto& [name, bytes] : entries) {
        ContainerEntryHold entry(&out.Container(), out.Entry(name, 1));
        entry.Get()->Write(bytes->data(), int64_t(bytes->size()), 0);
        entry.Release();
    }
    QivOpt record;
    ContainerEntryHold pub(&out.Container(), out.BookEntry(u"PubInfo", 9));
    WriteOptToContainerFile(&record, pub.Get(), 0);
    pub.Release();
    out.Commit();
}
