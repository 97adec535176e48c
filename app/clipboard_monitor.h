#pragma once
// The clipboard monitor and the tray: new text on the clipboard becomes a book of the library
// (mode 1), which is then opened with the window brought back (mode 2); the main window can hide
// in the tray, whose icon brings it back (left or middle button) or switches the monitor off and
// on again (right button).
//
// Qt tells the window of every change of the clipboard; there is no viewer chain to keep. What the
// program itself put on the clipboard is never imported, nor what a password manager marks as
// secret. Without a tray the window is minimised instead of hidden.

#include <QClipboard>
#include <QSystemTrayIcon>

#include <cstdint>
#include <memory>
#include <string>

class QMimeData;

namespace platform {
class FormTexts;
}

// The texts of the tray's switch ("ClipMonDisable", "ClipMonEnable").
void SetClipboardMonitorTexts(platform::FormTexts& texts);

// What the monitor and the tray reach of the rest of the program.
class ClipboardMonitorHost {
public:
    // The monitor setting: the mode in the low byte (0 off, 1 import, 2 import and open), above
    // it the mode that the tray's switch turned off.
    virtual int32_t MonitorSetting() const = 0;
    virtual void SetMonitorSetting(int32_t value) = 0;
    // Stops automatic scrolling when it runs; asAtMinimise: only where minimising stops it.
    virtual void StopScrolling(bool asAtMinimise) = 0;
    virtual void SaveBookState() = 0;
    // Shows the library window when its tool button is down, hides it when it is up.
    virtual void FollowLibraryButton() = 0;
    // The library's "Import text from the Clipboard".
    virtual void ImportFromClipboard() = 0;
    // A long job of the library window runs, which would refuse the import.
    virtual bool ImportMustWait() const = 0;
    // The clipboard's content kept for later, and the library's import of what was kept.
    virtual void KeepClipboard() = 0;
    virtual void ImportKeptClipboard() = 0;
    virtual void OpenLastImportedBook() = 0;
    // The main window shown or hidden, a minimised one restored, and brought to the front.
    virtual void HideMainWindow() = 0;
    virtual void MinimizeMainWindow() = 0;
    virtual void ShowMainWindow() = 0;
    virtual void BringToFront() = 0;
    // A plain box with the text of key and an OK button.
    virtual void Tell(const char* key) = 0;

protected:
    ~ClipboardMonitorHost() = default;
};

class ClipboardMonitor {
public:
    // clipboard null: no monitor (the tray still works). trayTip: the program title.
    ClipboardMonitor(ClipboardMonitorHost& host, QClipboard* clipboard, std::u16string trayTip);
    ~ClipboardMonitor();
    ClipboardMonitor(const ClipboardMonitor&) = delete;
    ClipboardMonitor& operator=(const ClipboardMonitor&) = delete;

    // Raised while the program writes the clipboard itself, and until the window is first
    // shown: no notice is acted on meanwhile.
    bool ignore = true;

    // A change of the clipboard. While a long job of the library runs, its content is kept and
    // imported once the job has ended (ImportKept).
    void OnClipboardChanged();
    // What was kept during a long job, once the job has ended: imported, and opened in mode 2,
    // as the change would have been. The program calls it between events.
    void ImportKept();
    // "Minimize Application to Tray".
    void MinimizeApplicationtoTray1Click();
    void RestoreFromTray();
    // A button on the tray icon.
    void OnTrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    bool InTray() const { return inTray_; }
    // The setting after the tray's switch: a mode turned off and remembered, or the remembered
    // one (2 when none) turned on again.
    static int32_t SwitchedSetting(int32_t setting);
    // Whether clipboard data may be imported: not the program's own, not a secret.
    static bool ImportableData(const QMimeData* data, bool ownData);

private:
    // The steps of a change in mode (1 or 2), over the clipboard or over what was kept.
    void Import(int32_t mode, bool kept);

    ClipboardMonitorHost& host_;
    // The mode of the last change kept during a long job; 0 when nothing waits.
    int32_t keptMode_ = 0;
    QClipboard* clipboard_;
    std::u16string trayTip_;
    bool inTray_ = false;
    std::unique_ptr<QSystemTrayIcon> tray_;
    QMetaObject::Connection changed_;
};
