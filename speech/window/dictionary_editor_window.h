#pragma once
// TAA_SpchDictEdit, the modal window in which the user edits one pronunciation dictionary: its
// rules in a list of two columns (the rule's text in file syntax, the pronunciation), the fields
// of the rule with the focus, New, Apply, Delete, Test and the speak buttons, Find Dublicate,
// and the dictionary written back to its file. The rows and what the commands do to the
// dictionary are the editor's model (speech/dictionary_editor.h); this window shows them.
//
// The opener puts the dictionary into Dictionary and shows the window modally. Closing saves a
// dictionary that was changed (asking first when the settings want confirmations); a file that
// could not be read when the dictionary was opened is never written over, and a save that fails
// is told.

#include "platform/forms/form.h"
#include "speech/dictionary_editor.h"
#include "speech/sapi4.h"
#include "speech/sapi5.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTableView;
class QToolButton;
class QivOptions;

// The list's rows as a table over the editor's model: the two columns, and the row colours
// (orange where the text equals that of the row before or after, else light grey on odd rows
// and white on even ones, black text).
class DictRulesTable : public QAbstractTableModel {
public:
    explicit DictRulesTable(const QivDictEditModel& model) : model_(model) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetCaptions(const QString& text, const QString& pronunciation);
    // The rows are counted again; the rows' states go.
    void Reset();

private:
    const QivDictEditModel& model_;
    QString captions_[2];
};

class TAA_SpchDictEdit : public platform::Form {
public:
    // FormCreate: the older context copies the engines and voices of mainOlder (none when null);
    // settings gives the confirmations flag and the voice the speak buttons use (null: no
    // confirmation, nothing spoken). Both outlive the window.
    TAA_SpchDictEdit(QivSAPI4* mainOlder, const QivOptions* settings);
    ~TAA_SpchDictEdit() override;

    // ---- controls
    QLabel* TntLabelDictName;
    QTableView* TntListView1;
    QLabel* LabelA;  // "Text"
    QLineEdit* TntEditA;
    QToolButton* SpeedButton1;  // speaks TntEditA
    QLabel* LabelB;  // "Pronunciation"
    QLineEdit* TntEditB;
    QToolButton* SpeedButton2;  // speaks TntEditB
    QToolButton* SpeedButtonNew;
    QToolButton* SpeedButtonApply;
    QToolButton* SpeedButtonDelete;
    QToolButton* SpeedButtonTest;
    QToolButton* SpeedButtonSpeak;  // Test && Speak
    QPushButton* ButtonClose;
    QMenuBar* MainMenu1;
    QAction* MenuSave;
    QAction* MenuClose;
    QAction* MenuNew;
    QAction* MenuApply;
    QAction* MenuTest;
    QAction* MenuSpeak;
    QAction* MenuDelete;
    QAction* MenuFind;

    // The dictionary to edit (not owned; none: the window shows nothing).
    QivReplaceDict* Dictionary = nullptr;
    // The speak buttons' contexts; the newer goes first at the end.
    QivSAPI4 older;
    QivSAPI5 newer;

    const QivDictEditModel& Model() const { return model_; }
    // The row with the focus, or -1.
    int32_t FocusedRow() const;

    // ---- handlers
    void FormShow();
    void TntListView1Change();
    void SpeedButtonNewClick();
    void SpeedButtonApplyClick();
    void SpeedButtonDeleteClick();
    void SpeedButtonTestClick();
    void SpeedButtonSpeakClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void MenuFindClick();
    void MenuSaveClick() { SaveDictionary(); }
    void MenuCloseClick() { CloseWith(platform::ModalResult::Ok); }
    // Saves a changed dictionary, after the question when confirmations are on. Never refuses.
    void FormCloseQuery();

    // ---- operations
    void Refresh();
    void SelectRow(int32_t row);
    void ShowRule(int32_t row);
    void SpeakText(const QivWideString& text);
    // Writes the file; a dictionary whose file could not be read, or a write that fails, is
    // told in a message box.
    QivDictEditModel::SaveResult SaveDictionary();

    void ApplyLanguage() override;

protected:
    void showEvent(QShowEvent* event) override;
    // The dictionary is let go: the opener's list of dictionaries may change before the next
    // showing.
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The form sees its controls' keys first: Escape and the menu's shortcuts.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildMenu();
    void SetColumns();
    // The close query, then the modal result.
    void CloseWith(platform::ModalResult result);
    // True when the key was Escape or a menu item's shortcut, which is then run.
    bool PreviewKey(QKeyEvent& event);
    bool Confirmations() const;
    // Why a dictionary is not saved, for the box.
    std::u16string NotReadText() const;

    const QivOptions* settings_;
    QivDictEditModel model_{nullptr};
    DictRulesTable table_{model_};
    // Set while the close query has run for this showing (a close request after the modal
    // result asks nothing again).
    bool closeQueried_ = false;
};
