#pragma once
// The library window's search commands: the "Find" and "Simple Search" dialogs, the criteria they
// leave with the book test over them, which the list builder reads at every list build, and the
// "Found" node's timed search through the books' texts.

#include <vector>

#include "library/window/book_search.h"
#include "library/window/library_services.h"
#include "library/window/search_criteria.h"

class LibraryComponentHost;

class SearchCommands {
public:
    explicit SearchCommands(LibraryComponentHost& host);
    SearchCommands(const SearchCommands&) = delete;
    SearchCommands& operator=(const SearchCommands&) = delete;

    // "Find": the full search dialog; on OK the "Found" node lists what it asks for.
    void ToolButtonFindClick() { RunSearchDialog(*findDialog); }
    // "Simple Search": the quick search dialog, then the same.
    void SimpleSearch1Click() { RunSearchDialog(*findSimpleDialog); }
    // The edit panel's find buttons: the full dialog preset with the rows' texts, then "Find".
    void FindPreset(const std::vector<LibrarySearchDialog::PresetRow>& rows);
    // The "Found" node's search through the books' texts, timed, with the time left shown.
    void SearchFoundBooks();

    // What the search dialogs leave, and the book test over it that the list builder asks.
    LibrarySearchCriteria criteria;
    BookSearch matcher{criteria};
    // The dialogs; the program puts the real ones in place (the base answers Cancel).
    LibrarySearchDialog* findDialog = &noDialog_;
    LibrarySearchDialog* findSimpleDialog = &noDialog_;

private:
    // The search commands' common steps after the dialog closed.
    void RunSearchDialog(LibrarySearchDialog& dialog);

    LibraryComponentHost& host_;
    LibrarySearchDialog noDialog_;
};
