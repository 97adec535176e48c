/*
 * Reads language files and turns them into dictionaries of the spell checker. The signature at the
 * start of a file picks one of two forms: a container, whose entries are unpacked through a keyed
 * QivContainer, or an in-place file, read whole and checked by CRC. Both end as a
 * LanguageFileEntries, where dict is a view of bytes that dictKeeper keeps alive, so the two must
 * travel together. LanguageFileReads can run such reads ahead on threads of their own.
 * LoadLanguages then takes the result, or reads on the spot, and hands it to the detector.
 */
#include "markup/language_file.h"

#include <string.h>  // explicit_bzero

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "common/containers/container.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "common/text/header_values.h"
#include "common/files/path_names.h"
#include "common/records/property_record.h"
#include "common/files/scrambler.h"
#include "common/base/little_endian.h"
#include "markup/spell_check.h"

#include <zlib.h>

// The text and its zero byte repeat until the table is full, and the whole is then scrambled in
// place. A text of 3 characters has a period of 4, so bytes 0, 4 and 8 all start it again. The
// period, the seed and the table size all shape the key, so changing one makes existing container
// files unreadable.
LanguageKeyTable::LanguageKeyTable() : bytes_(size_t(kLanguageKeyTableSize)) {
    const size_t period = std::strlen(kLanguageKeyText) + 1;  // the text and its zero byte
    for (size_t i = 0; i < bytes_.size(); ++i)
        bytes_[i] = uint8_t(kLanguageKeyText[i % period]);
    QivCrypt crypt;
    BuildScrambleTable(crypt, kLanguageKeySeed);
    ScrambleBlock(crypt, bytes_.data(), int(bytes_.size()));
}

LanguageKeyTable::~LanguageKeyTable() {
    // A plain memset just before the memory is freed may be optimized away; explicit_bzero is not.
    explicit_bzero(bytes_.data(), bytes_.size());
}

// On success the handle stays open for the caller to pass on; on failure it is closed here, since
// no container has it yet. The table is wiped as this returns, so the security must not keep
// pointing into it.
QivContainerSecurity* CreateLanguageSecurity(QivContainer& container, platform::FileHandle handle) {
    try {
        const LanguageKeyTable table;
        return container.CreateSecurityFromTable(table.Data(), table.Size(), kLanguageSecuritySegment);
    } catch (...) {
        platform::CloseFile(handle);
        throw;
    }
}

namespace {

// A "Dict" of more than one range of this size is unpacked a range at a time on threads of their
// own, each through a container of its own on the file: unpacking is most of a read's time.
constexpr int64_t kDictRange = int64_t(2) << 20;

// The container of a language file whose signature has been read; the handle is the container's
// from the start, also when the opening fails.
struct OpenedLanguageFile {
    OpenedLanguageFile(const QivWideString& path, platform::FileHandle handle) {
        // This comes first because ContainerOpen needs the security. If it throws, it has closed
        // the handle itself, so whoever constructs this struct never closes the handle afterwards.
        security = CreateLanguageSecurity(container, handle);
        container.ContainerOpen(kLanguageFileCacheLimit, handle, security, kLanguageFileCheckLength,
                                kLanguageContainerCheckSeed, path);
    }

    // count bytes of the entry from position on into out; the entry's size when count is 0.
    int64_t Read(const QivWideString& name, uint8_t* out, int64_t position, int64_t count) {
        QivContainerOpenedFile* file = container.OpenFile(security, name, QivLangEntryEmpty);
        const int64_t size = file->Size();
        // With a count of 0 nothing is read, so out may be null; callers use this to ask for the
        // size before they allocate.
        if (count > 0)
            file->Read(out, count, position);
        container.ReleaseOpenedFile(file);
        return size;
    }

