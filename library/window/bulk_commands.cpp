// The library window's commands over many books at once: export, delete and group edit; rename,
// repack and reading percent; the audio and picture exports, Save All and Close Application.
//
// A book the command could not change is never dropped silently: its record stays (delete) or
// it stays as it was, and one message at the end names every such book.

#include "library/window/bulk_commands.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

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
#include "catalogue/catalogue_texts.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/book_options_entry.h"
#include "library/window/bulk_services.h"
#include "library/window/found_search.h"
#include "library/window/library_component_host.h"
#include "library/window/library_services.h"
#include "library/window/long_job.h"
#include "library/window/progress_lines.h"
#include "library/window/status_bar.h"
#include "platform/forms/form.h"
#include "platform/forms/message_box.h"
#include "platform/forms/progress_form.h"
#include "platform/ui_thread.h"

namespace {

// Each row is a key, the English text and the Russian one. The keys are passed below to GetText,
// RunBookJob and ReportBooks, so a key has to change in both places. The last three texts end in a
// blank because RenameBook appends a folder or file name to them.
constexpr platform::TextRow kBulkTexts[] = {
    {"Export", u"Export", u"Экспорт"},
    {"Repacking", u"Repacking", u"Перепаковка"},
    {"TextNotDeleted", u"These books could not be deleted; they stay in the library:",
     u"Эти книги не удалось удалить, они остались в библиотеке:"},
    {"TextNotSaved", u"These books could not be saved:", u"Эти книги не удалось сохранить:"},
    {"TextNotRepacked", u"These books could not be repacked; they stay as they were:",
     u"Эти книги не удалось перепаковать, они остались прежними:"},
    {"TextDeleteBooks", u"Are you sure, what you want to delete this is books ?",
     u"Вы уверены, что хотите удалить эти книги?"},
    {"Renaming", u"Renaming the books", u"Переименование книг"},
    {"SettingPercent", u"Setting the reading percent", u"Установка процента прочтения"},
    {"TextNotRenamed", u"These books could not be renamed; they keep their names:",
     u"Эти книги не удалось переименовать, они сохранили прежние имена:"},
    {"TextNoFolder", u"there is no folder ", u"нет папки "},
    {"TextNameTaken", u"the name is taken: ", u"имя занято: "},
    {"TextRenameFailed", u"could not be renamed to ", u"не удалось переименовать в "},
};

// The option of the book's settings record that holds the level of its "Options" entry.
constexpr uint32_t kOptionsEntryLevel = 281;

// The full series of a book edited as a group: the new series or number where modified, the
// book's own otherwise; the number alone without a series.
QivWideString EditedSeries(const QivLibraryFile& book, const BookEditAnswer& answer, const QivWideString& series,
                           const QivWideString& number) {
    // Each half is chosen on its own, so giving a group a new series keeps every book's number:
    // the series "Space" for a book numbered 3 yields "Space\3".
    const QivWideString path = answer.seriesModified ? series : book.seriesPath;
    const QivWideString level = answer.numberModified ? number : book.lastSeriesLevel;
    return path.IsEmpty() ? level : JoinedText(JoinedText(path, u"\\"), level.View());
}

}  // namespace

void LibraryBulkServices::ShowError(const std::u16string& text) {
    platform::MessageDlg(text, platform::DialogType::Error, platform::kButtonOk, boxOwner_);
}

uint64_t PercentPosition(uint64_t start, uint64_t end, double percent) {
    // An empty text has its one position at the start.
    if (end <= start) return start;
    // The last position is end - 1, hence the minus one: 50 percent of [0, 1000) is 499.5, cut to
    // 499, and 100 percent stays below end. Percent must not be negative, as the result is
    // converted to an unsigned type. The test above keeps the unsigned difference from wrapping.
    const long double span = (long double)(end - start - 1) * percent * 0.01L;
    return start + uint64_t(std::floor(span));
}

// ---- export -----------------------------------------------------------------------------------

BulkCommands::BulkCommands(LibraryComponentHost& host) : host_(host) { host_.Owner().Texts().Set(kBulkTexts); }

