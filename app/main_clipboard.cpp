/*
 * Carries out what clipboard monitoring asks of the program by passing each request to the main
 * window, the scrolling loop, the book reader or the library window. The library window is looked
 * up afresh for each use, so while there is none its commands do nothing and its queries give 0 or
 * false. The rule for when a loss of focus stops the scrolling is a free function, so other code
 * can apply it without this host.
 */
#include "app/main_clipboard.h"

#include "app/book_reader.h"
#include "app/main_chrome.h"
#include "app/program_forms.h"
#include "app/upper_windows.h"
#include "book/options.h"
#include "book/render_parag.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_options.h"
#include "platform/forms/form.h"
#include "platform/forms/message_box.h"
#include "view/frame_loop.h"

bool DirectXScrollMode(const QivOptions& options) {
    return options.GetScrollMode() >= 2;
}

void StopScrollingForFocusLoss(const QivOptions& options, const QivRenderParag& engine, ScrollingLoop& loop,
                               bool asAtMinimise) {
    // Treated as a minimise, scrolling goes on only with StopOnFocusLoss off and a scroll mode
    // below 2; mode 2 stops even with the setting off. Otherwise neither is asked.
    if (asAtMinimise && !options.StopOnFocusLoss && !DirectXScrollMode(options))
        return;
    // Speech mode is left running in either case.
    if (options.Scrolling && engine.readingMode != QivRenderParag::kSpeechMode)
        loop.PopMenuScrollChange1Click();
}

MainClipboardHost::MainClipboardHost(platform::Form& window, QivOptions& options, QivRenderParag& engine,
                                     ScrollingLoop& loop, BookReader& reader, MainChrome& chrome,
                                     ProgramForms& forms)
    : window_(window), options_(options), engine_(engine), loop_(loop), reader_(reader), chrome_(chrome),
      forms_(forms) {}

LibraryWindowHost* MainClipboardHost::LibraryWindow() const {
    return forms_.library;
}

int32_t MainClipboardHost::MonitorSetting() const {
    return LibraryWindow() ? LibraryOptions(LibraryWindow()->Library().libraryOptions).ClipboardMonitor() : 0;
}

void MainClipboardHost::SetMonitorSetting(int32_t value) {
    // The value is kept in the library's options, so without a library window it is dropped.
    if (LibraryWindow())
        LibraryWindow()->Library().libraryOptions.SetChildInt(LibraryOptions::kIdClipboardMonitor, value);
}

// The monitor stops scrolling whatever the focus settings: the import takes the window.
void MainClipboardHost::StopScrolling(bool asAtMinimise) {
    StopScrollingForFocusLoss(options_, engine_, loop_, asAtMinimise);
}

void MainClipboardHost::SaveBookState() {
    reader_.SaveBookState();
}

void MainClipboardHost::FollowLibraryButton() {
    if (!LibraryWindow())
        return;
    // The button decides and is not changed here. Unlike OpenFileClick this leaves the scrolling
    // and the book's state alone.
    if (chrome_.IsLibraryShown())
        LibraryWindow()->ShowWindow();
    else
        LibraryWindow()->HideWindow();
}

void MainClipboardHost::ImportFromClipboard() {
    if (LibraryWindow())
        LibraryWindow()->ImportFromClipboard();
}

bool MainClipboardHost::ImportMustWait() const {
    // Without a library window nothing has to wait, as the import does nothing then either.
    return LibraryWindow() && LibraryWindow()->LongJobRunning();
}

void MainClipboardHost::KeepClipboard() {
    if (LibraryWindow())
        LibraryWindow()->KeepClipboard();
}

void MainClipboardHost::ImportKeptClipboard() {
    if (LibraryWindow())
        LibraryWindow()->ImportKeptClipboard();
}

void MainClipboardHost::OpenLastImportedBook() {
    if (LibraryWindow())
        LibraryWindow()->OpenLastImportedBook();
}

void MainClipboardHost::HideMainWindow() {
    window_.hide();
}

void MainClipboardHost::MinimizeMainWindow() {
    window_.showMinimized();
}

void MainClipboardHost::ShowMainWindow() {
    // show alone would leave a minimised window minimised.
    if (window_.isMinimized())
        window_.showNormal();
    else
        window_.show();
}

void MainClipboardHost::BringToFront() {
    window_.activateWindow();
    window_.raise();
}

void MainClipboardHost::Tell(const char* key) {
    platform::MessageDlg(window_.GetText(key), platform::DialogType::Information, platform::kButtonOk);
}
