#include "program/program_windows.h"

#include <QFileDialog>
#include <QApplication>
#include <QPointer>
#include <QTableView>
#include <QToolButton>

#include <stdexcept>
#include <string>

#include "app/book_reader.h"
#include "app/bookmarks_form.h"
#include "app/find_form.h"
#include "app/main_form.h"
#include "app/open_file_form.h"
#include "options/profile_editor.h"
#include "options/shortcut_editor.h"
#include "app/teleprompter_form.h"
#include "options/wizard_form.h"
#include "common/threads/progress.h"
#include "platform/forms/progress_form.h"
#include "speech/window/dictionary_editor_window.h"
#include "view/percent_form.h"
#include "common/files/system_utils.h"
#include "export/books/export_form.h"
#include "editing/images_edit_form.h"
#include "editing/main_window_edit_host.h"
#include "editing/text_edit_form.h"
#include "export/media/window/audio_job_form.h"
#include "export/media/window/audio_options_form.h"
#include "export/media/window/video_codec_form.h"
#include "export/media/window/video_job_form.h"
#include "export/media/window/video_options_form.h"
#include "app/main_chrome.h"
#include "options/option_glyphs.h"
#include "view/page_painters.h"
#include "view/reading_view.h"
#include "import/format_importers.h"
#include "import/import_program.h"
#include "import/import_window.h"
#include "library/dialogs/change_case_dialog.h"
#include "library/dialogs/collection_compare_dialog.h"
#include "library/dialogs/index_export_dialog.h"
#include "library/dialogs/delete_dialog.h"
#include "library/dialogs/book_edit_dialog.h"
#include "library/dialogs/find_dialog.h"
#include "library/dialogs/find_simple_dialog.h"
#include "library/dialogs/library_options_dialog.h"
#include "library/dialogs/mount_dialogs.h"
#include "catalogue/catalogue_texts.h"
#include "library/window/library_window.h"
#include "platform/forms/message_box.h"

namespace {

// ---- the main window's layer ------------------------------------------------------------------

platform::Form* MakeMain(ProgramForms& forms, const char*) {
    auto* main = new TAA_Main(forms);
    forms.main = main;
    return main;
}

// The main window, which the table makes first: every later maker may rely on it.
TAA_Main& MainWindow(const ProgramForms& forms, const char* className) {
    if (!forms.main) throw std::logic_error(std::string(className) + " is made before the main window");
    return *forms.main;
}

platform::Form* MakeProgress(ProgramForms&, const char*) {
    auto* progress = new TAA_Progress;
    SetProgressWindow(progress);
    return progress;
}

// The one "Move to Percent" dialog: the main window's command and the bookmarks window open it.
platform::Form* MakePercent(ProgramForms& forms, const char*) {
    auto* percent = new TAA_Percent;
    forms.percent = percent;
    return percent;
}

// The speech dictionary editor lists the voices of the main window's older context and follows
// its speech settings.
platform::Form* MakeDictionaryEditor(ProgramForms& forms, const char* className) {
    TAA_Main& main = MainWindow(forms, className);
    auto* editor = new TAA_SpchDictEdit(&main.speech().sapi4, &main.options);
    forms.dictionaryEditor = editor;
    return editor;
}

platform::Form* MakeProfileEditor(ProgramForms& forms, const char*) {
    auto* editor = new TAA_Profile;
    forms.profileEditor = editor;
    return editor;
}

platform::Form* MakeShortcutEditor(ProgramForms& forms, const char*) {
    auto* editor = new TAA_ShortCuts;
    forms.shortcutEditor = editor;
    return editor;
}

platform::Form* MakeFind(ProgramForms& forms, const char*) {
    auto* find = new TAA_Find;
    forms.find = find;
    return find;
}

platform::Form* MakeBookmarks(ProgramForms& forms, const char*) {
    auto* bookmarks = new TAA_Bookmarks;
    forms.bookmarks = bookmarks;
    return bookmarks;
}

platform::Form* MakeTelePrompter(ProgramForms& forms, const char*) {
    auto* teleprompter = new TAA_TelePrompter;
    forms.teleprompter = teleprompter;
    return teleprompter;
}

platform::Form* MakeWizard(ProgramForms& forms, const char*) {
    auto* wizard = new TAA_Wizard;
    forms.wizard = wizard;
    return wizard;
}

// ---- the windows of the other layers, wired to the main window and to each other --------------

// The main window and its reading view as the library window's commands use them.
class ProgramLibraryMain final : public LibraryMainWindow {
public:
    explicit ProgramLibraryMain(TAA_Main& main) : main_(main) {}

