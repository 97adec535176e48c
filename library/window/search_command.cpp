// The search commands, and the "Found" node's timed search through the books' texts: a progress
// window with the count and the time left, stopped by the Escape key.

#include <QPainter>

#include <exception>

#include "common/base/scoped_flag.h"
#include "common/threads/progress.h"
#include "common/text/text_conversions.h"
#include "common/text/text_utils.h"
#include "common/threads/timer.h"
#include "catalogue/library_file.h"
#include "library/window/found_search.h"
#include "library/window/library_window.h"
#include "library/window/long_job.h"
#include "platform/forms/message_box.h"
#include "platform/forms/progress_form.h"
#include "platform/ui_thread.h"

namespace {

// The window pointer must be the TAA_Library whose progressTexts are to be shown, as the cast is
// unchecked. Each text gets half the height: with a height of 41 a line is 20, so the texts start
// at 0 and 20.
void PaintProgressTwoLines(void* window, platform::ProgressArea& area, int width, int height) {
    QPainter& painter = area.painter;
    auto* self = static_cast<TAA_Library*>(window);
    const int line = height / 2;
    for (int i = 0; i < 2; i++)
        painter.drawText(QRect(4, i * line, width - 8, line), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdU16String(self->progressTexts[i]));
}

// Joins the two halves of the size, the high one in fileSize[1]: {5, 1} gives 4294967301. The cast
// to 64 bits must come before the shift, or the high half would be lost.
double BookSize(const QivLibraryFile& book) { return double(uint64_t(book.fileSize[1]) << 32 | book.fileSize[0]); }

}  // namespace

// Walks the catalogue twice: first for the count and total size that the time estimate needs, then
// for the search itself. Both walks must skip the same books, or the steps would not add up to the
// totals.
void TAA_Library::SearchFoundBooks() {
    const bool markedOnly = listServices->SearchAmongMarked();
    int32_t books = 0;
    double totalSize = 0;
    for (QivLibraryFile* book = library.firstBook; book; book = book->next) {
        if (markedOnly && !book->persistentSelection) continue;
        books++;
        totalSize += BookSize(*book);
    }
    library.ClearView();
    std::u16string detail;
    // Declared outside the try block, so the window stays closed to new work during an error
    // message and the final refresh too.
    const LongJobGuard busy(*this, longJobs_);
    try {
        TimedBookSteps steps(books, totalSize);
        QivProgress progress = QivProgress::QivProgressPainted(this, books, &PaintProgressTwoLines, this,
                                                                2 * fontMetrics().height(), GetText("Searching"));
        mainWindow->ArmEscape();
        const ScopedFlag stoppable(jobStoppable_, true);
        for (QivLibraryFile* book = library.firstBook; book; book = book->next) {
            if (markedOnly && !book->persistentSelection) continue;
            // Set before the book is tested, so that a handler can name the book that failed;
            // cleared once the book is done.
            detail = u"\r\nBook FileName: " + AnsiToWide(book->path.ToAnsiString()) + u"\r\nOriginal Book FileName: " +
                     AnsiToWide(book->sourceNames.ToAnsiString());
            // steps.Next is evaluated first and is handed both texts, so they are up to date when
            // Step runs.
            progress.Step(steps.Next(progressTexts[0], progressTexts[1], GetText("Find01"), GetText("Find02")));
            if (listServices->BookMatchesSearch(*book)) library.AddToView(book);
            steps.Done(BookSize(*book));
            detail.clear();
            // Tested after the book is finished, so a match found just before the stop stays in
            // the view.
            if (JobStopped()) break;
        }
    } catch (const std::exception& e) {
        // Disarmed before the message opens. After a failure the call below runs as well, so
        // DisarmEscape must bear being called twice, and also without ArmEscape when the failure
        // came earlier.
        mainWindow->DisarmEscape();
        platform::MessageDlg(GetText("Text09") + u"\r\n" + AnsiToWide(e.what()) + detail, platform::DialogType::Error,
                             platform::kButtonOk);
    } catch (...) {
        mainWindow->DisarmEscape();
        platform::MessageDlg(GetText("Text09") + detail, platform::DialogType::Error, platform::kButtonOk);
    }
    mainWindow->DisarmEscape();
    progressTexts[0].clear();
    progressTexts[1].clear();
    // Reached after a full run, a stop or a failure alike, so the books found until then are
    // listed.
    RefreshBookGrid();
}

void TAA_Library::ProcessPendingDuringSearch(void*) { platform::ProcessPendingMessages(); }

void TAA_Library::ToolButtonFindClick() { RunSearchDialog(*findDialog); }

void TAA_Library::SimpleSearch1Click() { RunSearchDialog(*findSimpleDialog); }

void TAA_Library::RunSearchDialog(LibrarySearchDialog& dialog) {
    // Pending messages are let through during a job, so a command can arrive in the middle of one;
    // it is turned away here before a dialog opens.
    if (LongJobRunning() || closingMark != 0) return;
    if (!dialog.ShowSearch(PersistentSelectionShown())) return;
    platform::ProcessPendingMessages();
    library.ClearSearchMarks();
    // "Found" on the "Others" page, selected anew: the list is built again with the criteria.
    SelectFixedNode(kNodeFound);
}
