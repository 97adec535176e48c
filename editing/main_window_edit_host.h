#pragma once
// The editors' host over the main window: its reading engine and open book, its library
// options, its view, and Qt's file dialog and the message box.

#include "editing/book_edit_host.h"

class TAA_Main;

class MainWindowEditHost final : public BookEditHost {
public:
    explicit MainWindowEditHost(TAA_Main& main) : main_(main) {}

    QivRenderParag& Engine() override;
    QivLibraryFile* Book() override;
    const QivOpt& LibraryOptions() override;
    void Relayout() override;
    bool RunEntrySave(const std::function<bool(QivLibraryFile&)>& save) override;
    bool HighQualityPictures() override;
    QStringList ChooseFiles(QWidget* parent, const std::u16string& title, const std::u16string& filter) override;
    void ShowError(QWidget* parent, const std::u16string& text) override;

private:
    TAA_Main& main_;
};
