#include "import/markup/reference_tables.h"

#include <array>

#include "common/path_names.h"
#include "common/wide_text.h"

namespace {

struct NamedNumber {
    const char* name;
    int32_t value;
};

constexpr NamedNumber kEntities[] = {
#include "import/markup/entity_data.inc"
};

constexpr NamedNumber kCharsets[] = {
#include "import/markup/charset_data.inc"
};

struct LanguageCode {
    const char* code;
    const char16_t* englishName;
};

constexpr LanguageCode kLanguageCodes[] = {
#include "import/markup/language_code_data.inc"
};

constexpr uint16_t kNoEntity = 0xFFFF;
static_assert(std::size(kEntities) < kNoEntity);

// The constant names are ASCII.
QivWideString FromAscii(const char* text) {
    return QivWideString::FromAnsiChars(text);
}

}  // namespace

// ---- entities ---------------------------------------------------------------------------------

QivHTML_Check_Entities::QivHTML_Check_Entities()
    : reverseMap_(size_t(std::end(kEntities)[-1].value) + 1, kNoEntity) {
    for (size_t i = 0; i < std::size(kEntities); ++i) {
        const NamedNumber& entity = kEntities[i];
        reverseMap_[size_t(entity.value)] = uint16_t(i);
        const QivWideString name = FromAscii(entity.name);
        new QivHTML_Check_Entities_Item(&table_, name, entity.value);
        if (entity.name[0] >= 'a')
            new QivHTML_Check_Entities_Item(&table_, StrUpperCase(name), entity.value);
    }
}

int QivHTML_Check_Entities::FindCode(const QivWideString& name) {
    const auto* item = static_cast<QivHTML_Check_Entities_Item*>(table_.Find(name));
    return item ? item->value : 0;
}

const char* QivHTML_Check_Entities::NameOfCode(unsigned code) const {
    if (code >= reverseMap_.size() || reverseMap_[code] == kNoEntity)
        return nullptr;
    return kEntities[reverseMap_[code]].name;
}

// ---- charsets ---------------------------------------------------------------------------------

QivHTML_Check_Charset::QivHTML_Check_Charset() {
    for (const NamedNumber& charset : kCharsets)
        new QivHTML_Check_Entities_Item(&table_, StrUpperCase(FromAscii(charset.name)), charset.value);
}

int QivHTML_Check_Charset::FindCodepage(const QivWideString& name) {
    const auto* item = static_cast<QivHTML_Check_Entities_Item*>(table_.Find(StrUpperCase(name)));
    return item ? item->value : 0;
}

// ---- language codes ---------------------------------------------------------------------------

QivHTML_Check_LangCode::QivHTML_Check_LangCode() {
    for (const LanguageCode& language : kLanguageCodes)
        new QivHTML_Check_LangCode_Item(&table_, StrUpperCase(FromAscii(language.code)),
                                        QivWideString(language.englishName));
}

QivWideString QivHTML_Check_LangCode::Lookup(const QivWideString& code) {
    const auto* item = static_cast<QivHTML_Check_LangCode_Item*>(table_.Find(StrUpperCase(code)));
    return item ? item->englishName : QivWideString();
}

QivWideString& QivHTML_Check_LangCode::FindLanguage(const QivWideString& code, QivWideString& name) {
    name = QivWideString();
    if (code.Length() <= 3) {
        name = Lookup(code);
        return name;
    }
    // Lists such as "ru/en": the first part that is a known code.
    const std::u16string_view text = code.View();
    size_t start = 0;
    while (start < text.size() && name.IsEmpty()) {
        size_t end = text.find(u'/', start);
        if (end == std::u16string_view::npos)
            end = text.size();
        if (end > start)
            name = Lookup(QivWideString(text.substr(start, end - start)));
        start = end + 1;
    }
    return name;
}

// ---- picture kinds ----------------------------------------------------------------------------

namespace {

constexpr std::array<const char*, 15> kPictureKindNames = {
    "", "JPEG", "PNG", "GIF", "SHP", "NONSHP", "EMF", "MAC", "PMMETA", "MetaFile", "BMP", "DiBitmap",
    "HTML", "TXT", "CSS"};

struct ExtensionKind {
    const char16_t* extension;  // upper case, with its dot
    int kind;
};

constexpr ExtensionKind kExtensionKinds[] = {
    {u".JPG", 1},  {u".JPEG", 1},  {u".PNG", 2},   {u".GIF", 3},  {u".BMP", 10},
    {u".TXT", 13}, {u".CSS", 14},  {u".HTML", 12}, {u".HTM", 12}, {u".XHTML", 12},
    {u".SHTML", 12}, {u".ASP", 12}, {u".PL", 12},  {u".CGI", 12}, {u".JSP", 12},
    {u".PHP", 12}};

}  // namespace

std::string PictureKindName(int kind) {
    if (kind < 0 || size_t(kind) >= kPictureKindNames.size())
        return {};
    return kPictureKindNames[size_t(kind)];
}

int PictureKindFromExtension(const QivWideString& fileName) {
    const QivWideString extension = StrUpperCase(ExtractExt(fileName));
    if (extension.IsEmpty())
        return 0;
    for (const ExtensionKind& entry : kExtensionKinds)
        if (extension.View() == entry.extension)
            return entry.kind;
    return 0;
}
