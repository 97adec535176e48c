/*
 * Moves settings between the live options, with their shortcut tables, and a profile's tree of
 * children, using the configuration IDs as the common key. ApplyChild reads one child and
 * StoreChosen writes one; the two branch on the same ID shapes (a record of several settings, the
 * shortcut record, three special forms, a plain setting), so a change to one needs its counterpart
 * in the other. The box table and the record table feed both directions, and PlainSettings turns
 * them once into a lookup map, the only state kept between calls. The rest resets the options,
 * works out which boxes a profile ticks, and finds, sorts and trims profile names.
 */
#include "options/profile_settings.h"

#include "book/options.h"
#include "book/options_store.h"
#include "common/records/property_record.h"
#include "platform/collation.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace {

using Id = QivOptionId;

// The tag must be a record's ID, one of the special IDs, or the ID of an option field with a
// stored form; any other nonzero tag makes the lookup in PlainSettings throw on first use. The
// numbers in the names have gaps (no CBG_03, no CBH_13), so a name cannot be computed from a
// position.
constexpr ProfileBox kBoxes[] = {
    {"CBA_00", 'A', 512}, {"CBA_01", 'A', 517},  {"CBA_02", 'A', 0},    {"CBA_03", 'A', 515},
    {"CBA_04", 'A', 516}, {"CBA_05", 'A', 544},  {"CBA_06", 'A', 545},  {"CBA_07", 'A', 546},
    {"CBA_08", 'A', 529}, {"CBA_09", 'A', 514},  {"CBA_10", 'A', 513},  {"CBA_11", 'A', 530},
    {"CBA_12", 'A', 532},
    {"CBB_00", 'B', 768}, {"CBB_01", 'B', 773},  {"CBB_02", 'B', 0},    {"CBB_03", 'B', 771},
    {"CBB_04", 'B', 772}, {"CBB_05", 'B', 800},  {"CBB_06", 'B', 801},  {"CBB_07", 'B', 802},
    {"CBB_08", 'B', 785}, {"CBB_09", 'B', 770},  {"CBB_10", 'B', 769},  {"CBB_11", 'B', 788},
    {"CBB_12", 'B', 786},
    {"CBC_00", 'C', 1536}, {"CBC_01", 'C', 1541}, {"CBC_02", 'C', 0},   {"CBC_03", 'C', 1540},
    {"CBC_04", 'C', 1568}, {"CBC_05", 'C', 1569}, {"CBC_06", 'C', 1570}, {"CBC_07", 'C', 1553},
    {"CBC_08", 'C', 1538}, {"CBC_09", 'C', 1554}, {"CBC_10", 'C', 1556},
    {"CBD_00", 'D', 263}, {"CBD_01", 'D', 264},  {"CBD_02", 'D', 285},  {"CBD_03", 'D', 287},
    {"CBD_04", 'D', 271}, {"CBD_05", 'D', 274},  {"CBD_06", 'D', 259},  {"CBD_07", 'D', 266},
    {"CBD_08", 'D', 265}, {"CBD_09", 'D', 267},  {"CBD_10", 'D', 299},
    {"CBE_00", 'E', 1287}, {"CBE_01", 'E', 1288}, {"CBE_02", 'E', 286}, {"CBE_03", 'E', 288},
    {"CBE_04", 'E', 23},  {"CBE_05", 'E', 1298}, {"CBE_06", 'E', 1283},
    {"CBF_00", 'F', 258}, {"CBF_01", 'F', 256},  {"CBF_02", 'F', 257},  {"CBF_03", 'F', 268},
    {"CBF_04", 'F', 302},
    {"CBG_01", 'G', 273}, {"CBG_02", 'G', 29},   {"CBG_04", 'G', 283},  {"CBG_05", 'G', 64},
    {"CBG_06", 'G', 96},
    {"CBH_00", 'H', 269}, {"CBH_01", 'H', 272},  {"CBH_02", 'H', 279},  {"CBH_03", 'H', 294},
    {"CBH_04", 'H', 300}, {"CBH_05", 'H', 289},  {"CBH_06", 'H', 277},  {"CBH_07", 'H', 290},
    {"CBH_08", 'H', 282}, {"CBH_09", 'H', 291},  {"CBH_10", 'H', 292},  {"CBH_11", 'H', 295},
    {"CBH_12", 'H', 297}, {"CBH_14", 'H', 298},  {"CBH_15", 'H', 303},
    {"CBJ_00", 'J', 80},  {"CBJ_01", 'J', 81},   {"CBJ_02", 'J', 82},
    {"CBK_00", 'K', 84},  {"CBK_01", 'K', 85},   {"CBK_02", 'K', 86},
    {"CBL_00", 'L', 112}, {"CBL_01", 'L', 115},  {"CBL_02", 'L', 128},
};

