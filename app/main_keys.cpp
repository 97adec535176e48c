// The main window's keyboard commands and the reading surface's popup menu.
//
// Keys are previewed while the window is active and never used up, except those of the popup
// menu's items while the surface has the focus. Commands whose windows or routines come later
// (find, copy and append, the paragraph editor, the bookmarks window, the tray, the speech
// dictionary, the shortcut editor, profiles) are the named calls below, which do nothing yet.

#include "app/main_form.h"

#include "app/program_forms.h"
#include "app/upper_windows.h"
#include "common/file_system.h"
#include "common/path_names.h"
#include "platform/forms/key_codes.h"
#include "view/scroll_surface.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

constexpr int kClickModeMenuDetached = 3;  // "Page, mode 2": clicks turn pages, no menu

}  // namespace

void TAA_Main::CreatePopupMenu() {
    PopupMenu1 = std::make_unique<ReaderPopupMenu>([this](int tag) { MenuItemClick(tag); });
    PopupMenu1->SetTexts([this](const std::string& key) { return GetText(key); });
    ApplyMenuShortcuts();
    UpdateMenuItems();
    AttachPopupMenu();
}

void TAA_Main::ApplyMenuShortcuts() {
    PopupMenu1->ApplyMenuShortcuts(config.shortcuts.reader);
}

void TAA_Main::AttachPopupMenu() {
    if (PopupMenu1)
        PopupMenu1->AttachTo(*Surface, options.TextSelection != kClickModeMenuDetached);
}

void TAA_Main::UpdateMenuItems() {
    if (!PopupMenu1)
        return;
    MenuState state;
    state.hasSelection = engine.rangeFirst != nullptr;
    state.bookOpen = reader && reader->OpenBook() != nullptr;
    PopupMenu1->UpdateEnabled(state);
}

bool TAA_Main::PreviewKey(QObject* watched, QKeyEvent& event) {
    // A key an open popup (a menu, a combo box's list) takes is that popup's alone; a key passed
    // on to a parent comes here again and is not taken twice.
    if (QApplication::activePopupWidget() || !isActiveWindow())
        return false;
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : this;
    if (watched != target || target->window() != this)
        return false;
    const uint16_t code = platform::ShortcutCodeOf(event);
    if (code == 0)
        return false;
    if (Surface->hasFocus() && PopupMenu1->IsAttached() && PopupMenu1->TakeKey(code))
        return true;
    FormKeyDown(code);
    return false;
}

void TAA_Main::FormKeyDown(uint16_t code) {
    ::FormKeyDown(code, config.shortcuts.reader, config.profiles, *this);
}

bool TAA_Main::IsScrolling() const {
    return view && view->frameLoop().scrolling;
}

bool TAA_Main::SurfaceHasFocus() const {
    return Surface->hasFocus();
}

int64_t TAA_Main::GetTopPosition() {
    return view->GetTopPosition();
}

void TAA_Main::GoToBookmark(int64_t position) {
    view->navigation().GoToBookmark(position);
}

// Profiles are applied by their own window's code, which comes later.
void TAA_Main::ApplyProfile(QivOpt&) {}

void TAA_Main::RunReaderAction(int action) {
    switch (action) {
    case kActionScrollStartStop: view->frameLoop().PopMenuScrollChange1Click(); break;
    case kActionQualitySpeed: view->frameLoop().PopMenuConstantVariableSpeed1Click(); break;
    case kActionFasterScroll: view->mouse().PopMenuFasterScrollClick(); break;
    case kActionSlowerScroll: view->mouse().PopMenuSlowerScrollClick(); break;
    case kActionFullScreen: PopMenuFullscreen1Click(); break;
    case kActionPageDown: view->navigation().PageDown(true); break;
    case kActionPageUp: view->navigation().PageUp(true); break;
    // The line keys move the text as the page keys do: shown, not only measured.
    case kActionLineDown: view->navigation().LineDown(true); break;
    case kActionLineUp: view->navigation().LineUp(true); break;
    case kActionNextBookmark: StepBookmark(engine.bookmarks, true, *this); break;
    case kActionPreviousBookmark: StepBookmark(engine.bookmarks, false, *this); break;
    case kActionGoToStart: view->navigation().GoToStart(); break;
    case kActionGoToEnd: view->navigation().GoToEnd(); break;
    case kActionAddBookmark: AddBookmarkHere(); break;
    case kActionSaveBook: SaveBookState(); break;
    case kActionOpenLibrary: ShowLibrary(); break;
    case kActionMoveToPercent: view->navigation().MoveToPercent(); break;
    case kActionToolBar: HideToolBar1Click(); break;
    case kActionCloseApplication: CloseApplication1Click(); break;
    case kActionMinimize: MinimizeApplication1Click(); break;
    case kActionFontLarger: StepFontSize(+1); break;
    case kActionFontSmaller: StepFontSize(-1); break;
    case kActionBack: view->navigation().Back1Click(); break;
    // The options panel comes with the panel; find, find next, the edit command, the bookmarks
    // window, copy, the tray and append with their windows.
    default: break;
    }
}

void TAA_Main::MenuItemClick(int tag) {
    if (tag == kTagCloseBook) {
        CloseBook();
        return;
    }
    const int action = ReaderActionOfMenuTag(tag);
    // Help and the speech dictionary's editor come with their windows.
    if (action >= 0 && action != kActionSpeechDictionary)
        RunReaderAction(action);
}

bool TAA_Main::FormCloseQuery() {
    if ((forms_.library && forms_.library->ShutdownMarked()) || sapi5.speaking)
        return false;
    view->frameLoop().EndFrameLoop();
    SaveBookState();
    SaveGlobalConfig();
    if (forms_.library) {
        forms_.library->PrepareShutdown();
        // The program ends with its main window: a library window left on the screen would
        // keep it running.
        forms_.library->HideWindow();
    }
    if (!folders.temporary.IsEmpty())
        RemoveFolder(RemoveTrailingBackslash(folders.temporary));
    pool.Shutdown();
    return true;
}