void BulkCommands::ToolButtonExportClick() {
    if (!host_.GridCommandAllowed()) return;
    QivLibrary& library = host_.Library();
    LibraryBulkServices& bulk = host_.Bulk();
    const int32_t count = host_.MarkChosenBooks(true);
    // The dialog is given the first marked book. With none marked, the dialog and the job are
    // skipped, yet the converters are still told to quit and the current book is shown again.
    QivLibraryFile* first = nullptr;
    for (QivLibraryFile* book = library.firstBook; book && !first; book = book->next)
        if (book->jobMark) first = book;
    if (first && bulk.ShowExportDialog(first)) {
        host_.RepaintPreview();
        platform::ProcessPendingMessages();
        double totalSize = 0;
        for (QivLibraryFile* book = library.firstBook; book; book = book->next)
            if (book->jobMark) totalSize += double(BookSizeOf(*book));
        platform::Form& owner = host_.Owner();
        const std::span<std::u16string, 3> lines = host_.ProgressLines();
        const LongJobGuard busy = host_.GuardLongJob();
        {
            TimedBookSteps steps(count, totalSize);
            // The progress is given a pointer to box, so box is declared first and destroyed after
            // it. The block around both ends before the shared lines are cleared.
            ProgressLinesBox box{host_, ProgressLinesShape::kStacked};
            QivProgress progress = QivProgress::QivProgressPainted(&owner, count, &PaintProgressLines, &box,
                                                                    2 * owner.fontMetrics().height(), owner.GetText("Export"));
            host_.MainWindow().ArmEscape();
            const ScopedFlag stoppable = host_.StoppableJob();
            for (QivLibraryFile* book = library.firstBook; book; book = book->next) {
                if (!book->jobMark) continue;
                progress.Step(steps.Next(lines[0], lines[1], owner.GetText("Find01"), owner.GetText("Find02")));
                bulk.ExportBooksBatch(book);
                steps.Done(double(BookSizeOf(*book)));
                // Pending messages are handled here so that an Escape press can arrive before the
                // test for a stop. This loop notices a stop only between books, after the book in
                // hand has been dealt with.
                platform::ProcessPendingMessages();
                if (host_.JobStopped()) break;
            }
            // The loop is left by break and not by return, so this also runs after a stop.
            host_.MainWindow().DisarmEscape();
        }
        lines[0].clear();
        lines[1].clear();
        bulk.ExportBatchEnded();
    }
    bulk.QuitConverters();
    host_.ShowCurrentBook();
}

// ---- delete -----------------------------------------------------------------------------------

void BulkCommands::ToolButtonDeleteClick() {
    if (!host_.GridCommandAllowed()) return;
    LibraryBulkServices& bulk = host_.Bulk();
    if (bulk.Confirmations() && !bulk.ConfirmDelete()) return;
    // The remembered book may be among those deleted below, and its pointer would then dangle. The
    // edit panel is committed next, while the record it belongs to still exists.
    host_.ForgetStoredBook();
    host_.CommitEditPanel();
    QivLibrary& library = host_.Library();
    library.BuildViewIndex();
    int32_t firstPosition = -1;
    // The selection is turned into marks first, because the deletion walks the library's own list
    // and destroys records that this index points to. The first marked position is kept to choose
    // the selection afterwards.
    for (QivLibraryFile* book : library.viewIndex) {
        if (!book->selected) continue;
        book->deleteMark = 1;
        if (firstPosition < 0) firstPosition = book->viewPosition;
    }
    const bool toTrash = bulk.DeleteToTrash();
    std::vector<QivLibraryFile*> kept;
    {
        const LongJobGuard busy = host_.GuardLongJob();
        QivLibraryFile* next = nullptr;
        for (QivLibraryFile* book = library.firstBook; book; book = next) {
            // Read before the record can be deleted, since book->next is gone afterwards.
            next = book->next;
            if (!book->deleteMark) continue;
            // Only books of the main library have their file removed here; for the other kinds
            // just the record goes. A book open for reading is closed before its file is touched.
            if (book->CollectionKind() == QivLibraryCollection::kOwnLibrary) {
                if (book == host_.MainWindow().OpenBook()) bulk.CloseOpenBook(book);
                const QivWideString path = book->path;
                // The file goes first: a record dropped before its file could not be deleted
                // would come back with the next scan of the books folder.
                const bool gone = (toTrash ? MoveToRecycleBin(path) : EraseFile(path)) || !IsExistingPath(path);
                // A path that no longer exists counts as gone even if the call failed, so the
                // record of a file that was already missing can still be dropped.
                if (!gone) {
                    book->deleteMark = 0;
                    kept.push_back(book);
                    continue;
                }
            }
            delete book;
        }
    }
    host_.RefreshCurrentTreeNode();
    host_.RepaintPreview();
    // After the refresh the books behind the deleted ones have moved up: with positions 2 and 3
    // deleted, the book once at 4 stands at 2 and is selected. When the end of the list was
    // deleted no such position exists, and the current book is shown instead.
    if (firstPosition >= 0 && firstPosition < library.viewCount) {
        library.BuildViewIndex();
        host_.SelectBook(library.viewIndex[size_t(firstPosition)]);
    } else {
        host_.ShowCurrentBook();
    }
    host_.ReportBooks("TextNotDeleted", kept);
}

