#include "options/profiles.h"

#include "common/records/property_record.h"
#include "common/text/wide_string.h"

#include <cstdint>
#include <iterator>
#include <string>

namespace {

struct ColourProfile {
    uint32_t id;
    const char16_t* name;
    int32_t back, propFont, fixFont, header, firstLetter, selected;
};

// A first letter drawn in the font colour of its kind.
constexpr int32_t kFontColour = -1;

// The same five colours for the proportional (515, 516, 544-546) and the fixed-width
// (771, 772, 800-802) font; only the program's default colours give them different font colours,
// and their first letter takes the font colour, as the settings' defaults do (white vanished on
// their light page).
constexpr ColourProfile kColourProfiles[] = {
    {1, u"Цвета Белый/Чёрный", 0xFFFFFF, 0x000000, 0x000000, 0x0000FF, 0x008000, 0xC0C0C0},
    {2, u"Цвета Серый/Белый", 0x808080, 0xC0C0C0, 0xC0C0C0, 0x00FFFF, 0xFFFFFF, 0x800000},
    {3, u"Цвета Синий/Бирюзовый", 0x800000, 0xFFFF00, 0xFFFF00, 0xFF00FF, 0x00FF00, 0x808080},
    {4, u"Цвета Чёрный/Зелёный", 0x000000, 0x00C000, 0x00C000, 0xFFFF00, 0x00FF00, 0x008080},
    {5, u"Цвета Чёрный/Серый", 0x000000, 0x808080, 0x808080, 0x0000A5, 0xA0A0A0, 0x800000},
    {6, u"Цвета Lumivexaranthos по умолчанию", 0xA4BBB8, 0x533F00, 0x4A3800, 0x0000A5, kFontColour,
     0x808080},
    {7, u"Цвета Светло жёлтый/Чёрный", 0xD8E9EC, 0x000000, 0x000000, 0x0000FF, 0xD00000, 0xC08000},
    {8, u"Цвета Белый/Серый", 0xFFFFFF, 0x808080, 0x808080, 0xFF0000, 0x4080FF, 0x80C040},
};

// Background, font colour, heading, first letter, selected background.
constexpr uint32_t kPropColourIds[] = {515, 516, 544, 545, 546};
constexpr uint32_t kFixColourIds[] = {771, 772, 800, 801, 802};

struct FontProfile {
    uint32_t id;
    const char16_t* name;
    int32_t propFontSize;  // 517
};

constexpr FontProfile kFontProfiles[] = {{10, u"Шрифт - 28", 28}, {11, u"Шрифт - 20", 20}};

QivOpt* NamedProfile(QivOpt& store, uint32_t id, const char16_t* name) {
    QivOpt* profile = store.FindOrAddChild(id);
    profile->SetTextAnsi(QivWideString(name).ToAnsiString());
    return profile;
}

}  // namespace

void AddBuiltInProfiles(QivOpt& store) {
    for (const ColourProfile& p : kColourProfiles) {
        QivOpt* profile = NamedProfile(store, p.id, p.name);
        const bool fontColour = p.firstLetter == kFontColour;
        const int32_t prop[] = {p.back, p.propFont, p.header, fontColour ? p.propFont : p.firstLetter, p.selected};
        const int32_t fix[] = {p.back, p.fixFont, p.header, fontColour ? p.fixFont : p.firstLetter, p.selected};
        for (size_t k = 0; k < std::size(kPropColourIds); ++k) {
            profile->SetChildInt(kPropColourIds[k], prop[k]);
            profile->SetChildInt(kFixColourIds[k], fix[k]);
        }
    }
    for (const FontProfile& p : kFontProfiles)
        NamedProfile(store, p.id, p.name)->SetChildInt(517, p.propFontSize);
}
