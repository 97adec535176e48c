#pragma once
// The main window's profiles: the profile list at the foot of the options panel with its four
// buttons (create, delete, modify, delete all), applying a profile or resetting the settings
// when an entry is chosen, and the profile editor filled from a profile and read back.

#include "options/profile_settings.h"

#include <string>
#include <vector>

class OptionsPanel;
class QivOpt;
class QivOptions;
class TAA_Profile;
struct GlobalConfig;
struct ProgramForms;

namespace platform {
class Form;
class FormTexts;
}

// The main window's texts of the profile list: its first entry and the question of Delete all.
void SetProfileTexts(platform::FormTexts& texts);

class MainProfiles {
public:
    // config holds the profile store and the shortcut tables; forms gives the profile editor.
    MainProfiles(platform::Form& window, OptionsPanel& panel, QivOptions& options, GlobalConfig& config,
                 ProgramForms& forms, ProfileHooks hooks);
    MainProfiles(const MainProfiles&) = delete;
    MainProfiles& operator=(const MainProfiles&) = delete;

    void ApplyProfile(const QivOpt& profile);
    // The list's first entry: the factory settings.
    void ResetSettings();
    // Writes the editor's ticked settings into the profile id (made when missing), names it and
    // fills the list with it selected.
    void StoreProfile(uint16_t id, const std::string& name);
    void ProfileToDialog(const QivOpt& profile);
    // Rebuilds the list and selects the last entry equal to name (empty: none). Raises no change.
    void FillProfileList(const std::string& name);
    // The 8-bit texts of the list's entries, as the list holds them.
    const std::vector<std::string>& Entries() const { return entries_; }

    // ---- handlers
    void ComboBoxProfileChange(int index);
    void SpeedButtonProfileAddClick();
    void SpeedButtonProfileDelClick();
    void SpeedButtonProfileEditClick();
    void SpeedButtonProfileDelAllClick();

private:
    // The profile of the selected entry (the first in ID order with its name), or null.
    QivOpt* SelectedProfile() const;
    TAA_Profile* Editor() const;

    platform::Form& window_;
    OptionsPanel& panel_;
    QivOptions& options_;
    GlobalConfig& config_;
    ProgramForms& forms_;
    ProfileHooks hooks_;
    std::vector<std::string> entries_;
};
