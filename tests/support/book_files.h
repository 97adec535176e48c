#pragma once
// Book files for the tests of the library data layer, written as the program writes them: the
// signature, then a container from offset 16 with "Info", "Text", "Index", "IndexRaw", "Options"
// and "PubInfo"; and a catalogue with one such book of the own library.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "book/text_atom.h"
#include "common/base/chunk_stream.h"
#include "common/containers/container.h"
#include "common/containers/option_file.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "common/base/little_endian.h"
#include "common/records/property_record.h"
#include "catalogue/book_file_keys.h"
#include "catalogue/library_file.h"
#include "platform/files.h"
#include "tests/support/book_file_fixture.h"
#include "tests/support/opt_bytes.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace bookfiles {

using Bytes = std::vector<uint8_t>;

// 32-bit little-endian values, as "Index" and "IndexRaw" hold them.
inline Bytes Lengths(const std::vector<uint32_t>& values) {
    Bytes out;
    for (uint32_t v : values) AppendLE32(out, v);
    return out;
}

inline Bytes RecordBytes(QivOpt& record) { return testsupport::OptBytes(record); }

// What goes into a test book file.
struct BookContent {
    Bytes text;
    Bytes index;
    Bytes indexRaw;
    Bytes options;
    Bytes pubInfo = Bytes{};  // written when withPubInfo; empty bytes: an empty record
    bool withText = true;
    bool withOptions = true;
    bool withPubInfo = true;
};

// A line of prose as the import stores it: each run of blanks a spaces atom, each run of other
// characters (ASCII) a text atom.
inline void WriteProseLine(QivTextAtomWritePatch& w, const std::string& line) {
    for (size_t i = 0; i < line.size();) {
        size_t j = i;
        const bool blank = line[i] == ' ';
        while (j < line.size() && (line[j] == ' ') == blank) j++;
        const std::u16string piece(line.begin() + long(i), line.begin() + long(j));
        if (blank)
            w.Write(kAtomSpaces, 0, int32_t(piece.size()), nullptr);
        else
            w.Write(kAtomText, 0, int32_t(piece.size()), piece.data());
        i = j;
    }
}

// A text of paragraphs, each given as its text runs; "Index" holds the whole text as one section.
inline BookContent TextBook(const std::vector<std::vector<std::u16string>>& paragraphs) {
    BookContent b;
    QivStream stream;
    QivTextAtomWritePatch w{&stream};
    std::vector<uint32_t> lengths;
    int64_t previous = 0;
    for (const auto& runs : paragraphs) {
        for (const std::u16string& run : runs) w.Write(kAtomText, 0, int32_t(run.size()), run.data());
        w.Write(kAtomBreak, 0, 0, nullptr);
        lengths.push_back(uint32_t(stream.Size() - previous));
        previous = stream.Size();
    }
    b.text.resize(size_t(stream.Size()));
    if (!b.text.empty()) stream.ReadAt(b.text.data(), 0, stream.Size());
    b.indexRaw = Lengths(lengths);
    b.index = Lengths({uint32_t(b.text.size())});
    QivOpt options;
    b.options = RecordBytes(options);
    return b;
}

// Three paragraphs "Alpha", "Beta", "Gamma"; paragraph 1 edited to "BETA".
inline BookContent SampleBook() {
    BookContent b = TextBook({{u"Alpha"}, {u"Beta"}, {u"Gamma"}});
    const Bytes raw = b.indexRaw;
    const uint32_t first = GetLE32(raw.data());
    b.index = Lengths({first, uint32_t(b.text.size()) - first});

    QivStream patch;
    QivTextAtomWritePatch pw{&patch};
    pw.Write(kAtomText, 0, 4, u"BETA");
    pw.Write(kAtomBreak, 0, 0, nullptr);
    Bytes patchBytes(size_t(patch.Size()));
    patch.ReadAt(patchBytes.data(), 0, patch.Size());
    QivOpt options;
    options.SetChildInt(2, 16384);
    options.FindOrAddChild(kPatchRecordId)->SetChildBinary(1, patchBytes.data(), uint32_t(patchBytes.size()));
    b.options = RecordBytes(options);
    return b;
}

