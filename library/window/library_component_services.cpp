// The components' host's services: the choice of the books a command works on, the long jobs over
// books with their progress window and the close that waits for them, the reports of books a
// command could not change, the copy of a book file into the library. And the window's side of
// its components: their texts, the visual options of the trees, the panel and the grid.

#include <QFontMetrics>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>
#include <string>

#include "common/base/scoped_flag.h"
#include "common/files/path_names.h"
#include "common/files/file_system.h"
#include "common/text/text_conversions.h"
#include "common/text/text_utils.h"
#include "common/text/wide_text.h"
#include "common/threads/progress.h"
#include "common/threads/timer.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/found_search.h"
#include "library/window/library_window.h"
#include "library/window/library_window_components.h"
#include "library/window/long_job.h"
#include "library/window/progress_lines.h"
#include "library/window/status_bar.h"
#include "platform/forms/progress_form.h"
#include "platform/forms/status_notice.h"
#include "platform/gfx/system_colors.h"
#include "platform/ui_thread.h"

namespace {

// A book of a job expected to take this long or longer is shown before it starts.
constexpr double kLongBookSeconds = 0.1;

constexpr platform::TextRow kJobTexts[] = {
    {"Repack01", u"File - ", u"Файл - "},
    {"TextCopyFailed", u"The book could not be copied into the library:",
     u"Книгу не удалось скопировать в библиотеку:"},
    {"TextCloseStopsJob", u"Closing after the current book", u"Закрытие после текущей книги"},
    {"TextCloseWaitsForJob", u"Closing when the job ends", u"Закрытие по окончании работы"},
    {"TextJobRunning", u"Not available while a job is running", u"Недоступно, пока идёт работа"},
    {"TextSelectBooksFirst", u"Select the books in the list first", u"Сначала выберите книги в списке"},
    {"TextFocusListFirst", u"Give the list the focus: Tab or a click on its empty part keeps the selection",
     u"Передайте фокус списку: Tab или щелчок по его пустому месту сохранят выделение"},
};

// The author tree's node of entry is drawn in bold.
bool AuthorNodeBold(const QivLibraryIndexItem& entry) { return entry.count == entry.markedCount; }

// The author tree's nodes: bold where the entry's two book counters are equal.
class AuthorNodeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QivLibraryIndexItem* entry = NodeEntryAt(index);
        option->font.setBold(entry && AuthorNodeBold(*entry));
    }
};

}  // namespace

QivWideString WithoutExtension(const QivWideString& name) {
    const std::u16string_view view = name.View();
    const size_t dot = view.rfind(u'.');
    return QivWideString(dot == view.npos || dot == 0 ? view : view.substr(0, dot));
}

void TAA_Library::InitComponentServices() {
    bulk = &noBulk_;
    Texts().Set(kJobTexts);
    QTreeWidget* authors = treePages_.TntTreeViewAuthor;
    authors->setItemDelegate(new AuthorNodeDelegate(authors));
}

bool LibraryComponentHost::GridCommandAllowed() {
    if (LongJobRunning() || ShutdownMarked()) return false;
    if (GridHasFocus()) return true;
    // With books selected in the list, a click on one of them would drop the others: the notice
    // names the ways to give the list the focus that keep them.
    bool selected = false;
    for (const QivLibraryFile* book = Library().firstDisplayed; book && !selected; book = book->nextDisplayed)
        selected = book->selected;
    SayInStatusBar(selected ? "TextFocusListFirst" : "TextSelectBooksFirst");
    return false;
}

void LibraryWindowComponents::SayInStatusBar(const char* key) {
    window_.frame().statusNotice->Say(window_.GetText(key));
}

