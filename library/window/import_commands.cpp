// The library window's commands that import files and folders chosen by the user, and the text
// on the clipboard.

#include "library/window/import_commands.h"

#include "common/files/file_system.h"
#include "common/text/text_utils.h"
#include "common/text/wide_text.h"
#include "import/clipboard_reader.h"
#include "import/import_window.h"
#include "library/window/library_component_host.h"
#include "platform/date_time.h"

#include <cstdio>
#include <cstring>

namespace {

bool IsSeparator(char16_t unit) { return unit == u'/' || unit == u'\\'; }

std::u16string_view WithoutTrailingSeparator(std::u16string_view path) {
    if (path.size() > 1 && IsSeparator(path.back())) path.remove_suffix(1);
    return path;
}

bool SamePathNoCase(std::u16string_view a, std::u16string_view b) {
    return WideCompareNoCase(a.data(), int(a.size()), b.data(), int(b.size())) == 0;
}

void QueueFile(QivImportFileQueue& queue, const QivWideString& path) {
    QivImportFileQueueItem* job = queue.Append();
    job->path = path;
    job->kind = kImportJobFile;
}

// Every file of the folder and its sub-folders (the folder's own first) that the filter allows.
void QueueFolder(QivImportFileQueue& queue, const QivWideString& folder, const QivWideString& filter) {
    for (const QivWideString& path : FolderFilesToImport(folder, filter)) QueueFile(queue, path);
}

struct ClipboardRow {
    const char16_t* name;
    int32_t kind;
    bool utf8Text;
};

constexpr ClipboardRow kClipboardRows[] = {
    {u"Rich Text Format", kImportJobRtf, false},
    {u"Rich Text Format Without Objects", kImportJobRtf, false},
    {u"RTF with NCRs for nonASCII", kImportJobRtf, false},
    {u"HTML Format", kImportJobHtml, true},
    {u"text/html", kImportJobHtml, false},
    {u"HTML (HyperText Markup Language)", kImportJobHtml, true},
};

// The job of what the clipboard holds now, at the end of queue.
void QueueClipboard(QivImportFileQueue& queue) {
    QivClipboard clipboard;
    ClipboardReadFormats(clipboard);
    QueueClipboardJob(clipboard, ClipboardBookName(), queue);
}

}  // namespace

QivWideString AddFileStartFolder(QivWideString folder) {
    while (!folder.IsEmpty() && !IsExistingFolder(folder)) {
        std::u16string_view view = WithoutTrailingSeparator(folder.View());
        const size_t separator = view.find_last_of(u"/\\");
        folder = separator == view.npos ? QivWideString() : QivWideString(view.substr(0, separator));
        if (separator == 0) folder = QivWideString(u"/");
    }
    return folder;
}

void QueueChosenFiles(const OpenFileChoice& choice, QivImportFileQueue& queue) {
    const std::u16string_view shown = WithoutTrailingSeparator(choice.folder.View());
    for (const QivWideString& path : choice.selected) {
        if (SamePathNoCase(WithoutTrailingSeparator(path.View()), shown)) continue;
        if (IsExistingFile(path))
            QueueFile(queue, path);  // chosen directly: whatever its extension
        else if (IsExistingFolder(path))
            QueueFolder(queue, path, choice.filter);
    }
}

QivWideString ClipboardBookName() {
    SYSTEMTIME now;
    char stamp[32] = "";
    if (platform::LocalTimeNow(now))
        std::snprintf(stamp, sizeof stamp, "%04u.%02u.%02u %02u-%02u", now.year, now.month, now.day, now.hour,
                      now.minute);
    return QivWideString(std::u16string_view(u"ClipBoard - " + std::u16string(stamp, stamp + std::strlen(stamp))));
}

bool QueueClipboardJob(const QivClipboard& clipboard, const QivWideString& bookName, QivImportFileQueue& queue) {
    for (const ClipboardRow& row : kClipboardRows) {
        const QivClipboardItem* item = clipboard.FindFormat(QivWideString(row.name));
        if (!item) continue;
        QivImportFileQueueItem* job = nullptr;
        if (row.utf8Text) {
            QivWideString text = item->ReadUtf8Text();
            if (text.IsEmpty()) continue;
            job = queue.Append();
            job->text = std::move(text);
        } else {
            QivMem data;
            item->ReadData(data);
            if (data.IsEmpty()) continue;
            job = queue.Append();
            job->data = std::move(data);
        }
        job->path = bookName;
        job->kind = row.kind;
        return true;
    }
    QivWideString text = clipboard.ReadText();
    if (text.IsEmpty()) return false;
    QivImportFileQueueItem* job = queue.Append();
    job->path = bookName;
    job->text = std::move(text);
    job->kind = kImportJobText;
    return true;
}

void ImportCommands::UseOpenFileForm(TAA_OpenFile& form) {
    ownFileDialog_ = MakeFormOpenFileDialog(form);
    openFileDialog = ownFileDialog_.get();
}

bool ImportCommands::Allowed() const {
    return host_.ImportWindow() && !host_.LongJobRunning() && !host_.ShutdownMarked();
}

void ImportCommands::ToolButtonAddFileClick() {
    if (!Allowed()) return;
    TAA_Import* importWindow = host_.ImportWindow();
    LibraryMainWindow& mainWindow = host_.MainWindow();
    const OpenFileChoice choice = openFileDialog->Show(AddFileStartFolder(mainWindow.LastImportFolder()));
    if (choice.ok) {
        mainWindow.SetLastImportFolder(choice.folder);
        QueueChosenFiles(choice, importWindow->queue);
    }
    if (importWindow->queue.count == 0) return;
    host_.ForgetStoredBook();  // a run that stores nothing must not bring up an earlier book
    host_.ShowImportWindow();
    host_.ShowNewestImport();
}

void ImportCommands::ToolButtonAddClipClick() {
    if (!Allowed()) return;
    QueueClipboard(host_.ImportWindow()->queue);
    ImportQueuedClipboard();
}

void ImportCommands::KeepClipboard() {
    if (host_.ImportWindow() && !host_.ShutdownMarked()) QueueClipboard(kept_);
}

void ImportCommands::ImportKeptClipboard() {
    if (!Allowed() || kept_.count == 0) return;
    host_.ImportWindow()->queue.TakeAll(kept_);
    ImportQueuedClipboard();
}

void ImportCommands::ImportQueuedClipboard() {
    TAA_Import* importWindow = host_.ImportWindow();
    if (importWindow->queue.count == 0) return;
    LibraryMainWindow& mainWindow = host_.MainWindow();
    if (!mainWindow.IsShown()) mainWindow.BringBack();
    if (importWindow->IsShowing()) return;  // the running import takes the job
    // The clipboard monitor opens the book stored last after this command: never an earlier one.
    host_.ForgetStoredBook();
    importWindow->ImportModal();
    if (host_.StoredLastBook()) host_.ShowNewestImport();
}
