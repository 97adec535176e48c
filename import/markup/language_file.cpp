#include "import/markup/language_file.h"

#include <string.h>  // explicit_bzero

#include <cstring>
#include <stdexcept>

#include "common/container.h"
#include "common/file_system.h"
#include "common/format_constants.h"
#include "common/header_values.h"
#include "common/scrambler.h"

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