// Records of several settings; the first child carries the record's own ID.
struct SettingsRecord {
    // ID of the profile child that holds the record; it equals a box tag, so one tick covers the
    // whole list.
    uint32_t id;
    // The settings kept one level down, each as a child of the record under its own ID.
    std::vector<Id> settings;
};
const SettingsRecord kRecords[] = {
    {64, {Id::ColorCorrection, Id::Brightness, Id::Contrast, Id::Gamma}},
    {82, {Id::ProgressBarBackColor, Id::ProgressBarColor}},
    {86, {Id::NavigationBarBackColor, Id::NavigationBarCursorColor, Id::NavigationBarBookmarkColor}},
    {96, {Id::AlarmSound, Id::AlarmContinuous, Id::BatteryAlarm, Id::BatteryAlarmLevel}},
    {112, {Id::SpeechInterface, Id::SpeechOutput, Id::SpeechEngine, Id::SpeechIdle, Id::SpeechXml,
           Id::SpeechShowSentence}},
    {115, {Id::Sapi4Volume, Id::Sapi5Volume, Id::Sapi4Speed, Id::Sapi5Speed, Id::Sapi4Pitch, Id::Sapi5Pitch}},
};

// The font-attribute boxes' settings: bold, italic, underline, strike-out.
const std::array<Id, 4> kPropAttributes = {Id::PropBold, Id::PropItalic, Id::PropUnderline, Id::PropStrikeOut};
const std::array<Id, 4> kFixAttributes = {Id::FixBold, Id::FixItalic, Id::FixUnderline, Id::FixStrikeOut};
const std::array<Id, 4> kBookAttributes = {Id::BookBold, Id::BookItalic, Id::BookUnderline, Id::BookStrikeOut};

// IDs with a form of their own: a value and one child, or two settings packed in one int.
constexpr uint32_t kCharsPerSecId = 257, kCharsPerSecImageId = 309;
constexpr uint32_t kUpScaleId = 298, kHQScaleId = 306;
// The main monitor is in the low byte and the second one in the next: main 1 and second 2 are kept
// as 1 + 256 * 2 = 513.
constexpr uint32_t kTeleprompterId = 300;
constexpr uint32_t kDictionariesId = 128;

uint32_t FileIdOf(Id id) {
    return QivOptionFieldOf(id).FileId;
}

// Null means that the ID is not a record of several settings; callers use this as the test that
// picks the branch.
const SettingsRecord* RecordOf(uint32_t id) {
    for (const SettingsRecord& record : kRecords)
        if (record.id == id)
            return &record;
    return nullptr;
}

// The settings a profile keeps as a child of its own, by configuration ID.
const std::map<uint32_t, Id>& PlainSettings() {
    // Built on the first call and shared from then on; the initialisation of a local static is
    // thread-safe.
    static const std::map<uint32_t, Id> settings = [] {
        std::map<uint32_t, Id> byFileId;
        // Fields without an ID or a stored form cannot be kept in a profile. emplace does not
        // overwrite, so the first field with a given ID wins.
        for (const QivOptionField& field : QivOptionFields())
            if (field.FileId != 0 && field.Stored != QivOptionKind::None)
                byFileId.emplace(field.FileId, field.Id);
        std::map<uint32_t, Id> plain;
        for (const ProfileBox& box : kBoxes) {
            const uint32_t tag = box.tag;
            // Records and the special IDs have branches of their own in ApplyChild and
            // StoreChosen, so they stay out of the map. at() throws for a tag that no stored field
            // has, which shows a wrong row in the box table at once.
            if (tag != 0 && !RecordOf(tag) && tag != kProfileShortcutsRecordId && tag != kCharsPerSecId &&
                tag != kUpScaleId && tag != kTeleprompterId)
                plain.emplace(tag, byFileId.at(tag));
        }
        // The view mode and the twelve font attributes have no tag in the box table, so they are
        // added by hand; without this, ApplyChild would pass over their children.
        plain.emplace(kProfileViewModeId, Id::BookMode);
        for (const auto* attributes : {&kPropAttributes, &kFixAttributes, &kBookAttributes})
            for (Id id : *attributes)
                plain.emplace(FileIdOf(id), id);
        return plain;
    }();
    return settings;
}

