// Reading profiles without a window: each editor box stored and applied, the priority met in ID
// order, the forms of their own (257 + 309, 298 + 306, 300, the records), the shortcut record, the
// factory reset against the settings table's defaults, the list's order against ICU's Russian
// collation (expected values made by PyICU), names and crafted profiles. The record a save writes
// is read back by a Python decoder.

#include "app/global_config.h"
#include "options/profile_settings.h"
#include "app/program_state.h"
#include "book/options.h"
#include "book/options_store.h"
#include "common/records/property_record.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <fstream>
#include <set>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Id = QivOptionId;

// Picks the rows a box or a reset can be judged by: they have an ID in the file, a change kind,
// and no NotSaved trait.
bool IsSavedSetting(const QivOptionField& f) {
    return f.FileId != 0 && f.Change != QivOptionChange::None && !f.Has(QivOptionTrait::NotSaved);
}

// A value other than the row's default, fitting its kind.
void SetNonDefault(QivOptions& options, const QivOptionField& field) {
    // The results differ from the default by construction: a number gains 2, a byte flips between
    // 0 and 1, a colour is XORed with a non-zero mask. Texts carry the row's name, so two text
    // settings swapped by mistake do not compare equal.
    const auto def = int64_t(field.DefaultNumber);
    switch (field.Kind) {
    case QivOptionKind::Int: options.SetInt(field.Id, def + 2); break;
    case QivOptionKind::Byte: options.SetInt(field.Id, def == 0 ? 1 : 0); break;
    case QivOptionKind::Color: options.SetInt(field.Id, int64_t(uint32_t(def) ^ 0x102030u)); break;
    case QivOptionKind::Double: options.SetDouble(field.Id, 1.75); break;
    case QivOptionKind::Wide: options.SetWide(field.Id, QivWideString(u"Обложка " + QString(field.Name).toStdU16String())); break;
    case QivOptionKind::Ansi: options.SetAnsi(field.Id, QivWideString(u"Шрифт ").ToAnsiString() + field.Name); break;
    case QivOptionKind::None: break;
    }
}

// Used both as the target a profile is applied to and as the expected side of a comparison. It
// builds a new object on each call, so a test may change what it gets.
QivOptions Defaults() {
    QivOptions options;
    QivOptionsLoading loading(options);
    options.ApplyFactoryDefaults();
    return options;
}

// Every saved setting changed, the quality priority kept on.
QivOptions AllChanged() {
    QivOptions options = Defaults();
    QivOptionsLoading loading(options);
    // The quality priority is left out because its flipped value would be the speed priority,
    // under which the getters of gated settings report fixed values and hide the ones set here.
    for (const QivOptionField& f : QivOptionFields())
        if (IsSavedSetting(f) && f.Id != Id::QualityPriority)
            SetNonDefault(options, f);
    return options;
}

// Compares through the getter that fits the row's kind. Doubles are compared exactly, which holds
// because a value is stored and read back without arithmetic. Int, Byte and Color rows share
// GetInt.
bool SameSetting(const QivOptions& a, const QivOptions& b, Id id) {
    const QivOptionField& f = QivOptionFieldOf(id);
    switch (f.Kind) {
    case QivOptionKind::Double: return a.GetDouble(id) == b.GetDouble(id);
    case QivOptionKind::Wide: return a.GetWide(id) == b.GetWide(id);
    case QivOptionKind::Ansi: return a.GetAnsi(id) == b.GetAnsi(id);
    default: return a.GetInt(id) == b.GetInt(id);
    }
}

// Changes the first reader entry and the last library entry, the two ends of the shortcut record,
// so a range that is one short shows up. The library entry has a zero second code, which has to
// survive too.
ShortcutTables ChangedShortcuts() {
    ShortcutTables tables;
    tables.reader[0] = {0x4041, 0x2042};
    tables.library[49] = {0x8043, 0};
    return tables;
}

// The boxes of the profile editor with the setting IDs and the settings that each stands for.
struct BoxCase {
    const char* box;
    // Zero for the three font attribute boxes, which have no single ID and are carried by flags in
    // ProfileChoice.
    uint32_t tag;
    // Empty for CBG_04: it stands for the shortcut tables, which lie outside QivOptions and are
    // checked separately.
    std::vector<Id> settings;
};

