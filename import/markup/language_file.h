#pragma once
// The layout of a language file ("*.lng") and the enciphering set-up of its container.
//
// A language file is the 16 characters "Qiv Language 1.0" followed by a container whose data
// area starts at offset 16, with 8 check bytes after every block and the language container
// check seed. Its directory and both entries ("Info" and "Dict", empty group name) are enciphered
// through the language key table with segment length 256. It is opened read-only with a cache
// limit of 16 MiB.
//
// "Info" is a property record (IDs below); "Dict" is the packed dictionary record that
// QivSpellCheck::AddDictionary takes whole.

#include <cstdint>
#include <vector>

#include "common/wide_string.h"
#include "platform/files.h"

class QivContainer;
class QivContainerSecurity;

inline constexpr char kLanguageFileSignature[16] = {'Q', 'i', 'v', ' ', 'L', 'a', 'n', 'g',
                                                    'u', 'a', 'g', 'e', ' ', '1', '.', '0'};
inline constexpr int64_t kLanguageFileDataStart = 16;
inline constexpr int kLanguageFileCheckLength = 8;
inline constexpr int kLanguageSecuritySegment = 256;
inline constexpr int64_t kLanguageFileCacheLimit = int64_t(16) << 20;
inline constexpr int64_t kLanguageKeyTableSize = 262144;
// Larger entries are taken as damage rather than read into memory.
inline constexpr int64_t kLanguageEntryLimit = int64_t(64) << 20;

// IDs of the "Info" record.
inline constexpr uint32_t kLanguageInfoName = 0;       // 8-bit text: the language's name
inline constexpr uint32_t kLanguageInfoValue1 = 1;     // integer, -1 when absent
inline constexpr uint32_t kLanguageInfoValue3 = 3;     // integer, 0 when absent
inline constexpr uint32_t kLanguageInfoCode = 4;       // 8-bit text: the two-letter code
inline constexpr uint32_t kLanguageInfoText5 = 5;      // UTF-16 text
inline constexpr uint32_t kLanguageInfoCodepages = 6;  // 8-bit text: code-page numbers
inline constexpr uint32_t kLanguageInfoKeywords = 7;   // UTF-16 text: "group=word" lines

// The 262144-byte key table, built at construction and overwritten with zeros when it goes.
class LanguageKeyTable {
public:
    LanguageKeyTable();
    ~LanguageKeyTable();
    LanguageKeyTable(const LanguageKeyTable&) = delete;
    LanguageKeyTable& operator=(const LanguageKeyTable&) = delete;

    const uint8_t* Data() const { return bytes_.data(); }
    int64_t Size() const { return int64_t(bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
};

// A new set-up of the container from a freshly built key table (raises QivContainerError as the
// container does).
QivContainerSecurity* CreateLanguageSecurity(QivContainer& container);

struct LanguageFileEntries {
    std::vector<uint8_t> info;
    std::vector<uint8_t> dict;
};

// Reads "Info" and "Dict" of the language file open on the handle, whose signature the caller
// has checked; the handle is closed before it returns. Raises QivContainerError when the
// container or an entry cannot be read, std::runtime_error for an entry above the limit.
LanguageFileEntries ReadLanguageEntries(platform::FileHandle handle, const QivWideString& path);