// Sets one setting from the child of record that carries its ID, in the type the setting is
// kept in (the configuration load's reading, text formats above 1 included).
void ApplySetting(Id id, const QivOpt& record, QivOptions& options) {
    LoadOptionSetting(QivOptionFieldOf(id), record, options, options);
}

void ApplyRecord(const SettingsRecord& settings, const QivOpt& record, QivOptions& options) {
    // Walks the children that are there rather than the list of settings, so a setting missing
    // from the record keeps its current value.
    for (const QivOpt* child = record.FirstChild(); child; child = record.NextChild(child))
        for (Id id : settings.settings)
            if (FileIdOf(id) == child->Id())
                ApplySetting(id, record, options);
}

// Applies one child by the shape its ID calls for. An ID that matches no branch, such as the
// profile's own shortcut codes 129 and 130, is passed over without effect.
void ApplyChild(const QivOpt& profile, const QivOpt& child, QivOptions& options, ShortcutTables& shortcuts,
                const ProfileHooks& hooks) {
    const uint32_t id = child.Id();
    if (const SettingsRecord* record = RecordOf(id)) {
        ApplyRecord(*record, child, options);
    } else if (id == kProfileShortcutsRecordId) {
        ReadShortcutRecord(child, shortcuts);
        // A hook may be left empty; calling an empty std::function would throw. The tables must be
        // read first, as the hook acts on their new content.
        if (hooks.applyMenuShortcuts)
            hooks.applyMenuShortcuts();
    } else if (id == kCharsPerSecId) {
        options.SetCharsPerSec(child.GetInt());
        // The image speed sits below the child that carries the text speed. When it is absent, the
        // current image speed stays.
        if (child.FindChild(kCharsPerSecImageId))
            ApplySetting(Id::CharsPerSecImage, child, options);
    } else if (id == kUpScaleId) {
        options.SetImageUpScale(child.GetInt());
        if (child.FindChild(kHQScaleId))
            ApplySetting(Id::HQScale, child, options);
    } else if (id == kTeleprompterId) {
        // Going through unsigned makes the shift well defined. 513 is 0x0201: the low byte gives
        // main monitor 1, the next byte second monitor 2; higher bits are dropped.
        const uint32_t monitors = uint32_t(child.GetInt());
        options.SetTeleMainMonitor(int32_t(monitors & 0xFF));
        options.SetTeleSecondMonitor(int32_t((monitors >> 8) & 0xFF));
    } else if (auto plain = PlainSettings().find(id); plain != PlainSettings().end()) {
        // Takes the profile, not the child, because the setting is looked up by its ID among the
        // children of the record passed in.
        ApplySetting(plain->second, profile, options);
        if (id == kDictionariesId && hooks.fillDictionaryLists)
            hooks.fillDictionaryLists();
    }
}

// What the gated settings' getters report under the speed priority, else the stored value.
int64_t ReportedValue(const QivOptions& options, Id id) {
    // Each case goes through the setting's getter. A setting newly marked Gated needs a case here,
    // or the default branch stores its raw value instead of the reported one.
    switch (id) {
    case Id::ReadingMode: return options.GetReadingMode();
    case Id::ScrollAntialiasing: return options.GetScrollAntialiasing();
    case Id::BookAntialiasing: return options.GetBookAntialiasing();
    case Id::AntiFlicker: return options.GetAntiFlicker();
    case Id::ScrollMode: return options.GetScrollMode();
    case Id::SuperScroll: return options.GetSuperScroll();
    case Id::TextCrop: return options.GetTextCrop();
    case Id::TextMovement: return options.GetTextMovement();
    default: return options.GetInt(id);
    }
}

