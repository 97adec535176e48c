// The library window's commands over many books at once: export, delete and group edit; rename,
// repack and reading percent; the copies into a folder and into the library, the audio and
// picture exports, Save All and Close Application; and the visual options.
//
// A book the command could not change is never dropped silently: its record stays (delete) or
// it stays as it was, and one message at the end names every such book.

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "book/book_object.h"
#include "book/reading_state.h"
#include "common/base/scoped_flag.h"
#include "common/containers/container.h"
#include "common/containers/container_entry_hold.h"
#include "common/containers/option_container.h"
#include "common/files/file_system.h"
#include "common/files/path_names.h"
#include "common/text/text_conversions.h"
#include "common/text/text_utils.h"
#include "common/text/wide_text.h"
#include "common/threads/progress.h"
#include "common/threads/timer.h"
#include "catalogue/catalogue_texts.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/book_options_entry.h"
#include "library/window/found_search.h"
#include "library/window/library_window.h"
#include "library/window/long_job.h"
#include "platform/forms/message_box.h"
#include "platform/forms/progress_form.h"
#include "platform/gfx/system_colors.h"
#include "platform/ui_thread.h"

namespace {

constexpr platform::TextRow kBulkTexts[] = {
    {"Export", u"Export", u"Экспорт"},
    {"Repacking", u"Repacking", u"Перепаковка"},
    {"Repack01", u"File - ", u"Файл - "},
    {"TextNotDeleted", u"These books could not be deleted; they stay in the library:",
     u"Эти книги не удалось удалить, они остались в библиотеке:"},
    {"TextNotSaved", u"These books could not be saved:", u"Эти книги не удалось сохранить:"},
    {"TextNotRepacked", u"These books could not be repacked; they stay as they were:",
     u"Эти книги не удалось перепаковать, они остались прежними:"},
    {"TextDeleteBooks", u"Are you sure, what you want to delete this is books ?",
     u"Вы уверены, что хотите удалить эти книги?"},
    {"TextCopyFailed", u"The book could not be copied into the library:",
     u"Книгу не удалось скопировать в библиотеку:"},
    {"Renaming", u"Renaming the books", u"Переименование книг"},
    {"SettingPercent", u"Setting the reading percent", u"Установка процента прочтения"},
    {"TextNotRenamed", u"These books could not be renamed; they keep their names:",
     u"Эти книги не удалось переименовать, они сохранили прежние имена:"},
    {"TextNoFolder", u"there is no folder ", u"нет папки "},
    {"TextNameTaken", u"the name is taken: ", u"имя занято: "},
    {"TextRenameFailed", u"could not be renamed to ", u"не удалось переименовать в "},
    {"TextCloseStopsJob", u"Closing after the current book", u"Закрытие после текущей книги"},
    {"TextCloseWaitsForJob", u"Closing when the job ends", u"Закрытие по окончании работы"},
};

// The option of the book's settings record that holds the level of its "Options" entry.
constexpr uint32_t kOptionsEntryLevel = 281;

// The lines of progressTexts one line height apart, as many as the box holds.
void PaintProgressLines(void* window, platform::ProgressArea& area, int width, int height) {
    auto* self = static_cast<TAA_Library*>(window);
    const int line = self->fontMetrics().height();
    for (int i = 0; i < 3 && (i + 1) * line <= height; i++)
        area.painter.drawText(QRect(0, i * line, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                              QString::fromStdU16String(self->progressTexts[i]));
}

// A book's size for the time estimate: its letter count, else its file size text, else 0.
double EstimateSize(const QivLibraryFile& book) {
    const double letters = std::strtod(book.letters.c_str(), nullptr);
    if (letters > 0) return letters;
    const double size = std::strtod(book.sizeText.c_str(), nullptr);
    return size > 0 ? size : 0;
}

QivWideString FileNameOf(const QivWideString& path) {
    const std::u16string_view view = path.View();
    const size_t slash = view.find_last_of(u"/\\");
    return QivWideString(slash == view.npos ? view : view.substr(slash + 1));
}

QivWideString WithoutExtension(const QivWideString& name) {
    const std::u16string_view view = name.View();
    const size_t dot = view.rfind(u'.');
    return QivWideString(dot == view.npos || dot == 0 ? view : view.substr(0, dot));
}

// The full series of a book edited as a group: the new series or number where modified, the
// book's own otherwise; the number alone without a series.
QivWideString EditedSeries(const QivLibraryFile& book, const BookEditAnswer& answer, const QivWideString& series,
                           const QivWideString& number) {
    const QivWideString path = answer.seriesModified ? series : book.seriesPath;
    const QivWideString level = answer.numberModified ? number : book.lastSeriesLevel;
    return path.IsEmpty() ? level : JoinedText(JoinedText(path, u"\\"), level.View());
}

// The author tree's nodes: bold where the entry's two book counters are equal.
class AuthorNodeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QivLibraryIndexItem* entry = NodeEntryAt(index);
        option->font.setBold(entry && TAA_Library::AuthorNodeBold(*entry));
    }
};

}  // namespace