int32_t LibraryWindowComponents::MarkChosenBooks(bool markedOnlyAvailable) {
    QivLibrary& library = window_.library;
    library.ClearJobMarks();
    int32_t count = 0;
    if (PersistentSelectionShown()) {
        for (QivLibraryFile* book = library.firstBook; book; book = book->next)
            if (book->persistentSelection && !(markedOnlyAvailable && book->unavailable)) {
                book->jobMark = 1;
                count++;
            }
        return count;
    }
    for (QivLibraryFile* book = library.firstDisplayed; book; book = book->nextDisplayed)
        if (book->selected && !book->unavailable && book->CollectionKind() <= QivLibraryCollection::kMountedFolder) {
            book->jobMark = 1;
            count++;
        }
    return count;
}

int32_t LibraryWindowComponents::MarkOwnTargets() {
    QivLibrary& library = window_.library;
    library.ClearJobMarks();
    int32_t count = 0;
    for (QivLibraryFile* book = library.firstDisplayed; book; book = book->nextDisplayed)
        if (book->selected && !book->unavailable && book->CollectionKind() == QivLibraryCollection::kOwnLibrary) {
            book->jobMark = 1;
            count++;
        }
    return count;
}

void LibraryWindowComponents::ReportBooks(const char* key, const std::vector<QivLibraryFile*>& books) {
    if (books.empty()) return;
    std::u16string text = window_.GetText(key);
    for (const QivLibraryFile* book : books) text += u"\r\n" + std::u16string(ExtractName(book->path).View());
    window_.bulk->ShowError(text);
}

// ---- long jobs over books ----------------------------------------------------------------------

LongJobGuard LibraryWindowComponents::GuardLongJob() {
    // A job starts without a stop asked for by an earlier close: that close went ahead (and
    // nothing starts after it) or was refused.
    if (!LongJobRunning()) stopForClose_ = false;
    return LongJobGuard(window_, longJobs_, [this] { SayInStatusBar("TextJobRunning"); });
}

bool LibraryWindowComponents::JobStopped() const { return stopForClose_ || window_.mainWindow->EscapePressed(); }

bool LibraryWindowComponents::HoldCloseForLongJob() {
    if (!LongJobRunning()) {
        stopForClose_ = false;
        return false;
    }
    if (!stopForClose_) {
        stopForClose_ = true;
        // Said where the person who closed the program is looking: the job's progress window,
        // in its caption and in place of the time left.
        const std::u16string notice = window_.GetText(jobStoppable_ ? "TextCloseStopsJob" : "TextCloseWaitsForJob");
        progressTexts[1] = notice;
        RetitleProgressWindow(notice);
    }
    return true;
}

void LibraryWindowComponents::CloseRefused() {
    if (!stopForClose_) return;
    stopForClose_ = false;
    if (!LongJobRunning()) return;
    // The time left comes back with the next book.
    progressTexts[1].clear();
    RestoreProgressWindowCaption();
}

std::vector<QivLibraryFile*> LibraryWindowComponents::RunBookJob(const char* captionKey, int32_t count,
                                                                 const BookJobStep& step) {
    for (std::u16string& line : progressTexts) line.clear();
    std::vector<QivLibraryFile*> failed;
    const ScopedFlag stoppable(jobStoppable_, true);
    ProgressLinesBox box{*this, ProgressLinesShape::kStacked};
    QivProgress progress = QivProgress::QivProgressPainted(&window_, count, &PaintProgressLines, &box,
                                                            3 * window_.fontMetrics().height(),
                                                            window_.GetText(captionKey));
    CalibrateTimer();
    const double frequency = double(CounterFrequency);
    const int64_t started = ReadCounter();
    double totalBytes = 0;
    for (const QivLibraryFile* book = window_.library.firstBook; book; book = book->next)
        if (book->jobMark) totalBytes += double(BookSizeOf(*book));
    LibraryMainWindow& mainWindow = *window_.mainWindow;
    mainWindow.ArmEscape();
    int32_t done = 0;
    double doneBytes = 0;
    for (QivLibraryFile* book = window_.library.firstBook; book; book = book->next) {
        if (!book->jobMark) continue;
        const double elapsed = double(ReadCounter() - started) / frequency;
        // Its size before the step: a repack changes it.
        const double bytes = double(BookSizeOf(*book));
        progressTexts[0] = window_.GetText("Repack01") + CountText(done + 1, count);
        progressTexts[2] = WithoutExtension(ExtractName(book->path)).ToWideString();
        if (done > 0) {
            const double left = JobSecondsLeft(elapsed, done, count, doneBytes, totalBytes);
            progressTexts[1] = left > 0 ? window_.GetText("Find02") + AnsiToWide(SecondsToHms(left)) : std::u16string();
        }
        progress.Step(done + 1);
        // A book that holds the thread a while is shown before it starts, also when it comes
        // right after a quick one (the first one too: nothing tells its time yet).
        const double expected = JobSecondsLeft(elapsed, done, done + 1, doneBytes, doneBytes + bytes);
        if (done == 0 || expected >= kLongBookSeconds) progress.PaintPending();
        if (JobStopped()) break;
        if (!step(book)) failed.push_back(book);
        done++;
        doneBytes += bytes;
        platform::ProcessPendingMessages();
        if (JobStopped()) break;
    }
    mainWindow.DisarmEscape();
    return failed;
}

