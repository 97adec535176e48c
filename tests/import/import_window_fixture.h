#pragma once
// The import window with a fake host (folders, Escape flags, settings record and summary box
// kept in fields) and importers that record what they were handed.

#include "common/records/property_record.h"
#include "import/import_window.h"
#include "platform/native_path.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace importwindowtest {

inline std::string Utf8(std::u16string_view text) {
    return platform::ToNativePath(text);
}

inline QivWideString Wide(const std::string& text) {
    return QivWideString(std::u16string_view(platform::FromNativePath(text)));
}

class FakeHost : public ImportHost {
public:
    QivWideString LanguagesFolder() const override { return languages; }
    QivWideString TemporaryFolder() const override { return temporary; }
    QivWideString BooksFolder() const override { return QivWideString(u"/tmp/"); }
    QivOpt* LibraryOptions() override { return &options; }
    int64_t DiskCacheBytes() const override { return diskCacheBytes; }
    void ArmEscape() override {
        pressed = false;
        armed = true;
    }
    void DisarmEscape() override { pressed = armed = false; }
    // Esc pressed at once, or at the first look for it once pressWhen holds (a place the import
    // has reached).
    bool EscapePressed() const override { return pressed || (pressWhen && pressWhen()); }
    void ShowErrorSummary(const std::u16string& text) override {
        summaries.push_back(text);
        if (onSummary)
            onSummary();
    }

    // Answers as the test says (OK when it says nothing) and keeps the box's text.
    platform::ModalResult ShowMessageBox(const std::u16string& text, platform::DialogType, unsigned) override {
        boxes.push_back(text);
        return onBox ? onBox(text) : platform::ModalResult::Ok;
    }

    // Enables exactly these language files (names in the languages folder).
    void EnableLanguages(const std::vector<std::string>& names) {
        QivOpt* list = options.FindOrAddChild(20);
        list->Clear();
        for (const std::string& name : names) {
            QivOpt* entry = list->AddChild();
            entry->SetChildTextWide(304, platform::FromNativePath(name));
            entry->SetChildBool(305, 1);
        }
    }

    QivWideString languages;
    QivWideString temporary = QivWideString(u"/tmp/");
    QivOpt options;
    int64_t diskCacheBytes = int64_t(16) << 20;
    bool armed = false;
    bool pressed = false;
    std::function<bool()> pressWhen;
    std::vector<std::u16string> summaries;
    std::function<void()> onSummary;
    std::vector<std::u16string> boxes;
    std::function<platform::ModalResult(const std::u16string&)> onBox;
};

// Importers that record each job and run the test's action inside it.
class FakeDispatch : public ImportDispatch {
public:
    struct Seen {
        std::string path;
        std::string counter;  // the counter's text while the job is in hand
        int overall = 0;      // the overall bar's filled width
        std::string origin;
    };

    bool ImportDispatchByExtension(TAA_Import& window, const QivWideString& path, const QivWideString& origin) override {
        seen.push_back({Utf8(path.View()), window.LabelPercent->text().toStdString(), window.OverallProgress(),
                        Utf8(origin.View())});
        if (onFile)
            onFile(window, seen.size());
        return true;
    }
    void ImportTextJob(TAA_Import& window, QivImportFileQueueItem& job) override {
        seen.push_back({Utf8(job.path.View()), window.LabelPercent->text().toStdString(), window.OverallProgress(), ""});
        if (onText)
            onText(window, job);
    }

    std::vector<Seen> seen;
    std::function<void(TAA_Import&, size_t)> onFile;
    std::function<void(TAA_Import&, QivImportFileQueueItem&)> onText;
};

// A language loader that makes an empty dictionary named after the file and counts its calls.
struct CountingLoader {
    static QivSpellCheckDict* Load(void* userData, TAA_Import& window, const QivWideString& path) {
        auto* self = static_cast<CountingLoader*>(userData);
        ++self->calls;
        static const uint8_t kEmptyRecord[] = {0, 0};
        QivSpellCheckDict* d = window.engine.spellCheck.AddDictionary(kEmptyRecord, 2);
        d->path = path;
        d->language = path;
        return d;
    }
    int calls = 0;
};

// The window with the fake host and importers; one language is enabled so that a run without
// failures ends without errors.
struct WindowFixture {
    WindowFixture() : window(host) {
        host.languages = QivWideString(u"/languages/");
        host.EnableLanguages({"One.lng"});
        window.dispatch = &dispatch;
        window.languageLoader = &CountingLoader::Load;
        window.languageLoaderData = &loader;
    }

    // Shows the window modally until the run closes it; a window left open with errors is
    // closed by its Cancel button once the summary box has been answered.
    platform::ModalResult Run() {
        host.onSummary = [this] {
            QTimer::singleShot(0, &window, [this] {
                openAfterErrors = window.isVisible() && window.GetModalResult() == platform::ModalResult::None;
                window.Button1->click();
            });
        };
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, &window, [this] { window.close(); });
        watchdog.start(20000);
        return window.ShowModal();
    }

    void QueueJob(int32_t kind, const std::string& path) {
        QivImportFileQueueItem* job = window.queue.Append();
        job->path = Wide(path);
        job->kind = kind;
    }

    std::vector<std::string> SeenPaths() const {
        std::vector<std::string> paths;
        for (const FakeDispatch::Seen& s : dispatch.seen)
            paths.push_back(s.path);
        return paths;
    }

    FakeHost host;
    FakeDispatch dispatch;
    CountingLoader loader;
    TAA_Import window;
    bool openAfterErrors = false;
};

}  // namespace importwindowtest