    QivContainer container;
    QivContainerSecurity* security = nullptr;
};

std::vector<uint8_t> ReadEntry(OpenedLanguageFile& file, const QivWideString& name) {
    const int64_t size = file.Read(name, nullptr, 0, 0);
    // Tested before the allocation: a negative size would turn into a huge size_t, and a damaged
    // entry could otherwise ask for any amount of memory.
    if (size < 0 || size > kLanguageEntryLimit)
        throw std::runtime_error("language file entry too large");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.Read(name, bytes.data(), 0, size);
    return bytes;
}

// The ranges of "Dict" after the first are read on threads of their own while this one reads the
// first; the file's check bytes guard every range.
std::vector<uint8_t> ReadDict(OpenedLanguageFile& file, const QivWideString& path) {
    const int64_t size = file.Read(QivLangEntryDict, nullptr, 0, 0);
    if (size < 0 || size > kLanguageEntryLimit)
        throw std::runtime_error("language file entry too large");
    // Sized once and never resized after this, because the threads write through raw pointers into
    // it.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // Declared after bytes so that it is destroyed first: a future from std::async waits for its
    // thread in its destructor, so even if starting a later thread throws, none is left writing
    // into freed memory.
    std::vector<std::future<void>> ranges;
    // An entry of 5 MiB gives a range of 2 MiB at 2 MiB and one of 1 MiB at 4 MiB, while the
    // calling thread reads the first 2 MiB. An entry of 2 MiB or less starts no thread.
    for (int64_t from = kDictRange; from < size; from += kDictRange) {
        uint8_t* out = bytes.data() + from;
        const int64_t count = std::min(kDictRange, size - from);
        // The ranges do not overlap, so the threads need no lock. The path is captured by value,
        // and each thread opens a handle of its own, sharing neither file position nor container
        // state with the others.
        ranges.push_back(std::async(std::launch::async, [path, out, from, count] {
            const platform::FileHandle handle = OpenExistingFile(path, false);
            if (handle == platform::kInvalidHandle)
                throw std::runtime_error("language file not opened again");
            OpenedLanguageFile again(path, handle);
            again.Read(QivLangEntryDict, out, from, count);
            again.container.Close();
        }));
    }
    // A failure is held back until every range has finished; if several fail, the last one caught
    // is rethrown.
    std::exception_ptr failure;
    try {
        file.Read(QivLangEntryDict, bytes.data(), 0, std::min(kDictRange, size));
    } catch (...) {
        failure = std::current_exception();
    }
    for (std::future<void>& range : ranges) {
        try {
            range.get();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    return bytes;
}

// CRC-32 as zlib computes it, 0 for no bytes. Each call carries on from the value so far, so
// cutting the input into pieces of 1 GiB does not change the result: 2.5 GiB takes three calls.
uint32_t Crc32(std::span<const uint8_t> bytes) {
    uLong crc = crc32(0, nullptr, 0);
    // zlib takes its lengths in 32-bit pieces.
    for (size_t at = 0; at < bytes.size();) {
        const size_t piece = std::min<size_t>(bytes.size() - at, size_t(1) << 30);
        crc = crc32(crc, bytes.data() + at, uInt(piece));
        at += piece;
    }
    return uint32_t(crc);
}

enum class Form { kNone, kContainer, kInPlace };

// Opens the file and reads its signature; the handle is open only when a form was found.
LanguageFileResult OpenWithSignature(const QivWideString& path, platform::FileHandle& handle, Form& form) {
    form = Form::kNone;
    handle = OpenExistingFile(path, false);
    if (handle == platform::kInvalidHandle)
        return LanguageFileResult::kCannotOpen;
    char signature[sizeof kLanguageFileSignature] = {};
    const int64_t got = platform::ReadFile(handle, signature, sizeof signature);
    if (got == int64_t(sizeof signature)) {
        if (std::memcmp(signature, kLanguageFileSignature, sizeof signature) == 0)
            form = Form::kContainer;
        else if (std::memcmp(signature, kLanguageInPlaceSignature, sizeof signature) == 0)
            form = Form::kInPlace;
    }
    if (form != Form::kNone)
        return LanguageFileResult::kRead;
    platform::CloseFile(handle);
    handle = platform::kInvalidHandle;
    // Any count other than the full signature, a failed read included, is reported as too short.
    return got != int64_t(sizeof signature) ? LanguageFileResult::kTooShort : LanguageFileResult::kNoSignature;
}

// The handle is closed on every path.
LanguageFileResult ReadContainerForm(const QivWideString& path, platform::FileHandle handle,
                                     LanguageFileEntries& entries) {
    try {
        OpenedLanguageFile file(path, handle);
        // Filled apart and moved to the caller at the end, so a failure halfway leaves entries
        // untouched. Every exception, also one from a range's thread, becomes kDamaged.
        LanguageFileEntries read;
        read.info = ReadEntry(file, QivLangEntryInfo);
        auto dict = std::make_shared<const std::vector<uint8_t>>(ReadDict(file, path));
        file.container.Close();
        // Must come before the move, which leaves dict null. The view stays valid afterwards
        // because moving the shared pointer does not move the vector.
        read.dict = *dict;
        read.dictKeeper = std::move(dict);
        entries = std::move(read);
        return LanguageFileResult::kRead;
    } catch (...) {
        return LanguageFileResult::kDamaged;
    }
}

// The handle is closed on every path; the file's bytes stay with the entries. They are read
// whole rather than mapped: a mapped file that someone cuts short while it is in use (a copy over
// it in place) would end the program at the next look-up, and the check below reads every byte
// anyway.
LanguageFileResult ReadInPlaceForm(platform::FileHandle handle, LanguageFileEntries& entries) {
    // Seeking to the end gives the file's size. The most a valid file can hold is the header and
    // two entries at their limit, so anything larger is refused before memory is taken.
    const int64_t size = platform::SeekFile(handle, 0, 2);
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    bool read = false;
    if (size > 0 && size <= int64_t(kLanguageInPlaceHeader) + 2 * kLanguageEntryLimit &&
        platform::SeekFile(handle, 0, 0) == 0) {
        bytes->resize(size_t(size));
        read = platform::ReadFile(handle, bytes->data(), size) == size;
    }
    platform::CloseFile(handle);
    if (!read)
        return LanguageFileResult::kDamaged;
    const std::span<const uint8_t> file(*bytes);
    if (file.size() < size_t(kLanguageInPlaceHeader))
        return LanguageFileResult::kDamaged;
    // The header holds little-endian 32-bit fields: info size at 16, info CRC at 20, dict size at
    // 24, dict CRC at 28. The sizes are widened to 64 bits so that their sum cannot wrap. It must
    // match the file exactly: with sizes 100 and 5000, the file is the header plus 5100 bytes, no
    // fewer and no more.
    const uint64_t infoSize = GetLE32(&file[16]);
    const uint64_t dictSize = GetLE32(&file[24]);
    if (infoSize > uint64_t(kLanguageEntryLimit) || dictSize > uint64_t(kLanguageEntryLimit) ||
        uint64_t(kLanguageInPlaceHeader) + infoSize + dictSize != file.size())
        return LanguageFileResult::kDamaged;
    const std::span<const uint8_t> info = file.subspan(size_t(kLanguageInPlaceHeader), size_t(infoSize));
    const std::span<const uint8_t> dict = file.subspan(size_t(kLanguageInPlaceHeader + infoSize));
    if (Crc32(info) != GetLE32(&file[20]) || Crc32(dict) != GetLE32(&file[28]))
        return LanguageFileResult::kDamaged;
    // The info is copied, but dict stays a view into the file's bytes, which dictKeeper now owns.
    entries.info.assign(info.begin(), info.end());
    entries.dict = dict;
    entries.dictKeeper = std::move(bytes);
    return LanguageFileResult::kRead;
}

}  // namespace

// The counterpart of ReadInPlaceForm: offsets, limits and CRCs must change in both together.
// Header bytes not written here stay zero.
std::vector<uint8_t> InPlaceLanguageFile(std::span<const uint8_t> info, std::span<const uint8_t> dict) {
    if (info.size() > size_t(kLanguageEntryLimit) || dict.size() > size_t(kLanguageEntryLimit))
        throw std::length_error("language file record too large");
    std::vector<uint8_t> file(static_cast<size_t>(kLanguageInPlaceHeader));
    std::memcpy(file.data(), kLanguageInPlaceSignature, sizeof kLanguageInPlaceSignature);
    PutLE32(&file[16], uint32_t(info.size()));
    PutLE32(&file[20], Crc32(info));
    PutLE32(&file[24], uint32_t(dict.size()));
    PutLE32(&file[28], Crc32(dict));
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), dict.begin(), dict.end());
    return file;
}

