#pragma once
// The editors over the main window with a book imported through the real import pipeline: a
// host that answers the file dialog and records the messages instead of showing boxes.

#include "app/program_state.h"
#include "editing/images_edit_form.h"
#include "editing/main_window_edit_host.h"
#include "editing/text_edit_form.h"
#include "tests/app/imported_book_window.h"

#include <memory>
#include <string>
#include <vector>

namespace booksedit {

class TestEditHost final : public BookEditHost {
public:
    explicit TestEditHost(TAA_Main& main) : real_(main) {}

    QivRenderParag& Engine() override { return real_.Engine(); }
    QivLibraryFile* Book() override { return real_.Book(); }
    const QivOpt& LibraryOptions() override { return real_.LibraryOptions(); }
    void Relayout() override {
        relayouts++;
        real_.Relayout();
    }
    bool RunEntrySave(const std::function<bool(QivLibraryFile&)>& save) override { return real_.RunEntrySave(save); }
    bool HighQualityPictures() override { return false; }
    QStringList ChooseFiles(QWidget*, const std::u16string&, const std::u16string& filter) override {
        filters.push_back(filter);
        return chosen;
    }
    void ShowError(QWidget*, const std::u16string& text) override { errors.push_back(text); }

    QStringList chosen;  // what the file dialog answers; empty: cancelled
    std::vector<std::u16string> filters;
    std::vector<std::u16string> errors;
    int relayouts = 0;

private:
    MainWindowEditHost real_;
};

inline const std::string kData = QIV_TEST_DATA "/";

class BookEditors : public apptest::ImportedBookInMainWindow {
protected:
    // The fixture book open in the main window, the editors made over it.
    void OpenBook(const std::string& name = "edit-book.fb2") {
        NoSaveFlag = false;  // the program's start-up clears it
        ASSERT_NO_FATAL_FAILURE(OpenPath(kData + name));
        host = std::make_unique<TestEditHost>(main());
        text = std::make_unique<TAA_TextEdit>(*host);
        images = std::make_unique<TAA_ImagesEdit>(*host);
        text->imagesEdit = images.get();
        main().commands->selectionEditor = text.get();
    }
    void TearDown() override {
        if (shown) main().commands->selectionEditor = nullptr;
        images.reset();
        text.reset();
        ImportedBookInMainWindow::TearDown();
        host.reset();
        NoSaveFlag = true;
    }
    // The editor on paragraph k as its opener leaves it, without the modal loop.
    void ShowParagraph(int32_t k, uint64_t first = kPositionUnset, uint64_t last = kPositionUnset) {
        text->selectionStart = first;
        text->selectionEnd = last;
        text->lastParagraph = std::max(engine().paragraphs.count - 2, 0);
        text->currentParagraph = k;
        text->ShowParagraphNumber(true);
        text->show();
    }
    std::u16string Memo() const;
    // The laid-out words of the view, their texts joined by blanks.
    std::u16string ViewWords();
    // The nth laid-out word (from 0) whose text without blanks is word.
    QivRenderWordObject* Word(const std::u16string& word, int nth = 0);

    std::unique_ptr<TestEditHost> host;
    std::unique_ptr<TAA_TextEdit> text;
    std::unique_ptr<TAA_ImagesEdit> images;
};

}  // namespace booksedit
