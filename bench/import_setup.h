#pragma once
// The application and the import window with every language of the build, made once, for the
// benchmarks that import books into closed book files.

#include <QApplication>
#include <QCoreApplication>

#include <memory>
#include <string>

#include "import/format_importers.h"
#include "platform/forms/qt_ui_thread.h"
#include "platform/native_path.h"
#include "tests/import/import_window_fixture.h"

namespace benchimport {

class BenchHost : public importwindowtest::FakeHost {
public:
    QivWideString BooksFolder() const override { return books; }
    QivWideString books;
};

// The application and the window with every language of the build, made once.
struct ImportSetUp {
    ImportSetUp() {
        static int argc = 1;
        static char name[] = "bench_import";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        uiThread = std::make_unique<platform::QtUiThread>();
        window = std::make_unique<TAA_Import>(host);
        importers = std::make_unique<FormatImporters>(host);
        host.languages = importwindowtest::Wide(std::string(QIV_LANGUAGE_DIR) + "/");
        host.EnableLanguages({"Belarusian.lng", "Czech.lng", "English.lng", "French.lng", "German.lng",
                              "Italian.lng", "Polish.lng", "Russian.lng", "Spanish.lng", "Ukrainian.lng"});
        window->languageLoader = nullptr;  // the language files' own loader
        window->dispatch = importers.get();
        importers->store = {this, &Store};
        window->show();
        QCoreApplication::processEvents();  // the run of the showing loads the languages
    }
    static QivLibraryFile* Store(void* self, bool, bool, const QivWideString& path, const QivWideString&,
                                 const QivWideString&, const QivWideString&, const QivWideString&,
                                 const QivWideString&, bool) {
        auto* setUp = static_cast<ImportSetUp*>(self);
        setUp->lastBook = platform::ToNativePath(path.View());
        return reinterpret_cast<QivLibraryFile*>(&setUp->token);  // filed; only compared with null
    }
    BenchHost host;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<platform::QtUiThread> uiThread;
    std::unique_ptr<TAA_Import> window;
    std::unique_ptr<FormatImporters> importers;
    std::string lastBook;
    char token = 0;
};

inline ImportSetUp& SetUp() {
    static ImportSetUp setUp;
    return setUp;
}

}  // namespace benchimport
