#pragma once
// The main window's own commands that the keys, the popup menu and the tool bar reach: find in
// the open book, the bookmarks window, the selection onto the clipboard and the paragraph editor.
// The find dialog and the bookmarks window are the program's, or this part's own where no
// program made the windows.

#include "app/main_keys.h"

#include <memory>

class BookReader;
class ClipboardMonitor;
class MainChrome;
class MainFind;
class QivOptions;
class QivRenderParag;
class ReadingView;
class SelectionEditor;
class TAA_Bookmarks;
class TAA_Find;
struct ProgramForms;

class MainCommands : public WindowCommands {
public:
    MainCommands(ProgramForms& forms, QivOptions& options, QivRenderParag& engine, ReadingView& view, BookReader& reader,
                 MainChrome& chrome, ClipboardMonitor& clipboard, MainFind& find);
    ~MainCommands();
    MainCommands(const MainCommands&) = delete;
    MainCommands& operator=(const MainCommands&) = delete;

    TAA_Find& FindDialog();
    TAA_Bookmarks& BookmarksWindow();
    void FindWithDialog() override;
    void FindInBook() override;
    // The bookmarks window over the open book; after OK the view goes to the place it returns.
    void ToolButton4Click() override;
    void CopySelectionToClipboard() override;
    // The clipboard's text (none when it holds no text) goes before the selection.
    void AppendSelectionToClipboard() override;
    // Opens the paragraph editor on the paragraph of the selection's first word that has a
    // position; then lays the book out again and redraws the view. Nothing without one.
    void PopMenuEdit1Click() override;

    // The paragraph editor, once the program has made it.
    SelectionEditor* selectionEditor = nullptr;

private:
    ProgramForms& forms_;
    QivOptions& options_;
    QivRenderParag& engine_;
    ReadingView& view_;
    BookReader& reader_;
    MainChrome& chrome_;
    ClipboardMonitor& clipboard_;
    MainFind& find_;
    std::unique_ptr<TAA_Find> ownFind_;
    std::unique_ptr<TAA_Bookmarks> ownBookmarks_;
};
