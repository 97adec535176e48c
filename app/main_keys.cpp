// The main window's keyboard commands and the reading surface's popup menu.
//
// Keys are previewed while the window is active and never used up, except those of the popup
// menu's items while the surface has the focus. The speech dictionary's action has no command in
// the key handler: its key works through the menu's item.

#include "app/main_keys.h"

#include "app/book_reader.h"
#include "app/clipboard_monitor.h"
#include "app/global_config.h"
#include "app/help_page.h"
#include "app/main_chrome.h"
#include "app/main_speech.h"
#include "book/options.h"
#include "book/render_parag.h"
#include "platform/forms/form.h"
#include "platform/forms/key_codes.h"
#include "view/reading_view.h"
#include "view/scroll_surface.h"

#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>

namespace {

constexpr int kClickModeMenuDetached = 3;  // "Page, mode 2": clicks turn pages, no menu

}  // namespace

MainKeys::MainKeys(platform::Form& window, TQivScroll& surface, QivOptions& options, QivRenderParag& engine,
                   ReadingView& view, BookReader& reader, MainChrome& chrome, const GlobalConfig& config,
                   MainKeysServices services)
    : PopupMenu1([this](int tag) { MenuItemClick(tag); }), window_(window), surface_(surface), options_(options),
      engine_(engine), view_(view), reader_(reader), chrome_(chrome), config_(config), services_(std::move(services)) {
    ApplyMenuTexts();
    ApplyMenuShortcuts();
    UpdateMenuItems();
    AttachPopupMenu();
}

void MainKeys::ApplyMenuTexts() {
    PopupMenu1.SetTexts([this](const std::string& key) { return window_.GetText(key); });
}

void MainKeys::ApplyMenuShortcuts() {
    PopupMenu1.ApplyMenuShortcuts(config_.shortcuts.reader);
}

void MainKeys::AttachPopupMenu() {
    PopupMenu1.AttachTo(surface_, options_.TextSelection != kClickModeMenuDetached);
}

void MainKeys::UpdateMenuItems() {
    MenuState state;
    state.hasSelection = engine_.rangeFirst != nullptr;
    state.clickSelects = options_.TextSelection == 0;
    state.bookOpen = reader_.OpenBook() != nullptr;
    state.dictionaryEntryFocused = services_.speech.focusedDictionary != nullptr;
    PopupMenu1.UpdateEnabled(state);
}

bool MainKeys::PreviewKey(QObject* watched, QKeyEvent& event) {
    // A key an open popup (a menu, a combo box's list) takes is that popup's alone; a key passed
    // on to a parent comes here again and is not taken twice.
    if (QApplication::activePopupWidget() || !window_.isActiveWindow())
        return false;
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window_;
    if (watched != target || target->window() != &window_)
        return false;
    const uint16_t code = platform::ShortcutCodeOf(event);
    if (code == 0)
        return false;
    if (surface_.hasFocus() && PopupMenu1.IsAttached() && PopupMenu1.TakeKey(code))
        return true;
    FormKeyDown(code);
    return false;
}

void MainKeys::FormKeyDown(uint16_t code) {
    ::FormKeyDown(code, config_.shortcuts.reader, config_.profiles, *this);
}

bool MainKeys::IsScrolling() const {
    return view_.frameLoop().scrolling;
}

bool MainKeys::SurfaceHasFocus() const {
    return surface_.hasFocus();
}

bool MainKeys::BookIsOpen() const {
    return reader_.OpenBook() != nullptr;
}

int64_t MainKeys::GetTopPosition() {
    return view_.navigation().GetTopPosition();
}

void MainKeys::GoToBookmark(int64_t position) {
    view_.navigation().GoToBookmark(position);
}

void MainKeys::ApplyProfile(QivOpt& profile) {
    if (applyProfile)
        applyProfile(profile);
}

