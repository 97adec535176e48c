/*
 * Passes each request of the editors on to the main window's engine, reader or view, and keeps no
 * state but the reference to that window. Each call looks its object up anew, so a change of book
 * or options is seen at once.
 */
#include "editing/main_window_edit_host.h"

#include "options/dictionary_page.h"
#include "app/main_form.h"
#include "platform/forms/message_box.h"
#include "view/reading_view.h"
#include "view/word_glyphs.h"

#include <QFileDialog>

QivRenderParag& MainWindowEditHost::Engine() { return main_.engine; }

QivLibraryFile* MainWindowEditHost::Book() { return main_.reader->OpenBook(); }

const QivOpt& MainWindowEditHost::LibraryOptions() {
    // Returned when the reader has no options. It is static because the caller gets a reference
    // that must outlive the call.
    static const QivOpt kNoOptions;
    return main_.reader->libraryOptions ? *main_.reader->libraryOptions : kNoOptions;
}

void MainWindowEditHost::Relayout() {
    // The layout is prepared first, so the repaint draws the new one.
    main_.engine.Prepare();
    main_.view->Repaint();
}

bool MainWindowEditHost::RunEntrySave(const std::function<bool(QivLibraryFile&)>& save) {
    return main_.reader->RunEntrySave(save);
}

bool MainWindowEditHost::HighQualityPictures() { return main_.view->glyphs().highQualityScaling; }

QStringList MainWindowEditHost::ChooseFiles(QWidget* parent, const std::u16string& title, const std::u16string& filter) {
    return QFileDialog::getOpenFileNames(parent, QString::fromStdU16String(title), QString(),
                                         QString::fromStdU16String(QtFileFilter(filter)), nullptr,
                                         QFileDialog::ReadOnly);
}

void MainWindowEditHost::ShowError(QWidget*, const std::u16string& text) {
    platform::MessageDlg(text, platform::DialogType::Error, platform::kButtonOk);
}
