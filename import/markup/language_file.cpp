#include "import/markup/language_file.h"

#include <string.h>  // explicit_bzero

#include <cstring>
#include <stdexcept>

#include "common/container.h"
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

QivContainerSecurity* CreateLanguageSecurity(QivContainer& container) {
    const LanguageKeyTable table;
    return container.CreateSecurityFromTable(table.Data(), table.Size(), kLanguageSecuritySegment);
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

LanguageFileEntries ReadLanguageEntries(platform::FileHandle handle, const QivWideString& path) {
    QivContainer container;
    QivContainerSecurity* security = nullptr;
    try {
        security = CreateLanguageSecurity(container);
    } catch (...) {
        platform::CloseFile(handle);
        throw;
    }
    // The container owns the handle from here on and closes it, also when it fails.
    container.ContainerOpen(kLanguageFileCacheLimit, handle, security, kLanguageFileCheckLength,
                            kLanguageContainerCheckSeed, path);
    LanguageFileEntries entries;
    entries.info = ReadEntry(container, security, QivLangEntryInfo);
    entries.dict = ReadEntry(container, security, QivLangEntryDict);
    container.Close();
    return entries;
}
