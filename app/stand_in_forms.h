#pragma once
// Stand-ins for the windows that are not built yet: empty hidden forms named after their
// class, and an import window that keeps its queue but imports nothing.

#include "app/upper_windows.h"
#include "platform/forms/form.h"

#include <vector>

class QWidget;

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

// The reading surface until the reading view exists: a panel that is repainted, whose top
// position is the start of the text and whose text area is its height.
class StandInReadingView : public ReadingViewHost {
public:
    explicit StandInReadingView(QWidget* panel) : panel_(panel) {}
    int64_t GetTopPosition() override { return 0; }
    int32_t TextAreaHeight() override;
    void ClearScrollRemainder() override {}
    void Repaint() override;
    void RefillSkinLists() override {}
    int32_t NavigationBarWidth() override { return 0; }

private:
    QWidget* panel_;
};
