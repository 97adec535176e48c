// The profile commands of the options panel. None of them writes the configuration: the profiles
// reach "Global.cfg" with its next save.

#include "app/main_profiles.h"

#include "app/global_config.h"
#include "options/options_panel.h"
#include "options/profile_editor.h"
#include "app/program_forms.h"
#include "book/options.h"
#include "common/records/property_record.h"
#include "platform/forms/key_codes.h"
#include "platform/forms/message_box.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

#include <optional>

namespace {

// Widens the 8-bit text to UTF-16 for Qt. AnsiOf goes the other way, so names can be kept and
// compared as 8-bit strings while the widgets show Unicode.
QString FromAnsi(const std::string& text) {
    return QString::fromStdU16String(std::u16string(QivWideString::FromAnsiString(text).View()));
}

std::string AnsiOf(const std::u16string& text) {
    return QivWideString(std::u16string_view(text)).ToAnsiString();
}

// A missing child and a stored 0 both give an empty text. Just the low 16 bits of the stored
// number count as the key code.
QString ShortcutChildText(const QivOpt& profile, uint32_t id) {
    const QivOpt* child = profile.FindChild(id);
    const uint16_t code = child ? uint16_t(child->GetInt()) : 0;
    return code != 0 ? platform::ShortcutText(code) : QString();
}

// A new profile's ID, which the commands take as 16 bits: the store's next one, or the lowest
// free one when that lies above 16 bits (a store from a crafted file), so that it never names
// another profile. Null when all 65,536 are taken.
QivOpt* AddProfileRecord(QivOpt& store) {
    QivOpt* added = store.AddChild();
    if (added->Id() <= 0xFFFF)
        return added;
    // The walk below relies on this delete also unlinking the record from the store; otherwise its
    // ID would still be among the children.
    delete added;
    uint32_t id = 0;
    // Counts up for as long as the children's IDs run 0, 1, 2 without a gap, which needs them in
    // ascending order. With IDs 0, 1 and 3, id reaches 2, meets 3 and stops, so 2 is used. With 0
    // to 65535 all taken, id ends at 65536 and the result is null.
    for (const QivOpt* p = store.FirstChild(); p && p->Id() == id && id <= 0xFFFF; p = store.NextChild(p))
        ++id;
    return id <= 0xFFFF ? store.FindOrAddChild(id) : nullptr;
}

}  // namespace

// FillProfileList looks up "ResetDefault" and the Delete all handler "Ask00", so the keys here
// must match theirs.
void SetProfileTexts(platform::FormTexts& texts) {
    texts.Set(platform::kEnglish, "ResetDefault", u"Reset All Settings by Default");
    texts.Set(platform::kRussian, "ResetDefault", u"Сбросить все настройки");
    texts.Set(platform::kEnglish, "Ask00", u"Are you sure, what you want to delete all profiles ?");
    texts.Set(platform::kRussian, "Ask00", u"Вы уверены, что хотите удалить все профили?");
}

MainProfiles::MainProfiles(platform::Form& window, OptionsPanel& panel, QivOptions& options, GlobalConfig& config,
                           ProgramForms& forms, ProfileHooks hooks)
    : window_(window), panel_(panel), options_(options), config_(config), forms_(forms), hooks_(std::move(hooks)) {
    // Qt raises activated when the user picks an entry, even the current one, and not when code
    // sets the index. Picking the same profile again therefore applies it again, and refilling the
    // list applies nothing.
    QObject::connect(panel.ComboBoxProfile, &QComboBox::activated, &window,
                     [this](int index) { ComboBoxProfileChange(index); });
    QObject::connect(panel.SpeedButtonProfileAdd, &QToolButton::clicked, &window, [this] { SpeedButtonProfileAddClick(); });
    QObject::connect(panel.SpeedButtonProfileDel, &QToolButton::clicked, &window, [this] { SpeedButtonProfileDelClick(); });
    QObject::connect(panel.SpeedButtonProfileEdit, &QToolButton::clicked, &window,
                     [this] { SpeedButtonProfileEditClick(); });
    QObject::connect(panel.SpeedButtonProfileDelAll, &QToolButton::clicked, &window,
                     [this] { SpeedButtonProfileDelAllClick(); });
}

// Points the editor at this configuration's profiles on each call, before the caller uses it. The
// result is null when there is no editor form, so callers check it.
TAA_Profile* MainProfiles::Editor() const {
    if (forms_.profileEditor)
        forms_.profileEditor->profiles = &config_.profiles;
    return forms_.profileEditor;
}

void MainProfiles::ApplyProfile(const QivOpt& profile) {
    ApplyProfileSettings(profile, options_, config_.shortcuts, hooks_);
}

void MainProfiles::ResetSettings() {
    ::ResetSettings(options_, config_.shortcuts, hooks_);
}

void MainProfiles::StoreProfile(uint16_t id, const std::string& name) {
    // The settings to store are those ticked in the editor at this moment. Without an editor
    // nothing is written, but the list is still refilled.
    if (TAA_Profile* editor = Editor())
        ::StoreProfile(config_.profiles, id, name, editor->Choice(), options_, config_.shortcuts);
    FillProfileList(name);
}