    int OpenBookRecord(QivLibraryFile* record) override { return main_.reader->OpenBookRecord(record); }
    QivLibraryFile* OpenBook() const override { return main_.reader->OpenBook(); }
    bool IsShown() const override { return main_.isVisible() && !main_.isMinimized(); }
    void BringBack() override { main_.BringBack(); }
    void ArmEscape() override {
        main_.escapePressed = false;
        main_.escapeArmed = true;
    }
    void DisarmEscape() override { main_.escapePressed = main_.escapeArmed = false; }
    bool EscapePressed() const override { return main_.escapePressed; }
    std::u16string SavingCaption() const override { return main_.GetText("Saving"); }
    void StopReadingTimer() override { main_.reader->StopReadingTimer(); }
    void StartReadingTimer() override { main_.reader->StartReadingTimer(); }
    void ReleaseLibraryButton() override { main_.chrome().ToolButtonLibrary->setChecked(false); }
    int32_t CharactersPerSecond() const override { return main_.options.CharsPerSec; }
    ShortcutEntry LibraryShortcutEntry(int action) const override {
        return main_.configuration().config.shortcuts.library[size_t(action)];
    }
    // The Add File folder is the configuration's (ID 20), kept across starts.
    QivWideString LastImportFolder() const override { return main_.configuration().config.lastAddFolder; }
    void SetLastImportFolder(const QivWideString& folder) override {
        main_.configuration().config.lastAddFolder = folder;
    }
    QWidget* Widget() const override { return &main_; }
    QivWideString LanguagesFolder() const override { return main_.configuration().folders.languages; }
    void EditShortcuts(int page) override { main_.EditShortcuts(page); }

private:
    TAA_Main& main_;
};

// What the picture export uses of the main window and its reading view: the reading settings'
// fonts, the font sample and dialog, the book skin and its text columns.
class ProgramVideoHost final : public VideoRenderHost {
public:
    explicit ProgramVideoHost(TAA_Main& main) : main_(main) {}

    platform::Font FontFromSettings(int kind) override { return ::FontFromSettings(main_.options, kind); }
    int BookSkinState() override { return main_.view->painters().bookSkin.state; }
    platform::Bitmap* BookSkinPicture() override {
        platform::Bitmap& picture = main_.view->painters().bookSkin.picture;
        return picture.Width() > 0 && picture.Height() > 0 ? &picture : nullptr;
    }
    const QivSkinColumn* BookSkinColumns() override { return &main_.engine.skinColumns; }
    void DrawFontSampleGlyph(platform::Bitmap& glyph, int kind) override {
        ::DrawFontSampleGlyph(glyph, main_.options, kind, SampleColoursOf(main_.options, kind));
    }
    bool ChooseFont(int kind) override { return ChooseKindFont(QApplication::activeWindow(), main_.options, kind); }

private:
    TAA_Main& main_;
};

// The main window's side of the library window's bulk commands.
class ProgramLibraryBulk final : public LibraryBulkServices {
public:
    ProgramLibraryBulk(TAA_Main& main, TAA_Library& library)
        : LibraryBulkServices(&library), main_(main), library_(library) {}

    // The book export window, whichever of the two the program makes first.
    TAA_Export* exportWindow = nullptr;
    // The delete dialog, made after the library window.
    TAA_Delete* deleteDialog = nullptr;
    // The book information editor, made after the library window.
    TAA_LibEdit* editDialog = nullptr;
    TAA_Audio* audioOptions = nullptr;
    TAA_Audio_Do* audioJob = nullptr;
    // The change-case dialog, made after the library window.
    TAA_LibChangeCase* changeCaseDialog = nullptr;

    bool ChooseCaseStyles(std::array<int32_t, 6>& styles) override {
        if (!changeCaseDialog || !changeCaseDialog->ShowChangeCase()) return false;
        for (size_t i = 0; i < styles.size(); ++i) styles[i] = changeCaseDialog->styles[i];
        return true;
    }

    TAA_ExportIndex* listExportOptions = nullptr;
    TAA_ExportIndex_Do* listExportJob = nullptr;
    TAA_LibFindDiff* compareDialog = nullptr;

