#pragma once
// The main window's keys and the reading surface's popup menu: the reader commands that keys,
// menu items and the tool bar's keys run, the menu's items kept in step with the shortcut table
// and the state, and the key preview that gives the menu its keys before the key handler. The
// window holds one and hands it every key it previews.

#include "app/key_commands.h"
#include "app/reader_menu.h"
#include "common/text/wide_string.h"

#include <cstdint>
#include <functional>

class BookReader;
class ClipboardMonitor;
class MainChrome;
class MainSpeech;
class QKeyEvent;
class QObject;
class QivOptions;
class QivRenderParag;
class ReadingView;
class TQivScroll;
struct GlobalConfig;

namespace platform {
class Form;
}

// The main window's commands that open its own windows or use the clipboard.
class WindowCommands {
public:
    virtual void FindWithDialog() = 0;
    // "Find Next".
    virtual void FindInBook() = 0;
    // The bookmarks window.
    virtual void ToolButton4Click() = 0;
    // The selection onto the clipboard, alone or after the clipboard's text.
    virtual void CopySelectionToClipboard() = 0;
    virtual void AppendSelectionToClipboard() = 0;
    // "Edit Selected Text": the paragraph editor on the selection.
    virtual void PopMenuEdit1Click() = 0;

protected:
    ~WindowCommands() = default;
};

// What the commands reach besides the view, the book and the chrome: the tray, the shared data
// folder that holds the help page, the dictionary the speech dictionary's item edits, the main
// window's command that opens its editor, and the window's own commands.
struct MainKeysServices {
    ClipboardMonitor& tray;
    QivWideString sharedData;
    const MainSpeech& speech;
    std::function<void()> editDictionary;
    WindowCommands& commands;
};

class MainKeys : public ReaderCommands {
public:
    // config gives the reader shortcut table and the profiles.
    MainKeys(platform::Form& window, TQivScroll& surface, QivOptions& options, QivRenderParag& engine,
             ReadingView& view, BookReader& reader, MainChrome& chrome, const GlobalConfig& config,
             MainKeysServices services);
    MainKeys(const MainKeys&) = delete;
    MainKeys& operator=(const MainKeys&) = delete;

    ReaderPopupMenu PopupMenu1;  // the reading surface's menu

    // Every key while the window is active, before the focused control; true only when the
    // popup menu took the key.
    bool PreviewKey(QObject* watched, QKeyEvent& event);
    void FormKeyDown(uint16_t code);
    // The menu shows the first shortcuts of the table as it stands.
    // The menu's item texts in the active language, from the window's table.
    void ApplyMenuTexts();
    void ApplyMenuShortcuts();
    // The menu is the surface's except in click mode 3.
    void AttachPopupMenu();
    void UpdateMenuItems();
    void MenuItemClick(int tag);
    // Help: full screen is left, then the help page opens.
    void PopMenuHelp1Click();

    // ---- the reader commands
    bool IsScrolling() const override;
    bool SurfaceHasFocus() const override;
    void RunReaderAction(int action) override;
    void ApplyProfile(QivOpt& profile) override;
    // What applies a profile; the main window sets it once its profiles exist.
    std::function<void(const QivOpt&)> applyProfile;
    bool BookIsOpen() const override;
    int64_t GetTopPosition() override;
    void GoToBookmark(int64_t position) override;

private:
    platform::Form& window_;
    TQivScroll& surface_;
    QivOptions& options_;
    QivRenderParag& engine_;
    ReadingView& view_;
    BookReader& reader_;
    MainChrome& chrome_;
    const GlobalConfig& config_;
    MainKeysServices services_;
};