// Written out by hand and not taken from ProfileItemBoxes, so the two can be checked against each
// other; a new editor box needs a row here. A tag can bring several settings: 257 covers the speed
// for text and for images, 300 both monitors.
const std::vector<BoxCase> kBoxCases = {
    {"CBA_00", 512, {Id::PropFontName}}, {"CBA_01", 517, {Id::PropFontSize}},
    {"CBA_02", 0, {Id::PropBold, Id::PropItalic, Id::PropUnderline, Id::PropStrikeOut}},
    {"CBA_03", 515, {Id::PropBackColor}}, {"CBA_04", 516, {Id::PropFontColor}},
    {"CBA_05", 544, {Id::PropFontColorHeader}}, {"CBA_06", 545, {Id::PropFontColorFirstLetter}},
    {"CBA_07", 546, {Id::PropBackColorSelected}}, {"CBA_08", 529, {Id::PropKerning}},
    {"CBA_09", 514, {Id::PropInterval}}, {"CBA_10", 513, {Id::PropMargins}},
    {"CBA_11", 530, {Id::PropParagInterval}}, {"CBA_12", 532, {Id::PropFirstLineIndent}},
    {"CBB_00", 768, {Id::FixFontName}}, {"CBB_01", 773, {Id::FixFontSize}},
    {"CBB_02", 0, {Id::FixBold, Id::FixItalic, Id::FixUnderline, Id::FixStrikeOut}},
    {"CBB_03", 771, {Id::FixBackColor}}, {"CBB_04", 772, {Id::FixFontColor}},
    {"CBB_05", 800, {Id::FixFontColorHeader}}, {"CBB_06", 801, {Id::FixFontColorFirstLetter}},
    {"CBB_07", 802, {Id::FixBackColorSelected}}, {"CBB_08", 785, {Id::FixKerning}},
    {"CBB_09", 770, {Id::FixInterval}}, {"CBB_10", 769, {Id::FixMargins}},
    {"CBB_11", 788, {Id::FixFirstLineIndent}}, {"CBB_12", 786, {Id::FixAnyFonts}},
    {"CBC_00", 1536, {Id::BookFontName}}, {"CBC_01", 1541, {Id::BookFontSize}},
    {"CBC_02", 0, {Id::BookBold, Id::BookItalic, Id::BookUnderline, Id::BookStrikeOut}},
    {"CBC_03", 1540, {Id::BookFontColor}}, {"CBC_04", 1568, {Id::BookFontColorHeader}},
    {"CBC_05", 1569, {Id::BookFontColorFirstLetter}}, {"CBC_06", 1570, {Id::BookBackColorSelected}},
    {"CBC_07", 1553, {Id::BookKerning}}, {"CBC_08", 1538, {Id::BookInterval}},
    {"CBC_09", 1554, {Id::BookParagInterval}}, {"CBC_10", 1556, {Id::BookFirstLineIndent}},
    {"CBD_00", 263, {Id::ScrollTextFormat}}, {"CBD_01", 264, {Id::ScrollProportional}},
    {"CBD_02", 285, {Id::ScrollSpaces}}, {"CBD_03", 287, {Id::ScrollHyphen}},
    {"CBD_04", 271, {Id::ReadingMode}}, {"CBD_10", 299, {Id::ScrollSkin}},
    {"CBD_05", 274, {Id::ScrollAlign}}, {"CBD_06", 259, {Id::ScrollAntialiasing}},
    {"CBD_07", 266, {Id::AntiFlicker}}, {"CBD_08", 265, {Id::ScrollMode}}, {"CBD_09", 267, {Id::SuperScroll}},
    {"CBE_00", 1287, {Id::BookTextFormat}}, {"CBE_01", 1288, {Id::BookProportional}},
    {"CBE_02", 286, {Id::BookSpaces}}, {"CBE_03", 288, {Id::BookHyphen}}, {"CBE_04", 23, {Id::BookSkin}},
    {"CBE_05", 1298, {Id::BookAlign}}, {"CBE_06", 1283, {Id::BookAntialiasing}},
    {"CBF_00", 258, {Id::ConstantSpeed}}, {"CBF_01", 256, {Id::LinesPerSec}},
    {"CBF_02", 257, {Id::CharsPerSec, Id::CharsPerSecImage}}, {"CBF_03", 268, {Id::MaxScrollSpeed}},
    {"CBF_04", 302, {Id::SkipScrollFrames}},
    {"CBG_01", 273, {Id::CacheSize}}, {"CBG_02", 29, {Id::DiskCache}}, {"CBG_04", 283, {}},
    {"CBG_05", 64, {Id::ColorCorrection, Id::Brightness, Id::Contrast, Id::Gamma}},
    {"CBG_06", 96, {Id::AlarmSound, Id::AlarmContinuous, Id::BatteryAlarm, Id::BatteryAlarmLevel}},
    {"CBH_00", 269, {Id::TextCrop}}, {"CBH_01", 272, {Id::QualityPriority}}, {"CBH_02", 279, {Id::ScrollTheTitle}},
    {"CBH_03", 294, {Id::TextMovement}}, {"CBH_04", 300, {Id::TeleMainMonitor, Id::TeleSecondMonitor}},
    {"CBH_05", 289, {Id::TextSelection}}, {"CBH_06", 277, {Id::HideToolBar}}, {"CBH_07", 290, {Id::ClockMode}},
    {"CBH_08", 282, {Id::Confirmations}}, {"CBH_09", 291, {Id::MouseWheel}}, {"CBH_10", 292, {Id::BiDiMode}},
    {"CBH_11", 295, {Id::StopOnFocusLoss}}, {"CBH_12", 297, {Id::DisableStyles}},
    {"CBH_14", 298, {Id::ImageUpScale, Id::HQScale}}, {"CBH_15", 303, {Id::Clock24}},
    {"CBJ_00", 80, {Id::ProgressBarEnabled}}, {"CBJ_01", 81, {Id::ProgressBarWidth}},
    {"CBJ_02", 82, {Id::ProgressBarBackColor, Id::ProgressBarColor}},
    {"CBK_00", 84, {Id::NavigationBarEnabled}}, {"CBK_01", 85, {Id::NavigationBarWidth}},
    {"CBK_02", 86, {Id::NavigationBarBackColor, Id::NavigationBarCursorColor, Id::NavigationBarBookmarkColor}},
    {"CBL_00", 112, {Id::SpeechInterface, Id::SpeechOutput, Id::SpeechEngine, Id::SpeechIdle, Id::SpeechXml,
                     Id::SpeechShowSentence}},
    {"CBL_01", 115, {Id::Sapi4Volume, Id::Sapi5Volume, Id::Sapi4Speed, Id::Sapi5Speed, Id::Sapi4Pitch, Id::Sapi5Pitch}},
    {"CBL_02", 128, {Id::PronunciationDictionary}},
};

