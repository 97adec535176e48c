#pragma once
// Stand-ins for the windows that are not built yet: empty hidden forms named after their
// class, and an import window that keeps its queue but imports nothing.

#include "app/upper_windows.h"
#include "platform/forms/form.h"

#include <vector>

class StandInForm : public platform::Form {
public:
    explicit StandInForm(const char* className);
};

class StandInImportWindow : public StandInForm, public ImportQueueWindow {
public:
    StandInImportWindow();
    void QueueFile(const QivWideString& path) override { queue.push_back(path); }
    bool IsShowing() const override { return false; }
    // Nothing can import yet: the queue is dropped.
    void ImportModal() override { queue.clear(); }
    QivLibraryFile* LastStoredBook() const override { return nullptr; }
    void InitDefaultSettings(QivOpt&) override {}

    std::vector<QivWideString> queue;
};