    bool ShowListExportOptions(int32_t htmlMode) override {
        return listExportOptions && listExportJob && listExportOptions->ShowForMode(htmlMode);
    }
    void RunListExport(int32_t htmlMode) override {
        if (listExportJob) listExportJob->ShowForMode(htmlMode);
    }
    bool CompareCollections(CollectionComparison& comparison) override {
        if (!compareDialog) return false;
        compareDialog->StoreCheckStates();
        compareDialog->FormShow();
        if (compareDialog->ShowModal() != platform::ModalResult::Ok) {
            compareDialog->RestoreCheckStates();
            return false;
        }
        comparison.collectionName = compareDialog->CollectionName.ToWideString();
        comparison.amongMarked = compareDialog->CompareAmongMarked();
        comparison.criteria = compareDialog->Criteria();
        return true;
    }

    // The reading settings preselect the interface and the voice.
    bool ShowAudioOptions() override {
        if (!audioOptions || !audioJob) return false;
        audioOptions->readingInterface = main_.options.SpeechInterface;
        audioOptions->readingEngine = main_.options.SpeechEngine;
        return audioOptions->ShowModal() == platform::ModalResult::Ok;
    }
    bool RunAudioJob() override {
        if (!audioJob) return false;
        audioJob->library = &library_.library;
        audioJob->ShowModal();
        return audioJob->Completed != 0;
    }
    bool TurnOffAfterAudio() const override { return audioOptions && audioOptions->CheckBoxTurnOff->isChecked(); }

    TAA_Video* videoOptions = nullptr;
    TAA_Video_Do* videoJob = nullptr;
    bool ShowVideoOptions() override {
        return videoOptions && videoJob && videoOptions->ShowModal() == platform::ModalResult::Ok;
    }
    bool RunVideoJob() override {
        if (!videoJob) return false;
        videoJob->library = &library_.library;
        videoJob->ShowModal();
        return videoJob->job.failure.Empty() && videoJob->job.notOpened.empty() && videoJob->job.CancelRequested == 0;
    }

