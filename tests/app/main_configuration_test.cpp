// The main window's configuration on its own, over a bare window and language list: what a
// save is handed (the open book, the window's place, the chosen language) is what the next
// start's load gives back, and with no book open the book read last is kept. The delayed save
// over a library: its file is written away from the interface thread, holds the book list a full
// save writes whatever changed in the library between the saves, and a failure is told once and
// leaves the files.

#include "app/config_ids.h"
#include "app/main_configuration.h"
#include "app/program_forms.h"
#include "app/program_state.h"
#include "catalogue/library_file.h"
#include "common/containers/option_file.h"
#include "main_window_rig.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/forms/form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// One start of the program over the rig's folders: the folders settled and "Global.cfg" loaded.
struct OneStart {
    explicit OneStart(apptest::MainWindowRig& rig) : configuration(window, languages, options, rig.forms) {
        configuration.SettleFolders(rig.startup);
        configuration.Load();
    }
    platform::Form window;
    QComboBox languages;
    QivOptions options;
    MainConfiguration configuration;
};

TEST(MainConfiguration, WhatASaveIsHandedComesBackAtTheNextStart) {
    struct Case {
        const char* name;
        const char16_t* savedBefore;  // the book of an earlier run's save; null: none
        const char16_t* openBook;     // the open book's name at the save; empty: none open
        const char16_t* lastBook;     // what the next start finds
    };
    const Case cases[] = {
        {"the open book is the one read last", nullptr, u"Автор/Книга.ibk", u"Автор/Книга.ibk"},
        {"no book open: the one read last stays", u"A/old.ibk", u"", u"A/old.ibk"},
        {"a newer book replaces it", u"A/old.ibk", u"B/new.ibk", u"B/new.ibk"},
    };
    NoSaveFlag = false;
    const WindowPlacement place{.left = 30, .top = 40, .width = 500, .height = 300, .state = 2};
    for (const Case& c : cases) {
        apptest::MainWindowRig rig;
        if (c.savedBefore) {
            OneStart earlier(rig);
            earlier.configuration.Save(QivWideString(c.savedBefore), place);
        }
        {
            OneStart start(rig);
            ASSERT_EQ(start.languages.count(), 1) << c.name << ": the language list is filled";
            EXPECT_EQ(start.configuration.Limits().languageCount, 1) << c.name;
            start.configuration.Save(QivWideString(c.openBook), place);
        }
        OneStart next(rig);
        EXPECT_EQ(next.configuration.config.placement.left, place.left) << c.name;
        EXPECT_EQ(next.configuration.config.placement.height, place.height) << c.name;
        EXPECT_EQ(next.configuration.config.placement.state, place.state) << c.name;
        EXPECT_EQ(next.configuration.TakeLastBookPath().ToWideString(), c.lastBook) << c.name;
        EXPECT_TRUE(next.configuration.TakeLastBookPath().IsEmpty()) << c.name << ": taken once";
    }
    NoSaveFlag = true;
}

// ---- the delayed save over a library -----------------------------------------------------------

namespace fs = std::filesystem;

const WindowPlacement kPlace{.left = 30, .top = 40, .width = 500, .height = 300, .state = 2};
const QivWideString kLastBook(u"Last.ibk");

// One start over a library window whose own collection holds books, their files in a folder of
// their own.
struct LibraryStart {
    apptest::MainWindowRig rig;
    apptest::FakeLibraryWindow window;
    testsupport::TempDir files;
    QivLibraryCollection* own;
    std::vector<QivLibraryFile*> books;
    std::unique_ptr<OneStart> start;

    explicit LibraryStart(int count) {
        rig.forms.library = &window;
        own = new QivLibraryCollection(&window.library, QivLibraryCollection::kOwnLibrary, u"Library");
        for (int k = 0; k < count; ++k)
            File(own, "book" + std::to_string(k) + ".ibk", k % 3 == 2);
        start = std::make_unique<OneStart>(rig);
    }
    ~LibraryStart() {
        start.reset();  // its write ends first
        window.library.Clear();
    }
    MainConfiguration& Configuration() { return start->configuration; }
    fs::path Cfg() { return fs::path(platform::ToNativePath(Configuration().folders.books.View())) / "Global.cfg"; }