LanguageFileResult ReadLanguageFile(const QivWideString& path, LanguageFileEntries& entries) {
    platform::FileHandle handle = platform::kInvalidHandle;
    Form form = Form::kNone;
    const LanguageFileResult opened = OpenWithSignature(path, handle, form);
    if (opened != LanguageFileResult::kRead)
        return opened;
    return form == Form::kInPlace ? ReadInPlaceForm(handle, entries) : ReadContainerForm(path, handle, entries);
}

// Looks at the signature only, so kRead does not vouch for the contents; a later ReadLanguageFile
// may still return kDamaged.
LanguageFileResult CheckLanguageFile(const QivWideString& path) {
    platform::FileHandle handle = platform::kInvalidHandle;
    Form form = Form::kNone;
    const LanguageFileResult result = OpenWithSignature(path, handle, form);
    if (handle != platform::kInvalidHandle)
        platform::CloseFile(handle);
    return result;
}

const char* LanguageFileLogKey(LanguageFileResult result) {
    // Indexed by the enum's value, so its order and this table must change together. The value 0
    // has no key.
    static const char* const kKeys[] = {nullptr, "ErrLang1", "ErrLang2", "ErrLang3", "ErrLang4"};
    return kKeys[int(result)];
}

// Reads are keyed by the path's text, and a path already started and not yet taken is skipped. An
// exception thrown in a read is kept in its future and comes out in Take.
void LanguageFileReads::Start(const std::vector<QivWideString>& paths) {
    for (const QivWideString& path : paths) {
        std::u16string key(path.View());
        if (reads_.count(key) != 0)
            continue;
        reads_.emplace(std::move(key), std::async(std::launch::async, [path] {
                           Read read;
                           read.result = ReadLanguageFile(path, read.entries);
                           return read;
                       }));
    }
}

