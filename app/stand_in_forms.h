#pragma once
// Stand-ins for the windows that are not built yet: empty hidden forms named after their
// class, and an import window that keeps its queue but imports nothing.

#include "app/upper_windows.h"
#include "common/property_record.h"
#include "library/model/catalogue.h"
#include "platform/forms/form.h"

#include <string>
#include <vector>

class StandInForm : public platform::Form {
public:
    explicit StandInForm(const char* className);
};

struct ProgramForms;

class StandInImportWindow : public StandInForm, public ImportQueueWindow {
public:
    // The main window of forms names the Languages folder.
    explicit StandInImportWindow(const ProgramForms& forms);
    void QueueFile(const QivWideString& path) override { queue.push_back(path); }
    bool IsShowing() const override { return false; }
    // Nothing can import yet: the queue is dropped.
    void ImportModal() override { queue.clear(); }
    QivLibraryFile* LastStoredBook() const override { return nullptr; }
    void InitDefaultSettings(QivOpt& record) override;

    std::vector<QivWideString> queue;

private:
    const ProgramForms& forms_;
};

// The library window until it is built: an empty catalogue, and the values the configuration
// gave it, kept to be written back.
class StandInLibraryWindow : public StandInForm, public LibraryWindowHost {
public:
    StandInLibraryWindow();
    bool ShutdownMarked() const override { return shutdownMarked; }
    void PrepareShutdown() override { shutdownMarked = true; }
    LibraryWindowValues Values() const override { return values; }
    void ApplyValues(const LibraryWindowValues& v) override { values = v; }
    QivLibrary& Library() override { return library; }
    void SaveExpanded(QivOpt& record) override { record.CopyFrom(expanded); }
    void RestoreExpanded(const QivOpt& record) override { expanded.CopyFrom(record); }
    void BeginTreeUpdate(LibraryTree tree) override { treeCalls.push_back("begin " + TreeName(tree)); }
    void EndTreeUpdate(LibraryTree tree) override { treeCalls.push_back("end " + TreeName(tree)); }
    void RefreshCurrentTreeNode() override { treeCalls.push_back("refresh"); }
    void ShowWindow() override { show(); }
    void HideWindow() override { hide(); }
    static std::string TreeName(LibraryTree tree);

    bool shutdownMarked = false;
    LibraryWindowValues values;
    std::vector<std::string> treeCalls;  // what the window was asked, for the tests
    QivLibrary library;
    QivOpt expanded;
};