// ---- group edit -------------------------------------------------------------------------------

void BulkCommands::ToolButtonEditClick() {
    if (host_.LongJobRunning() || host_.ShutdownMarked()) return;
    host_.CommitEditPanel();
    // Every pass reads the selection afresh. A pass that returns true has just selected the book
    // after the last edited one, so the loop walks on through the list until there is no next book
    // or none is asked for.
    while (EditPass()) {
    }
}

bool BulkCommands::EditPass() {
    QivLibrary& library = host_.Library();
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
        // The two arrays run in parallel: entry i of values is compared with entry i of shown, so
        // a new field must be put at the same place in both.
        const QivWideString* values[] = {&book->sourceNames, &book->title, &book->authors, &book->categories,
                                         &book->comments, &book->seriesPath, &book->lastSeriesLevel};
        QivWideString* shown[] = {&common.fileNames, &common.title, &common.authors, &common.category,
                                  &common.comments, &common.series, &common.number};
        if (!first) {
            first = book;
            host_.LoadShownPreviewFailed(book);
            for (size_t i = 0; i < std::size(shown); i++) *shown[i] = *values[i];
            continue;
        }
        // A value emptied once stays empty: an empty common value matches nothing but emptiness.
        for (size_t i = 0; i < std::size(shown); i++)
            if (!(shown[i]->View() == values[i]->View())) *shown[i] = QivWideString();
    }
    if (!first) return false;
    common.book = first;
    const BookEditAnswer answer = host_.Bulk().EditBooks(common, count == 1);
    host_.RepaintPreview();
    if (answer.ok && answer.AnyModified()) {
        const BookEditFields& v = answer.values;
        const QivWideString title(WideTrim(std::u16string(v.title.View())));
        const QivWideString series = NormaliseCataloguePath(v.series, false);
        const QivWideString number = TrimCatalogueText(v.number);
        const QivWideString authors = RemoveDuplicateLines(v.authors);
        const QivWideString category = NormaliseCataloguePathLines(v.category);
        for (QivLibraryFile* book = library.firstDisplayed; book; book = book->nextDisplayed) {
            if (!book->jobMark) continue;
            // Only modified fields are written. A field shown empty because the books differ must
            // not be taken for a wish to clear it; it is cleared only when the answer marks it as
            // modified.
            if (answer.titleModified) book->SetTitle(title);
            if (answer.authorsModified) {
                book->SetAuthors(authors);
                host_.Detection().PropagateAuthorName(*book);
            }
            // Series and number are stored as one path, so a change of either rebuilds it from the
            // new half and the book's own other half.
            if (answer.seriesModified || answer.numberModified) book->SetSeries(EditedSeries(*book, answer, series, number));
            // Placed after title, authors and series are set, so one rename covers them all. A
            // change of category or comments alone does not lead to a rename.
            if (answer.titleModified || answer.authorsModified || answer.seriesModified || answer.numberModified)
                book->RenameIfChanged();
            if (answer.categoryModified) book->SetCategory(category);
            if (answer.commentsModified) book->SetComments(v.comments);
        }
        platform::ProcessPendingMessages();
        library.SaveChangedFiles(&host_.Owner(), host_.MainWindow().SavingCaption());
        host_.RefreshCurrentTreeNode();
        // With new authors or a new series the book may have left the node on display, so it is
        // followed once the tree has been refreshed.
        host_.FollowChangedBook(first);
    }
    if (library.previewBook) {
        library.previewBook = nullptr;
        host_.RepaintPreview();
        host_.ShowCurrentBook();
    }
    if (!answer.next) return false;
    // Editing may have changed the view, so the index is rebuilt before the position after the
    // last edited book is looked up. Past the end of the list the command is over.
    library.BuildViewIndex();
    const int32_t nextPosition = lastPosition + 1;
    if (nextPosition >= library.viewCount || size_t(nextPosition) >= library.viewIndex.size()) return false;
    host_.SelectBook(library.viewIndex[size_t(nextPosition)]);
    return true;
}

// ---- rename, repack, percent ------------------------------------------------------------------

