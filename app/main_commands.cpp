/*
 * Carries out the window's commands for finding, bookmarks, copying and paragraph editing by
 * passing the engine, view and options to the dialogs and helpers that do the work. The find and
 * bookmarks windows come from the shared form variables; where these are empty, a window is made
 * at first use, owned here and entered there. Commands that change the reading place, the
 * selection or the text then have the view redrawn.
 */
#include "app/main_commands.h"

#include "app/book_reader.h"
#include "app/bookmarks_form.h"
#include "app/clipboard_monitor.h"
#include "app/find_form.h"
#include "app/main_chrome.h"
#include "app/main_find.h"
#include "app/program_forms.h"
#include "app/selection_copy.h"
#include "app/selection_edit.h"
#include "app/upper_windows.h"
#include "book/options.h"
#include "book/render_parag.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_options.h"
#include "platform/gfx/system_colors.h"
#include "view/reading_view.h"

#include <QClipboard>
#include <QFont>
#include <QGuiApplication>

#include <algorithm>

namespace {

QFont QtFontOf(const std::string& name, int points, bool bold, bool italic) {
    QFont font(QString::fromStdString(name));
    // QFont takes only sizes above zero, so 0 or a negative size becomes 1 point.
    font.setPointSize(std::clamp(points, 1, 4096));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

}  // namespace

MainCommands::MainCommands(ProgramForms& forms, QivOptions& options, QivRenderParag& engine, ReadingView& view,
                           BookReader& reader, MainChrome& chrome, ClipboardMonitor& clipboard, MainFind& find)
    : forms_(forms), options_(options), engine_(engine), view_(view), reader_(reader), chrome_(chrome),
      clipboard_(clipboard), find_(find) {}

// A variable is cleared only if it names the window owned here; a window the program made stays
// entered.
MainCommands::~MainCommands() {
    // The form variables name no window of this part once it is gone.
    if (forms_.find == ownFind_.get())
        forms_.find = nullptr;
    if (forms_.bookmarks == ownBookmarks_.get())
        forms_.bookmarks = nullptr;
}

// The dialog is made at most once here, since later calls find it in forms_.find.
TAA_Find& MainCommands::FindDialog() {
    if (!forms_.find) {
        ownFind_ = std::make_unique<TAA_Find>();
        forms_.find = ownFind_.get();
    }
    return *forms_.find;
}

void MainCommands::FindWithDialog() {
    find_.FindWithDialog(FindDialog());
}

void MainCommands::FindInBook() {
    find_.FindInBook();
}

TAA_Bookmarks& MainCommands::BookmarksWindow() {
    if (!forms_.bookmarks) {
        ownBookmarks_ = std::make_unique<TAA_Bookmarks>();
        forms_.bookmarks = ownBookmarks_.get();
    }
    return *forms_.bookmarks;
}

// The context is filled anew at each call, because the book's bounds, the fonts and the library's
// options may have changed since the last one.
void MainCommands::ToolButton4Click() {
    TAA_Bookmarks& window = BookmarksWindow();
    // Default options serve the list's font and colour when there is no library window. They are
    // static, so they outlive the list that is built on them.
    static const QivOpt kNoOptions;
    const LibraryOptions list(forms_.library ? forms_.library->Library().libraryOptions : kNoOptions);
    const platform::Font reading = chrome_.FontFromSettings(-1);
    BookmarksContext& context = window.context;
    context.engine = &engine_;
    context.bookStart = view_.navigation().BookStart();
    context.bookEnd = view_.navigation().BookEnd();
    context.addBookmarkHere = [this] { reader_.AddBookmarkHere(); };
    context.percentDialog = forms_.percent;
    context.listFont = QtFontOf(QString::fromStdU16String(QivWideString::FromAnsiString(list.FontName()).ToWideString()).toStdString(),
                                list.FontSize(), list.FontBold(), list.FontItalic());
    context.noteFont = QtFontOf(reading.name, platform::FontPointsFromHeight(reading.height),
                                reading.style & platform::kFontBold, reading.style & platform::kFontItalic);
    const platform::Color colour = platform::ColorToRGB(platform::Color(list.FontColor()));
    // Red is in the low byte: 0xFF8040 gives red 64, green 128 and blue 255.
    context.listColor = QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
    // Position works both ways: it goes in as the top of the view and comes back as the chosen
    // place.
    window.Position = view_.navigation().GetTopPosition();
    if (window.ShowBookmarks() == platform::ModalResult::Ok) {
        // The old place must be recorded before the jump, or undo would have nowhere to return to.
        view_.navigation().PushUndoPosition(true);
        view_.navigation().JumpTo(window.Position, true);
    } else if (view_.NavigationBarWidth() > 0) {
        view_.Repaint();
    }
}

void MainCommands::CopySelectionToClipboard() {
    // The leading colons reach the free function, which this method's own name would otherwise
    // hide. The view is redrawn only when the copy reports true.
    if (::CopySelectionToClipboard(engine_, options_, clipboard_, *QGuiApplication::clipboard(), std::nullopt))
        view_.painters().InvalidateView();
}

void MainCommands::AppendSelectionToClipboard() {
    // Read before the copy, which puts new content on the clipboard. Without text the prefix stays
    // unset and the command works like a plain copy.
    const QString text = QGuiApplication::clipboard()->text();
    std::optional<std::u16string> prefix;
    if (!text.isEmpty())
        prefix = text.toStdU16String();
    if (::CopySelectionToClipboard(engine_, options_, clipboard_, *QGuiApplication::clipboard(), prefix))
        view_.painters().InvalidateView();
}

void MainCommands::PopMenuEdit1Click() {
    uint64_t first = 0;
    uint64_t last = 0;
    if (!selectionEditor || !SelectedPositions(engine_, first, last))
        return;
    const int32_t paragraph = RawParagraphOf(engine_.paragraphs, first);
    // A negative index means the position belongs to no paragraph, so there is nothing to edit.
    if (paragraph < 0)
        return;
    const platform::Font reading = chrome_.FontFromSettings(-1);
    const QFont font = QtFontOf(reading.name, platform::FontPointsFromHeight(reading.height),
                                reading.style & platform::kFontBold, reading.style & platform::kFontItalic);
    // The highest paragraph index passed is count - 2, never below 0: 10 paragraphs give 8, a
    // single one gives 0.
    selectionEditor->EditParagraph(font, first, last, std::max(engine_.paragraphs.count - 2, 0), paragraph);
    // The layout must be prepared again before the repaint, which would otherwise draw from the
    // layout made before the edit.
    engine_.Prepare();
    view_.Repaint();
}