void MainKeys::RunReaderAction(int action) {
    switch (action) {
    case kActionScrollStartStop: view_.frameLoop().PopMenuScrollChange1Click(); break;
    case kActionQualitySpeed: view_.frameLoop().PopMenuConstantVariableSpeed1Click(); break;
    case kActionFasterScroll: view_.mouse().PopMenuFasterScrollClick(); break;
    case kActionSlowerScroll: view_.mouse().PopMenuSlowerScrollClick(); break;
    case kActionFullScreen: chrome_.PopMenuFullscreen1Click(); break;
    case kActionOptions: chrome_.PopMenuOptions1Click(); break;
    case kActionPageDown: view_.navigation().PageDown(true); break;
    case kActionPageUp: view_.navigation().PageUp(true); break;
    // The line keys move the text as the page keys do: shown, not only measured.
    case kActionLineDown: view_.navigation().LineDown(true); break;
    case kActionLineUp: view_.navigation().LineUp(true); break;
    case kActionNextBookmark: StepBookmark(engine_.bookmarks, true, *this); break;
    case kActionPreviousBookmark: StepBookmark(engine_.bookmarks, false, *this); break;
    case kActionGoToStart: view_.navigation().GoToStart(); break;
    case kActionGoToEnd: view_.navigation().GoToEnd(); break;
    case kActionAddBookmark: reader_.AddBookmarkHere(); break;
    case kActionSaveBook: reader_.SaveBookState(); break;
    case kActionOpenLibrary: chrome_.ShowLibrary(); break;
    case kActionMoveToPercent: view_.navigation().MoveToPercent(); break;
    case kActionToolBar: chrome_.HideToolBar1Click(); break;
    case kActionCloseApplication: window_.close(); break;
    case kActionMinimize: window_.showMinimized(); break;
    case kActionMinimizeToTray: services_.tray.MinimizeApplicationtoTray1Click(); break;
    case kActionFontLarger: StepFontSize(options_, +1); break;
    case kActionFontSmaller: StepFontSize(options_, -1); break;
    case kActionBack: view_.navigation().Back1Click(); break;
    case kActionFind: services_.commands.FindWithDialog(); break;
    case kActionFindNext: services_.commands.FindInBook(); break;
    case kActionBookmarksWindow: {
        chrome_.ToolButton4->setDown(true);
        services_.commands.ToolButton4Click();
        chrome_.ToolButton4->setDown(false);
        break;
    }
    case kActionCopy:
        if (surface_.hasFocus())
            services_.commands.CopySelectionToClipboard();
        break;
    case kActionAppend:
        if (surface_.hasFocus())
            services_.commands.AppendSelectionToClipboard();
        break;
    case kActionEditSelection:
        if (surface_.hasFocus())
            services_.commands.PopMenuEdit1Click();
        break;
    default: break;
    }
}

void MainKeys::MenuItemClick(int tag) {
    if (tag == kTagCloseBook) {
        reader_.CloseBook();
        return;
    }
    if (tag == kTagHelp) {
        PopMenuHelp1Click();
        return;
    }
    if (tag == kTagSpeechDictionary) {
        if (services_.editDictionary)
            services_.editDictionary();
        return;
    }
    // The menu's Edit, Copy and Append act wherever the focus is.
    if (tag == kTagEdit) {
        services_.commands.PopMenuEdit1Click();
        return;
    }
    if (tag == kTagCopy || tag == kTagAppend) {
        if (tag == kTagCopy)
            services_.commands.CopySelectionToClipboard();
        else
            services_.commands.AppendSelectionToClipboard();
        return;
    }
    const int action = ReaderActionOfMenuTag(tag);
    if (action >= 0)
        RunReaderAction(action);
}

// The help page opens in the desktop's browser, which full screen would cover. When it cannot
// open, the window goes back to full screen once the box is closed.
void MainKeys::PopMenuHelp1Click() {
    const bool leftFullScreen = chrome_.fullScreenMark != 0;
    if (leftFullScreen)
        chrome_.PopMenuFullscreen1Click();
    OpenHelpPage(&window_, services_.sharedData, [this, leftFullScreen] {
        if (leftFullScreen && chrome_.fullScreenMark == 0)
            chrome_.PopMenuFullscreen1Click();
    });
}
