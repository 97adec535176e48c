#pragma once
// Fakes of the windows the configuration and the open book talk to.

#include "app/upper_windows.h"
#include "view/book_view_access.h"
#include "common/records/property_record.h"
#include "catalogue/catalogue.h"

#include <string>
#include <vector>

namespace apptest {

class FakeLibraryWindow : public LibraryWindowHost {
public:
    bool ShutdownMarked() const override { return shutdown; }
    void PrepareShutdown() override { shutdown = true; }
    bool LongJobRunning() const override { return longJob; }
    LibraryWindowValues Values() const override { return values; }
    void ApplyValues(const LibraryWindowValues& v) override { values = v; }
    QivLibrary& Library() override { return library; }
    void SaveExpanded(QivOpt& record) override { record.CopyFrom(expanded); }
    void RestoreExpanded(const QivOpt& record) override { expanded.CopyFrom(record); }
    void BeginTreeUpdate(LibraryTree tree) override { treeCalls.push_back("begin " + TreeName(tree)); }
    void EndTreeUpdate(LibraryTree tree) override { treeCalls.push_back("end " + TreeName(tree)); }
    void RefreshCurrentTreeNode() override { treeCalls.push_back("refresh"); }
    void ShowWindow() override { shown = true; }
    void HideWindow() override { shown = false; }
    void ImportFromClipboard() override { ++clipboardImports; }
    void OpenLastImportedBook() override { ++lastImportsOpened; }
    int clipboardImports = 0;
    int lastImportsOpened = 0;

    static std::string TreeName(LibraryTree tree) {
        switch (tree) {
        case LibraryTree::Category: return "TntTreeViewCategory";
        case LibraryTree::Author: return "TntTreeViewAuthor";
        case LibraryTree::Other: return "TntTreeViewOther";
        }
        return "";
    }

    bool shutdown = false;
    bool longJob = false;  // a long job of the window runs (it need not arm Escape)
    bool shown = false;
    std::vector<std::string> treeCalls;  // what the window was asked
    LibraryWindowValues values;
    QivLibrary library;
    QivOpt expanded;
};

class FakeImportWindow : public ImportQueueWindow {
public:
    void QueueFile(const QivWideString&) override {}
    bool IsShowing() const override { return false; }
    void ImportModal() override {}
    QivLibraryFile* LastStoredBook() const override { return nullptr; }
    // Fills option 1 when it is missing, as the import's defaults do.
    void InitDefaultSettings(QivOpt& record) override {
        if (!record.FindChild(1))
            record.SetChildInt(1, 1);
    }
};

class FakeReadingView : public BookViewAccess, public BookTopPosition, public BookScrollRemainder {
public:
    int64_t GetTopPosition() const override { return top; }
    int32_t TextAreaHeight() override { return height; }
    void ClearScrollRemainder() override {}
    void Repaint() override { ++repaints; }
    int32_t NavigationBarWidth() override { return navigationBar; }

    int64_t top = 0;
    int32_t height = 600;
    int32_t navigationBar = 0;
    int repaints = 0;
};

}  // namespace apptest
