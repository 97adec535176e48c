#pragma once
// Walks an archive with one of the readers (RAR shares only the operation names) and
// records what each member gave, for the reader tests.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include <zlib.h>
#include <string>
#include <vector>

#include "common/text/wide_string.h"
#include "import/archives/archive_member.h"
#include "platform/native_path.h"
#include "tests/support/test_files.h"

struct WalkedMember {
    std::string name;  // as listed, UTF-8
    int64_t size = 0;
    std::string path;  // written, UTF-8; empty when nothing was
    ArchiveMemberFault fault = ArchiveMemberFault::kNone;
};

// UTF-8 of a text as it stands ("\\" stays "\\").
inline std::string Utf8(const QivWideString& text) {
    std::string out;
    const std::u16string_view v = text.View();
    for (size_t i = 0; i < v.size(); ++i) {
        uint32_t c = v[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < v.size() && v[i + 1] >= 0xDC00 && v[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (v[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

inline QivWideString Wide(const std::string& utf8) {
    return QivWideString::FromWideString(platform::FromNativePath(utf8));
}

inline std::string TestData(const std::string& name) {
    return std::string(QIV_TEST_DATA) + "/" + name;
}

// Lists every member and extracts it (or skips it when extract is false).
template <class Reader>
std::vector<WalkedMember> WalkArchive(Reader& reader, bool extract = true) {
    std::vector<WalkedMember> members;
    for (int guard = 0; guard < 100000; ++guard) {
        WalkedMember m;
        const QivWideString name = reader.NextEntry(m.size);
        if (name.IsEmpty())
            break;
        m.name = Utf8(name);
        if (extract) {
            m.path = Utf8(reader.ExtractToFolder());
            m.fault = reader.LastFault();
        } else {
            reader.SkipEntry();
        }
        members.push_back(m);
    }
    return members;
}

// Every file below root with its path relative to it, sorted.
inline std::vector<std::string> FilesBelow(const std::filesystem::path& root) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (!e.is_directory())
            files.push_back(std::filesystem::relative(e.path(), root).string());
    std::sort(files.begin(), files.end());
    return files;
}

// One line of data/expected.tsv: a file that Debian's tool unpacked from a fixture.
struct ExpectedFile {
    std::string archive;
    std::string name;
    int64_t size = 0;
    uint32_t crc = 0;
};

inline std::vector<ExpectedFile> ExpectedFiles(const std::string& archive) {
    std::vector<ExpectedFile> rows;
    std::istringstream in(testsupport::ReadText(TestData("expected.tsv")));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        ExpectedFile row;
        std::string size, crc;
        std::getline(fields, row.archive, '\t');
        std::getline(fields, row.name, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, crc, '\t');
        row.size = std::stoll(size);
        row.crc = uint32_t(std::stoul(crc, nullptr, 16));
        if (row.archive == archive)
            rows.push_back(row);
    }
    return rows;
}

// True when the bytes are those of one of the tool's files.
inline bool MatchesAnExpectedBytes(const testsupport::Bytes& bytes, const std::vector<ExpectedFile>& rows) {
    const uint32_t crc = uint32_t(crc32(0, bytes.data(), uInt(bytes.size())));
    for (const auto& row : rows)
        if (row.size == int64_t(bytes.size()) && row.crc == crc)
            return true;
    return false;
}

// True when the file's bytes are those of one of the tool's files.
inline bool MatchesAnExpectedFile(const std::string& path, const std::vector<ExpectedFile>& rows) {
    const testsupport::Bytes bytes = testsupport::ReadAll(path);
    const uint32_t crc = uint32_t(crc32(0, bytes.data(), uInt(bytes.size())));
    for (const auto& row : rows)
        if (row.size == int64_t(bytes.size()) && row.crc == crc)
            return true;
    return false;
}
