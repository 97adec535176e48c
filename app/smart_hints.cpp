#include "app/smart_hints.h"

#include "book/options.h"
#include "platform/forms/form.h"

#include <QWidget>

namespace {

enum class Warns { BookMode, FixedScrollFont, ProportionalScrollFont, ScrollMode, NotSpeaking };

struct PageRow {
    const char* page;
    Warns when;
    const char* key;
};

// A page's first row that names it decides; the font pages warn in book mode first.
constexpr PageRow kPages[] = {
    {"AA_TabSheetScrollFormat", Warns::BookMode, "SmartHintScroll"},
    {"AA_TabSheetScrollScroll", Warns::BookMode, "SmartHintScroll"},
    {"AA_TabSheetFontProp", Warns::BookMode, "SmartHintScroll"},
    {"AA_TabSheetFontFix", Warns::BookMode, "SmartHintScroll"},
    {"AA_TabSheetScrollSkin", Warns::BookMode, "SmartHintScroll"},
    {"AA_TabSheetFontProp", Warns::FixedScrollFont, "SmartHintProp"},
    {"AA_TabSheetFontFix", Warns::ProportionalScrollFont, "SmartHintMono"},
    {"AA_TabSheetBookFormat", Warns::ScrollMode, "SmartHintBook"},
    {"AA_TabSheetFontBook", Warns::ScrollMode, "SmartHintBook"},
    {"AA_TabSheetBookSkin", Warns::ScrollMode, "SmartHintBook"},
    {"AA_TabSheetSpeech", Warns::NotSpeaking, "SmartHintSpeech"},
    {"AA_TabSheetSpeechSpeed", Warns::NotSpeaking, "SmartHintSpeech"},
    {"AA_TabSheetSpeechDict", Warns::NotSpeaking, "SmartHintSpeech"},
};

bool Holds(Warns when, const QivOptions& options) {
    const bool book = options.BookMode != 0;
    switch (when) {
    case Warns::BookMode:
        return book;
    case Warns::FixedScrollFont:
        return !book && options.ScrollProportional == 0;
    case Warns::ProportionalScrollFont:
        return !book && options.ScrollProportional != 0;
    case Warns::ScrollMode:
        return !book;
    case Warns::NotSpeaking:
        return options.GetReadingMode() != 3;
    }
    return false;
}

bool IsOptionPage(const QWidget& w) {
    for (const PageRow& row : kPages)
        if (w.objectName() == QLatin1String(row.page))
            return true;
    return false;
}

}  // namespace

void SetSmartHintTexts(platform::FormTexts& texts) {
    using platform::kEnglish;
    using platform::kRussian;
    const struct {
        const char* key;
        const char16_t* english;
        const char16_t* russian;
    } rows[] = {
        {"SmartHintScroll",
         u"ATTENTION!!!\r\nBook mode selected, but you are trying to change the settings for scrolling mode.\r\n"
         u"You can change mode in the section \"Mode\".",
         u"ВНИМАНИЕ!!!\r\nВыбран книжный режим, а вы пытаетесь изменить настройки режима прокрутки.\r\n"
         u"Режим можно сменить в разделе \"Режим\"."},
        {"SmartHintProp",
         u"ATTENTION!!!\r\nMonospaced font is selected, but you are trying to change the settings for proportional font.\r\n"
         u"You can change font mode in the section \"Mode->Scroll mode\".",
         u"ВНИМАНИЕ!!!\r\nВыбран моноширинный шрифт, а вы пытаетесь изменить настройки пропорционального шрифта.\r\n"
         u"Вид шрифта можно сменить в разделе \"Режим->Режим прокрутки\"."},
        {"SmartHintMono",
         u"ATTENTION!!!\r\nProportional font is selected, but you are trying to change the settings for monospaced font.\r\n"
         u"You can change font mode in the section \"Mode->Scroll mode\".",
         u"ВНИМАНИЕ!!!\r\nВыбран пропорциональный шрифт, а вы пытаетесь изменить настройки моноширинного шрифта.\r\n"
         u"Вид шрифта можно сменить в разделе \"Режим->Режим прокрутки\"."},
        {"SmartHintBook",
         u"ATTENTION!!!\r\nScroll mode selected, but you are trying to change the settings for book mode.\r\n"
         u"You can change mode in the section \"Mode\".",
         u"ВНИМАНИЕ!!!\r\nВыбран режим прокрутки, а вы пытаетесь изменить настройки книжного режима.\r\n"
         u"Режим можно сменить в разделе \"Режим\"."},
        {"SmartHintSpeech",
         u"ATTENTION!!!\r\nSpeech mode NOT selected, but you are trying to change the settings for speech mode.\r\n"
         u"You can change mode in the section \"Mode\".",
         u"ВНИМАНИЕ!!!\r\nРежим чтения вслух НЕ выбран, а вы пытаетесь изменить его настройки.\r\n"
         u"Режим можно сменить в разделе \"Режим\"."},
    };
    for (const auto& row : rows) {
        texts.Set(kEnglish, row.key, row.english);
        texts.Set(kRussian, row.key, row.russian);
    }
}

std::string_view SmartHintKey(const QWidget* control, const QivOptions& options) {
    for (const QWidget* w = control; w; w = w->parentWidget()) {
        if (!IsOptionPage(*w))
            continue;
        for (const PageRow& row : kPages)
            if (w->objectName() == QLatin1String(row.page) && Holds(row.when, options))
                return row.key;
        return {};
    }
    return {};
}
