#pragma once
// The layout of a language file ("*.lng") and the enciphering set-up of its container.
//
// A language file holds two records: "Info", a property record (IDs below), and "Dict", the
// packed dictionary record that QivSpellCheck::AddDictionary takes whole. It comes in two forms:
//
// The container form: the 16 characters "Qiv Language 1.0" followed by a container whose data
// area starts at offset 16, with 8 check bytes after every block and the language container
// check seed. Its directory and both entries ("Info" and "Dict", empty group name) are
// enciphered through the language key table with segment length 256; the entries are packed.
// It is opened read-only with a cache limit of 16 MiB. Reading it means unpacking the whole
// Dict, some 12 MB for a large language.
//
// The in-place form, which the build writes: the 16 characters "Qiv Language 2.0", four
// little-endian 32-bit values (the length of Info, its CRC-32, the length of Dict, its CRC-32),
// then the Info bytes and the Dict bytes, which end the file. Nothing is packed or enciphered:
// the file is read whole and its Dict looked up where it lies, so that loading the largest
// language costs one read and a check of its bytes, and no unpacking.

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/text/wide_string.h"
#include "platform/files.h"

class QivContainer;
class QivContainerSecurity;
class QivSpellCheck;
class QivSpellCheckDict;

inline constexpr char kLanguageFileSignature[16] = {'Q', 'i', 'v', ' ', 'L', 'a', 'n', 'g',
                                                    'u', 'a', 'g', 'e', ' ', '1', '.', '0'};
inline constexpr char kLanguageInPlaceSignature[16] = {'Q', 'i', 'v', ' ', 'L', 'a', 'n', 'g',
                                                        'u', 'a', 'g', 'e', ' ', '2', '.', '0'};
inline constexpr int64_t kLanguageInPlaceHeader = 32;  // the signature and the four values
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

// A new set-up of the container from a freshly built key table, made before the container takes
// the handle: when it fails (raising as the container does), the handle is closed.
QivContainerSecurity* CreateLanguageSecurity(QivContainer& container, platform::FileHandle handle);

struct LanguageFileEntries {
    std::vector<uint8_t> info;
    std::span<const uint8_t> dict;           // the Dict record, held by dictKeeper
    std::shared_ptr<const void> dictKeeper;  // the file's bytes, or the Dict unpacked from a container
};

// The bytes of a language file of the in-place form.
std::vector<uint8_t> InPlaceLanguageFile(std::span<const uint8_t> info, std::span<const uint8_t> dict);

// What reading a language file came to, numbered as the import log reports it.
enum class LanguageFileResult {
    kRead = 0,             // both entries read
    kCannotOpen = 1,       // the file cannot be opened
    kTooShort = 2,         // fewer than 16 bytes
    kNoSignature = 3,      // the first 16 bytes are not the signature
    kDamaged = 4,          // the container or an entry cannot be read
};

// The key of the import log's line for a file that could not be read; null for kRead.
const char* LanguageFileLogKey(LanguageFileResult result);

// Reads "Info" and "Dict" of the language file at path, of either form; entries are filled only
// on kRead. The bytes of a file of the in-place form live while entries.dictKeeper lives; no
// handle stays open when it returns.
LanguageFileResult ReadLanguageFile(const QivWideString& path, LanguageFileEntries& entries);
// What can be told of the file at once, without reading its records: kCannotOpen, kTooShort or
// kNoSignature, else kRead (its records may still be damaged).
LanguageFileResult CheckLanguageFile(const QivWideString& path);

// Language files read on threads of their own. A file of the container form takes a good part
// of a second to unpack: started early, the reads run while the interface goes on, and the
// import takes each result when it needs it. Each path is read once; the object waits for the
// reads in flight when it goes.
class LanguageFileReads {
public:
    LanguageFileReads() = default;
    ~LanguageFileReads() = default;
    LanguageFileReads(const LanguageFileReads&) = delete;
    LanguageFileReads& operator=(const LanguageFileReads&) = delete;

    // Starts the read of every path not started before (paths compared as given).
    void Start(const std::vector<QivWideString>& paths);
    // True once the read of path has ended, and for a path whose read was not started.
    bool Ready(const QivWideString& path) const;
    // The result of the read of path, waiting for it when it runs; a path whose read was not
    // started is read here. The read is then forgotten.
    LanguageFileResult Take(const QivWideString& path, LanguageFileEntries& entries);

private:
    struct Read {
        LanguageFileResult result = LanguageFileResult::kCannotOpen;
        LanguageFileEntries entries;
    };
    std::map<std::u16string, std::future<Read>> reads_;
};

// A line for the import log: the text of key followed directly by detail. An error line marks
// the run as failed; the line of a loaded language is not an error.
using LanguageLogFn = void (*)(void* userData, const char* key, const QivWideString& detail, bool isError);

// Adds the dictionary of the language file at path to detector, with the name, code, code
// pages, keywords and path its "Info" gives; null when it adds none. A path loaded before
// (compared without case) gives null and no line; every other outcome logs one line: "ErrLang1"
// to "ErrLang4" with the path for a file that cannot be used (a damaged "Info" or "Dict" and an
// empty name count as damaged), "ErrLang5" with the path, ", " and the loaded file's path for a
// second file of a language, "ErrLang6" with the language's name when it was added. log may be
// null. The file's bytes come from reads when its read was started there, else it is read here.
QivSpellCheckDict* LoadLanguages(QivSpellCheck& detector, const QivWideString& path, LanguageLogFn log,
                                 void* userData, LanguageFileReads* reads = nullptr);

// LoadLanguages for each of the file names in folder; the number of dictionaries added.
int LoadLanguageDictionaries(QivSpellCheck& detector, const QivWideString& folder,
                             const std::vector<QivWideString>& fileNames, LanguageLogFn log, void* userData);