// The attribute boxes set their own flag. Sending them down the last branch would put ID 0 into
// the choice.
ProfileChoice ChoiceOfBox(const BoxCase& c) {
    ProfileChoice choice;
    const std::string box = c.box;
    if (box == "CBA_02")
        choice.propAttributes = true;
    else if (box == "CBB_02")
        choice.fixAttributes = true;
    else if (box == "CBC_02")
        choice.bookAttributes = true;
    else
        choice.ids.insert(c.tag);
    return choice;
}

// Counts how often the apply calls back. The functions from Get hold a pointer to this object, so
// it must outlive the call they are passed to.
struct Hooks {
    int menus = 0;
    int dictionaries = 0;
    ProfileHooks Get() {
        return {[this] { ++menus; }, [this] { ++dictionaries; }};
    }
};

// Shared by the tests that count change events, so each of them sets it to 0 just before the call
// it measures.
int generalEvents = 0;
void CountGeneral(void*, int) {
    ++generalEvents;
}

TEST(ProfileSettings, TheEditorsBoxesStandForTheirSettings) {
    std::map<std::string, uint32_t> tags;
    for (const ProfileBox& box : ProfileItemBoxes())
        tags[box.name] = box.tag;
    // The size is checked first, so a box added to the editor without a row in kBoxCases fails
    // here and is not silently left out of the loop.
    ASSERT_EQ(tags.size(), kBoxCases.size());
    for (const BoxCase& c : kBoxCases)
        EXPECT_EQ(tags[c.box], c.tag) << c.box;
}

// Each box alone: stored from settings that all differ from their defaults, applied to factory
// settings, it changes its own settings and nothing else.
TEST(ProfileSettings, EachBoxStoresAndAppliesItsSettingsAlone) {
    // The source differs from the factory settings in the rows AllChanged touches, so a setting
    // that was not carried over is seen. The exception is the quality priority, equal on both
    // sides: for CBH_01 this test shows only that nothing else changes.
    const QivOptions source = AllChanged();
    const ShortcutTables sourceShortcuts = ChangedShortcuts();
    for (const BoxCase& c : kBoxCases) {
        QivOpt store;
        const QivOpt& profile = StoreProfile(store, 7, "name", ChoiceOfBox(c), source, sourceShortcuts);
        EXPECT_EQ(profile.GetTextAnsi(), "name");
        // The choice is read back from the stored profile alone, which is what lets the editor
        // reopen a profile with the right boxes ticked.
        EXPECT_EQ(ChoiceOfProfile(profile), ChoiceOfBox(c)) << c.box;
        QivOptions target = Defaults();
        const QivOptions before = target;
        ShortcutTables shortcuts;
        Hooks hooks;
        ApplyProfileSettings(profile, target, shortcuts, hooks.Get());
        for (const QivOptionField& f : QivOptionFields()) {
            if (!IsSavedSetting(f))
                continue;
            // A chosen setting must now equal the source, any other saved one the state before.
            // Walking the whole settings table also catches a write to a setting that the box does
            // not stand for.
            const bool chosen = std::find(c.settings.begin(), c.settings.end(), f.Id) != c.settings.end();
            EXPECT_TRUE(SameSetting(target, chosen ? source : before, f.Id)) << c.box << " " << f.Name;
        }
        // 283 is the tag of the shortcut box. For the other boxes the tables must stay at the
        // built-in codes they start with, and the menus hook must not run.
        const bool shortcutBox = c.tag == 283;
        EXPECT_EQ(shortcuts.reader, shortcutBox ? sourceShortcuts.reader : DefaultReaderShortcuts) << c.box;
        EXPECT_EQ(shortcuts.library, shortcutBox ? sourceShortcuts.library : DefaultLibraryShortcuts) << c.box;
        EXPECT_EQ(hooks.menus, shortcutBox ? 1 : 0) << c.box;
        EXPECT_EQ(hooks.dictionaries, c.tag == 128 ? 1 : 0) << c.box;
    }
}

