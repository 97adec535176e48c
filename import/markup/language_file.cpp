#include "import/markup/language_file.h"

#include <string.h>  // explicit_bzero

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "common/container.h"
#include "common/file_system.h"
#include "common/format_constants.h"
#include "common/header_values.h"
#include "common/path_names.h"
#include "common/property_record.h"
#include "common/scrambler.h"
#include "import/markup/spell_check.h"

LanguageKeyTable::LanguageKeyTable() : bytes_(size_t(kLanguageKeyTableSize)) {
    const size_t period = std::strlen(kLanguageKeyText) + 1;  // the text and its zero byte
    for (size_t i = 0; i < bytes_.size(); ++i)
        bytes_[i] = uint8_t(kLanguageKeyText[i % period]);
    QivCrypt crypt;
    BuildScrambleTable(crypt, kLanguageKeySeed);
    ScrambleBlock(crypt, bytes_.data(), int(bytes_.size()));
}

LanguageKeyTable::~LanguageKeyTable() {
    explicit_bzero(bytes_.data(), bytes_.size());
}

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

std::vector<uint8_t> ReadEntry(QivContainer& container, QivContainerSecurity* security, const QivWideString& name) {
    QivContainerOpenedFile* file = container.OpenFile(security, name, QivLangEntryEmpty);
    const int64_t size = file->Size();
    if (size > kLanguageEntryLimit)
        throw std::runtime_error("language file entry too large");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0)
        file->Read(bytes.data(), size, 0);
    container.ReleaseOpenedFile(file);
    return bytes;
}

}  // namespace

LanguageFileResult ReadLanguageFile(const QivWideString& path, LanguageFileEntries& entries) {
    const platform::FileHandle handle = OpenExistingFile(path, false);
    if (handle == platform::kInvalidHandle)
        return LanguageFileResult::kCannotOpen;
    char signature[sizeof kLanguageFileSignature] = {};
    const int64_t got = platform::ReadFile(handle, signature, sizeof signature);
    if (got != int64_t(sizeof signature) || std::memcmp(signature, kLanguageFileSignature, sizeof signature) != 0) {
        platform::CloseFile(handle);
        return got != int64_t(sizeof signature) ? LanguageFileResult::kTooShort : LanguageFileResult::kNoSignature;
    }
    try {
        QivContainer container;
        QivContainerSecurity* security = CreateLanguageSecurity(container, handle);
        // The container owns the handle from here on and closes it, also when it fails.
        container.ContainerOpen(kLanguageFileCacheLimit, handle, security, kLanguageFileCheckLength,
                                kLanguageContainerCheckSeed, path);
        LanguageFileEntries read;
        read.info = ReadEntry(container, security, QivLangEntryInfo);
        read.dict = ReadEntry(container, security, QivLangEntryDict);
        container.Close();
        entries = std::move(read);
        return LanguageFileResult::kRead;
    } catch (...) {
        return LanguageFileResult::kDamaged;
    }
}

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

bool LanguageFileReads::Ready(const QivWideString& path) const {
    const auto found = reads_.find(std::u16string(path.View()));
    return found == reads_.end() || found->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

LanguageFileResult LanguageFileReads::Take(const QivWideString& path, LanguageFileEntries& entries) {
    const auto found = reads_.find(std::u16string(path.View()));
    if (found == reads_.end())
        return ReadLanguageFile(path, entries);
    Read read = found->second.get();
    reads_.erase(found);
    entries = std::move(read.entries);
    return read.result;
}

namespace {

const char* const kOpenErrorKeys[] = {nullptr, "ErrLang1", "ErrLang2", "ErrLang3", "ErrLang4"};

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
    if (detector.FindDictionaryByName(path)) return nullptr;
    LanguageFileEntries entries;
    const LanguageFileResult result = reads ? reads->Take(path, entries) : ReadLanguageFile(path, entries);
    if (result != LanguageFileResult::kRead) {
        Log(log, userData, kOpenErrorKeys[int(result)], path, true);
        return nullptr;
    }
    QivOpt info;
    const QivWideString name = ReadInfo(entries, info)
                                   ? QivWideString::FromAnsiString(info.GetChildTextAnsi(kLanguageInfoName, ""))
                                   : QivWideString();
    if (name.IsEmpty()) {
        Log(log, userData, "ErrLang4", path, true);
        return nullptr;
    }
    if (const QivSpellCheckDict* loaded = detector.FindDictionary(name)) {
        Log(log, userData, "ErrLang5", QivWideString(path.ToWideString() + u", " + loaded->path.ToWideString()), true);
        return nullptr;
    }
    QivSpellCheckDict* dictionary = detector.AddDictionary(entries.dict.data(), int(entries.dict.size()));
    if (!dictionary) {
        Log(log, userData, "ErrLang4", path, true);
        return nullptr;
    }
    TakeInfo(*dictionary, info, name, path);
    Log(log, userData, "ErrLang6", name, false);
    return dictionary;
}

int LoadLanguageDictionaries(QivSpellCheck& detector, const QivWideString& folder,
                             const std::vector<QivWideString>& fileNames, LanguageLogFn log, void* userData) {
    int added = 0;
    const std::u16string base = AddTrailingBackslashWide(folder.ToWideString());
    for (const QivWideString& name : fileNames)
        if (LoadLanguages(detector, QivWideString(base + name.ToWideString()), log, userData)) ++added;
    return added;
}
