// The texts of the options panel in English and Russian. A control's key is its name; a radio
// group's items are "<group>_<index>".

#include "options/options_panel.h"
#include "options/splash_picture.h"

#include "platform/forms/form.h"

#include <string>

namespace {

// One text in both languages. In kTreeTexts, kControlTexts and kColorColumns the key is complete;
// in kFormatTexts, kPresetItems and kFontEdits it is a fragment that SetOptionsPanelTexts()
// completes. Nothing in the struct tells the two kinds apart, so the loop that walks a table has
// to know which it holds. The members point to string literals, which live as long as the program,
// so the tables own nothing and need no start-up code.
struct KeyText {
    // Has to equal the control's name letter for letter, also where that name has an unusual
    // spelling, as LabelAlarnA and TextFormating have. Respelling a key here alone would part the
    // text from its control.
    const char* key;
    // UTF-16. A "\n" inside breaks a caption into lines, but in a key that ends in ".Items" it
    // parts one list item from the next.
    const char16_t* english;
    // The tables fill the struct by position and both texts have the same type, so swapping them
    // compiles without a word and shows each language in place of the other.
    const char16_t* russian;
};

// The "Tree" prefix keeps these keys apart from those of the controls: the page TreeSpeed and the
// box GroupBoxSpeed can carry different texts. Entries are registered one by one under their keys,
// so their order here means nothing and a new one can go anywhere.
constexpr KeyText kTreeTexts[] = {
    {"TreeBook", u"Books Info", u"Информация о книге"},
    {"TreeSetup", u"Setup", u"Настройка"},
    {"TreeModeNew", u"Mode", u"Режим"},
    {"TreeScrollFormat", u"Scroll mode", u"Режим прокрутки"},
    {"TreeScrollScroll", u"Scroll mode settings", u"Настройки прокрутки"},
    {"TreeSpeed", u"Speed", u"Скорость"},
    {"TreeFontProp", u"Proportional font", u"Пропорциональный шрифт"},
    {"TreeFontFixed", u"Fixed font", u"Моноширинный шрифт"},
    {"TreeBookFormat", u"Book mode", u"Книжный режим"},
    {"TreeFontBook", u"Book View font", u"Шрифт книги"},
    {"TreeBookSkin", u"Book skin", u"Обложка книги"},
    {"TreeColor", u"Color Correction", u"Коррекция цвета"},
    {"TreeSpeech", u"Speech mode", u"Режим речи"},
    {"TreeDictionary", u"Pronunciation Dictionary", u"Словарь произношения"},
    {"TreeCursor", u"Bars", u"Полосы"},
    {"TreeToolBar", u"ToolBar", u"Панель инструментов"},
    {"TreeOptions", u"Options", u"Параметры"},
    {"TreeAlarm", u"Alarm", u"Будильник"},
    {"TreeHelp", u"Help", u"Справка"},
    {"TreeAbout", u"About", u"О программе"},
    {"TreeScrollSkin", u"Scroll skin", u"Обложка прокрутки"},
};

// Item indices of a radio group count from 0 without gaps, so RadioGroupToolBarButton_1 is the
// second button. A ".Items" text holds a whole list: the compression list has ten lines, and line
// n, counted from 0, is level n, which is why levels such as 2 and 4 stand there as bare numbers.
// Both languages need the same lines in the same order, or an index would mean different things in
// each. In the file filters the part before "|" is translated and the pattern after it stays the
// same.
constexpr KeyText kControlTexts[] = {
    // the frame
    {"BitBtn1", u"Close", u"Закрыть"},
    {"Label25", u"Profiles", u"Профили"},
    {"SpeedButtonProfileAdd", u"Add Profile", u"Добавить профиль"},
    {"SpeedButtonProfileDel", u"Delete Profile", u"Удалить профиль"},
    {"SpeedButtonProfileDelAll", u"Delete All Profiles", u"Удалить все профили"},
    {"SpeedButtonProfileEdit", u"Modify Profile", u"Изменить профиль"},
    // Book info
    {"GroupBoxBookInfo", u"Book Info", u"Информация о книге"},
    {"LabelAuthor", u"Author", u"Автор"},
    {"LabelTitle", u"Title", u"Название"},
    {"LabelCreatedBy", u"Created by", u"Создано"},
    {"LabelFileName", u"Original file", u"Исходный файл"},
    {"LabelBookFileName", u"Book file", u"Файл книги"},
    {"LabelSourceFileSize", u"File size", u"Размер файла"},
    {"LabelBookSize", u"Book size", u"Размер книги"},
    {"LabelLanguage", u"Language", u"Язык"},
    {"LabelCompression", u"Book compression:", u"Сжатие книги:"},
    {"ComboBoxCompressionCurrent.Items",
     u"0 - Uncompressed\n1 - Fastest\n2\n3 - Fast\n4\n5 - Normal\n6\n7 - Good\n8\n9 - Best",
     u"0 - Без сжатия\n1 - Самое быстрое\n2\n3 - Быстрое\n4\n5 - Обычное\n6\n7 - Хорошее\n8\n9 - Наилучшее"},
    // Setup
    {"GroupBoxSetup", u"Lumivexaranthos Professional setup", u"Настройка Lumivexaranthos Professional"},
    {"Label7", u"Language", u"Язык"},
    {"LabelCacheSize", u"Cache, Pages - RAM", u"Кэш, страниц - ОЗУ"},
    {"LabelDiskCache", u"Disc cache, MB", u"Дисковый кэш, МБ"},
    {"RadioGroupToolBarButton", u"ToolBar Button Functions", u"Функция кнопки панели"},
    {"RadioGroupToolBarButton_0", u"Change Text Mode", u"Сменить режим текста"},
    {"RadioGroupToolBarButton_1", u"Back", u"Назад"},
    {"BitBtn2", u"Wizard", u"Мастер"},
    {"BitBtnShortCuts", u"ShortCuts", u"Клавиши"},
    // Mode
    {"GroupBoxMode", u"Mode", u"Режим"},
    {"LabelScrollMode", u"Scroll mode", u"Режим прокрутки"},
    {"LabelBookMode", u"Book mode", u"Книжный режим"},
    {"RadioButtonModeS0", u"Scroll mode", u"Прокрутка"},
    {"RadioButtonModeS1", u"Page Down mode", u"Листание страниц"},
    {"RadioButtonModeS2", u"Wave mode", u"Волна"},
    {"RadioButtonModeS3", u"Speech mode", u"Чтение вслух"},
    {"RadioButtonModeB1", u"Page Down mode", u"Листание страниц"},
    {"RadioButtonModeB3", u"Speech mode", u"Чтение вслух"},
    // Scroll settings
    {"GroupBoxSuperScroll", u"Super Scroll", u"Суперпрокрутка"},
    {"RadioButtonSuperScroll0", u"Disabled", u"Выключена"},
    {"RadioButtonSuperScroll1", u"1 level", u"1 уровень"},
    {"RadioButtonSuperScroll2", u"2 level", u"2 уровень"},
    {"RadioButtonSuperScroll3", u"3 level", u"3 уровень"},
    {"GroupBoxAntiFlicker", u"Anti Flicker", u"Антимерцание"},
    {"RadioButtonAntiFlicker0", u"Disabled", u"Выключено"},
    {"RadioButtonAntiFlicker1", u"1 level", u"1 уровень"},
    {"RadioButtonAntiFlicker2", u"2 level", u"2 уровень"},
    {"RadioButtonAntiFlicker3", u"3 level", u"3 уровень"},
    {"RadioButtonAntiFlicker4", u"4 level", u"4 уровень"},
    {"RadioGroupScrollMode", u"Scroll Mode", u"Способ прокрутки"},
    {"RadioGroupScrollMode_0", u"Software", u"Программный"},
    {"RadioGroupScrollMode_1", u"Hardware", u"Аппаратный"},
    {"RadioGroupScrollMode_2", u"Direct X", u"Direct X"},
    {"RadioGroupScrollMode_3", u"Direct X - Fast", u"Direct X - быстрый"},
    // Speed
    {"GroupBoxSpeed", u"Speed Control", u"Управление скоростью"},
    {"RadioButtonConst", u"Constant Speed", u"Постоянная скорость"},
    {"RadioButtonVar", u"Variable", u"Переменная"},
    {"LabelSpeedConst", u"Lines per sec. (LPS)", u"Строк в сек. (LPS)"},
    {"LabelSpeedVar", u"Chars per sec. (CPS)", u"Символов в сек. (CPS)"},
    {"LabelSpeedVarImage", u"Image speed (0%-100%)", u"Скорость картинок (0%-100%)"},
    {"LabelMaxScrollSpeed", u"Disable Super Scroll\nwhen speed great than LPS",
     u"Выключать суперпрокрутку\nпри скорости больше LPS"},
    {"CheckBoxSkipScrollFrames", u"Skip Scroll Frames\non Slow Computers",
     u"Пропускать кадры прокрутки\nна медленных компьютерах"},
    // Font pages
    {"GroupBoxFontProp", u"Proportional Font", u"Пропорциональный шрифт"},
    {"GroupBoxFontFix", u"Fixed Width Font", u"Моноширинный шрифт"},
    {"GroupBoxFontBook", u"Book View Font", u"Шрифт книги"},
    {"CheckBoxFixAnyFonts", u"Any Fonts\nare Allowed", u"Разрешены\nлюбые шрифты"},
    // Skins
    {"GroupBoxBookSkin", u"Skin", u"Обложка"},
    {"GroupBoxScrollSkin", u"Skin", u"Обложка"},
    {"GroupBoxBookSkinPreview", u"Preview", u"Просмотр"},
    {"GroupBoxScrollSkinPreview", u"Preview", u"Просмотр"},
    {"SpeedButtonAddSkin", u"Add", u"Добавить"},
    {"SpeedButtonAddScrollSkin", u"Add", u"Добавить"},
    {"CopySkinTitle", u"Copy Skins", u"Копирование обложек"},
    {"CopySkinFilter", u"ZIP files (*.zip)|*.zip", u"Файлы ZIP (*.zip)|*.zip"},
    // Colour correction
    {"GroupBoxColor", u"Skin Color Correction", u"Коррекция цвета обложки"},
    {"RadioGroupColorCorrection", u"Color Correction", u"Коррекция цвета"},
    {"RadioGroupColorCorrection_0", u"None", u"Нет"},
    {"RadioGroupColorCorrection_1", u"Book", u"Книга"},
    {"RadioGroupColorCorrection_2", u"Book+Font", u"Книга+шрифт"},
    {"LabelBrightness", u"Brightness", u"Яркость"},
    {"LabelContrast", u"Contrast", u"Контраст"},
    {"LabelGamma", u"Gamma", u"Гамма"},
    // Speech, alarm, teleprompter, about
    {"GroupBoxSpeech", u"Speech Module", u"Модуль речи"},
    {"GroupBoxSpeechSpeed", u"Voice Engine Options", u"Параметры голоса"},
    {"GroupBoxSpeechDict", u"Pronunciation Dictionary", u"Словарь произношения"},
    {"ComboBoxSAPIInterface.Items", u"SAPI4\nSAPI5\nSAPI4 and SAPI5", u"SAPI4\nSAPI5\nSAPI4 и SAPI5"},
    {"LabelSAPIOutput", u"Output", u"Вывод"},
    {"LabelSAPIVoice", u"Voice", u"Голос"},
    {"LabelSAPILanguage", u"Language", u"Язык"},
    {"LabelSAPIGender", u"Gender", u"Пол"},
    // A voice's gender as the speech engine names it.
    {"Gender.Male", u"Male", u"Мужской"},
    {"Gender.Female", u"Female", u"Женский"},
    {"RadioGroupXML", u"Text mode", u"Режим текста"},
    {"RadioGroupXML_0", u"XML", u"XML"},
    {"RadioGroupXML_1", u"Text", u"Текст"},
    {"RadioGroupSentence", u"Show ", u"Показывать "},
    {"RadioGroupSentence_0", u"Word", u"Слово"},
    {"RadioGroupSentence_1", u"Sentence", u"Предложение"},
    {"Label35", u"Idle Mode", u"Режим простоя"},
    {"LabelVolumeText", u"Volume:", u"Громкость:"},
    {"LabelSpeedText", u"Speed:", u"Скорость:"},
    {"LabelPitchText", u"Pitch:", u"Высота:"},
    {"ButtonSpeechDefault", u"Default", u"По умолчанию"},
    {"DictListA_Caption", u"Available", u"Доступные"},
    {"DictListB_Caption", u"Active", u"Активные"},
    {"CopyDictTitle", u"Copy Speech Dictionaries", u"Копирование словарей произношения"},
    {"CopyDictFilter", u"Speech dictionaries|*.*", u"Словари произношения|*.*"},
    // The chosen files that are larger than a dictionary can be, a line each below.
    {"DictTooLarge", u"Not copied: larger than a speech dictionary can be (64 MB):",
     u"Не скопированы: больше, чем может быть словарь произношения (64 МБ):"},
    // Above the folder's name, when the dictionary folder could not be made in the user's data
    // folder.
    {"LabelDictReadOnly",
     u"Dictionaries cannot be added or edited: their folder could not be created in your data folder. "
     u"The dictionaries that come with the program are used as they are. The folder:",
     u"Словари нельзя добавлять и изменять: их папку не удалось создать в вашей папке данных. "
     u"Используются словари, поставляемые с программой, без изменений. Папка:"},
    // Alarm
    {"GroupBox7", u"Alarm Clock", u"Будильник"},
    {"Label33", u"Alarm Clock", u"Будильник"},
    // One sentence in two right-aligned lines beside the box and the level.
    {"LabelAlarnA", u"Alarm If Battery Level", u"Сигнал, если заряд"},
    {"LabelAlarnB", u"Lower than", u"батареи ниже"},
    {"LabelAlarmSound", u"Alarm Sound", u"Звук будильника"},
    {"BitBtn5", u"Browse", u"Обзор"},
    {"RadioGroupSoundMode", u"Alarm Sound Mode", u"Режим звука"},
    {"RadioGroupSoundMode_0", u"Play single time", u"Один раз"},
    {"RadioGroupSoundMode_1", u"Continiuos play", u"Непрерывно"},
    // Teleprompter
    {"GroupBox23", u"Teleprompter", u"Телесуфлёр"},
    {"RadioGroupTeleA", u"Main Monitor", u"Основной монитор"},
    {"RadioGroupTeleA_0", u"Normal", u"Обычный"},
    {"RadioGroupTeleA_1", u"Mirror", u"Зеркальный"},
    {"RadioGroupTeleB", u"Second Monitor", u"Второй монитор"},
    {"RadioGroupTeleB_0", u"Disable", u"Выключен"},
    {"RadioGroupTeleB_1", u"Normal", u"Обычный"},
    {"RadioGroupTeleB_2", u"Mirror", u"Зеркальный"},
    {"GroupBoxAbout", u"About", u"О программе"},
    // Bars
    {"GroupBoxCursorPage", u"Progress Bar", u"Индикатор прогресса"},
    {"GroupBoxCursorPos", u"Navigation Bar", u"Полоса навигации"},
    {"RadioGroupCursorPage", u"State", u"Состояние"},
    {"RadioGroupCursorPos", u"State", u"Состояние"},
    {"RadioGroupCursorPage_0", u"Enabled", u"Включена"},
    {"RadioGroupCursorPage_1", u"Disabled", u"Выключена"},
    {"RadioGroupCursorPos_0", u"Enabled", u"Включена"},
    {"RadioGroupCursorPos_1", u"Disabled", u"Выключена"},
    {"LabelCursorPageWidth", u"Width", u"Ширина"},
    {"LabelCursorPosWidth", u"Width", u"Ширина"},
    {"LabelCursorPageColors", u"Colors", u"Цвета"},
    {"LabelCursorPosColors", u"Colors", u"Цвета"},
    // Tool bar
    {"GroupBoxToolBar", u"ToolBar Settings", u"Настройки панели"},
    {"CheckBoxScrolltheTitle", u"Scroll the Title", u"Прокручивать заголовок"},
    {"CheckBoxHideToolBar", u"Hide ToolBar", u"Скрывать панель"},
    {"RadioGroupNegativeTime", u"Clock", u"Часы"},
    {"RadioGroupNegativeTime_0", u"Time", u"Время"},
    {"RadioGroupNegativeTime_1", u"Negative time", u"Остаток"},
    {"RadioGroupNegativeTime_2", u"Both", u"Оба"},
    {"RadioGroupNegativeTime_3", u"Time+Battery", u"Время+батарея"},
    {"GroupBoxTBInfo", u"Information on ToolBar", u"Информация на панели"},
    {"CheckBoxTBShowFileName", u"FileName", u"Имя файла"},
    {"CheckBoxTBBookFileName", u"Book FileName", u"Файл книги"},
    {"CheckBoxTBAuthor", u"Author", u"Автор"},
    {"CheckBoxTBTitle", u"Title", u"Название"},
    {"CheckBoxTBCategory", u"Category", u"Категория"},
    {"CheckBoxTBSeries", u"Series", u"Серия"},
    {"CheckBoxTBCollection", u"Collection", u"Коллекция"},
    {"CheckBoxTBSourFileSize", u"File Size", u"Размер файла"},
    {"CheckBoxTBBookSize", u"Book Size", u"Размер книги"},
    {"CheckBoxTBLetterCount", u"Number of letters", u"Число букв"},
    {"CheckBoxTBCompression", u"Compression", u"Сжатие"},
    {"CheckBoxTBLanguage", u"Language", u"Язык"},
    {"CheckBoxTBCreatedBy", u"Book created by", u"Книгу создал"},
    {"CheckBoxTBComments", u"Comments", u"Комментарии"},
    // Options
    {"GroupBoxOptions", u"Options", u"Параметры"},
    {"CheckBoxTextCrop", u"Text Crop", u"Обрезка текста"},
    {"CheckBoxDisableStyles", u"Disable Styles", u"Без стилей"},
    {"CheckBoxHQScale", u"HQ Scale", u"Точный масштаб"},
    {"CheckBoxFocus", u"Watch the Focus", u"Следить за фокусом"},
    {"CheckBoxConfirmations", u"Confirmations", u"Подтверждения"},
    {"CheckBoxClock24", u"24 hours", u"24 часа"},
    {"GroupBoxUpScale", u"Upscale, %", u"Увеличение, %"},
    {"RadioGroupSearchMode", u"Priority", u"Приоритет"},
    {"RadioGroupSearchMode_0", u"Quality", u"Качество"},
    {"RadioGroupSearchMode_1", u"Speed", u"Скорость"},
    {"RadioGroupTextMovement", u"Text Movement", u"Движение текста"},
    {"RadioGroupTextMovement_0", u"Scroll", u"Прокрутка"},
    {"RadioGroupTextMovement_1", u"Jump", u"Скачок"},
    {"RadioGroupTextMovement_2", u"Fade", u"Плавно"},
    {"RadioGroupTextMovement_3", u"Wave", u"Волна"},
    {"RadioGroupBiDiMode", u"BiDirectional mode", u"Направление текста"},
    {"RadioGroupBiDiMode_0", u"Left-to-Right", u"Слева направо"},
    {"RadioGroupBiDiMode_1", u"Right-to-Left", u"Справа налево"},
    {"RadioGroupTextSelection", u"Mouse click will change:", u"Щелчок мыши меняет:"},
    {"RadioGroupTextSelection_0", u"Selection", u"Выделение"},
    {"RadioGroupTextSelection_1", u"Position", u"Позицию"},
    {"RadioGroupTextSelection_2", u"Page, mode 1", u"Страницу, 1"},
    {"RadioGroupTextSelection_3", u"Page, mode 2", u"Страницу, 2"},
    {"RadioGroupTextSelection_4", u"Speed", u"Скорость"},
    {"RadioGroupMouseWheel", u"Mouse wheel will change:", u"Колесо мыши меняет:"},
    {"RadioGroupMouseWheel_0", u"Position", u"Позицию"},
    {"RadioGroupMouseWheel_1", u"Page", u"Страницу"},
    {"RadioGroupMouseWheel_2", u"Speed", u"Скорость"},
    {"RadioGroupMouseWheel_3", u"Speed Accurate", u"Скорость точно"},
};

// The texts of the controls that scroll and book mode both have, by the part of the name after
// "RadioGroupS" or "RadioGroupB", and of the edits and colour labels of the three font pages.
constexpr KeyText kFormatTexts[] = {
    {"TextFormating", u"Text Format", u"Формат текста"},
    {"TextFormating_0", u"Reformat", u"Переформатировать"},
    {"TextFormating_1", u"Original", u"Исходный"},
    {"FontWidth", u"Font Width", u"Ширина шрифта"},
    {"FontWidth_0", u"Proportional", u"Пропорциональный"},
    {"FontWidth_1", u"Fixed Width", u"Моноширинный"},
    {"Spaces", u"Spaces", u"Пробелы"},
    {"Spaces_0", u"Reformat", u"Переформатировать"},
    {"Spaces_1", u"Original", u"Исходные"},
    {"Hyphen", u"Hyphenations", u"Переносы"},
    {"Hyphen_0", u"Remove", u"Убирать"},
    {"Hyphen_1", u"Do not remove", u"Не убирать"},
    {"Align", u"Alingment", u"Выравнивание"},
    {"Align_0", u"Full", u"По ширине"},
    {"Align_1", u"Left", u"Влево"},
    {"Align_2", u"Center", u"По центру"},
    {"Antialiasing", u"Antialiasing", u"Сглаживание"},
    {"Antialiasing_0", u"None", u"Нет"},
    {"Antialiasing_1", u"2x2 (4 samples)", u"2x2 (4 отсчёта)"},
    {"Antialiasing_2", u"3x3 (9 samples)", u"3x3 (9 отсчётов)"},
    {"Antialiasing_3", u"4x4 (16 samples)", u"4x4 (16 отсчётов)"},
    {"PresetS", u"Scroll Presets", u"Готовые настройки прокрутки"},
    {"PresetB", u"Book Presets", u"Готовые настройки книги"},
};

// Both preset groups share these three items, so a change here shows in scroll mode and in book
// mode. The key is just the tail of a name, with its underscore: appended to "RadioGroupPresetS"
// the first gives "RadioGroupPresetS_0". Two groups with three items each make six keys.
constexpr KeyText kPresetItems[] = {
    {"_0", u"DOS - Multiple lines in a paragraph", u"DOS - несколько строк в абзаце"},
    {"_1", u"WIN - Every line is a new paragraph", u"WIN - каждая строка - новый абзац"},
    {"_2", u"Original - Show text AS IS", u"Исходный - текст КАК ЕСТЬ"},
};

// The tails of label names, completed with "Label" and the kind of font: "Interval" becomes
// LabelPropInterval, LabelFixInterval and LabelBookInterval, so five entries make fifteen keys.
// The line breaks are set by hand, and each Russian text has as many lines as the English one, so
// a label needs the same number of lines in either language.
constexpr KeyText kFontEdits[] = {
    {"Interval", u"Interval\nbetween\nlines", u"Интервал\nмежду\nстроками"},
    {"Kerning", u"Kerning", u"Кернинг"},
    {"Margins", u"Page\nMargins", u"Поля\nстраницы"},
    {"ParagInterval", u"Interval\nbetween\nparagraphs", u"Интервал\nмежду\nабзацами"},
    {"FirstLineIndent", u"First line\nindent", u"Абзацный\nотступ"},
};

// The column labels of the colour buttons: "Normal", "Marked", "Selected" on each font page.
constexpr KeyText kColorColumns[] = {
    {"Label1", u"Normal", u"Обычный"},   {"Label3", u"Marked", u"Выделенный"},  {"Label4", u"Selected", u"Выбранный"},
    {"Label10", u"Normal", u"Обычный"},  {"Label11", u"Marked", u"Выделенный"}, {"Label12", u"Selected", u"Выбранный"},
    {"Label24", u"Normal", u"Обычный"},  {"Label26", u"Marked", u"Выделенный"}, {"Label27", u"Selected", u"Выбранный"},
};

// Registers one entry under the given key. The key is a parameter of its own, because for the
// composed names it differs from t.key: the entry "Kerning" is stored three times under three
// names. Sending both languages through one place keeps a key from being registered in one
// language and forgotten in the other.
void Set(platform::FormTexts& texts, const std::string& key, const KeyText& t) {
    texts.Set(platform::kEnglish, key, t.english);
    texts.Set(platform::kRussian, key, t.russian);
}

}  // namespace