TEST(ProfileSettings, AProfileOfEveryGroupNotifiesOnce) {
    const QivOptions source = AllChanged();
    QivOpt store;
    // The three flags stand in for the attribute boxes, whose tag is 0 and which the loop below
    // therefore skips.
    ProfileChoice all{{}, true, true, true};
    for (const BoxCase& c : kBoxCases)
        if (c.tag != 0)
            all.ids.insert(c.tag);
    // 284 is not the tag of any row in kBoxCases, so the loop does not bring it.
    all.ids.insert(284);
    const QivOpt& profile = StoreProfile(store, 1, "all", all, source, ShortcutTables{});
    QivOptions target = Defaults();
    // Hooked up after Defaults has filled the settings, so only the apply is counted.
    target.OnChange = {&CountGeneral, nullptr};
    generalEvents = 0;
    ShortcutTables shortcuts;
    // The hooks are left empty although the profile holds the shortcuts and the dictionary, so the
    // apply must do without them.
    ApplyProfileSettings(profile, target, shortcuts, {});
    // One event for the whole profile, however many settings it changes; HoldCount must be back at
    // 0 afterwards.
    EXPECT_EQ(generalEvents, 1);
    EXPECT_EQ(target.HoldCount, 0);
    EXPECT_EQ(target.BookMode, source.BookMode);
    EXPECT_EQ(target.PropFontName, source.PropFontName);
}

// Under the speed priority the gated settings keep their values, until 272 = 1 switches the
// priority on in its turn: 259 to 271 come before it, 294 and 1283 after.
TEST(ProfileSettings, ThePriorityCountsInIdOrder) {
    QivOpt profile;
    // IDs of the gated settings with the value the profile gives each. The map's order does not
    // decide anything: the apply has to go by ID whatever order the children were added in.
    const std::map<uint32_t, int> gated = {{259, 1}, {265, 2}, {266, 1}, {267, 1}, {269, 0}, {271, 2}, {294, 1}, {1283, 1}};
    for (const auto& [id, value] : gated)
        profile.SetChildInt(id, value);
    struct Case {
        uint8_t priority;
        bool withSwitch;
        std::set<uint32_t> stored;
    };
    // With the quality priority on, the eight values are taken. Under speed none is. With the
    // switch added, 272 comes after 271 and before 294, so only 294 and 1283 find the priority
    // already changed.
    const Case cases[] = {
        {1, false, {259, 265, 266, 267, 269, 271, 294, 1283}},
        {0, false, {}},
        {0, true, {294, 1283}},
    };
    for (const Case& c : cases) {
        QivOpt p;
        // A copy for each case, so the 272 added for one does not reach the next.
        p.CopyFrom(profile);
        if (c.withSwitch)
            p.SetChildBool(272, 1);
        QivOptions target = Defaults();
        {
            QivOptionsLoading loading(target);
            // The starting priority is set before the snapshot is taken, since what the gated
            // getters report depends on it.
            target.SetQualityPriority(c.priority);
        }
        const QivOptions before = target;
        ShortcutTables shortcuts;
        ApplyProfileSettings(p, target, shortcuts, {});
        for (const auto& [id, value] : gated) {
            // The profile knows a setting by its file ID and the getter wants the field's own Id,
            // so the row is looked up in the table first.
            const QivOptionField* field = nullptr;
            for (const QivOptionField& f : QivOptionFields())
                if (f.FileId == id)
                    field = &f;
            ASSERT_NE(field, nullptr);
            const int64_t want = c.stored.count(id) ? value : before.GetInt(field->Id);
            EXPECT_EQ(target.GetInt(field->Id), want) << field->Name << " priority " << int(c.priority);
        }
    }
}

