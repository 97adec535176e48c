#pragma once
// TAA_Bookmarks, the bookmarks window: the open book's bookmarks or its chapters, each with its
// place as a percentage of the book; a bookmark's note is edited below the list. The window adds
// and deletes bookmarks and returns a place to go to: a bookmark, a chapter's start or a
// percentage chosen in the go-to-position dialog. The opener gives it the book and the view's
// top position, shows it modally and, after OK, goes to Position.
//
// Positions are 64-bit. Notes and chapter titles come from books: they are shown on one line
// (controls as spaces), clipped by the list.

#include "platform/forms/form.h"

#include <QColor>
#include <QFont>

#include <cstdint>
#include <functional>
#include <memory>

class QivBookmarkObject;
class QivRenderParag;
class QPlainTextEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TAA_Percent;

// What the window works on, given by the opener before each showing.
struct BookmarksContext {
    QivRenderParag* engine = nullptr;
    int64_t bookStart = 0;
    int64_t bookEnd = 0;
    // Adds a bookmark at the reading position (the main window's command).
    std::function<void()> addBookmarkHere;
    QFont listFont;  // the library window's list font and colour
    QColor listColor;
    QFont noteFont;  // the font of the current reading view
    // The program's go-to-position dialog; null: "go to a custom position" does nothing.
    TAA_Percent* percentDialog = nullptr;
};

class TAA_Bookmarks : public platform::Form {
public:
    explicit TAA_Bookmarks(QWidget* parent = nullptr);
    ~TAA_Bookmarks() override;

    QToolButton* ToolButton7;  // check: bookmarks
    QToolButton* ToolButton8;  // check: chapters
    QToolButton* ToolButton1;  // set bookmark
    QToolButton* ToolButton2;  // go to bookmark
    QToolButton* ToolButton6;  // go to a custom position
    QToolButton* ToolButton3;  // delete the selected bookmarks
    QToolButton* ToolButton4;  // delete all bookmarks
    QToolButton* ToolButton5;  // close
    QTreeWidget* TntListView1;
    QPlainTextEdit* TntMemo1;

    BookmarksContext context;
    // The bookmark whose note the editor shows, or null.
    QivBookmarkObject* CurrentBookmark = nullptr;
    // 0 bookmarks, 1 chapters; kept between showings.
    int ListMode = 0;
    // The view's top when the window opens; the place chosen when it closes with OK.
    int64_t Position = 0;

    // Shows the window modally; the note being edited is stored when it closes.
    platform::ModalResult ShowBookmarks();

    void FormShow();
    void AddBookmarkClick();
    // Double click and "Go to Bookmark": the selected bookmark's position or chapter's start.
    void TntListView1DblClick();
    void ToolButton6Click();
    // Deletes the selected bookmarks.
    void Button3Click();
    // Deletes every bookmark after a confirmation.
    void ToolButton4Click();
    void ToolButton5Click();
    void ToolButton7Click();
    void ToolButton8Click();
    // The note editor's text goes into the bookmark it shows, when edited.
    void StoreNote();
    // The list anew, choosing the entry nearest Position when select is set.
    void FillList(bool select);
    // The confirmation of "delete all"; true for Yes (tests replace it).
    std::function<bool(const std::u16string& text)> confirm;

    void ApplyLanguage() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void SetModeButtons();
    void FillBookmarks(bool select);
    void FillChapters(bool select);
    void SelectionChanged();
    void CurrentChanged(QTreeWidgetItem* current);
    QTreeWidgetItem* ItemOf(const QivBookmarkObject* bookmark) const;
    bool InList(const QivBookmarkObject* bookmark) const;
};
