#pragma once
// The edit panel under the book grid: the six fields of the shown book with their labels, filled
// when the current book changes and committed into the catalogue when a field is left, and the
// two find buttons, which preset the search dialog with the shown author and title or series.

#include <array>

class LibraryComponentHost;
class QivLibraryFile;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QString;
class QToolButton;
class QWidget;

class LibraryEditPanel {
public:
    // Builds the panel (owned by the host's window, which places it), puts its texts into the
    // host's table and clears the panel when the shown book leaves the catalogue.
    explicit LibraryEditPanel(LibraryComponentHost& host);
    ~LibraryEditPanel();
    LibraryEditPanel(const LibraryEditPanel&) = delete;
    LibraryEditPanel& operator=(const LibraryEditPanel&) = delete;

    QWidget& Panel() { return *PanelEdit; }
    // The six fields, for the window's key handlers and fonts.
    std::array<QWidget*, 6> Fields() const;
    // Fills the fields from the current book, or empties them (several selected, none, or an
    // unavailable one); a shown book other than current is let go and the catalogue saved.
    void Show(QivLibraryFile* current);
    // Empties and disables the panel; group: several books are selected, and every field holds
    // the notice of how to edit them, which the panel shows once, whole, over its fields.
    void Clear(bool group);
    // The fields changed into the shown book, saved; the grid takes the focus.
    void Commit();
    // The labels' and the find buttons' texts in the interface language.
    void ApplyTexts();
    // Each find button is enabled while the panel shows a book with text in its fields.
    void UpdateFindButtons();
    // The two halves side by side over the panel's width, the group notice over both (at the
    // panel's resize).
    void Resize();
    // The find buttons: the search dialog preset with the shown author and title (series and
    // number), then "Find".
    void SpeedButtonFindAuthorClick();
    void SpeedButtonFindSeriesClick();

    QWidget* PanelEdit;
    QWidget* PanelEditLeft;
    QWidget* PanelEditRight;
    QPlainTextEdit* TntMemoAuthor;
    QPlainTextEdit* TntMemoCategory;
    QPlainTextEdit* TntMemoComments;
    QLineEdit* TntEditTitle;
    QLineEdit* TntEditSeries;
    QLineEdit* TntEditNumber;
    QToolButton* SpeedButtonFindAuthor;
    QToolButton* SpeedButtonFindSeries;
    // A field's line is too short for the group notice: it stands here, in place of the halves.
    QLabel* LabelGroupNotice;

private:
    // The notice over the panel in place of its halves, or the halves again (an empty text).
    void ShowGroupNotice(const QString& text);
    // The six fields and their labels; the find buttons follow UpdateFindButtons.
    void SetEnabled(bool enabled);
    // The modified marks of the six fields cleared.
    void MarkUnmodified();
    static void OnShownBookRemoved(void* panel, void* sender, QivLibraryFile* book);

    LibraryComponentHost& host_;
};