TEST(ProfileSettings, FormsOfTheirOwnAndRecordsApplyAsWritten) {
    QivOpt profile;
    QivOpt* speed = profile.SetChildInt(257, 44);
    speed->SetChildInt(309, 66);
    speed->SetChildInt(310, 99);  // not a child the form names
    profile.SetChildInt(298, 150)->SetChildInt(306, 1);
    // Both monitors share one number, the main one in the low byte and the second one above it:
    // 513 = 2 * 256 + 1 gives main 1 and second 2.
    profile.SetChildInt(300, 513);
    QivOpt* colours = profile.FindOrAddChild(82);
    // Only one of the two colours in record 82 is given, so the background colour has to keep its
    // default: a record changes the children it holds and nothing more.
    colours->SetChildColor(83, 0x123456);
    colours->SetChildInt(99, 5);  // unlisted: ignored
    profile.FindOrAddChild(64)->SetChildDouble(67, 2.5);
    profile.SetChildInt(129, 0x4046);  // the profile's shortcut: no setting
    profile.SetChildInt(4000, 7);      // no group lists it
    profile.SetChildInt(309, 12);      // a child of 257's form, not a setting of its own
    QivOptions target = Defaults();
    ShortcutTables shortcuts;
    ApplyProfileSettings(profile, target, shortcuts, {});
    EXPECT_EQ(target.CharsPerSec, 44);
    EXPECT_EQ(target.CharsPerSecImage, 66);
    EXPECT_EQ(target.ImageUpScale, 150);
    EXPECT_EQ(target.HQScale, 1);
    EXPECT_EQ(target.TeleMainMonitor, 1);
    EXPECT_EQ(target.TeleSecondMonitor, 2);
    EXPECT_EQ(target.ProgressBarColor, 0x123456u);
    EXPECT_EQ(target.ProgressBarBackColor, Defaults().ProgressBarBackColor);
    EXPECT_EQ(target.Gamma, 2.5);
    EXPECT_EQ(target.ColorCorrection, 0);

    // Stored, the three forms come back as the configuration's separate settings do not.
    QivOpt store;
    // Stored from the settings and not copied from the profile applied above, so record 82 now
    // holds both colours although only one was given there.
    const QivOpt& stored = StoreProfile(store, 3, "x", ProfileChoice{{257, 298, 300, 82}}, target, shortcuts);
    EXPECT_EQ(stored.FindChild(257)->GetInt(), 44);
    EXPECT_EQ(stored.FindChild(257)->GetChildInt(309, -1), 66);
    EXPECT_EQ(stored.FindChild(298)->GetChildInt(306, -1), 1);
    EXPECT_EQ(stored.GetChildInt(300, -1), 513);
    // A record such as 82 has no value of its own; its data lies in its children.
    EXPECT_EQ(stored.FindChild(82)->ValueLength(), 0u);
    EXPECT_EQ(stored.FindChild(82)->ChildCount(), 2);
    // 309 was found under 257 above and must not appear beside it as well.
    EXPECT_EQ(stored.FindChild(309), nullptr);
}

TEST(ProfileSettings, TheShortcutRecordStartsFromTheBuiltInCodes) {
    ShortcutTables shortcuts = ChangedShortcuts();
    // A third changed entry, away from the ends, so that the return to the built-in codes is seen
    // in the middle of the table too.
    shortcuts.reader[5] = {0x41, 0x42};
    Hooks hooks;
    QivOpt empty;
    // A record without children is still a record: it resets both tables and rebuilds the menus
    // once.
    empty.FindOrAddChild(283);
    QivOptions target = Defaults();
    ApplyProfileSettings(empty, target, shortcuts, hooks.Get());
    EXPECT_EQ(shortcuts.reader, DefaultReaderShortcuts);
    EXPECT_EQ(shortcuts.library, DefaultLibraryShortcuts);
    EXPECT_EQ(hooks.menus, 1);

    QivOpt profile;
    QivOpt* record = profile.FindOrAddChild(283);
    // A code's ID is the table's base plus twice the index, plus 1 for the second code. Readers
    // start at 1024 and the library at 1154, so reader 33 second is 1024 + 66 + 1 = 1091 and
    // library 49 second is 1154 + 98 + 1 = 1253.
    record->SetChildInt(1025, 0x12345);  // reader 0, second code, cut to 16 bits
    record->SetChildInt(1091, 0x4044);   // reader 33, second
    record->SetChildInt(1155, 0x70);     // library 0, second
    record->SetChildInt(1253, 0x71);     // library 49, second
    // IDs just outside the tables: 1023 lies before the first reader code, 1092 and 1093 after the
    // last one, 1254 and 1255 after the last library code.
    for (uint32_t ignored : {1092u, 1093u, 1254u, 1255u, 1023u})
        record->SetChildInt(ignored, 0x75);
    ApplyProfileSettings(profile, target, shortcuts, hooks.Get());
    // 0x12345 loses its upper bits and becomes 0x2345. The first code was not in the record, so it
    // is the built-in one and not what the table held before.
    EXPECT_EQ(shortcuts.reader[0], (ShortcutEntry{DefaultReaderShortcuts[0].first, 0x2345}));
    EXPECT_EQ(shortcuts.reader[33].second, 0x4044);
    EXPECT_EQ(shortcuts.library[0].second, 0x70);
    EXPECT_EQ(shortcuts.library[49].second, 0x71);
    for (int i = 1; i < 33; ++i)
        EXPECT_EQ(shortcuts.reader[size_t(i)], DefaultReaderShortcuts[size_t(i)]) << i;

    // Written, the record holds all 168 halves, zeros included.
    QivOpt store;
    const QivOpt& stored = StoreProfile(store, 1, "k", ProfileChoice{{283}}, target, shortcuts);
    // 34 reader and 50 library entries with two codes each: 68 + 100 = 168.
    EXPECT_EQ(stored.FindChild(283)->ChildCount(), 168);
    EXPECT_NE(stored.FindChild(283)->FindChild(1024 + 2 * 18), nullptr) << "an empty action is written";
}