void MainProfiles::ProfileToDialog(const QivOpt& profile) {
    TAA_Profile* editor = Editor();
    if (!editor)
        return;
    editor->SetChoice(ChoiceOfProfile(profile));
    editor->Edit1->setText(FromAnsi(profile.GetTextAnsi()));
    editor->Edit2->setText(ShortcutChildText(profile, kProfileShortcut1Id));
    editor->Edit3->setText(ShortcutChildText(profile, kProfileShortcut2Id));
}

void MainProfiles::FillProfileList(const std::string& name) {
    // Entry 0 is the reset text and the profiles follow from 1. entries_ and the combo box are
    // filled in the same order, so an index in one is valid in the other.
    entries_ = ProfileListEntries(config_.profiles, AnsiOf(window_.GetText("ResetDefault")));
    QComboBox& list = *panel_.ComboBoxProfile;
    const QSignalBlocker quiet(list);
    list.clear();
    for (const std::string& entry : entries_)
        list.addItem(FromAnsi(entry));
    // Qt selects the first item added to an empty combo box, so the index is set explicitly here,
    // after the items are in.
    list.setCurrentIndex(ProfileListSelection(entries_, name));
}

QivOpt* MainProfiles::SelectedProfile() const {
    const int index = panel_.ComboBoxProfile->currentIndex();
    // Index -1 (nothing selected) and 0 (the reset entry) name no profile. With three entries,
    // only 1 and 2 pass.
    if (index < 1 || size_t(index) >= entries_.size())
        return nullptr;
    return FindProfileByName(config_.profiles, entries_[size_t(index)]);
}

void MainProfiles::ComboBoxProfileChange(int index) {
    if (index == 0) {
        ResetSettings();
        return;
    }
    if (index > 0 && size_t(index) < entries_.size())
        if (const QivOpt* profile = FindProfileByName(config_.profiles, entries_[size_t(index)]))
            ApplyProfile(*profile);
}

void MainProfiles::SpeedButtonProfileAddClick() {
    TAA_Profile* editor = Editor();
    if (!editor)
        return;
    editor->Mode = TAA_Profile::kModeCreate;
    if (editor->ShowModal() != platform::ModalResult::Ok)
        return;
    const std::string name = editor->ProfileName();
    // The record is made only after OK, so cancelling leaves no blank profile behind. When no
    // 16-bit ID is free, nothing is stored and the list stays as it was.
    if (QivOpt* added = AddProfileRecord(config_.profiles))
        StoreProfile(uint16_t(added->Id()), name);
}

void MainProfiles::SpeedButtonProfileDelClick() {
    TAA_Profile* editor = Editor();
    QivOpt* profile = SelectedProfile();
    if (!editor || !profile)
        return;
    editor->Mode = TAA_Profile::kModeDelete;
    // The editor is filled before it is shown, so the user confirms the deletion with the
    // profile's own settings in view.
    ProfileToDialog(*profile);
    if (editor->ShowModal() != platform::ModalResult::Ok)
        return;
    delete profile;
    // entries_ still holds the deleted name until this refill, which leaves nothing selected.
    FillProfileList(std::string());
}

void MainProfiles::SpeedButtonProfileEditClick() {
    TAA_Profile* editor = Editor();
    QivOpt* profile = SelectedProfile();
    if (!editor || !profile)
        return;
    editor->Mode = TAA_Profile::kModeModify;
    editor->EditedProfile = profile;
    ProfileToDialog(*profile);
    if (editor->ShowModal() != platform::ModalResult::Ok)
        return;
    // The ID is copied now because the record is deleted below; storing under the same ID keeps
    // the profile's identity.
    const auto id = uint16_t(profile->Id());
    // The profile is built anew from the ticked boxes; its shortcuts, which no box stands for,
    // stay with it (the shortcut editor is where they change).
    const QivOpt* first = profile->FindChild(kProfileShortcut1Id);
    const QivOpt* second = profile->FindChild(kProfileShortcut2Id);
    // Taken as values, since the child records do not outlast the profile. An empty optional means
    // the child was absent, which differs from a stored 0.
    const std::optional<int32_t> shortcut1 = first ? std::optional(first->GetInt()) : std::nullopt;
    const std::optional<int32_t> shortcut2 = second ? std::optional(second->GetInt()) : std::nullopt;
    delete profile;
    const std::string name = editor->ProfileName();
    StoreProfile(id, name);
    if (QivOpt* rebuilt = config_.profiles.FindChild(id)) {
        // Written back only if it was there before, so a profile without a shortcut does not gain
        // a child holding 0.
        if (shortcut1)
            rebuilt->SetChildInt(kProfileShortcut1Id, *shortcut1);
        if (shortcut2)
            rebuilt->SetChildInt(kProfileShortcut2Id, *shortcut2);
    }
}

void MainProfiles::SpeedButtonProfileDelAllClick() {
    // With Confirmations at 0 the question is skipped and the profiles are cleared at once.
    // Otherwise any answer but Yes keeps them.
    if (options_.Confirmations != 0 &&
        platform::MessageDlg(window_.GetText("Ask00"), platform::DialogType::Confirmation,
                             platform::kButtonYes | platform::kButtonNo) != platform::ModalResult::Yes)
        return;
    // Only the stored profiles go; settings already applied from one stay in effect.
    config_.profiles.Clear();
    FillProfileList(std::string());
}