    bool ShowExportDialog(QivLibraryFile* first) override {
        exportFailures_.clear();
        return exportWindow && exportWindow->ShowForBook(first) == platform::ModalResult::Ok;
    }
    void ExportBooksBatch(QivLibraryFile* book) override {
        if (!exportWindow) return;
        for (const ExportBookFailure& failure : ::ExportBooksBatch(exportWindow->exporter, {book}, nullptr, nullptr))
            exportFailures_.push_back(failure);
    }
    void ExportBatchEnded() override {
        const std::u16string text = exportWindow ? exportWindow->FailureMessage(exportFailures_) : std::u16string();
        exportFailures_.clear();
        if (!text.empty()) platform::MessageDlg(text, platform::DialogType::Warning, platform::kButtonOk, &library_);
    }
    bool Confirmations() const override { return main_.options.Confirmations != 0; }
    // The delete dialog stores its "Delete to Recycle Bin" box into the main window's setting
    // however it closes.
    bool ConfirmDelete() override {
        if (deleteDialog) return deleteDialog->ShowDelete() == platform::ModalResult::Yes;
        return platform::MessageDlg(library_.GetText("TextDeleteBooks"), platform::DialogType::Confirmation,
                                    platform::kButtonYes | platform::kButtonNo,
                                    &library_) == platform::ModalResult::Yes;
    }
    bool DeleteToTrash() const override { return main_.options.DeleteToRecycleBin != 0; }
    void CloseOpenBook(QivLibraryFile* book) override {
        if (main_.reader->OpenBook() == book) main_.reader->CloseBook();
    }
    BookEditAnswer EditBooks(const BookEditFields& shown, bool nextEnabled) override {
        return editDialog ? editDialog->Edit(shown, nextEnabled) : BookEditAnswer{};
    }
    bool OpenBookBounds(const QivLibraryFile* book, uint64_t& start, uint64_t& end) const override {
        if (!book || main_.reader->OpenBook() != book) return false;
        start = 0;
        end = main_.reader->TextSize();
        return true;
    }
    void GoToPercent(uint64_t position, int32_t percent) override {
        main_.reader->GoToPercent(position, percent);
        main_.view->painters().InvalidateView();
    }
    bool RecompressLibraryBook(QivLibraryFile* book, int level) override {
        return main_.recompression->RecompressLibraryBook(book, level, false);
    }
    void SaveAll() override {
        main_.reader->SaveBookState();
        main_.SaveGlobalConfig();
    }
    void CloseMainWindow() override { main_.close(); }
    QivWideString ChooseFolder(const std::u16string& title) override {
        return QivWideString(
            QFileDialog::getExistingDirectory(&library_, QString::fromStdU16String(title), QString(), QFileDialog::ShowDirsOnly)
                .toStdU16String());
    }
    void ShutDownComputer() override { ShutDownWindowsFailed(); }

private:
    TAA_Main& main_;
    TAA_Library& library_;
    std::vector<ExportBookFailure> exportFailures_;
};

// Makes TAA_Library and fills the library form variable; the window opens books in the main
// window.
platform::Form* MakeLibraryWindow(ProgramForms& forms, const char* className) {
    TAA_Main& mainWindow = MainWindow(forms, className);
    auto* window = new TAA_Library;
    forms.library = window;
    auto* main = new ProgramLibraryMain(mainWindow);
    window->mainWindow = main;
    QObject::connect(window, &QObject::destroyed, [main] { delete main; });
    auto* bulk = new ProgramLibraryBulk(mainWindow, *window);
    window->bulk = bulk;
    for (const std::unique_ptr<platform::Form>& made : forms.made)
        if (auto* exportWindow = dynamic_cast<TAA_Export*>(made.get())) bulk->exportWindow = exportWindow;
    QObject::connect(window, &QObject::destroyed, [bulk] { delete bulk; });
    return window;
}

// The library window, which the table makes before every window that works on it, with the
// main window's side of its bulk commands.
TAA_Library& LibraryWindow(const ProgramForms& forms, const char* className) {
    auto* library = dynamic_cast<TAA_Library*>(forms.library);
    if (!library) throw std::logic_error(std::string(className) + " is made before the library window");
    return *library;
}

ProgramLibraryBulk& LibraryBulk(const ProgramForms& forms, const char* className) {
    auto* bulk = dynamic_cast<ProgramLibraryBulk*>(LibraryWindow(forms, className).bulk);
    if (!bulk) throw std::logic_error(std::string(className) + " is made over a library window without its commands");
    return *bulk;
}

// The import window, made after the library window: its importers file new books through the
// library window.
platform::Form* MakeImportWindowForLibrary(ProgramForms& forms, const char* className) {
    platform::Form* form = MakeImportWindow(forms, className);
    auto* import = static_cast<TAA_Import*>(form);
    auto* library = dynamic_cast<TAA_Library*>(forms.library);
    if (!library) return form;
    library->importWindow = import;
    if (auto* importers = dynamic_cast<FormatImporters*>(import->dispatch))
        importers->store = library->components().opening().StoreTable();
    return form;
}

// The search dialog over the library window's criteria; the window opens it from Find.
platform::Form* MakeLibFind(ProgramForms& forms, const char* className) {
    TAA_Library& library = LibraryWindow(forms, className);
    auto* dialog = new TAA_LibFind(library.components().search().criteria, &library.library);
    library.components().search().findDialog = dialog;
    return dialog;
}

// The options dialog, which the library window opens from its Columns button.
platform::Form* MakeLibraryOptions(ProgramForms& forms, const char* className) {
    TAA_Library& library = LibraryWindow(forms, className);
    auto* dialog = new TAA_Columns(*library.mainWindow);
    library.optionsDialog = dialog;
    return dialog;
}

// The book information editor over the library window's catalogue; the window opens it from Edit.
platform::Form* MakeLibEdit(ProgramForms& forms, const char* className) {
    ProgramLibraryBulk& bulk = LibraryBulk(forms, className);
    auto* dialog = new TAA_LibEdit(&LibraryWindow(forms, className).library);
    bulk.editDialog = dialog;
    return dialog;
}

// The quick search over the search dialog made before it; the window opens it from Simple Search.
platform::Form* MakeLibFindSimple(ProgramForms& forms, const char* className) {
    TAA_Library& library = LibraryWindow(forms, className);
    auto* full = dynamic_cast<TAA_LibFind*>(library.components().search().findDialog);
    if (!full) throw std::logic_error(std::string(className) + " is made before the library's search dialog");
    auto* dialog = new TAA_LibFindSimple(*full);
    library.components().search().findSimpleDialog = dialog;
    return dialog;
}

// The open-file window, made after the library window, is the one its Add File command shows.
platform::Form* MakeOpenFileForLibrary(ProgramForms& forms, const char*) {
    auto* openFile = new TAA_OpenFile;
    forms.openFile = openFile;
    if (auto* library = dynamic_cast<TAA_Library*>(forms.library))
        library->components().importCommands().UseOpenFileForm(*openFile);
    return openFile;
}

// The paragraph editor, which the main window's "Edit Selected Text" opens.
platform::Form* MakeTextEdit(ProgramForms& forms, const char* className) {
    TAA_Main* main = &MainWindow(forms, className);
    auto* host = new MainWindowEditHost(*main);
    auto* window = new TAA_TextEdit(*host);
    QObject::connect(window, &QObject::destroyed, [host, main] {
        main->commands->selectionEditor = nullptr;
        delete host;
    });
    main->commands->selectionEditor = window;
    return window;
}

// The pictures editor, made after the paragraph editor, whose "Images" button shows it.
platform::Form* MakeImagesEdit(ProgramForms& forms, const char* className) {
    auto* host = new MainWindowEditHost(MainWindow(forms, className));
    auto* window = new TAA_ImagesEdit(*host);
    QObject::connect(window, &QObject::destroyed, [host] { delete host; });
    for (const std::unique_ptr<platform::Form>& made : forms.made)
        if (auto* text = dynamic_cast<TAA_TextEdit*>(made.get())) text->imagesEdit = window;
    return window;
}

// The book export window over the main window's code page list; the library window opens it.
platform::Form* MakeExportWindow(ProgramForms& forms, const char* className) {
    auto* window = new TAA_Export(&MainWindow(forms, className).codepages);
    if (auto* library = dynamic_cast<TAA_Library*>(forms.library))
        if (auto* bulk = dynamic_cast<ProgramLibraryBulk*>(library->bulk)) bulk->exportWindow = window;
    return window;
}

// The delete dialog over the main window's delete-to-trash setting; the library window's Delete
// shows it.
platform::Form* MakeDeleteDialog(ProgramForms& forms, const char* className) {
    auto* dialog = new TAA_Delete(MainWindow(forms, className).options.DeleteToRecycleBin);
    if (auto* library = dynamic_cast<TAA_Library*>(forms.library))
        if (auto* bulk = dynamic_cast<ProgramLibraryBulk*>(library->bulk)) bulk->deleteDialog = dialog;
    return dialog;
}

platform::Form* MakeChangeCase(ProgramForms& forms, const char*) {
    auto* dialog = new TAA_LibChangeCase;
    if (auto* library = dynamic_cast<TAA_Library*>(forms.library))
        if (auto* bulk = dynamic_cast<ProgramLibraryBulk*>(library->bulk)) bulk->changeCaseDialog = dialog;
    return dialog;
}

const QivLibrary* CatalogueOf(const ProgramForms& forms) {
    auto* library = dynamic_cast<TAA_Library*>(forms.library);
    return library ? &library->library : nullptr;
}

platform::Form* MakeMount(ProgramForms& forms, const char*) { return new TAA_Mount(CatalogueOf(forms)); }

platform::Form* MakeMountList(ProgramForms&, const char*) { return new TAA_MountList; }

// Made after the disconnect dialog: it joins the commands that dialog put behind the window.
platform::Form* MakeMountMyHomeLib(ProgramForms& forms, const char*) {
    auto* dialog = new TAA_MountMyHomeLib(CatalogueOf(forms));
    auto* library = dynamic_cast<TAA_Library*>(forms.library);
    auto* commands = library ? dynamic_cast<FormMountDialogs*>(library->mountDialogs) : nullptr;
    if (!commands) return dialog;
    commands->myHomeLib = dialog;
    QObject::connect(dialog, &QObject::destroyed, [commands, window = QPointer<TAA_Library>(library)] {
        if (window && window->mountDialogs == commands) commands->myHomeLib = nullptr;
    });
    return dialog;
}

// The disconnect dialog, made after the connect dialog: the two stand behind the library
// window's connect and disconnect commands until the disconnect dialog goes.
platform::Form* MakeUnMount(ProgramForms& forms, const char*) {
    auto* dialog = new TAA_UnMount(CatalogueOf(forms));
    auto* library = dynamic_cast<TAA_Library*>(forms.library);
    TAA_Mount* mount = nullptr;
    for (const std::unique_ptr<platform::Form>& made : forms.made)
        if (auto* found = dynamic_cast<TAA_Mount*>(made.get())) mount = found;
    if (!library || !mount) return dialog;
    auto* commands = new FormMountDialogs(*mount, *dialog);
    LibraryMountDialogs* before = library->mountDialogs;
    library->mountDialogs = commands;
    QObject::connect(dialog, &QObject::destroyed, [commands, before, window = QPointer<TAA_Library>(library)] {
        if (window && window->mountDialogs == commands) window->mountDialogs = before;
        delete commands;
    });
    return dialog;
}

ProgramLibraryBulk* LibraryBulkOf(ProgramForms& forms) {
    auto* library = dynamic_cast<TAA_Library*>(forms.library);
    return library ? dynamic_cast<ProgramLibraryBulk*>(library->bulk) : nullptr;
}

// The audio export settings dialog over the main window's speech contexts and the library's
// options record; the job window made next receives its settings.
platform::Form* MakeAudioOptions(ProgramForms& forms, const char* className) {
    TAA_Main& main = MainWindow(forms, className);
    ProgramLibraryBulk& bulk = LibraryBulk(forms, className);
    auto* window = new TAA_Audio(nullptr, &main.speech().sapi4, LibraryWindow(forms, className).library.libraryOptions,
                                 [] { return std::make_unique<AA_Audio_Thread>(); });
    window->temporaryFolder = main.configuration().TempFolder();
    bulk.audioOptions = window;
    return window;
}

// The audio export job window: speech workers in helper processes, the main window's
// pronunciation dictionaries, and the one MP3 encoder, which lives as long as the window.
platform::Form* MakeAudioJob(ProgramForms& forms, const char* className) {
    TAA_Main& main = MainWindow(forms, className);
    auto* encoder = new Qiv_MP3;
    auto* window = new TAA_Audio_Do(*encoder, main.speech().speechText,
                                    [] { return std::make_unique<AA_Audio_Thread>(); });
    QObject::connect(window, &QObject::destroyed, [encoder] { delete encoder; });
    for (const std::unique_ptr<platform::Form>& made : forms.made)
        if (auto* options = dynamic_cast<TAA_Audio*>(made.get())) options->AttachJob(*window);
    if (ProgramLibraryBulk* bulk = LibraryBulkOf(forms)) bulk->audioJob = window;
    return window;
}

// The video compressor dialog; the picture export settings dialog attaches its compressor list.
platform::Form* MakeVideoCodec(ProgramForms& forms, const char*) {
    auto* dialog = new TAA_Video_Codec;
    for (const std::unique_ptr<platform::Form>& made : forms.made)
        if (auto* options = dynamic_cast<TAA_Video*>(made.get()))
            options->chooseCompressor = [dialog = QPointer<TAA_Video_Codec>(dialog)](QivAVI& list, int32_t& rate,
                                                                                     int32_t& scale) {
                if (!dialog) return false;
                dialog->compressors = &list;
                return dialog->ShowModal() == platform::ModalResult::Ok && dialog->ApplyChoice(rate, scale);
            };
    return dialog;
}

// The list export's options dialog; the job window made next reads its path and preview option.
platform::Form* MakeExportIndex(ProgramForms& forms, const char*) {
    auto* dialog = new TAA_ExportIndex;
    if (ProgramLibraryBulk* bulk = LibraryBulkOf(forms)) bulk->listExportOptions = dialog;
    return dialog;
}

// The grid's columns as the HTML list takes them, and the window's state texts.
void DescribeLibraryWindow(TAA_Library& window, QivLibColumns& columns, HtmlListSource& source) {
    columns.Clear();
    for (const GridColumn& column : window.grid().columns)
        new QivLibColumnsItem(&columns, column.id, column.width, column.caption);
    source.columns = &columns;
    source.fontHeight = -window.grid().DrawGrid1->fontInfo().pixelSize();
    source.previewWidth = window.components().preview().Box().width();
    source.corrupted = window.GetText("FileCorrupted");
    source.notText = window.GetText("FileNotBook");
}

// The list export's job window over the library window's catalogue, columns and preview pane.
platform::Form* MakeExportIndexDo(ProgramForms& forms, const char* className) {
    TAA_Library* library = &LibraryWindow(forms, className);
    ProgramLibraryBulk* bulk = &LibraryBulk(forms, className);
    if (!bulk->listExportOptions)
        throw std::logic_error(std::string(className) + " is made before the list export's options dialog");
    auto* window = new TAA_ExportIndex_Do(*bulk->listExportOptions);
    auto columns = std::make_shared<QivLibColumns>();
    window->window.library = &library->library;
    window->window.describe = [library, columns](HtmlListSource& source) {
        DescribeLibraryWindow(*library, *columns, source);
    };
    bulk->listExportJob = window;
    return window;
}

// The comparison dialog over the library window's collections.
platform::Form* MakeLibFindDiff(ProgramForms& forms, const char*) {
    auto* dialog = new TAA_LibFindDiff(CatalogueOf(forms));
    if (ProgramLibraryBulk* bulk = LibraryBulkOf(forms)) bulk->compareDialog = dialog;
    return dialog;
}

// The picture export settings dialog over the library's options record and the reading
// settings; the job window made next receives its settings.
platform::Form* MakeVideoOptions(ProgramForms& forms, const char* className) {
    TAA_Main& main = MainWindow(forms, className);
    TAA_Library& library = LibraryWindow(forms, className);
    ProgramLibraryBulk& bulk = LibraryBulk(forms, className);
    auto* host = new ProgramVideoHost(main);
    auto* window = new TAA_Video(library.library.libraryOptions, main.options, *host);
    QObject::connect(window, &QObject::destroyed, [host] { delete host; });
    bulk.videoOptions = window;
    return window;
}

// The picture export job window: its own reading engine over the reading settings.
platform::Form* MakeVideoJob(ProgramForms& forms, const char* className) {
    TAA_Main& main = MainWindow(forms, className);
    auto* host = new ProgramVideoHost(main);
    auto* window = new TAA_Video_Do(main.options, *host);
    QObject::connect(window, &QObject::destroyed, [host] { delete host; });
    for (const std::unique_ptr<platform::Form>& made : forms.made)
        if (auto* options = dynamic_cast<TAA_Video*>(made.get())) options->AttachJob(*window);
    if (ProgramLibraryBulk* bulk = LibraryBulkOf(forms)) bulk->videoJob = window;
    return window;
}

}  // namespace

