#pragma once
// TAA_TextEdit, the paragraph editor: one raw paragraph of the open book at a time as tagged
// text (editing/tag_language.h). "Apply" stores the text as the paragraph's patch in the
// reading engine's patch record, "Remove" drops it; the book's own text is never rewritten. The
// "Paragraph" box stands for the tab that starts a block paragraph, "Marked" for the block's
// entry in the marked-paragraph record (record 2306). The window opens the pictures editor.

#include "app/selection_edit.h"
#include "book/text_atom.h"
#include "platform/forms/form.h"

#include <QColor>

#include <array>
#include <cstdint>

class BookEditHost;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The number box: a paragraph with a patch, a number that is no paragraph's.
inline const QColor kPatchedNumberColor(128, 255, 128);
inline const QColor kBadNumberColor(255, 128, 128);

class TAA_TextEdit : public platform::Form, public SelectionEditor {
public:
    explicit TAA_TextEdit(BookEditHost& host, QWidget* parent = nullptr);
    ~TAA_TextEdit() override;

    QPlainTextEdit* TntMemo1;
    QWidget* Panel1;
    // SpeedButton_BoldOn .. SpeedButton_BR, in the order of their captions.
    std::array<QToolButton*, 16> TagButtons{};
    QLineEdit* EditParagNum;
    QLabel* Label4;
    QToolButton* SpeedButton1;  // previous paragraph
    QToolButton* SpeedButton2;  // next paragraph
    QCheckBox* CheckBoxIndent;
    QLabel* LabelIndent;
    QCheckBox* CheckBoxMarked;
    QLabel* LabelMarked;
    QPushButton* ButtonImages;
    QPushButton* ButtonRemove;
    QPushButton* ButtonApply;
    QPushButton* ButtonClose;

    // The "Index" entry of the shown paragraph's block, -1 when none.
    int32_t blockParagraph = -1;
    // The marked-paragraph entry's value for that block, -1 when it is not marked.
    int32_t markedValue = -1;
    uint64_t selectionStart = kPositionUnset;
    uint64_t selectionEnd = kPositionUnset;
    int32_t lastParagraph = 0;
    int32_t currentParagraph = -1;
    // The pictures editor that "Images" shows, once made.
    platform::Form* imagesEdit = nullptr;

    // The main window's opener: the font, the selection, the paragraphs; shows the window
    // modally.
    void EditParagraph(const QFont& font, uint64_t first, uint64_t last, int32_t lastNumber,
                       int32_t paragraph) override;

    void ShowParagraphNumber(bool write);
    void LoadParagraph();
    // Reads the memo's text into atoms; with store on they become the paragraph's patch. A text
    // holding a token that is not a tag stores nothing: the token is selected and the user told.
    void ApplyText(bool store);

    void EditParagNumChange();
    void ButtonApplyClick();
    void ButtonRemoveClick();
    void LabelIndentClick();
    void CheckBoxIndentClick();
    void LabelMarkedClick();
    void CheckBoxMarkedClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton_Click(QToolButton* button);
    void ButtonImagesClick();

    // The number box's background.
    QColor NumberBoxColor() const;
    void ApplyLanguage() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void SetNumberBoxColor(const QColor& color);
    // The window's own keys (Escape, F2); true when used.
    bool FormKeyDown(QKeyEvent& event);
    void SetFlagsEnabled(bool enabled);

    BookEditHost& host_;
};