// Under the speed priority a stored profile holds what the gated getters report.
TEST(ProfileSettings, StoringUnderTheSpeedPriorityWritesWhatTheGettersReport) {
    QivOptions source = AllChanged();
    {
        QivOptionsLoading loading(source);
        // The values set after this differ from what the getters give under speed: scroll mode 3
        // is reported as 1, text movement 0 as 1 and reading mode 2 as 0. The stored profile must
        // hold the reported ones.
        source.SetQualityPriority(0);
        source.SetScrollMode(3);
        source.SetTextMovement(0);
        source.SetReadingMode(2);
    }
    QivOpt store;
    const QivOpt& p =
        StoreProfile(store, 1, "s", ProfileChoice{{259, 265, 266, 267, 269, 271, 294, 1283}}, source, ShortcutTables{});
    const std::map<uint32_t, int> reported = {{259, 0}, {265, 1}, {266, 0}, {267, 0}, {269, 0}, {271, 0}, {294, 1}, {1283, 0}};
    for (const auto& [id, value] : reported)
        EXPECT_EQ(p.GetChildInt(id, -1), value) << id;
}

// The reset against the settings table: every setting its default but those it leaves.
TEST(ProfileSettings, TheResetGivesTheTablesDefaultsButLeavesSpeechDictionariesBatteryAndSkipFrames) {
    QivOptions options = AllChanged();
    {
        QivOptionsLoading loading(options);
        // Speed is chosen beforehand so that the reset has to bring the quality priority back as
        // well.
        options.SetQualityPriority(0);
        options.SetBookAuthor(QivWideString(u"Автор"));
    }
    // These two are compared by themselves at the end, where the reset must give 0 and 100.
    options.RightToLeft = 1;
    options.PageCount = 7;
    const QivOptions before = options;
    ShortcutTables shortcuts = ChangedShortcuts();
    Hooks hooks;
    // Set after the snapshot and the changes above, so that the count covers the reset alone.
    options.OnChange = {&CountGeneral, nullptr};
    generalEvents = 0;
    ResetSettings(options, shortcuts, hooks.Get());
    const QivOptions defaults = Defaults();
    // File IDs the reset must leave as they were: 112 to 123 and 128 for speech and its
    // dictionary, 100 and 101 for the battery, 302 for skipped frames.
    const std::set<uint32_t> kept = {112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 128, 100, 101, 302};
    for (const QivOptionField& f : QivOptionFields()) {
        // Rows that are not saved belong to the running program and not to the configuration, so
        // the reset must not touch them.
        if (f.Has(QivOptionTrait::NotSaved)) {
            EXPECT_TRUE(SameSetting(options, before, f.Id)) << f.Name;
            continue;
        }
        EXPECT_TRUE(SameSetting(options, kept.count(f.FileId) ? before : defaults, f.Id)) << f.Name;
    }
    EXPECT_EQ(options.RightToLeft, 0);
    EXPECT_EQ(options.PageCount, 100);
    EXPECT_EQ(options.Loading, 0);
    EXPECT_EQ(shortcuts.reader, DefaultReaderShortcuts);
    EXPECT_EQ(shortcuts.library, DefaultLibraryShortcuts);
    EXPECT_EQ(hooks.menus, 1);
    EXPECT_EQ(generalEvents, 1);
}

// A file that cannot be opened gives an empty list and no error, so the caller has to check that
// it got lines.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Used to build the text that the Python decoder compares with, which is in UTF-8.
std::string Utf8(const QivWideString& text) {
    return QString::fromStdU16String(std::u16string(text.View())).toStdString();
}

// Takes UTF-8, as the literals in this file are, and gives the single-byte text that profile names
// are stored in.
std::string Ansi(const std::string& utf8) {
    const std::u16string text = QString::fromStdString(utf8).toStdU16String();
    return QivWideString(std::u16string_view(text)).ToAnsiString();
}

