#include "app/main_startup_steps.h"

#include "app/book_reader.h"
#include "app/global_config.h"
#include "app/instance.h"
#include "app/main_configuration.h"
#include "app/main_scan.h"
#include "app/main_timer.h"
#include "app/program_forms.h"
#include "app/program_state.h"
#include "app/program_values.h"
#include "options/skin_pages.h"
#include "app/upper_windows.h"
#include "book/options.h"
#include "book/render_parag.h"
#include "common/base/scoped_flag.h"
#include "common/files/path_names.h"
#include "common/text/header_values.h"
#include "catalogue/library_file.h"
#include "platform/forms/form.h"
#include "view/reading_view.h"

#include <QScreen>

std::u16string MainWindowCaption() {
    return std::u16string(kProgramTitle) + u" " +
           std::u16string(QivFullVersionText.begin(), QivFullVersionText.end());
}

std::u16string MainWindowTitle(const QivWideString& author, const QivWideString& title) {
    std::u16string text = MainWindowCaption();
    for (const QivWideString* part : {&author, &title})
        if (!part->IsEmpty())
            text += u" / " + std::u16string(part->View());
    return text;
}

void MainStartupSteps::LoadSettingsDefaults(bool programWide) {
    {
        QivOptionsHold hold(components_.options);
        ::LoadSettingsDefaults(components_.options, components_.configuration.config,
                               components_.reader.OpenBook() ? &components_.engine.options : nullptr, programWide);
        ShowBookInfo();
    }
    components_.skinPages.ListBookSkins(true);
    components_.skinPages.ListScrollSkins(true);
}

void MainStartupSteps::ShowBookInfo() {
    QivOptions& options = components_.options;
    QivOptionsHold hold(options);
    if (const QivLibraryFile* book = components_.reader.OpenBook()) {
        components_.window.SetCaption(MainWindowTitle(book->authors, book->title));
        options.SetBookAuthor(book->authors);
        options.SetBookTitle(book->title);
        options.SetBookSeries(book->fullSeries);
        options.SetOriginalFileName(book->GetLastSourceName());
        options.SetSourceFileSize(book->sourceSize);
        options.SetBookFileName(ExtractName(book->path));
        options.SetBookSize(book->sizeText);
        options.SetBookCompression(book->compression);
    } else {
        components_.window.SetCaption(MainWindowCaption());
        for (QivOptionId id : {QivOptionId::BookAuthor, QivOptionId::BookTitle, QivOptionId::BookSeries,
                               QivOptionId::OriginalFileName, QivOptionId::BookFileName})
            options.SetWide(id, QivWideString());
        options.SetSourceFileSize(std::string());
        options.SetBookSize(std::string());
        options.SetBookCompression(-1);
    }
}

void MainStartupSteps::TakeHandOver() {
    ReceiveHandOver();
    ImportHandedOver();
}

void MainStartupSteps::ReceiveHandOver() {
    ScopedFlag guard(mapUsable, false);
    if (!instanceMap.Receive(nullptr))
        return;
    QivMem payload;
    if (!instanceMap.Receive(&payload))
        return;
    // A folder or a missing file goes to the import too, which imports the one's files and
    // names the other in its log.
    const QivWideString path = HandOverPath(payload);
    if (!path.IsEmpty() && components_.forms.import != nullptr)
        handedOver_.push_back(path);
}

bool MainStartupSteps::LibraryJobRunning() const {
    return components_.forms.library != nullptr && components_.forms.library->LongJobRunning();
}

// The files wait while the start-up runs (its own import and first book come first), while an
// import window is on screen (the log of a run with errors, another run under way, this import's
// own window: a run that is over would never take them), and while a long job of the library
// window runs (it may be rewriting the book being read, whose place the imported book would take).
void MainStartupSteps::ImportHandedOver() {
    ImportQueueWindow* import = components_.forms.import;
    if (handedOver_.empty() || !startupOver_ || importingHandedOver_ || import == nullptr ||
        import->IsShowing() || LibraryJobRunning())
        return;
    ScopedFlag busy(importingHandedOver_, true);
    if (components_.options.Scrolling)
        components_.view.frameLoop().PopMenuScrollChange1Click();
    BookReader& reader = components_.reader;
    reader.SaveBookState();
    for (const QivWideString& path : handedOver_)
        import->QueueFile(path);
    handedOver_.clear();
    import->ImportModal();
    if (QivLibraryFile* stored = import->LastStoredBook()) {
        reader.OpenBookRecord(stored);
        components_.window.activateWindow();
        components_.window.raise();
    }
}

void MainStartupSteps::EndFirstShowing() {
    FirstShowingPending = false;
}

void MainStartupSteps::ClearSavingLock() {
    NoSaveFlag = false;
}

platform::Size MainStartupSteps::ScreenSize() const {
    const QScreen* s = components_.window.screen();
    const QRect r = s ? s->geometry() : QRect(0, 0, 640, 480);
    return {r.width(), r.height()};
}

void MainStartupSteps::PlaceWindow(const platform::Rect& bounds) {
    components_.window.setGeometry(bounds.left, bounds.top, bounds.Width(), bounds.Height());
}

void MainStartupSteps::Maximize() {
    components_.window.showMaximized();
}

void MainStartupSteps::UpdateWindow() {
    components_.window.repaint();
}

void MainStartupSteps::ScanBookFolder() {
    MainConfiguration& configuration = components_.configuration;
    components_.scan.ScanBookFolder(configuration.folders.books, configuration.config.store, nullptr);
}

void MainStartupSteps::BringToFront() {
    components_.window.activateWindow();
    components_.window.raise();
}

bool MainStartupSteps::CreateInstanceMap() {
    mapUsable = instanceMap.Create(QivWideString(InstanceName(kInstanceMapName)), kInstanceMapSlots) == 0;
    return mapUsable;
}

bool MainStartupSteps::OpenInstanceMap() {
    mapUsable = instanceMap.Open(QivWideString(InstanceName(kInstanceMapName))) == 0;
    return mapUsable;
}

// The start-up's last step: its own import and first book are done, files handed over meanwhile
// may open theirs.
void MainStartupSteps::StartClockTimer() {
    components_.clockTimer.StartClockTimer();
    startupOver_ = true;
}
