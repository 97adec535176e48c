#pragma once
// What the paragraph editor and the book pictures editor need of the main window: its reading
// engine with the open book, the library options, the relayout after an edit, the save of the
// book's entries, and the dialogs, which tests answer themselves.

#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>

class QWidget;
class QivLibraryFile;
class QivOpt;
class QivRenderParag;

class BookEditHost {
public:
    virtual QivRenderParag& Engine() = 0;
    // The open book's record, or null.
    virtual QivLibraryFile* Book() = 0;
    // The library options (34, 35 minimum picture sizes; 36 compression level).
    virtual const QivOpt& LibraryOptions() = 0;
    // Lays the book out again, keeping the view's place, and redraws the reading surface.
    virtual void Relayout() = 0;
    // Runs save over the open book (from BeginSave to CommitSave); when it returns false the
    // save is abandoned and the book opened again from its file. True when it was saved.
    virtual bool RunEntrySave(const std::function<bool(QivLibraryFile&)>& save) = 0;
    // Pictures on picture lines are resampled.
    virtual bool HighQualityPictures() = 0;
    // The picture files the user chose, in the dialog's order; empty when cancelled.
    virtual QStringList ChooseFiles(QWidget* parent, const std::u16string& title, const std::u16string& filter) = 0;
    // Tells the user what went wrong.
    virtual void ShowError(QWidget* parent, const std::u16string& text) = 0;

protected:
    ~BookEditHost() = default;
};