void StoreSetting(Id id, const QivOptions& options, QivOpt& record) {
    const QivOptionField& field = QivOptionFieldOf(id);
    // Ungated settings are written straight from the options in their stored form; only the gated
    // ones take the detour through ReportedValue.
    if (!field.Has(QivOptionTrait::Gated)) {
        StoreOptionSetting(field, options, record);
        return;
    }
    const int64_t value = ReportedValue(options, id);
    // The stored kind decides the child's type, so that loading finds the form it expects.
    if (field.Stored == QivOptionKind::Byte)
        record.SetChildBool(field.FileId, uint8_t(value));
    else
        record.SetChildInt(field.FileId, int32_t(value));
}

void StoreChosen(uint32_t tag, const QivOptions& options, const ShortcutTables& shortcuts, QivOpt& profile) {
    if (const SettingsRecord* settings = RecordOf(tag)) {
        // An existing record is reused, so storing over a profile replaces the values without
        // adding a second child.
        QivOpt* record = profile.FindOrAddChild(tag);
        for (Id id : settings->settings)
            StoreSetting(id, options, *record);
    } else if (tag == kProfileShortcutsRecordId) {
        WriteShortcutRecord(shortcuts, *profile.FindOrAddChild(tag));
    } else if (tag == kCharsPerSecId) {
        QivOpt* child = profile.FindOrAddChild(tag);
        child->SetInt(options.CharsPerSec);
        child->SetChildInt(kCharsPerSecImageId, options.CharsPerSecImage);
    } else if (tag == kUpScaleId) {
        QivOpt* child = profile.FindOrAddChild(tag);
        child->SetInt(options.ImageUpScale);
        child->SetChildInt(kHQScaleId, options.HQScale);
    } else if (tag == kTeleprompterId) {
        // Packs the two monitors as ApplyChild unpacks them. The main monitor has to fit in 0 to
        // 255, or it would carry into the second one's byte.
        profile.SetChildInt(tag, int32_t(uint32_t(options.TeleMainMonitor) + 256u * uint32_t(options.TeleSecondMonitor)));
    } else if (auto plain = PlainSettings().find(tag); plain != PlainSettings().end()) {
        StoreSetting(plain->second, options, profile);
    }
}

bool HasAnyOf(const QivOpt& profile, const std::array<Id, 4>& settings) {
    // One of the four is enough to tick the box; storing with that box ticked then writes all
    // four.
    return std::any_of(settings.begin(), settings.end(),
                       [&](Id id) { return profile.FindChild(FileIdOf(id)) != nullptr; });
}

bool IsBlank(char c) {
    // The cast matters for Cyrillic names: where char is signed, the byte 0xC0 would be -64 and
    // count as blank, while unsigned it is 192.
    return static_cast<unsigned char>(c) <= 32;
}

// The settings the factory reset leaves as they are.
bool KeptByReset(const QivOptionField& field) {
    const uint32_t id = field.FileId;
    // Besides the listed IDs, settings marked NotSaved also keep their values.
    return field.Has(QivOptionTrait::NotSaved) || (id >= 112 && id <= 123) || id == kDictionariesId ||
           id == 100 || id == 101 || id == 302;
}

}  // namespace

std::span<const ProfileBox> ProfileItemBoxes() {
    return kBoxes;
}

void ApplyProfileSettings(const QivOpt& profile, QivOptions& options, ShortcutTables& shortcuts,
                          const ProfileHooks& hooks) {
    // Held until the function returns, so all children and the hooks they trigger run inside the
    // one hold.
    QivOptionsHold hold(options);
    for (const QivOpt* child = profile.FirstChild(); child; child = profile.NextChild(child))
        ApplyChild(profile, *child, options, shortcuts, hooks);
}

void ResetSettings(QivOptions& options, ShortcutTables& shortcuts, const ProfileHooks& hooks) {
    QivOptionsHold hold(options);
    {
        // The loading flag is up only within this inner block, so that the gated settings take
        // their defaults too, unlike when a profile is applied. It is down again before the
        // shortcuts are reset and the hook runs, while the hold lasts to the end.
        QivOptionsLoading loading(options);
        for (const QivOptionField& field : QivOptionFields()) {
            if (KeptByReset(field))
                continue;
            // Goes by the kind held in memory, not the stored kind used for saving. Wide texts
            // have no default of their own and become empty.
            switch (field.Kind) {
            case QivOptionKind::Int:
            case QivOptionKind::Byte:
            case QivOptionKind::Color: options.SetInt(field.Id, int64_t(field.DefaultNumber)); break;
            case QivOptionKind::Double: options.SetDouble(field.Id, field.DefaultNumber); break;
            case QivOptionKind::Wide: options.SetWide(field.Id, QivWideString()); break;
            case QivOptionKind::Ansi: options.SetAnsi(field.Id, field.DefaultText); break;
            case QivOptionKind::None: break;
            }
        }
        options.RightToLeft = 0;
    }
    shortcuts = ShortcutTables{};
    if (hooks.applyMenuShortcuts)
        hooks.applyMenuShortcuts();
}