// ---- copies ---------------------------------------------------------------------------------------

QivLibraryFile* LibraryWindowComponents::CopyBookIntoLibrary(const QivWideString& source, bool existing) {
    QivWideString folder;
    for (QivLibraryCollection* c = window_.library.firstCollection; c && folder.IsEmpty(); c = c->next)
        if (c->kind == QivLibraryCollection::kOwnLibrary) folder = c->folder;
    if (folder.IsEmpty()) return nullptr;
    const QivWideString name = ExtractName(source);
    QivWideString target = JoinedText(folder, name.View());
    const QivWideString stem = WithoutExtension(name);
    for (int k = 1; IsExistingPath(target); k++) {
        const std::string suffix = (k < 10 ? " -  0" : " -  ") + std::to_string(k) + ".ibk";
        target = JoinedText(JoinedText(folder, stem.View()), AnsiToWide(suffix));
    }
    // The copy is made under a name of its own and moved to the target without replacing
    // anything, once it is whole: a copy cut short never gets filed.
    if (!BookCopies::CopyFileNoReplace(source, target)) return nullptr;
    QivLibraryFile* book = opening_.StoreImportedBook(true, false, target, {}, {}, {}, {}, {}, existing);
    platform::ProcessPendingMessages();
    return book;
}

// ---- visual options ---------------------------------------------------------------------------

void TAA_Library::ApplyVisualOptions() {
    const LibraryOptions options(library.libraryOptions);
    const auto colour = [](int32_t value) {
        const platform::Color c = platform::ColorToRGB(TColor(uint32_t(value)));
        return QColor(platform::RedOf(c), platform::GreenOf(c), platform::BlueOf(c));
    };
    const std::pair<QTreeWidget*, int32_t> trees[] = {{treePages_.TntTreeViewCategory, options.CategoryTreeColor()},
                                                      {treePages_.TntTreeViewAuthor, options.AuthorTreeColor()},
                                                      {treePages_.TntTreeViewOther, options.OtherTreeColor()}};
    QFont font(QString::fromStdString(options.FontName()));
    font.setPointSize(std::max(1, options.FontSize()));
    font.setBold(options.FontBold());
    font.setItalic(options.FontItalic());
    const QColor text = colour(options.FontColor());
    for (const auto& [tree, background] : trees) {
        QPalette palette = tree->palette();
        palette.setColor(QPalette::Base, colour(background));
        palette.setColor(QPalette::Text, text);
        tree->setPalette(palette);
        tree->setFont(font);
        tree->viewport()->update();
    }
    for (QWidget* control : components_.editPanel().Fields()) control->setFont(font);
    components_.preview().Box().setFont(font);
    grid_.ApplyFont(font);
}