bool BulkCommands::RenameBook(QivLibraryFile* book, std::u16string& why) {
    QivWideString wanted;
    if (book->RenameByTemplate(&wanted)) return true;
    const platform::Form& owner = host_.Owner();
    // The reason is worked out only after the rename has failed, from the path it aimed at. The
    // folder is tested before the name, as a name cannot be taken in a folder that does not exist.
    const QivWideString folder = RemoveTrailingBackslash(ExtractFolder(wanted));
    if (wanted.IsEmpty())
        why = owner.GetText("TextRenameFailed");
    else if (!IsExistingFolder(folder))
        why = owner.GetText("TextNoFolder") + std::u16string(folder.View());
    else if (IsExistingPath(wanted))
        why = owner.GetText("TextNameTaken") + std::u16string(ExtractName(wanted).View());
    else
        why = owner.GetText("TextRenameFailed") + std::u16string(ExtractName(wanted).View());
    return false;
}

void BulkCommands::RenametheBooks1Click() {
    if (host_.LongJobRunning() || host_.ShutdownMarked()) return;
    // Held to the end of the command, its report included: the program's close waits for it.
    const LongJobGuard busy = host_.GuardLongJob();
    host_.CommitEditPanel();
    const int32_t count = host_.MarkOwnTargets();
    std::u16string notRenamed;
    // The books whose callback gave false come back in kept. Each of them also adds a line with
    // its name and reason to notRenamed, which follows the heading in the error message below.
    const std::vector<QivLibraryFile*> kept = host_.RunBookJob("Renaming", count, [&](QivLibraryFile* book) {
        std::u16string why;
        if (RenameBook(book, why)) return true;
        notRenamed += u"\r\n" + std::u16string(ExtractName(book->path).View()) + u": " + why;
        return false;
    });
    QivLibrary& library = host_.Library();
    library.SaveChangedFiles(&host_.Owner(), host_.MainWindow().SavingCaption());
    // Failures of the save are found by looking at the marked books again: one that is still
    // changed or is unavailable counts as not saved. Books already in kept are left out so that
    // none is reported twice.
    std::vector<QivLibraryFile*> failed;
    for (QivLibraryFile* book = library.firstBook; book; book = book->next)
        // The book being read is written back when the reading view lets it go.
        if (book->jobMark && (book->unavailable || book->changed) && book != host_.MainWindow().OpenBook() &&
            std::find(kept.begin(), kept.end(), book) == kept.end())
            failed.push_back(book);
    host_.RefreshCurrentTreeNode();
    if (!kept.empty()) host_.Bulk().ShowError(host_.Owner().GetText("TextNotRenamed") + notRenamed);
    host_.ReportBooks("TextNotSaved", failed);
}

void BulkCommands::RepacktheBooks1Click() {
    if (host_.LongJobRunning() || host_.ShutdownMarked()) return;
    // Held to the end of the command, its report included: the program's close waits for it.
    const LongJobGuard busy = host_.GuardLongJob();
    host_.CommitEditPanel();
    const int32_t count = host_.MarkOwnTargets();
    const int level = LibraryOptions(host_.Library().libraryOptions).CompressionLevel();
    LibraryBulkServices& bulk = host_.Bulk();
    const std::vector<QivLibraryFile*> failed = host_.RunBookJob(
        "Repacking", count, [&](QivLibraryFile* book) { return bulk.RecompressLibraryBook(book, level); });
    host_.RefreshCurrentTreeNode();
    host_.ReportBooks("TextNotRepacked", failed);
}

void BulkCommands::SetPercent(int32_t percent) {
    if (host_.LongJobRunning() || host_.ShutdownMarked()) return;
    // PercentPosition relies on this range: below 0 its conversion to unsigned has no defined
    // result, and above 100 the position could pass the end of the text.
    percent = std::clamp(percent, 0, 100);
    // Held to the end of the command, its report included: the program's close waits for it.
    const LongJobGuard busy = host_.GuardLongJob();
    host_.CommitEditPanel();
    const int32_t count = host_.MarkOwnTargets();
    const std::vector<QivLibraryFile*> failed =
        host_.RunBookJob("SettingPercent", count, [&](QivLibraryFile* book) { return SetBookPercent(book, percent); });
    host_.RefreshCurrentTreeNode();
    host_.ReportBooks("TextNotSaved", failed);
}