// Only fills the text store and touches no control, so it can run before the controls exist, and
// texts registered here still have to be applied to them. No key comes out of two of the tables in
// this file, so the loops could run in another order with the same result. A new table needs a
// loop here, because nothing else in this file reads the tables.
void SetOptionsPanelTexts(platform::FormTexts& texts) {
    // These three plain loops use t.key as it stands; the const char* turns into a temporary
    // std::string for the call. An entry whose key is just a fragment must not be put in one of
    // these tables, since it would be stored under a name that no control has.
    for (const KeyText& t : kTreeTexts)
        Set(texts, t.key, t);
    // Radio group captions and their items are ordinary entries here, each under its full name.
    // That differs from the format groups below, where the first part of the name is added in the
    // loop.
    for (const KeyText& t : kControlTexts)
        Set(texts, t.key, t);
    // Nine labels with three different texts: each font page has its own three labels, so the same
    // words are registered once for each page under unrelated numbers.
    for (const KeyText& t : kColorColumns)
        Set(texts, t.key, t);
    // One table serves two naming schemes. Its first 21 entries belong to controls that exist once
    // for each mode and are stored twice, which makes 42 keys. The two preset entries already
    // carry the mode as the last letter of their key, so they are stored once each, together with
    // their items.
    for (const KeyText& t : kFormatTexts) {
        // A std::string, because the names below are joined with +, which two plain char pointers
        // do not support.
        const std::string part(t.key);
        // With the start position 0, rfind() can match only at the beginning, so this asks whether
        // the key starts with "Preset" without searching the rest of it. "PresetS" passes;
        // "Spaces_0" gives npos and goes on to the two-sided names.
        if (part.rfind("Preset", 0) == 0) {
            // The group's own caption comes first, for example under "RadioGroupPresetB"; the
            // inner loop then adds "_0" to "_2" to the same name for the items.
            Set(texts, "RadioGroup" + part, t);
            for (const KeyText& item : kPresetItems)
                Set(texts, "RadioGroup" + part + item.key, item);
            // Without this the preset entries would also be stored as "RadioGroupSPresetS" and
            // "RadioGroupBPresetS", names outside the scheme.
            continue;
        }
        // The letter after "RadioGroup" is the mode, S for scroll and B for book. The entry
        // "Align_2" becomes RadioGroupSAlign_2 and RadioGroupBAlign_2, with the same text in both.
        // A text that should differ between the modes cannot stay in this table; it needs two full
        // names in kControlTexts.
        for (const char* side : {"RadioGroupS", "RadioGroupB"})
            Set(texts, side + part, t);
    }
    // The middle part of the name picks the font page: the entry "Margins" gives LabelPropMargins,
    // LabelFixMargins and LabelBookMargins. The std::string around "Label" is needed so that the
    // first + joins strings and not two pointers.
    for (const char* kind : {"Prop", "Fix", "Book"})
        for (const KeyText& t : kFontEdits)
            Set(texts, std::string("Label") + kind + t.key, t);
    // The About picture's line under the rule.
    texts.Set(std::span(&kSplashTaglineRow, 1));
}
