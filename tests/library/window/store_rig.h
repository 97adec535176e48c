#pragma once
// The library window with what its opening, storing and import commands reach: an own library in
// a temporary books folder, a main window that records what it was asked to open, an open-file
// dialog that answers with a prepared choice, and an import window over the language files of
// the build (its importers real or recording).

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "common/records/property_record.h"
#include "import/format_importers.h"
#include "import/import_window.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "library/window/library_window.h"
#include "tests/support/book_files.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace storetest {

using testsupport::WidePath;

class FakeMain : public LibraryMainWindow {
public:
    int OpenBookRecord(QivLibraryFile* record) override {
        opened.push_back(record);
        return openResult;
    }
    QivLibraryFile* OpenBook() const override { return openBook; }
    bool IsShown() const override { return shown; }
    void BringBack() override { broughtBack++; }

    std::vector<QivLibraryFile*> opened;
    int openResult = 0;
    QivLibraryFile* openBook = nullptr;
    bool shown = true;
    int broughtBack = 0;
};

class FakeDialog : public OpenFileDialog {
public:
    OpenFileChoice Show(const QivWideString& startFolder) override {
        startedIn = startFolder;
        shows++;
        return choice;
    }
    OpenFileChoice choice;
    QivWideString startedIn;
    int shows = 0;
};

// The import's host: the build's language files, the rig's books and temporary folders, the
// library window's settings record. A run with errors is closed once its summary was shown.
class RigHost : public ImportHost {
public:
    RigHost(TAA_Library& library, const std::string& books, const std::string& temporary)
        : library_(library), books_(WidePath(books + "/")), temporary_(WidePath(temporary + "/")) {}

    QivWideString LanguagesFolder() const override { return WidePath(std::string(QIV_LANGUAGE_DIR) + "/"); }
    QivWideString TemporaryFolder() const override { return temporary_; }
    QivWideString BooksFolder() const override { return books_; }
    QivOpt* LibraryOptions() override { return &library_.library.libraryOptions; }
    int64_t DiskCacheBytes() const override { return int64_t(16) << 20; }
    void ArmEscape() override {}
    void DisarmEscape() override {}
    bool EscapePressed() const override { return false; }
    void ShowErrorSummary(const std::u16string& text) override {
        summaries.push_back(text);
        QTimer::singleShot(0, import, [this] { import->Button1->click(); });
    }

    platform::ModalResult ShowMessageBox(const std::u16string& text, platform::DialogType, unsigned) override {
        summaries.push_back(text);
        return platform::ModalResult::Ok;
    }

    TAA_Import* import = nullptr;
    std::vector<std::u16string> summaries;  // and message boxes

private:
    TAA_Library& library_;
    QivWideString books_, temporary_;
};

// Importers that record the file jobs they get and store nothing.
class RecordingDispatch : public ImportDispatch {
public:
    bool ImportDispatchByExtension(TAA_Import& window, const QivWideString& path, const QivWideString&) override {
        files.push_back(path.ToWideString());
        members.push_back(window.queue.first ? window.queue.first->memberFilter.ToWideString() : u"?");
        return true;
    }
    void ImportTextJob(TAA_Import&, QivImportFileQueueItem& job) override {
        texts.push_back(job.kind);
        textContents.push_back(job.text.ToWideString());
    }
    std::vector<std::u16string> files, members;
    std::vector<int32_t> texts;
    std::vector<std::u16string> textContents;
};

// Reads and closes the message boxes shown while it lives.
class MessageWatch {
public:
    MessageWatch() { Poll(texts_, active_); }
    ~MessageWatch() { *active_ = false; }
    const std::vector<std::u16string>& Texts() const { return *texts_; }

private:
    using Texts_ = std::shared_ptr<std::vector<std::u16string>>;
    static void Poll(Texts_ texts, std::shared_ptr<bool> active) {
        QTimer::singleShot(0, [texts, active] {
            if (!*active) return;
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts->push_back(box->text().toStdU16String());
                box->close();
            }
            Poll(texts, active);
        });
    }
    Texts_ texts_ = std::make_shared<std::vector<std::u16string>>();
    std::shared_ptr<bool> active_ = std::make_shared<bool>(true);
};

struct Rig {
    explicit Rig(bool realImporters = false)
        : host(window, books.Path().string(), temporary.Path().string()), import(host), importers(host) {
        own = new QivLibraryCollection(&window.library, QivLibraryCollection::kOwnLibrary, u"Library");
        own->folder = WidePath(books.Path().string() + "/");
        EnableLanguages({u"English.lng", u"Russian.lng"});
        host.import = &import;
        importers.store = window.components().opening().StoreTable();
        import.dispatch = realImporters ? static_cast<ImportDispatch*>(&importers) : &recording;
        window.importWindow = &import;
        window.mainWindow = &main;
        window.components().importCommands().openFileDialog = &dialog;
    }

    void EnableLanguages(const std::vector<std::u16string>& names) {
        QivOpt* list = window.library.libraryOptions.FindOrAddChild(20);
        for (const std::u16string& name : names) {
            QivOpt* entry = list->AddChild();
            entry->SetChildTextWide(304, name);
            entry->SetChildBool(305, 1);
        }
    }

    // A book file in the books folder whose catalogue record holds these fields.
    QivWideString WriteBook(const std::string& name, QivOpt& record) {
        bookfiles::BookContent content = bookfiles::TextBook({{u"First paragraph of the book"}});
        content.pubInfo = bookfiles::RecordBytes(record);
        bookfiles::WriteBookFile(books / name, content);
        return WidePath(books / name);
    }

    testsupport::TempDir books, temporary;
    TAA_Library window;
    RigHost host;
    TAA_Import import;
    FormatImporters importers;
    RecordingDispatch recording;
    FakeMain main;
    FakeDialog dialog;
    QivLibraryCollection* own = nullptr;
};

}  // namespace storetest
