#pragma once
// TAA_OpenFile, the program's own window for choosing book files and folders to import: a folder
// tree (folders only), a folder box with the places of the computer, a file list in four views
// filtered by the program's extension lists, and an edit into which several names can be typed.
// Files and folders are chosen together. The opener hands in the folder to start in and, after
// OK, reads the list's folder and the selected paths; the dialog computes no result list.

#include <QSortFilterProxyModel>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "common/records/shared_lists.h"
#include "common/text/wide_string.h"
#include "platform/forms/form.h"

class QComboBox;
class QFileIconProvider;
class QFileSystemModel;
class QItemSelection;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QTreeView;
class TAA_OpenFile;

// The names the edit's text asks for, the Linux way: a text without double quotes is one name or
// a path ("/" or "\" separate its parts), a text with them names each quoted piece. Exposed for
// the dialog's own use and its tests.
struct TypedNames {
    QString folder;              // the folder to move to first; empty: stay
    std::vector<QString> names;  // the names to select
};

// The list's rows over the file-system model: the form admits each item, the parent-folder
// entry comes first, then folders, then files, each by name; the captions are the form's.
class OpenFileListModel final : public QSortFilterProxyModel {
public:
    explicit OpenFileListModel(TAA_OpenFile& form);
    void Refilter() { invalidateFilter(); }
    void SetCaptions(const std::array<QString, 5>& captions);
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    TAA_OpenFile& form_;
    std::array<QString, 5> captions_;
};

class TAA_OpenFile final : public platform::Form {
public:
    explicit TAA_OpenFile(QWidget* parent = nullptr);
    ~TAA_OpenFile() override;

    // ---- controls
    QSplitter* Splitter1;
    QTreeView* JamShellTree1;
    QComboBox* JamShellCombo1;
    std::array<QToolButton*, 4> SpeedButtons{};  // large icons, list, details, small icons
    QStackedWidget* ListPages;
    QListView* JamShellIcons;  // the list in the three icon views
    QTreeView* JamShellList1;  // the list in the details view; both share one selection
    QLabel* Label1;
    QLineEdit* TntEditFilenames;
    QComboBox* TntComboBox1;
    QPushButton* Button1;  // Cancel
    QPushButton* Button2;  // OK

    // ---- state
    QivWideString filter;            // the chosen filter's extensions; empty: every file passes
    QivShellDrives drives;           // the places of the computer, filled at every showing
    bool syncing = false;            // while the edit and the selection are brought into line
    QivWideString startFolder;       // handed in by the opener, taken at the next showing
    bool beforeFirstShowing = true;  // the list admits nothing until the first showing

    // ---- what the opener reads after OK
    // The folder the list shows.
    QivWideString CurrentFolder() const;
    // The selected files and folders in the list's order (the parent-folder entry is none).
    std::vector<QivWideString> SelectedPaths() const;
    // What OK chose: the selected files and folders, and those the edit names that the list does
    // not select (a typed folder the list has moved into, a name the filter hides); and the
    // folder they were chosen in (a typed folder's parent, so that the folder is an item of it).
    const std::vector<QivWideString>& ChosenPaths() const { return chosenPaths_; }
    const QivWideString& ChosenFolder() const { return chosenFolder_; }
    // Whether the path's extension passes the chosen filter.
    bool ExtensionAllowed(const QivWideString& path) const;

    // ---- handlers
    void FormShow();
    void FormCloseQuery();
    void TntComboBox1Change();
    // Whether the list shows the item at path.
    bool JamShellList1AddItem(const QString& path) const;
    void JamShellLink1Change();
    void JamShellList1SelectItem();
    void TntEditFilenamesChange();
    void JamShellList1DblClick();
    // OK (its button, or Return): takes what the selection and the edit name; a typed name or
    // path that names nothing is said in a box, and the dialog stays open.
    void Button2Click();
    // View style: 0 large icons, 1 list, 2 details, 3 small icons.
    void SpeedButtonClick(int button);
    void UpdateColumnCaptions();
    void SelectionToFileNames();

    // Moves the list (with tree and folder box) to the folder; false when it is none.
    bool MoveToFolder(const QString& folder);
    // The list's rows in their order, as shown.
    QModelIndex ListRoot() const;
    QString ItemPath(const QModelIndex& row) const;
    bool IsParentEntry(const QModelIndex& row) const;

    void ApplyLanguage() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void FillFolderBox();
    void ApplyTexts();
    // The selected rows in list order.
    std::vector<QModelIndex> SelectedRows() const;
    // Selects the list's items of those names (ignoring case), and nothing else.
    void SelectNames(const std::vector<QString>& names);

    // Ends the dialog with OK, with the choice in chosenPaths_ and chosenFolder_.
    void Accept(std::vector<QivWideString> paths, const QString& folder);

    std::unique_ptr<QFileIconProvider> kindNames_;
    // The edit's text as last typed (not as the selection wrote it), what it named, and the
    // folder the list showed then.
    QString typedText_;
    TypedNames typed_;
    QString typedIn_;
    std::vector<QivWideString> chosenPaths_;
    QivWideString chosenFolder_;
    std::optional<std::vector<QString>> pendingNames_;  // typed names the list's rows may still bring
    bool followingList_ = false;                         // the tree follows the list's folder
    QFileSystemModel* files_;
    QFileSystemModel* folders_;
    OpenFileListModel* list_;
};

TypedNames ParseTypedNames(const QString& text, const QString& currentFolder);
// The edit's text for the chosen names: one bare, several each quoted and separated by blanks.
QString JoinChosenNames(const std::vector<QString>& names);
