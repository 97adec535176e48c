#pragma once
// The main window's configuration: the folders, the command line and "Mode.cfg" settled at
// the window's creation, "Global.cfg" loaded and saved with the program-wide defaults, the
// profiles and shortcut tables, the book read last, and the boxes that tell of a failed save
// or of damaged files set aside. The window holds one; it gives the reading view the loaded tree
// and the skin folders, and the start-up the loaded tree, the folders and the command line.

#include "app/command_line.h"
#include "app/global_config.h"
#include "app/main_startup.h"
#include "app/mode_file.h"
#include "app/program_folders.h"
#include "common/records/property_record.h"

#include <future>
#include <optional>
#include <string>
#include <vector>

class OptionControls;
class SkinPages;
class QComboBox;
struct ProgramForms;
struct SaveFailure;
struct StartupContext;

namespace platform {
class Form;
}

class MainConfiguration final : public ViewConfigurationHost, public ConfigurationStartup {
public:
    // window gives the texts of the boxes and owns the save's progress window; languages is the
    // interface language list, whose entries the load checks the stored choice against.
    MainConfiguration(platform::Form& window, QComboBox& languages, QivOptions& options, ProgramForms& forms);
    MainConfiguration(const MainConfiguration&) = delete;
    MainConfiguration& operator=(const MainConfiguration&) = delete;

    StartupSwitches switches;
    ModeSettings modeSettings;
    ProgramFolders folders;
    bool oldSpeechListing = false;  // "/SAPI4_OLD"
    // The configuration as loaded, the program-wide defaults, the profiles and shortcut tables.
    GlobalConfig config;
    // The loaded tree once read, freed only after the first frame (a library of 100,000 books
    // takes a third of a second to free).
    QivOpt oldConfiguration;

    // The folders, the command line, "Mode.cfg" and the language list.
    void SettleFolders(const StartupContext& startup);
    // "Global.cfg" with the built-in profiles when it had none.
    void Load();
    ConfigLimits Limits() const;
    // Saves "Global.cfg" with the book read last and the window's place, every book's record
    // encoded anew, once a save under way (SaveChanged's) has ended; a failure is told once,
    // until a save succeeds, and the program goes on.
    void Save(const QivWideString& lastBookName, const WindowPlacement& placement);
    // The same, without the progress window, when the settings (all that the save writes but
    // the book list) differ from those of the last save or of TakeSettingsAsSaved; nothing
    // otherwise. It holds this thread for a moment at a time: the records changed since the
    // last save are encoded for a slice of time a call, and the file is written on a thread of
    // its own. True while such a save is under way: a later call goes on with it, and the one
    // after its write takes its outcome (a failure is told then, and the save ends).
    bool SaveChanged(const QivWideString& lastBookName, const WindowPlacement& placement);
    // The settings in force count as saved: those the start-up leaves need no save, unless it
    // opened another book than the one the loaded file names (an imported one, or the first):
    // true then, and the next SaveChanged saves.
    bool TakeSettingsAsSaved(const QivWideString& lastBookName, const WindowPlacement& placement);
    // The box of a failed save: the text of headKey, the file and the cause in words.
    void ReportSaveFailure(const char* headKey, const SaveFailure& failure);
    std::u16string WriteCauseText(int cause);
    // Tells of the damaged configuration files the load set aside, once.
    void ReportSetAsideFiles();

    // ---- the start-up's
    WindowPlacement SavedPlacement() const override { return config.placement; }
    // The library window's placement, trees and sort state from the loaded tree.
    void RestoreLibraryView() override;
    // The start-up empties the loaded tree at once; it is freed after the first frame.
    void FreeConfigurationTree() override { oldConfiguration.TakeFrom(config.store); }
    QivWideString BooksFolder() const override { return folders.books; }
    // The saved relative path of the book read last, which the call clears.
    QivWideString TakeLastBookPath() override;
    QivWideString ImportPath() const override { return switches.importPath; }

    // ---- the reading view's
    // The book list and the library view were read from the loaded tree: the start-up empties
    // it at once (FreeConfigurationTree), and it is freed here.
    void DropOldConfigurationTree() override { oldConfiguration.Clear(); }
    QivWideString SkinFolder(SkinKind kind) const override {
        return kind == SkinKind::Book ? folders.skins : folders.scrollSkins;
    }
    QivWideString TempFolder() const override { return folders.temporary; }
    // The options panel's anti-flicker and super-scroll buttons, once the panel is made.
    void EnableDisplayChoices(const DisplayChoices& choices) override;
    OptionControls* optionControls = nullptr;
    // The options panel's skin previews, once the panel is made.
    void InvalidateSkinPreview(SkinKind kind) override;
    SkinPages* skinPages = nullptr;

private:
    ConfigSaveSources Sources(const QivWideString& lastBookName, const WindowPlacement& placement) const;
    // Saves, tells a failure once until a save succeeds, and notes what was saved.
    void Write(const ConfigSaveSources& sources);
    // Tells a failure once until a save succeeds; settings were saved otherwise (true).
    bool Noted(const std::optional<SaveFailure>& failure, std::vector<uint8_t> settings);

    platform::Form& window_;
    QComboBox& languages_;
    QivOptions& options_;
    ProgramForms& forms_;
    // The user was told of a failed save of the configuration.
    bool configFailureTold_ = false;
    // The settings of the last save (SettingsBytes).
    std::vector<uint8_t> savedSettings_;
    // The book read last as the loaded file names it.
    QivWideString loadedLastBook_;
    // SaveChanged's write on a thread of its own, and the settings it writes. Last: it is
    // waited for before the rest goes.
    std::vector<uint8_t> writingSettings_;
    std::future<std::optional<SaveFailure>> writing_;
};
