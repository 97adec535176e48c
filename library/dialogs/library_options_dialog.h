#pragma once
// TAA_Columns, the modal dialog "Library Options": it edits a working copy of the library
// options (WorkOptions), which the library window takes back only after OK. A tree on the left
// chooses one of seven pages: the three column sets and three sort sets of the book grid, the
// file-name templates, the library font and tree colours, the window's behaviour, the languages
// of language detection and the import options. Copying language files and the shortcut editor
// take effect at once; everything else goes into WorkOptions only.

#include <QColor>
#include <QFont>
#include <vector>

#include "common/records/property_record.h"
#include "library/window/library_services.h"
#include "platform/forms/form.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class TAA_Columns : public platform::Form, public LibraryOptionsDialog {
public:
    // main: the main window, for its Languages folder and its shortcut editor.
    explicit TAA_Columns(LibraryMainWindow& main, QWidget* parent = nullptr);

    // LibraryOptionsDialog: copies working into WorkOptions, shows the dialog modally, stores the
    // controls on closing and, after OK only, copies WorkOptions back into working.
    bool Edit(QivOpt& working) override;

    // The working copy, loaded into the controls (what Edit does before showing).
    void Load(const QivOpt& working);

    // Loads the controls from WorkOptions and rebuilds the tree.
    void FormShow();
    // Stores the controls into WorkOptions (every close, OK or not).
    void FormCloseQuery();
    void BuildOptionTree();
    void TreeViewChange();
    void FillColumnLists();
    void FillSortLists();
    void FillLanguageLists();

    void BitBtnColumnsAClick() { AddSelected(*TntListViewColumnsA, false); }
    void BitBtnColumnsBClick() { RemoveSelected(*TntListViewColumnsB, false); }
    void BitBtnColumnsUpClick() { MoveSelected(*TntListViewColumnsB, false, -1); }
    void BitBtnColumnsDownClick() { MoveSelected(*TntListViewColumnsB, false, 1); }
    void BitBtnSortAClick() { AddSelected(*TntListViewSortA, true); }
    void BitBtnSortBClick() { RemoveSelected(*TntListViewSortB, true); }
    void BitBtnSortUpClick() { MoveSelected(*TntListViewSortB, true, -1); }
    void BitBtnSortDownClick() { MoveSelected(*TntListViewSortB, true, 1); }
    // Inverts the reverse flag of the selected sort keys.
    void BitBtn1Click();
    void BitBtnLangAClick() { EnableSelectedLanguages(*TntListViewLangA, true); }
    void BitBtnLangBClick() { EnableSelectedLanguages(*TntListViewLangB, false); }
    // Asks for language files and copies them (CopyLanguageFiles).
    void BitBtnLangPlusClick();
    // Copies each file into the Languages folder unless a file of its name is there already
    // (a file that cannot be copied is skipped), then rebuilds the languages list from the folder.
    void CopyLanguageFiles(const std::vector<QivWideString>& files);
    void BitBtnShortCutsClick() { main_.EditShortcuts(1); }

    QFont CreateLibraryFont() const;
    void SpeedButtonFontClick();
    void SpeedButtonColorCatClick() { ChooseTreeColour(0); }
    void SpeedButtonColorAuthorClick() { ChooseTreeColour(1); }
    void SpeedButtonColorOtherClick() { ChooseTreeColour(2); }
    // The library font's colour, which the font dialog does not offer.
    void SpeedButtonFontColorClick();
    // Stores a font, the font's colour or a tree colour as the dialogs give them.
    void StoreLibraryFont(const QFont& font, const QColor& colour);
    void StoreFontColour(const QColor& colour);
    void StoreTreeColour(int tree, const QColor& colour);
    // "Default": the library font and the three tree colours as they come (font colour kept).
    void Button2Click();
    void PaintColourSwatch(int tree);
    void PaintFontColourSwatch();
    void PaintFontSample();

    void ApplyLanguage() override;

    QivOpt WorkOptions;
    // The sub-record the visible page edits (a column or sort set, the languages), or null.
    QivOpt* CurrentSet = nullptr;
    QivOpt* LanguageSet = nullptr;

    QTreeWidget* TreeView;
    QStackedWidget* PageControl;
    QPushButton* BitBtnOK;
    QPushButton* BitBtnCancel;

    QGroupBox* GroupBoxColumns;
    QTreeWidget* TntListViewColumnsA;
    QTreeWidget* TntListViewColumnsB;
    QPushButton *BitBtnColumnsA, *BitBtnColumnsB, *BitBtnColumnsUp, *BitBtnColumnsDown;

    QGroupBox* GroupBoxSort;
    QTreeWidget* TntListViewSortA;
    QTreeWidget* TntListViewSortB;
    QPushButton *BitBtnSortA, *BitBtnSortB, *BitBtnSortUp, *BitBtnSortDown, *BitBtn1;

    QLineEdit *TntEditA, *TntEditB, *EditBookLength, *EditExportLength;
    QCheckBox *CheckBoxBookTranslit, *CheckBoxBookSpace, *CheckBoxExportTranslit, *CheckBoxExportSpace;

    QToolButton* SpeedButtonFont;
    QToolButton* SpeedButtonFontColor;
    QToolButton* SpeedButtonColor[3];  // categories, authors, others
    QPushButton* Button2;

    QRadioButton *RadioButtonTransA, *RadioButtonTransB;
    QButtonGroup *RadioGroupAuthor, *RadioGroupComboBox, *RadioGroupPreview, *RadioGroupAuthorFormat,
        *RadioGroupRightMouse, *RadioGroupMiddleMouse, *RadioGroupStorePreview;
    QPushButton* BitBtnShortCuts;

    QTreeWidget* TntListViewLangA;
    QTreeWidget* TntListViewLangB;
    QPushButton *BitBtnLangA, *BitBtnLangB, *BitBtnLangPlus;

    QLineEdit *EditSpellSize, *EditMaxParagSize, *EditImageWidthMin, *EditImageHeightMin;
    QCheckBox* CheckBoxSaveOrig;
    QComboBox* ComboBoxCompression;
    QButtonGroup *RadioGroupOffice, *RadioGroupClipboard;

private:
    QWidget* MakeColumnsPage();
    QWidget* MakeSortPage();
    QWidget* MakeExportPage();
    QWidget* MakeVisualPage();
    QWidget* MakeOptionsPage();
    QWidget* MakeLanguagesPage();
    QWidget* MakeImportPage();
    QButtonGroup* MakeRadioGroup(const char* key, int items, QWidget*& box);
    void SetListHeaders();
    void FillSetLists(QTreeWidget& available, QTreeWidget& selected, bool sort);
    void AddSelected(QTreeWidget& available, bool sort);
    void RemoveSelected(QTreeWidget& selected, bool sort);
    // step -1: Up, 1: Down.
    void MoveSelected(QTreeWidget& selected, bool sort, int step);
    void EnableSelectedLanguages(QTreeWidget& list, bool enable);
    void ChooseTreeColour(int tree);
    void RefillCurrentLists(bool sort);

    LibraryMainWindow& main_;
    // The labels and groups whose texts come from the table, by key.
    std::vector<std::pair<QWidget*, const char*>> textControls_;
    std::vector<std::pair<QButtonGroup*, const char*>> radioGroups_;
};