FormTable ProgramFormTable() {
    // The order is the start-up's: a window comes after the windows its maker wires it to.
    return {{
        {"TAA_Main", &MakeMain},
        {"TAA_Progress", &MakeProgress},
        {"TAA_Bookmarks", &MakeBookmarks},
        {"TAA_Percent", &MakePercent},
        {"TAA_Password", &MakePasswordDialog},
        {"TAA_Profile", &MakeProfileEditor},
        {"TAA_Files", &MakeFilesDialog},
        {"TAA_Find", &MakeFind},
        {"TAA_ShortCuts", &MakeShortcutEditor},
        {"TAA_Wizard", &MakeWizard},
        {"TAA_Export", &MakeExportWindow},
        {"TAA_Library", &MakeLibraryWindow},
        {"TAA_Columns", &MakeLibraryOptions},
        {"TAA_LibEdit", &MakeLibEdit},
        {"TAA_LibFind", &MakeLibFind},
        {"TAA_OpenFile", &MakeOpenFileForLibrary},
        {"TAA_Audio", &MakeAudioOptions},
        {"TAA_Audio_Do", &MakeAudioJob},
        {"TAA_SpchDictEdit", &MakeDictionaryEditor},
        {"TAA_Delete", &MakeDeleteDialog},
        {"TAA_TextEdit", &MakeTextEdit},
        {"TAA_LibChangeCase", &MakeChangeCase},
        {"TAA_Video", &MakeVideoOptions},
        {"TAA_Video_Do", &MakeVideoJob},
        {"TAA_Mount", &MakeMount},
        {"TAA_UnMount", &MakeUnMount},
        {"TAA_ExportIndex", &MakeExportIndex},
        {"TAA_ExportIndex_Do", &MakeExportIndexDo},
        {"TAA_LibFindDiff", &MakeLibFindDiff},
        {"TAA_Video_Codec", &MakeVideoCodec},
        {"TAA_Import", &MakeImportWindowForLibrary},
        {"TAA_ImagesEdit", &MakeImagesEdit},
        {"TAA_TelePrompter", &MakeTelePrompter},
        {"TAA_LibFindSimple", &MakeLibFindSimple},
        {"TAA_MountList", &MakeMountList},
        {"TAA_MountMyHomeLib", &MakeMountMyHomeLib},
    }};
}
