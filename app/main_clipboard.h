#pragma once
// What the clipboard monitor and the tray reach of the main window's parts, and the stop of
// scrolling that focus loss, minimising and the tray share.

#include "app/clipboard_monitor.h"

class BookReader;
class LibraryWindowHost;
struct ProgramForms;
class MainChrome;
class QivOptions;
class QivRenderParag;
class ScrollingLoop;

namespace platform {
class Form;
}

// The DirectX scroll modes (2 and 3) draw past the window system's notice of focus.
bool DirectXScrollMode(const QivOptions& options);

// Stops automatic scrolling unless the book is read aloud. asAtMinimise: only where focus loss
// stops it, that is with the focus watched or in a DirectX scroll mode (2 and 3).
void StopScrollingForFocusLoss(const QivOptions& options, const QivRenderParag& engine, ScrollingLoop& loop,
                               bool asAtMinimise);

class MainClipboardHost final : public ClipboardMonitorHost {
public:
    // The library window is the forms' when one exists (nothing is imported without it).
    MainClipboardHost(platform::Form& window, QivOptions& options, QivRenderParag& engine, ScrollingLoop& loop,
                      BookReader& reader, MainChrome& chrome, ProgramForms& forms);

    int32_t MonitorSetting() const override;
    void SetMonitorSetting(int32_t value) override;
    void StopScrolling(bool asAtMinimise) override;
    void SaveBookState() override;
    void FollowLibraryButton() override;
    void ImportFromClipboard() override;
    bool ImportMustWait() const override;
    void KeepClipboard() override;
    void ImportKeptClipboard() override;
    void OpenLastImportedBook() override;
    void HideMainWindow() override;
    void MinimizeMainWindow() override;
    void ShowMainWindow() override;
    void BringToFront() override;
    void Tell(const char* key) override;

private:
    platform::Form& window_;
    QivOptions& options_;
    QivRenderParag& engine_;
    ScrollingLoop& loop_;
    BookReader& reader_;
    MainChrome& chrome_;
    ProgramForms& forms_;

    LibraryWindowHost* LibraryWindow() const;
};