inline void PutEntry(QivContainer& c, int level, const char16_t* name, QivContainerSecurity* security,
                     const Bytes& bytes) {
    QivContainerOpenedFile* f = c.CreateFile(level, name, QivWideString(), security);
    if (!bytes.empty()) f->Write(bytes.data(), int64_t(bytes.size()), 0);
    c.ReleaseOpenedFile(f);
}

inline void WriteBookFile(const std::string& native, const BookContent& content) {
    QivOpt info;
    const Bytes emptyRecord = RecordBytes(info);
    std::vector<bookfile::Entry> entries = {{u"Info", 0, emptyRecord}};
    if (content.withText) entries.push_back({u"Text", 1, content.text});
    entries.push_back({u"Index", 1, content.index});
    entries.push_back({u"IndexRaw", 1, content.indexRaw});
    if (content.withOptions) entries.push_back({u"Options", 1, content.options});
    if (content.withPubInfo) entries.push_back({u"PubInfo", 9, content.pubInfo.empty() ? emptyRecord : content.pubInfo});
    bookfile::WriteBookFile(native, entries);
}

// The bytes of an entry of an opened book (text security, or the book security for "PubInfo").
inline Bytes EntryBytes(QivLibraryFile& book, const char16_t* name) {
    QivContainerSecurity* security = std::u16string_view(name) == u"PubInfo" ? book.bookSecurity : book.textSecurity;
    QivContainerOpenedFile* e = book.container->OpenFile(security, name, QivWideString());
    Bytes got(size_t(e->Size()));
    if (!got.empty()) e->Read(got.data(), int64_t(got.size()), 0);
    book.container->ReleaseOpenedFile(e);
    return got;
}

// Size, creation and last-write time of a file as the system reports them, in FILETIME units
// (100 ns since 1601); the creation time is the birth time where the file system keeps one.
struct FileStamps {
    uint64_t size = 0, creation = 0, lastWrite = 0;
    bool operator==(const FileStamps&) const = default;
};

inline FileStamps StatStamps(const std::string& native) {
    struct statx st{};
    EXPECT_EQ(statx(AT_FDCWD, native.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st), 0) << native;
    const auto filetime = [](const statx_timestamp& t) {
        return (uint64_t(t.tv_sec) + 11644473600ull) * 10000000 + t.tv_nsec / 100;
    };
    return {st.stx_size, filetime((st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime), filetime(st.stx_mtime)};
}

// The "Global.cfg" saved in folder lists count books, each with the size and last-write time its
// file has now (a catalogue saved before a job rewrote a book describes the book as it was).
inline void ExpectCatalogueDescribesTheFiles(const std::filesystem::path& folder, int count) {
    QivOpt saved;
    ASSERT_TRUE(LoadSealedOptFile(&saved, testsupport::WidePath((folder / "Global.cfg").string())));
    const QivOpt* list = saved.FindChild(2311);
    ASSERT_NE(list, nullptr);
    int listed = 0;
    for (const QivOpt* child = list->FirstChild(); child; child = list->NextChild(child)) {
        const std::u16string wide = child->GetTextWide();
        const std::string name(wide.begin(), wide.end());
        const auto word = [&](uint32_t id) { return uint64_t(uint32_t(child->GetChildInt(id, 0))); };
        const FileStamps now = StatStamps((folder / name).string());
        EXPECT_EQ(word(0) | word(1) << 32, now.size) << name;
        EXPECT_EQ(word(4) | word(5) << 32, now.lastWrite) << name << ": the catalogue describes the file as it was";
        listed++;
    }
    EXPECT_EQ(listed, count);
}

// A catalogue with one book file in the own library.
struct OneBook {
    testsupport::TempDir dir;
    std::string native = dir / "book.ibk";
    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"Library"};
    QivLibraryFile book{&library, nullptr, &own, "", testsupport::WidePath(native)};

    explicit OneBook(const BookContent& content = SampleBook()) { WriteBookFile(native, content); }
};

}  // namespace bookfiles
