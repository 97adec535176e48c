#include "import/formats/import_settings.h"

#include "common/property_record.h"

namespace {

constexpr uint32_t kLanguageList = 20;
constexpr uint32_t kLanguageFileName = 304;
constexpr uint32_t kLanguageInUse = 305;
constexpr uint32_t kMaxParagraphLength = 33;

}  // namespace

std::vector<std::u16string> EnabledLanguageFiles(const QivOpt* options) {
    std::vector<std::u16string> names;
    const QivOpt* list = options ? options->FindChild(kLanguageList) : nullptr;
    if (!list)
        return names;
    for (const QivOpt* entry = list->FirstChild(); entry; entry = list->NextChild(entry)) {
        std::u16string name = entry->GetChildTextWide(kLanguageFileName, u"");
        if (entry->GetChildBool(kLanguageInUse, 0) && !name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

int32_t MaxParagraphLength(const QivOpt* options) {
    return options ? options->GetChildInt(kMaxParagraphLength, 16384) : 16384;
}