// Polls without waiting. A path that was never started counts as ready, as there is no background
// read to wait for; Take then reads the file itself.
bool LanguageFileReads::Ready(const QivWideString& path) const {
    const auto found = reads_.find(std::u16string(path.View()));
    return found == reads_.end() || found->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

LanguageFileResult LanguageFileReads::Take(const QivWideString& path, LanguageFileEntries& entries) {
    const auto found = reads_.find(std::u16string(path.View()));
    if (found == reads_.end())
        return ReadLanguageFile(path, entries);
    // Waits if the read is still running. A future gives its result only once, so the read is
    // erased, and a second Take of the same path reads the file anew.
    Read read = found->second.get();
    reads_.erase(found);
    entries = std::move(read.entries);
    return read.result;
}

namespace {

void Log(LanguageLogFn log, void* userData, const char* key, const QivWideString& detail, bool isError) {
    if (log) log(userData, key, detail, isError);
}

// The "Info" record of the entries; false when it is no record.
bool ReadInfo(const LanguageFileEntries& entries, QivOpt& info) {
    try {
        ReadOptFromMemory(&info, entries.info.data(), int64_t(entries.info.size()));
        return true;
    } catch (...) {
        return false;
    }
}

// The path is kept also for LoadLanguages, which names the loaded file when another one brings the
// same language.
void TakeInfo(QivSpellCheckDict& dictionary, const QivOpt& info, const QivWideString& name, const QivWideString& path) {
    dictionary.language = name;
    dictionary.infoValue1 = info.GetChildInt(kLanguageInfoValue1, -1);
    dictionary.infoValue3 = info.GetChildInt(kLanguageInfoValue3, 0);
    dictionary.code = info.GetChildTextAnsi(kLanguageInfoCode, "");
    dictionary.infoText5 = info.GetChildText(kLanguageInfoText5, QivWideString());
    dictionary.SetCodepages(info.GetChildTextAnsi(kLanguageInfoCodepages, ""));
    dictionary.SetKeywords(info.GetChildText(kLanguageInfoKeywords, QivWideString()));
    dictionary.path = path;
}

}  // namespace

QivSpellCheckDict* LoadLanguages(QivSpellCheck& detector, const QivWideString& path, LanguageLogFn log, void* userData,
                                 LanguageFileReads* reads) {
    // A file already loaded is passed over without a log entry, and before Take, so a read started
    // for it stays in reads.
    if (detector.FindDictionaryByName(path)) return nullptr;
    LanguageFileEntries entries;
    const LanguageFileResult result = reads ? reads->Take(path, entries) : ReadLanguageFile(path, entries);
    if (result != LanguageFileResult::kRead) {
        Log(log, userData, LanguageFileLogKey(result), path, true);
        return nullptr;
    }
    QivOpt info;
    const QivWideString name = ReadInfo(entries, info)
                                   ? QivWideString::FromAnsiString(info.GetChildTextAnsi(kLanguageInfoName, ""))
                                   : QivWideString();
    // An unreadable record and one without a name both arrive here as an empty name.
    if (name.IsEmpty()) {
        Log(log, userData, "ErrLang4", path, true);
        return nullptr;
    }
    if (const QivSpellCheckDict* loaded = detector.FindDictionary(name)) {
        Log(log, userData, "ErrLang5", QivWideString(path.ToWideString() + u", " + loaded->path.ToWideString()), true);
        return nullptr;
    }
    // The keeper goes along with the view, since entries ends with this function. The dictionary's
    // fields are filled only once the detector has accepted the bytes.
    QivSpellCheckDict* dictionary = detector.AddDictionary(entries.dict, entries.dictKeeper);
    if (!dictionary) {
        Log(log, userData, "ErrLang4", path, true);
        return nullptr;
    }
    TakeInfo(*dictionary, info, name, path);
    // Despite its key this reports success, hence isError is false.
    Log(log, userData, "ErrLang6", name, false);
    return dictionary;
}

// Files are read one after another, with no reads started ahead. One that fails is not counted and
// does not stop the rest.
int LoadLanguageDictionaries(QivSpellCheck& detector, const QivWideString& folder,
                             const std::vector<QivWideString>& fileNames, LanguageLogFn log, void* userData) {
    int added = 0;
    const std::u16string base = AddTrailingBackslashWide(folder.ToWideString());
    for (const QivWideString& name : fileNames)
        if (LoadLanguages(detector, QivWideString(base + name.ToWideString()), log, userData)) ++added;
    return added;
}