bool BulkCommands::SetBookPercent(QivLibraryFile* book, double percent) {
    // Books of other kinds count as done, so they are not reported as unsaved.
    if (book->CollectionKind() != QivLibraryCollection::kOwnLibrary) return true;
    const int32_t percentRead = int32_t(std::floor(percent + 0.5));
    uint64_t start = 0;
    uint64_t end = 0;
    LibraryBulkServices& bulk = host_.Bulk();
    // For the open book the reading view is moved, and its stored settings are not written here.
    // When its bounds cannot be had, it is handled like a closed book.
    if (book == host_.MainWindow().OpenBook() && bulk.OpenBookBounds(book, start, end)) {
        bulk.GoToPercent(PercentPosition(start, end, percent), percentRead);
        book->SetPercentRead(percentRead);
        return true;
    }
    QivOpt settings;
    // Here end receives the text length, and positions count from 0. A failed read returns before
    // the percent is changed.
    if (!ReadBookOptions(book, settings, &end)) return false;
    settings.SetChildInt64(kBookOptPosition, int64_t(PercentPosition(0, end, percent)));
    // Set before the write, so that the new percent is already in the book when WriteBookOptions
    // stores the record.
    book->SetPercentRead(percentRead);
    return WriteBookOptions(book, settings);
}

// The settings are copied out because the book object lives only inside the try block. A failed
// open and an exception end alike: the book is marked unavailable and false is returned.
// textLength may be null.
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

// The save runs in a fixed order: BeginSave, the "Options" entry, the record, the flush,
// CommitSave. An exception skips the remaining steps and marks the book unavailable. The result is
// read from that mark, so a step that sets it without throwing also counts as a failure.
bool WriteBookOptions(QivLibraryFile* book, QivOpt& settings) {
    const int level = settings.GetChildInt(kOptionsEntryLevel, 1);
    try {
        book->BeginSave(true);
        if (!book->unavailable && book->container) {
            QivContainer* container = book->container;
            // The hold ends with this block, so the entry is let go before the record is stored
            // and the container flushed.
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

QivLibraryFile* BulkCommands::FindLibraryCopy(const QivLibraryFile& book) const {
    const QivWideString fileName = ExtractName(book.path);
    const std::u16string_view name = fileName.View();
    // The copy keeps the name, or has " -  NN" added to its stem when the name was taken.
    const std::u16string numbered = WithoutExtension(fileName).ToWideString() + u" -  ";
    for (QivLibraryFile* own = host_.Library().firstBook; own; own = own->next) {
        // An unavailable copy is passed over, so BookToOpen does not settle for it and can make a
        // new one.
        if (own->CollectionKind() != QivLibraryCollection::kOwnLibrary || own->unavailable) continue;
        const QivWideString ownName = ExtractName(own->path);
        const std::u16string_view candidate = ownName.View();
        // For "Road.fb2" the prefix is "Road -  ", so "Road -  02.fb2" passes this test. The name
        // alone does not decide, which is why the catalogue texts are compared as well.
        const bool sameName = candidate == name || candidate.starts_with(numbered);
        // Its record is written anew when it is filed, so the bytes differ; the catalogue
        // texts it was filed with do not.
        if (sameName && own->title.View() == book.title.View() && own->authors.View() == book.authors.View() &&
            own->fullSeries.View() == book.fullSeries.View())
            return own;
    }
    return nullptr;
}

void BulkCommands::MediaExport(bool audio) {
    if (!host_.GridCommandAllowed()) return;
    LibraryBulkServices& bulk = host_.Bulk();
    // Stays false when nothing is marked or the options dialog is refused, so the computer is
    // turned off only after an audio job that reported completion.
    bool completed = false;
    if (host_.MarkChosenBooks(true) > 0 && (audio ? bulk.ShowAudioOptions() : bulk.ShowVideoOptions())) {
        host_.RepaintPreview();
        platform::ProcessPendingMessages();
        const LongJobGuard busy = host_.GuardLongJob();
        completed = audio ? bulk.RunAudioJob() : bulk.RunVideoJob();
    }
    bulk.QuitConverters();
    host_.ShowCurrentBook();
    if (audio && completed && bulk.TurnOffAfterAudio()) {
        // The order matters: everything is saved before the computer is told to shut down.
        host_.Owner().close();
        bulk.SaveAll();
        bulk.ShutDownComputer();
    }
}

void BulkCommands::SaveAll1Click() {
    // Text still in the edit panel has to reach its record first, or SaveAll could miss it.
    host_.CommitEditPanel();
    host_.Bulk().SaveAll();
}

void BulkCommands::CloseApplication1Click() {
    host_.Owner().close();
    host_.Bulk().CloseMainWindow();
}