TEST(ProfileList, NamesSortAsTheRussianCollationWithoutCase) {
    const std::string data = std::string(QIV_SOURCE_DIR) + "/tests/app/data/";
    const std::vector<std::string> names = ReadLines(data + "profile_names.txt");
    const std::vector<std::string> expected = ReadLines(data + "profile_names_ru_sorted.txt");
    ASSERT_EQ(names.size(), expected.size());
    // Two missing files would be equal in size, both 0; this line makes that a failure.
    ASSERT_GT(names.size(), 20u);
    QivOpt store;
    // The IDs run 1, 4, 7 and so on in the order of the unsorted file, so a list left in ID order
    // does not pass.
    for (size_t i = 0; i < names.size(); ++i)
        store.FindOrAddChild(uint32_t(i) * 3 + 1)->SetTextAnsi(Ansi(names[i]));
    const std::vector<std::string> entries = ProfileListEntries(store, "Reset");
    ASSERT_EQ(entries.size(), names.size() + 1);
    EXPECT_EQ(entries[0], "Reset");
    // Shifted by one, because entry 0 is the reset entry, which stays first and takes no part in
    // the sorting.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(entries[i + 1], Ansi(expected[i])) << i;
}

TEST(ProfileList, DuplicateNamesApplyTheLowerIdAndSelectTheHighestIndex) {
    const std::string night = Ansi("Ночь"), small = Ansi("ночь");
    QivOpt store;
    // Added out of ID order, 9 before 4 before 2, so that the lookup has to go by ID and not by
    // the order of adding: of the two profiles named Ночь it must find 4.
    store.FindOrAddChild(9)->SetTextAnsi(night);
    store.FindOrAddChild(4)->SetTextAnsi(night);
    store.FindOrAddChild(2)->SetTextAnsi(small);
    store.FindOrAddChild(6)->SetTextAnsi("Reset");  // named like the first entry: an ordinary profile
    const std::vector<std::string> entries = ProfileListEntries(store, "Reset");
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(FindProfileByName(store, night)->Id(), 4u);
    EXPECT_EQ(FindProfileByName(store, small)->Id(), 2u);
    EXPECT_EQ(FindProfileByName(store, Ansi("НОЧЬ")), nullptr) << "case counts in names";
    // Equal names without regard to case keep their ID order: ночь (2), Ночь (4), Ночь (9).
    EXPECT_EQ(entries, (std::vector<std::string>{"Reset", small, night, night, "Reset"}));
    // The entries are Reset, ночь, Ночь, Ночь, Reset, so Ночь stands at 2 and 3 and the higher
    // index wins. For the same reason "Reset" selects the profile at 4 and not the reset entry at
    // 0. An empty or unknown name selects nothing, which is -1.
    EXPECT_EQ(ProfileListSelection(entries, night), 3);
    EXPECT_EQ(ProfileListSelection(entries, "Reset"), 4);
    EXPECT_EQ(ProfileListSelection(entries, ""), -1);
    EXPECT_EQ(ProfileListSelection(entries, "none"), -1);
}

TEST(ProfileList, NamesAreTrimmedOfControlsAndBlanks) {
    // Bytes up to the blank are cut at both ends, and a blank inside the name stays. The Cyrillic
    // case guards the comparison: its bytes lie above 0x7F, and read as signed chars they would
    // count as less than a blank and be trimmed.
    const std::pair<std::string, std::string> cases[] = {
        {"  name ", "name"}, {"\t\x01name\x1f", "name"}, {"   ", ""}, {"", ""}, {"a b", "a b"},
        {Ansi(" Ёж "), Ansi("Ёж")}, {"\xA0x\xA0", "\xA0x\xA0"}};  // 0xA0 is a letter-like byte of 1251
    for (const auto& [name, trimmed] : cases)
        EXPECT_EQ(TrimProfileName(name), trimmed);
}

// Profiles from a crafted file: any IDs, sizes and nesting apply without a fault.
TEST(ProfileSettings, CraftedProfilesApplyWithoutFault) {
    std::mt19937 random(50);
    for (int round = 0; round < 40; ++round) {
        QivOpt profile;
        for (int n = 0; n < 200; ++n) {
            // About a quarter of the IDs come from the full 32-bit range and the rest from 0 to
            // 1699, where the settings lie, so that many of them meet real settings with the wrong
            // data.
            const uint32_t id = random() % 4 == 0 ? uint32_t(random()) : uint32_t(random() % 1700);
            // Between 0 and 12 random bytes: empty values, and lengths that fit no number, are
            // among them.
            std::vector<uint8_t> bytes(random() % 13);
            for (uint8_t& b : bytes)
                b = uint8_t(random());
            QivOpt* child = profile.SetChildBinary(id, bytes.data(), uint32_t(bytes.size()));
            // Up to three nested children, so that settings which expect a plain value also meet
            // children, and records meet ones they do not list.
            for (int k = int(random() % 4); k > 0; --k)
                child->SetChildBinary(uint32_t(random() % 1300), bytes.data(), uint32_t(bytes.size()));
        }
        QivOpt* shortcuts = profile.FindOrAddChild(283);
        // Covers the shortcut IDs 1024 to 1253 and thousands on either side, none of which may
        // lead to a write outside the tables.
        for (uint32_t id = 0; id < 5000; ++id)
            shortcuts->SetChildInt(id, int32_t(random()));
        QivOptions target = Defaults();
        ShortcutTables tables;
        ApplyProfileSettings(profile, target, tables, {});
        EXPECT_EQ(target.HoldCount, 0);
        // Whatever number the profile held for the text formats, the settings must not end above
        // 1.
        EXPECT_LE(target.ScrollTextFormat, 1);
        EXPECT_LE(target.BookTextFormat, 1);
    }
}

