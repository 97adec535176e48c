#pragma once
// The book page's compression box and the rewrite of a book at another compression level, the
// open book closed around it. The library's "Repack the Books" rewrites its books here too.

#include "catalogue/book_recompression.h"

class BookReader;
class OptionsPanel;
class QComboBox;
class QivLibraryFile;
class QivOptions;
class ReadingView;
struct ProgramForms;

namespace platform {
class Form;
}

class MainRecompression {
public:
    // window gives the box's texts and owns the progress window; panel holds the box, which is
    // filled and wired here.
    MainRecompression(platform::Form& window, OptionsPanel& panel, QivOptions& options, BookReader& reader,
                      ReadingView& view, ProgramForms& forms);
    MainRecompression(const MainRecompression&) = delete;
    MainRecompression& operator=(const MainRecompression&) = delete;

    // The box: the open book rewritten at the level chosen.
    void ComboBoxCompressionCurrentChange();
    // Rewrites book at level (0 to 9), with the progress window when asked. The open book is
    // closed for the work and opened again afterwards, also when the work failed; failures are
    // not reported. True when the book file was rewritten at level.
    bool RecompressLibraryBook(QivLibraryFile* book, int level, bool withProgress);
    // The book just opened: the box enabled and showing its level.
    void BookOpened();
    // The book was closed: the box disabled.
    void BookClosed();
    // The box's ten levels in the interface language.
    void SetCompressionItems();

    // Lets a test make a step of the rewrite fail (RecompressSettings::failAt).
    bool (*recompressFailAt)(void* data, RecompressStep step) = nullptr;
    void* recompressFailData = nullptr;

private:
    QComboBox* Box() const;

    platform::Form& window_;
    OptionsPanel& panel_;
    QivOptions& options_;
    BookReader& reader_;
    ReadingView& view_;
    ProgramForms& forms_;
};
