// The library window's search commands, and the "Found" node's timed search through the books'
// texts: a progress window with the count and the time left, stopped by the Escape key.

#include "library/window/search_commands.h"

#include <exception>
#include <span>
#include <string>

#include "common/base/scoped_flag.h"
#include "common/text/text_conversions.h"
#include "common/threads/progress.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "library/window/found_search.h"
#include "library/window/library_component_host.h"
#include "library/window/long_job.h"
#include "library/window/progress_lines.h"
#include "library/window/status_bar.h"
#include "platform/forms/form.h"
#include "platform/forms/message_box.h"
#include "platform/forms/progress_form.h"
#include "platform/ui_thread.h"

namespace {

// The window stays painted and Escape gets through while a book's text is searched.
void ProcessPendingDuringSearch(void*) { platform::ProcessPendingMessages(); }

}  // namespace

// Gives the matcher the message pump, through which an Escape pressed during a search can arrive
// before JobStopped is asked.
SearchCommands::SearchCommands(LibraryComponentHost& host) : host_(host) {
    matcher.afterContentSearch = &ProcessPendingDuringSearch;
}

// Goes through the "Find" command, so the same refusals apply. The rows are put into the dialog
// first, and stay there even when the command is then refused.
void SearchCommands::FindPreset(const std::vector<LibrarySearchDialog::PresetRow>& rows) {
    findDialog->Preset(rows);
    ToolButtonFindClick();
}

// A dialog that was not confirmed ends the command before the search marks are cleared or the node
// is selected, so the list shown stays. The dialogs start out as noDialog_, which takes this way
// out.
void SearchCommands::RunSearchDialog(LibrarySearchDialog& dialog) {
    if (host_.LongJobRunning() || host_.ShutdownMarked()) return;
    if (!dialog.ShowSearch(host_.PersistentSelectionShown())) return;
    platform::ProcessPendingMessages();
    host_.Library().ClearSearchMarks();
    // "Found" on the "Others" page, selected anew: the list is built again with the criteria.
    host_.SelectFixedNode(kNodeFound);
}

void SearchCommands::SearchFoundBooks() {
    BookListServices& services = host_.ListServices();
    QivLibrary& library = host_.Library();
    platform::Form& owner = host_.Owner();
    // A view of the host's own strings, not a copy: what is written through it is what
    // PaintProgressLines gets from the host. The search uses the first two of the three.
    const std::span<std::u16string, 3> lines = host_.ProgressLines();
    const bool markedOnly = services.SearchAmongMarked();
    int32_t books = 0;
    double totalSize = 0;
    // The totals cover just the books that will be searched. With books of 1, 2 and 5 MB, the
    // first and last of them marked, a search among the marked ones counts 2 books and 6 MB.
    for (QivLibraryFile* book = library.firstBook; book; book = book->next) {
        if (markedOnly && !book->persistentSelection) continue;
        books++;
        totalSize += double(BookSizeOf(*book));
    }
    // Emptied before the search, as matches are added one at a time in catalogue order; a stopped
    // search thus leaves a shorter list, not a mix with the old one.
    library.ClearView();
    std::u16string detail;
    const LongJobGuard busy = host_.GuardLongJob();
    try {
        TimedBookSteps steps(books, totalSize);
        // Must be declared before progress: locals are destroyed in reverse order, so the box
        // outlives the window that paints from its address.
        ProgressLinesBox box{host_, ProgressLinesShape::kHalves};
        // Two text lines high, which gives each half of the box one full line.
        QivProgress progress = QivProgress::QivProgressPainted(&owner, books, &PaintProgressLines, &box,
                                                                2 * owner.fontMetrics().height(),
                                                                owner.GetText("Searching"));
        host_.MainWindow().ArmEscape();
        // Lives to the end of the try block, so the job no longer counts as stoppable when a
        // handler shows its message.
        const ScopedFlag stoppable = host_.StoppableJob();
        for (QivLibraryFile* book = library.firstBook; book; book = book->next) {
            if (markedOnly && !book->persistentSelection) continue;
            detail = u"\r\nBook FileName: " + AnsiToWide(book->path.ToAnsiString()) + u"\r\nOriginal Book FileName: " +
                     AnsiToWide(book->sourceNames.ToAnsiString());
            progress.Step(steps.Next(lines[0], lines[1], owner.GetText("Find01"), owner.GetText("Find02")));
            if (services.BookMatchesSearch(*book)) library.AddToView(book);
            // Reports the size by the same measure as the total above, so that the sizes done
            // reach totalSize at the last book.
            steps.Done(double(BookSizeOf(*book)));
            detail.clear();
            if (host_.JobStopped()) break;
        }
    } catch (const std::exception& e) {
        // By now the progress window is gone, since leaving the try block destroyed it, and the
        // message stands alone over the owner. An exception ends the whole search, not just the
        // failing book.
        host_.MainWindow().DisarmEscape();
        platform::MessageDlg(owner.GetText("Text09") + u"\r\n" + AnsiToWide(e.what()) + detail,
                             platform::DialogType::Error, platform::kButtonOk, &owner);
    } catch (...) {
        host_.MainWindow().DisarmEscape();
        platform::MessageDlg(owner.GetText("Text09") + detail, platform::DialogType::Error, platform::kButtonOk,
                             &owner);
    }
    host_.MainWindow().DisarmEscape();
    // The lines belong to the host and outlast this search, so they are emptied lest a later
    // progress box start with old text.
    lines[0].clear();
    lines[1].clear();
    host_.RefreshBookGrid();
}