// The profile store as a save writes it, read by the configuration's Python decoder.
TEST(ProfileSettings, ASavedProfileReadsBackInThePythonDecoder) {
    testsupport::TempDir dir;
    QivOptions options = AllChanged();
    QivOpt profiles;
    ShortcutTables shortcuts;
    // Only the attributes of the first font group are chosen, which is why the expected text has
    // 519 and 528 but lists 775 as missing.
    ProfileChoice all{{}, true, false, false};
    for (uint32_t id : {512u, 257u, 298u, 300u, 64u, 82u, 96u, 112u, 115u, 283u, 23u})
        all.ids.insert(id);
    StoreProfile(profiles, 7, Ansi("Ночной"), all, options, shortcuts);
    // A second profile with a high ID and nothing but a name, to show that a profile without
    // settings is saved too.
    profiles.FindOrAddChild(65535)->SetTextAnsi(Ansi("Ёлка"));
    // A global flag, lifted for this one save and set again right after it, so that other tests in
    // the process find it as it was.
    NoSaveFlag = false;
    GlobalConfig config;
    ConfigSaveSources sources;
    sources.profiles = &profiles;
    sources.shortcuts = &shortcuts;
    // The folder is handed over with its closing slash.
    const QivWideString folder(QString::fromStdString(dir.Path().string() + "/").toStdU16String());
    // The result is an optional error, so no value means the save went through.
    EXPECT_FALSE(SaveGlobalConfig(config, options, sources, folder).has_value());
    NoSaveFlag = true;

    // Each line names a path of IDs, then the kind and value expected there, or missing, empty or
    // a count of children. 2304 is the node that holds the profiles, so 2304/7/257/309 is the
    // image speed under the text speed of profile 7. The monitors come as one number, main + 256 *
    // second, and 301 is therefore missing. 1060 is 1024 + 2 * 18, an action without a code,
    // written as 0.
    std::string expected =
        "2304/7 text Ночной\n2304/65535 text Ёлка\n2304 count 2\n"
        "2304/7/512 text " + Utf8(QivWideString::FromAnsiString(options.PropFontName)) + "\n" +
        "2304/7/519 byte 1\n2304/7/528 byte 1\n2304/7/775 missing\n"
        "2304/7/257 int " + std::to_string(options.CharsPerSec) + "\n" +
        "2304/7/257/309 int " + std::to_string(options.CharsPerSecImage) + "\n" +
        "2304/7/298 int " + std::to_string(options.ImageUpScale) + "\n" +
        "2304/7/298/306 int " + std::to_string(options.HQScale) + "\n" +
        "2304/7/300 int " + std::to_string(options.TeleMainMonitor + 256 * options.TeleSecondMonitor) + "\n" +
        "2304/7/301 missing\n2304/7/309 missing\n"
        "2304/7/64 empty\n2304/7/64 count 4\n2304/7/64/67 double 1.75\n"
        "2304/7/82 empty\n2304/7/82/83 colour " + std::to_string(int32_t(options.ProgressBarColor)) + "\n" +
        "2304/7/96 empty\n2304/7/96/96 wide " + Utf8(options.AlarmSound) + "\n" +
        "2304/7/112 empty\n2304/7/112 count 6\n2304/7/112/121 byte " + std::to_string(options.SpeechIdle) + "\n" +
        "2304/7/115 count 6\n2304/7/115/116 int " + std::to_string(options.Sapi5Volume) + "\n" +
        "2304/7/283 empty\n2304/7/283 count 168\n2304/7/283/1024 int 45\n2304/7/283/1060 int 0\n"
        "2304/7/283/1253 int 0\n2304/7/23 wide " + Utf8(options.BookSkin) + "\n";
    testsupport::WriteAll(dir / "expected.txt", expected);
    // The decoder reads the saved file without using any of the code under test, so a mistake made
    // alike in writing and reading cannot hide.
    const auto out = testsupport::Capture("/usr/bin/python3 " + std::string(QIV_SOURCE_DIR) +
                                          "/tests/app/data/profile_decode.py " + (dir / "Global.cfg") + " " +
                                          (dir / "expected.txt"));
    // Comparing the whole output means that anything the decoder prints besides OK appears in the
    // failure message.
    EXPECT_EQ(std::string(out.begin(), out.end()), "OK\n");
}

}  // namespace