void LibraryBulkServices::ShowError(const std::u16string& text) {
    platform::MessageDlg(text, platform::DialogType::Error, platform::kButtonOk);
}

uint64_t PercentPosition(uint64_t start, uint64_t end, double percent) {
    // An empty text has its one position at the start.
    if (end <= start) return start;
    const long double span = (long double)(end - start - 1) * percent * 0.01L;
    return start + uint64_t(std::floor(span));
}

void TAA_Library::InitBulkCommands() {
    bulk = &noBulk_;
    Texts().Set(kBulkTexts);
    TntTreeViewAuthor->setItemDelegate(new AuthorNodeDelegate(TntTreeViewAuthor));
}

bool TAA_Library::GridHasFocus() const { return DrawGrid1->hasFocus(); }

int32_t TAA_Library::MarkChosenBooks(bool markedOnlyAvailable) {
    library.ClearJobMarks();
    int32_t count = 0;
    if (persistentSelection) {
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

int32_t TAA_Library::MarkOwnTargets() {
    library.ClearJobMarks();
    int32_t count = 0;
    for (QivLibraryFile* book = library.firstDisplayed; book; book = book->nextDisplayed)
        if (book->selected && !book->unavailable && book->CollectionKind() == QivLibraryCollection::kOwnLibrary) {
            book->jobMark = 1;
            count++;
        }
    return count;
}

void TAA_Library::ReportBooks(const char* key, const std::vector<QivLibraryFile*>& books) {
    if (books.empty()) return;
    std::u16string text = GetText(key);
    for (const QivLibraryFile* book : books) text += u"\r\n" + std::u16string(FileNameOf(book->path).View());
    bulk->ShowError(text);
}

// ---- export -----------------------------------------------------------------------------------

void TAA_Library::ToolButtonExportClick() {
    if (!GridHasFocus() || LongJobRunning() || closingMark != 0) return;
    const int32_t count = MarkChosenBooks(true);
    QivLibraryFile* first = nullptr;
    for (QivLibraryFile* book = library.firstBook; book && !first; book = book->next)
        if (book->jobMark) first = book;
    if (first && bulk->ShowExportDialog(first)) {
        PaintBoxPreview->update();
        platform::ProcessPendingMessages();
        double totalSize = 0;
        for (QivLibraryFile* book = library.firstBook; book; book = book->next)
            if (book->jobMark) totalSize += EstimateSize(*book);
        const LongJobGuard busy(*this, longJobs_);
        {
            TimedBookSteps steps(count, totalSize);
            QivProgress progress = QivProgress::QivProgressPainted(this, count, &PaintProgressLines, this,
                                                                    2 * fontMetrics().height(), GetText("Export"));
            mainWindow->ArmEscape();
            const ScopedFlag stoppable(jobStoppable_, true);
            for (QivLibraryFile* book = library.firstBook; book; book = book->next) {
                if (!book->jobMark) continue;
                progress.Step(steps.Next(progressTexts[0], progressTexts[1], GetText("Find01"), GetText("Find02")));
                bulk->ExportBooksBatch(book);
                steps.Done(EstimateSize(*book));
                platform::ProcessPendingMessages();
                if (JobStopped()) break;
            }
            mainWindow->DisarmEscape();
        }
        progressTexts[0].clear();
        progressTexts[1].clear();
        bulk->ExportBatchEnded();
    }
    bulk->QuitConverters();
    ShowCurrentBook();
}

// ---- delete -----------------------------------------------------------------------------------

void TAA_Library::ToolButtonDeleteClick() {
    if (!GridHasFocus() || LongJobRunning() || closingMark != 0) return;
    if (bulk->Confirmations() && !bulk->ConfirmDelete()) return;
    storedLast = nullptr;
    TntControlExit(nullptr);
    library.BuildViewIndex();
    int32_t firstPosition = -1;
    for (QivLibraryFile* book : library.viewIndex) {
        if (!book->selected) continue;
        book->deleteMark = 1;
        if (firstPosition < 0) firstPosition = book->viewPosition;
    }
    const bool toTrash = bulk->DeleteToTrash();
    std::vector<QivLibraryFile*> kept;
    {
        const LongJobGuard busy(*this, longJobs_);
        QivLibraryFile* next = nullptr;
        for (QivLibraryFile* book = library.firstBook; book; book = next) {
            next = book->next;
            if (!book->deleteMark) continue;
            if (book->CollectionKind() == QivLibraryCollection::kOwnLibrary) {
                if (book == mainWindow->OpenBook()) bulk->CloseOpenBook(book);
                const QivWideString path = book->path;
                // The file goes first: a record dropped before its file could not be deleted
                // would come back with the next scan of the books folder.
                const bool gone = (toTrash ? MoveToRecycleBin(path) : EraseFile(path)) || !IsExistingPath(path);
                if (!gone) {
                    book->deleteMark = 0;
                    kept.push_back(book);
                    continue;
                }
            }
            delete book;
        }
    }
    RefreshCurrentTreeNode();
    PaintBoxPreview->update();
    if (firstPosition >= 0 && firstPosition < library.viewCount) {
        library.BuildViewIndex();
        library.ClearViewSelection();
        QivLibraryFile* book = library.viewIndex[size_t(firstPosition)];
        book->selected = 1;
        library.focusedBook = book;
        ShowGridRow(firstPosition);
        DrawGrid1->viewport()->repaint();
    }
    ShowCurrentBook();
    ReportBooks("TextNotDeleted", kept);
}

// ---- group edit -------------------------------------------------------------------------------

void TAA_Library::ToolButtonEditClick() {
    if (LongJobRunning() || closingMark != 0) return;
    TntControlExit(nullptr);
    while (EditPass()) {
    }
}

bool TAA_Library::EditPass() {
    library.ClearJobMarks();
    library.BuildViewIndex();
    QivLibraryFile* first = nullptr;
    int32_t count = 0;
    int32_t lastPosition = -1;
    BookEditFields common;
    for (QivLibraryFile* book : library.viewIndex) {
        if (!book->selected || book->unavailable) continue;
        book->jobMark = 1;
        count++;
        lastPosition = book->viewPosition;
        const QivWideString* values[] = {&book->sourceNames, &book->title, &book->authors, &book->categories,
                                         &book->comments, &book->seriesPath, &book->lastSeriesLevel};
        QivWideString* shown[] = {&common.fileNames, &common.title, &common.authors, &common.category,
                                  &common.comments, &common.series, &common.number};
        if (!first) {
            first = book;
            LoadShownPreviewFailed(book);
            for (size_t i = 0; i < std::size(shown); i++) *shown[i] = *values[i];
            continue;
        }
        // A value emptied once stays empty: an empty common value matches nothing but emptiness.
        for (size_t i = 0; i < std::size(shown); i++)
            if (!(shown[i]->View() == values[i]->View())) *shown[i] = QivWideString();
    }
    if (!first) return false;
    common.book = first;
    const BookEditAnswer answer = bulk->EditBooks(common, count == 1);
    PaintBoxPreview->update();
    if (answer.ok && answer.AnyModified()) {
        const BookEditFields& v = answer.values;
        const QivWideString title(WideTrim(std::u16string(v.title.View())));
        const QivWideString series = NormaliseCataloguePath(v.series, false);
        const QivWideString number = TrimCatalogueText(v.number);
        const QivWideString authors = RemoveDuplicateLines(v.authors);
        const QivWideString category = NormaliseCataloguePathLines(v.category);
        for (QivLibraryFile* book = library.firstDisplayed; book; book = book->nextDisplayed) {
            if (!book->jobMark) continue;
            if (answer.titleModified) book->SetTitle(title);
            if (answer.authorsModified) {
                book->SetAuthors(authors);
                detection->PropagateAuthorName(*book);
            }
            if (answer.seriesModified || answer.numberModified) book->SetSeries(EditedSeries(*book, answer, series, number));
            if (answer.titleModified || answer.authorsModified || answer.seriesModified || answer.numberModified)
                book->RenameIfChanged();
            if (answer.categoryModified) book->SetCategory(category);
            if (answer.commentsModified) book->SetComments(v.comments);
        }
        platform::ProcessPendingMessages();
        library.SaveChangedFiles(this, mainWindow->SavingCaption());
        RefreshCurrentTreeNode();
        FollowChangedBook(first);
    }
    if (library.previewBook) {
        library.previewBook = nullptr;
        PaintBoxPreview->update();
        ShowCurrentBook();
    }
    if (!answer.next) return false;
    library.BuildViewIndex();
    const int32_t nextPosition = lastPosition + 1;
    if (nextPosition >= library.viewCount || size_t(nextPosition) >= library.viewIndex.size()) return false;
    library.ClearViewSelection();
    QivLibraryFile* book = library.viewIndex[size_t(nextPosition)];
    book->selected = 1;
    library.focusedBook = book;
    ShowGridRow(nextPosition);
    DrawGrid1->viewport()->repaint();
    ShowCurrentBook();
    return true;
}

// ---- long jobs over books ----------------------------------------------------------------------

bool TAA_Library::JobStopped() const { return stopForClose_ || mainWindow->EscapePressed(); }

bool TAA_Library::HoldCloseForLongJob() {
    if (!LongJobRunning()) {
        stopForClose_ = false;
        return false;
    }
    if (!stopForClose_) {
        stopForClose_ = true;
        // Said where the person who closed the program is looking: the job's progress window,
        // in its caption and in place of the time left.
        const std::u16string notice = GetText(jobStoppable_ ? "TextCloseStopsJob" : "TextCloseWaitsForJob");
        progressTexts[1] = notice;
        RetitleProgressWindow(notice);
    }
    return true;
}

std::vector<QivLibraryFile*> TAA_Library::RunBookJob(const char* captionKey, int32_t count, const BookJobStep& step) {
    for (std::u16string& line : progressTexts) line.clear();
    std::vector<QivLibraryFile*> failed;
    const ScopedFlag stoppable(jobStoppable_, true);
    QivProgress progress = QivProgress::QivProgressPainted(this, count, &PaintProgressLines, this,
                                                            3 * fontMetrics().height(), GetText(captionKey));
    CalibrateTimer();
    const double frequency = double(CounterFrequency);
    const int64_t started = ReadCounter();
    mainWindow->ArmEscape();
    int32_t done = 0;
    for (QivLibraryFile* book = library.firstBook; book; book = book->next) {
        if (!book->jobMark) continue;
        progressTexts[0] = GetText("Repack01") + CountText(done + 1, count);
        progressTexts[2] = WithoutExtension(FileNameOf(book->path)).ToWideString();
        if (done > 0) {
            const double elapsed = double(ReadCounter() - started) / frequency;
            const double left = elapsed * (count - done) / done;
            progressTexts[1] = left > 0 ? GetText("Find02") + AnsiToWide(SecondsToHms(left)) : std::u16string();
        }
        progress.Step(done + 1);
        if (JobStopped()) break;
        if (!step(book)) failed.push_back(book);
        done++;
        platform::ProcessPendingMessages();
        if (JobStopped()) break;
    }
    mainWindow->DisarmEscape();
    return failed;
}

// ---- rename, repack, percent ------------------------------------------------------------------

bool TAA_Library::RenameBook(QivLibraryFile* book, std::u16string& why) {
    QivWideString wanted;
    if (book->RenameByTemplate(&wanted)) return true;
    const QivWideString folder = RemoveTrailingBackslash(ExtractFolder(wanted));
    if (wanted.IsEmpty())
        why = GetText("TextRenameFailed");
    else if (!IsExistingFolder(folder))
        why = GetText("TextNoFolder") + std::u16string(folder.View());
    else if (IsExistingPath(wanted))
        why = GetText("TextNameTaken") + std::u16string(FileNameOf(wanted).View());
    else
        why = GetText("TextRenameFailed") + std::u16string(FileNameOf(wanted).View());
    return false;
}

void TAA_Library::RenametheBooks1Click() {
    if (LongJobRunning() || closingMark != 0) return;
    // Held to the end of the command, its report included: the program's close waits for it.
    const LongJobGuard busy(*this, longJobs_);
    TntControlExit(nullptr);
    const int32_t count = MarkOwnTargets();
    std::u16string notRenamed;
    const std::vector<QivLibraryFile*> kept = RunBookJob("Renaming", count, [&](QivLibraryFile* book) {
        std::u16string why;
        if (RenameBook(book, why)) return true;
        notRenamed += u"\r\n" + std::u16string(FileNameOf(book->path).View()) + u": " + why;
        return false;
    });
    library.SaveChangedFiles(this, mainWindow->SavingCaption());
    std::vector<QivLibraryFile*> failed;
    for (QivLibraryFile* book = library.firstBook; book; book = book->next)
        // The book being read is written back when the reading view lets it go.
        if (book->jobMark && (book->unavailable || book->changed) && book != mainWindow->OpenBook() &&
            std::find(kept.begin(), kept.end(), book) == kept.end())
            failed.push_back(book);
    RefreshCurrentTreeNode();
    if (!kept.empty()) bulk->ShowError(GetText("TextNotRenamed") + notRenamed);
    ReportBooks("TextNotSaved", failed);
}

void TAA_Library::RepacktheBooks1Click() {
    if (LongJobRunning() || closingMark != 0) return;
    // Held to the end of the command, its report included: the program's close waits for it.
    const LongJobGuard busy(*this, longJobs_);
    TntControlExit(nullptr);
    const int32_t count = MarkOwnTargets();
    const int level = LibraryOptions(library.libraryOptions).CompressionLevel();
    const std::vector<QivLibraryFile*> failed = RunBookJob(
        "Repacking", count, [&](QivLibraryFile* book) { return bulk->RecompressLibraryBook(book, level); });
    RefreshCurrentTreeNode();
    ReportBooks("TextNotRepacked", failed);
}

void TAA_Library::SetPercentForSelection(int32_t percent) {
    if (LongJobRunning() || closingMark != 0) return;
    percent = std::clamp(percent, 0, 100);
    // Held to the end of the command, its report included: the program's close waits for it.
    const LongJobGuard busy(*this, longJobs_);
    TntControlExit(nullptr);
    const int32_t count = MarkOwnTargets();
    const std::vector<QivLibraryFile*> failed =
        RunBookJob("SettingPercent", count, [&](QivLibraryFile* book) { return SetBookPercent(book, percent); });
    RefreshCurrentTreeNode();
    ReportBooks("TextNotSaved", failed);
}

bool TAA_Library::SetBookPercent(QivLibraryFile* book, double percent) {
    if (book->CollectionKind() != QivLibraryCollection::kOwnLibrary) return true;
    const int32_t percentRead = int32_t(std::floor(percent + 0.5));
    uint64_t start = 0;
    uint64_t end = 0;
    if (book == mainWindow->OpenBook() && bulk->OpenBookBounds(book, start, end)) {
        bulk->GoToPosition(PercentPosition(start, end, percent));
        book->SetPercentRead(percentRead);
        return true;
    }
    QivOpt settings;
    if (!ReadBookOptions(book, settings, &end)) return false;
    settings.SetChildInt64(kBookOptPosition, int64_t(PercentPosition(0, end, percent)));
    book->SetPercentRead(percentRead);
    return WriteBookOptions(book, settings);
}

bool ReadBookOptions(QivLibraryFile* book, QivOpt& settings, uint64_t* textLength) {
    try {
        QivBookObject object(&LibraryBookFileServices);
        if (object.OpenFailed(book)) {
            book->SetUnavailable(true);
            return false;
        }
        settings.CopyFrom(object.options);
        if (textLength) *textLength = object.textLength;
    } catch (...) {
        book->SetUnavailable(true);
        return false;
    }
    return true;
}

bool WriteBookOptions(QivLibraryFile* book, QivOpt& settings) {
    const int level = settings.GetChildInt(kOptionsEntryLevel, 1);
    try {
        book->BeginSave(true);
        if (!book->unavailable && book->container) {
            QivContainer* container = book->container;
            ContainerEntryHold entry(container,
                                     container->CreateFile(level, u"Options", QivWideString(), book->textSecurity));
            WriteOptToContainerFile(&settings, entry.Get(), 0);
        }
        book->StoreRecord();
        if (!book->unavailable && book->container) book->container->ContainerFlush();
        book->CommitSave();
    } catch (...) {
        book->SetUnavailable(true);
    }
    return !book->unavailable;
}

// ---- copies, media export, save, close --------------------------------------------------------

QivLibraryFile* TAA_Library::CopyBookIntoLibrary(const QivWideString& source, bool existing) {
    QivWideString folder;
    for (QivLibraryCollection* c = library.firstCollection; c && folder.IsEmpty(); c = c->next)
        if (c->kind == QivLibraryCollection::kOwnLibrary) folder = c->folder;
    if (folder.IsEmpty()) return nullptr;
    const QivWideString name = FileNameOf(source);
    QivWideString target = JoinedText(folder, name.View());
    const QivWideString stem = WithoutExtension(name);
    for (int k = 1; IsExistingPath(target); k++) {
        const std::string suffix = (k < 10 ? " -  0" : " -  ") + std::to_string(k) + ".ibk";
        target = JoinedText(JoinedText(folder, stem.View()), AnsiToWide(suffix));
    }
    // The copy is made under a name of its own and moved to the target without replacing
    // anything, once it is whole: a copy cut short never gets filed.
    if (!BookCopies::CopyFileNoReplace(source, target)) return nullptr;
    QivLibraryFile* book = StoreImportedBook(true, false, target, {}, {}, {}, {}, {}, existing);
    platform::ProcessPendingMessages();
    return book;
}

QivLibraryFile* TAA_Library::FindLibraryCopy(const QivLibraryFile& book) const {
    const QivWideString fileName = FileNameOf(book.path);
    const std::u16string_view name = fileName.View();
    // The copy keeps the name, or has " -  NN" added to its stem when the name was taken.
    const std::u16string numbered = WithoutExtension(fileName).ToWideString() + u" -  ";
    for (QivLibraryFile* own = library.firstBook; own; own = own->next) {
        if (own->CollectionKind() != QivLibraryCollection::kOwnLibrary || own->unavailable) continue;
        const QivWideString ownName = FileNameOf(own->path);
        const std::u16string_view candidate = ownName.View();
        const bool sameName = candidate == name || candidate.starts_with(numbered);
        // Its record is written anew when it is filed, so the bytes differ; the catalogue
        // texts it was filed with do not.
        if (sameName && own->title.View() == book.title.View() && own->authors.View() == book.authors.View() &&
            own->fullSeries.View() == book.fullSeries.View())
            return own;
    }
    return nullptr;
}

void TAA_Library::ToolButtonCopyClick() {
    if (!GridHasFocus() || LongJobRunning() || closingMark != 0) return;
    // Books of outside indexes and book lists have no book file to copy.
    MarkChosenBooks(true);
    int32_t count = 0;
    for (QivLibraryFile* book = library.firstBook; book; book = book->next) {
        if (book->jobMark && book->CollectionKind() > QivLibraryCollection::kMountedFolder) book->jobMark = 0;
        count += book->jobMark;
    }
    const LongJobGuard busy(*this, longJobs_);
    copies_.CopyBooksToFolder(count);
}

void TAA_Library::RunMediaExport(bool audio) {
    if (!GridHasFocus() || LongJobRunning() || closingMark != 0) return;
    bool completed = false;
    if (MarkChosenBooks(true) > 0 && (audio ? bulk->ShowAudioOptions() : bulk->ShowVideoOptions())) {
        PaintBoxPreview->update();
        platform::ProcessPendingMessages();
        const LongJobGuard busy(*this, longJobs_);
        completed = audio ? bulk->RunAudioJob() : bulk->RunVideoJob();
    }
    bulk->QuitConverters();
    ShowCurrentBook();
    if (audio && completed && bulk->TurnOffAfterAudio()) {
        close();
        bulk->SaveAll();
        bulk->ShutDownComputer();
    }
}

void TAA_Library::ExporttheBookstoWAVMP31Click() { RunMediaExport(true); }

void TAA_Library::ExportImageSequence1Click() { RunMediaExport(false); }

void TAA_Library::SaveAll1Click() {
    TntControlExit(nullptr);
    bulk->SaveAll();
}

void TAA_Library::CloseApplication1Click() {
    close();
    bulk->CloseMainWindow();
}

// ---- visual options ---------------------------------------------------------------------------

bool TAA_Library::AuthorNodeBold(const QivLibraryIndexItem& entry) { return entry.count == entry.markedCount; }

void TAA_Library::ApplyVisualOptions() {
    const LibraryOptions options(library.libraryOptions);
    const auto colour = [](int32_t value) {
        const platform::Color c = platform::ColorToRGB(TColor(uint32_t(value)));
        return QColor(platform::RedOf(c), platform::GreenOf(c), platform::BlueOf(c));
    };
    const std::pair<QTreeWidget*, int32_t> trees[] = {{TntTreeViewCategory, options.CategoryTreeColor()},
                                                      {TntTreeViewAuthor, options.AuthorTreeColor()},
                                                      {TntTreeViewOther, options.OtherTreeColor()}};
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
    for (QWidget* control : std::initializer_list<QWidget*>{TntEditTitle, TntEditSeries, TntEditNumber, TntMemoAuthor,
                                                           TntMemoCategory, TntMemoComments, PaintBoxPreview, DrawGrid1})
        control->setFont(font);
    const int rowHeight = DrawGrid1->fontMetrics().height() + 2;
    QHeaderView* rows = DrawGrid1->verticalHeader();
    if (rowHeight == rows->defaultSectionSize()) return;
    // The hidden heading's own minimum (from the same font) would hold the rows higher.
    rows->setMinimumSectionSize(rowHeight);
    rows->setDefaultSectionSize(rowHeight);
    // Nor may the heading's minimum widen the mark column beyond row height + 4.
    QHeaderView* heading = DrawGrid1->horizontalHeader();
    heading->setMinimumSectionSize(std::min(heading->minimumSectionSize(), rowHeight + 4));
    SetUpColumns();
}