    // A book with a record and a file of its own; without author and title, with paragraphs.
    QivLibraryFile* File(QivLibraryCollection* collection, const std::string& name, bool paragraphs) {
        const std::string path = files / name;
        testsupport::WriteAll(path, std::string(100 + 37 * books.size(), 'b'));
        QivOpt record;
        if (paragraphs) {
            record.FindOrAddChild(96)->SetChildTextWide(0, u"Глава первая");
            record.FindOrAddChild(96)->SetChildTextWide(1, u"Начало");
        } else {
            record.SetChildTextWide(33, u"Автор " + apptest::W(name).ToWideString());
            record.SetChildTextWide(34, u"Книга");
        }
        record.SetChildTextAnsi(48, "5000");
        record.SetChildInt(64, int32_t(books.size()));
        auto* book = new QivLibraryFile(&window.library, &record, collection, "1", apptest::W(path));
        book->RefreshFileInfo();
        books.push_back(book);
        return book;
    }
    // A click in the library window's trees: the selected node is a setting of the file.
    void Click() {
        window.values.treeKind = 2;
        window.values.treeFirst = QivWideString(window.values.treeFirst == QivWideString(u"Автор А") ? u"Автор Б"
                                                                                                    : u"Автор А");
    }
};

// The delayed save as the delayed save runs it: called again until it is finished.
void SaveToTheEnd(MainConfiguration& configuration) {
    for (int calls = 0; configuration.SaveChanged(kLastBook, kPlace); ++calls) {
        ASSERT_LT(calls, 100000) << "the save never ends";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

QivWideString SavedTreeSelection(const fs::path& cfg) {
    QivOpt saved;
    if (!LoadSealedOptFile(&saved, apptest::W(cfg.string())))
        return QivWideString(u"(no file)");
    return saved.GetChildText(kCfgTreeSelectionFirst, QivWideString());
}

// The file is written on another thread; a change made meanwhile is saved by the same delayed save,
// once that write has ended.
TEST(MainConfiguration, ADelayedSaveWritesTheFileAwayFromTheInterfaceThread) {
    NoSaveFlag = false;
    LibraryStart library(5);
    library.Configuration().TakeSettingsAsSaved(kLastBook, kPlace);
    library.Click();
    struct Operations {
        std::mutex lock;
        std::vector<std::pair<std::thread::id, std::string>> onConfiguration;
    } operations;
    platform::SetFileOperationRecorder(
        [](void* data, const platform::FileOperation& operation) {
            auto* ops = static_cast<Operations*>(data);
            if ((operation.path + operation.target).find("Global.") == std::string::npos)
                return;
            const std::lock_guard hold(ops->lock);
            ops->onConfiguration.emplace_back(std::this_thread::get_id(), operation.path + " " + operation.target);
        },
        &operations);
    ASSERT_TRUE(library.Configuration().SaveChanged(kLastBook, kPlace)) << "the save is under way";
    library.Click();  // while the file is written
    SaveToTheEnd(library.Configuration());
    platform::SetFileOperationRecorder(nullptr, nullptr);
    ASSERT_FALSE(operations.onConfiguration.empty()) << "the click was not saved";
    for (const auto& [thread, names] : operations.onConfiguration)
        EXPECT_NE(thread, std::this_thread::get_id()) << names;
    EXPECT_EQ(SavedTreeSelection(library.Cfg()), library.window.values.treeFirst)
        << "the click made while the file was written";
    NoSaveFlag = true;
}

// Each delayed save writes the book list that a full save, every record encoded anew, writes at
// the same moment, after any change of the library since the save before: the records it keeps
// encoded are the books' still.
TEST(MainConfiguration, EachDelayedSaveWritesTheBookListAFullSaveWrites) {
    NoSaveFlag = false;
    LibraryStart library(8);
    // The full saves go to a books folder of their own.
    apptest::MainWindowRig fullRig;
    fullRig.forms.library = &library.window;
    OneStart full(fullRig);
    const fs::path fullCfg = fs::path(platform::ToNativePath(full.configuration.folders.books.View())) / "Global.cfg";
    library.Configuration().TakeSettingsAsSaved(kLastBook, kPlace);
    std::vector<QivLibraryFile*>& books = library.books;
    QivOpt otherRecord;
    otherRecord.SetChildTextWide(33, u"Другой Автор");
    otherRecord.SetChildTextWide(34, u"Другая книга");
    otherRecord.SetChildTextAnsi(53, "2026-12-13  10:00:00");
    QivOpt paragraphs;
    paragraphs.SetChildTextWide(0, u"Пролог");
    paragraphs.SetChildTextWide(1, u"Всё началось");
    QivLibraryCollection* mounted = nullptr;
    QivLibraryFile* mountedBook = nullptr;
    struct Row {
        const char* name;
        std::function<void()> change;
    };
    const Row rows[] = {
        {"the first save of the start", [] {}},
        {"nothing changed", [] {}},
        {"a title edited", [&] { books[0]->SetTitle(QivWideString(u"Новое заглавие")); }},
        {"a book without a title given one", [&] { books[2]->SetTitle(QivWideString(u"Найденное")); }},
        {"the reading state of two books",
         [&] {
             books[1]->SetPercentRead(42);
             books[4]->SetLastRead("2026-12-13  11:00:00");
         }},
        {"a book filed", [&] { library.File(library.own, "filed.ibk", false); }},
        {"a book in the middle gone",
         [&] {
             delete books[3];
             books.erase(books.begin() + 3);
         }},
        {"a book file renamed", [&] { books[4]->MoveTo(apptest::W(library.files / "renamed.ibk")); }},
        {"a book file grown",
         [&] {
             testsupport::WriteAll(library.files / "book0.ibk", std::string(5000, 'g'));
             books[0]->RefreshFileInfo();
         }},
        {"a book out of service", [&] { books[1]->SetUnavailable(true); }},
        {"a book back in service", [&] { books[1]->SetUnavailable(false); }},
        {"paragraphs read for a book", [&] { books[5]->LoadPreviewItems(paragraphs); }},
        {"a record read anew", [&] { books[6]->ReadRecord(otherRecord); }},
        {"a mounted collection's book, then one of the own library",
         [&] {
             mounted = new QivLibraryCollection(&library.window.library, QivLibraryCollection::kMountedFolder, u"Other");
             mountedBook = library.File(mounted, "mounted.ibk", false);
             library.File(library.own, "after.ibk", true);
         }},
        {"the mounted collection gone",
         [&] {
             books.erase(std::find(books.begin(), books.end(), mountedBook));
             delete mounted;  // with its books
         }},
        {"paragraphs kept in the list", [&] { library.window.library.libraryOptions.SetChildInt(18, 1); }},
        {"every record changed at many saves, one at the next",  // more records left behind than kept
         [&] {
             for (int round = 0; round < 150; ++round) {
                 for (QivLibraryFile* book : books)
                     book->SetPercentRead(round % 100);
                 library.Click();
                 SaveToTheEnd(library.Configuration());
                 books[round % books.size()]->SetPercentRead(100);
                 library.Click();
                 SaveToTheEnd(library.Configuration());
             }
         }},
        {"a title edited then", [&] { books[2]->SetTitle(QivWideString(u"Снова")); }},
    };
    for (const Row& row : rows) {
        row.change();
        library.Click();
        SaveToTheEnd(library.Configuration());
        const testsupport::Bytes delayed = testsupport::ReadAll(library.Cfg().string());
        full.configuration.Save(kLastBook, kPlace);
        EXPECT_TRUE(delayed == testsupport::ReadAll(fullCfg.string())) << row.name;
        EXPECT_EQ(SavedTreeSelection(library.Cfg()), library.window.values.treeFirst) << row.name;
    }
    NoSaveFlag = true;
}

// A delayed save whose file cannot be written is told once, until a save succeeds, and leaves the
// configuration as it was; once the folder takes the file again, the next one is written.
TEST(MainConfiguration, AFailedDelayedSaveIsToldOnceAndLeavesTheFiles) {
    NoSaveFlag = false;
    LibraryStart library(3);
    MainConfiguration& configuration = library.Configuration();
    configuration.Save(kLastBook, kPlace);
    const testsupport::Bytes saved = testsupport::ReadAll(library.Cfg().string());
    const fs::path temporary = library.Cfg().parent_path() / "Global.tmp";
    fs::create_directory(temporary);
    testsupport::WriteAll((temporary / "keep").string(), "x");
    QStringList told;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&told] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            told << box->text();
            box->close();
        }
    });
    closer.start(10);
    for (int save = 0; save < 2; ++save) {
        library.Click();
        SaveToTheEnd(configuration);
        EXPECT_TRUE(testsupport::ReadAll(library.Cfg().string()) == saved) << "save " << save;
    }
    ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
    EXPECT_TRUE(told[0].contains(QString::fromStdString(library.Cfg().string()))) << told[0].toStdString();
    fs::remove_all(temporary);
    library.Click();
    SaveToTheEnd(configuration);
    EXPECT_EQ(SavedTreeSelection(library.Cfg()), library.window.values.treeFirst);
    EXPECT_EQ(told.size(), 1);
    NoSaveFlag = true;
}

}  // namespace