QivOpt& StoreProfile(QivOpt& store, uint16_t id, const std::string& name, const ProfileChoice& choice,
                     const QivOptions& options, const ShortcutTables& shortcuts) {
    // Finding an existing child makes this serve both creating and modifying; in the second case
    // the name is overwritten, which also renames the profile.
    QivOpt& profile = *store.FindOrAddChild(id);
    profile.SetTextAnsi(name);
    // The set runs in ascending ID order and holds each ID once. An ID that no branch of
    // StoreChosen knows writes nothing.
    for (uint32_t tag : choice.ids)
        StoreChosen(tag, options, shortcuts, profile);
    const std::pair<bool, const std::array<Id, 4>*> attributes[] = {
        {choice.propAttributes, &kPropAttributes},
        {choice.fixAttributes, &kFixAttributes},
        {choice.bookAttributes, &kBookAttributes}};
    for (const auto& [chosen, settings] : attributes)
        if (chosen)
            for (Id setting : *settings)
                StoreSetting(setting, options, profile);
    return profile;
}

ProfileChoice ChoiceOfProfile(const QivOpt& profile) {
    ProfileChoice choice;
    // Tag 0 is skipped because it stands for the attribute boxes, which are worked out below from
    // their four IDs each.
    for (const ProfileBox& box : kBoxes)
        if (box.tag != 0 && profile.FindChild(box.tag))
            choice.ids.insert(box.tag);
    if (profile.FindChild(kProfileViewModeId))
        choice.ids.insert(kProfileViewModeId);
    choice.propAttributes = HasAnyOf(profile, kPropAttributes);
    choice.fixAttributes = HasAnyOf(profile, kFixAttributes);
    choice.bookAttributes = HasAnyOf(profile, kBookAttributes);
    return choice;
}

QivOpt* FindProfileByName(const QivOpt& store, const std::string& name) {
    for (QivOpt* profile = store.FirstChild(); profile; profile = store.NextChild(profile))
        if (profile->GetTextAnsi() == name)
            return profile;
    return nullptr;
}

std::vector<std::string> ProfileListEntries(const QivOpt& store, const std::string& resetText) {
    std::vector<std::string> names;
    // The count is clamped at 0 before the cast, since a negative one would become a huge size;
    // the extra place is for the reset entry.
    names.reserve(size_t(std::max(store.ChildCount(), 0)) + 1);
    for (const QivOpt* profile = store.FirstChild(); profile; profile = store.NextChild(profile))
        names.push_back(profile->GetTextAnsi());
    // Names that differ only in case compare as equal, and the stable sort leaves those in store
    // order.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return platform::AnsiCompareText(a, b) < 0;
    });
    // Inserted after sorting, so the reset entry stays at index 0 whatever its text is.
    names.insert(names.begin(), resetText);
    return names;
}

int ProfileListSelection(const std::vector<std::string>& entries, const std::string& name) {
    if (name.empty())
        return -1;
    // Searching from the end lets a profile named like the reset text win over entry 0. With the
    // entries Reset, Day, Day, the name Day gives 2.
    for (int i = int(entries.size()) - 1; i >= 0; --i)
        if (entries[size_t(i)] == name)
            return i;
    return -1;
}

std::string TrimProfileName(const std::string& name) {
    const auto first = std::find_if_not(name.begin(), name.end(), IsBlank);
    // base() turns the reverse position into the one just after the last character kept. For two
    // blanks, "My book" and one blank, first is 2 and last is 9, which leaves the seven characters
    // between.
    const auto last = std::find_if_not(name.rbegin(), name.rend(), IsBlank).base();
    // In an empty or all-blank name first is the end and last the beginning, so the test fails and
    // the result is empty instead of an invalid range.
    return first < last ? std::string(first, last) : std::string();
}
