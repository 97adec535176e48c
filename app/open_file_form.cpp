/*
 * Lets the user pick files and folders by list, tree, folder box or typed text, and leaves the
 * result in chosenPaths_ and chosenFolder_. One file model feeds both list views through a sorting
 * and filtering proxy, and every change of folder goes through MoveToFolder, which then brings the
 * tree and the folder box into line. Selection and edit write into each other; syncing stops the
 * echo, and pendingNames_ bridges the time until the model has read a folder. FormShow must run
 * before the list shows rows, since beforeFirstShowing holds them back.
 */
#include "app/open_file_form.h"

#include <QComboBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "app/open_file_filters.h"
#include "common/text/wide_text.h"
#include "platform/forms/combo_boxes.h"
#include "platform/forms/message_box.h"

namespace {

QString ToQString(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

QivWideString FromQString(const QString& text) { return QivWideString(text.toStdU16String()); }

// Upper case through the program's own case map, which every name comparison of the dialog uses.
std::u16string Upper(const QString& text) { return WideUpperCase(text.toStdU16String()); }

// ApplyTexts builds the keys SpeedButton1 to SpeedButton4 from an index, so their numbers must
// follow the order of the SpeedButtons array.
constexpr platform::TextRow kTexts[] = {
    {"TextCaption", u"Open", u"Открыть"},
    {"Label1", u"Filename", u"Имя файла"},
    {"Button1", u"Cancel", u"Отмена"},
    {"Button2", u"OK", u"OK"},
    {"SpeedButton1", u"Large Icons", u"Крупные значки"},
    {"SpeedButton2", u"List", u"Список"},
    {"SpeedButton3", u"Details", u"Таблица"},
    {"SpeedButton4", u"Small Icons", u"Мелкие значки"},
    {"TextName", u"Name", u"Имя"},
    {"TextTotalSize", u"Total Size", u"Общий размер"},
    {"TextType", u"Type", u"Тип"},
    {"TextDateModified", u"Date Modified", u"Изменён"},
    {"TextAttributes", u"Attributes", u"Атрибуты"},
    {"TextFolder", u"Folder", u"Папка"},
    {"TextDrive", u"Drive", u"Диск"},
    // OK on a typed name or path that names nothing; the names follow, one a line.
    {"TextNotFound", u"No file or folder has this name:", u"Нет файла или папки с таким именем:"},
};

// The filter names are the lines of one text, as the filter box lists them.
std::u16string FilterLines(bool russian) {
    // The lines keep the table's order in both languages, because the chosen line's index later
    // selects the extensions.
    std::u16string lines;
    for (const OpenFileFilter& filter : kOpenFileFilters) {
        if (!lines.empty()) lines += u'\n';
        lines += russian ? filter.russian : filter.name;
    }
    return lines;
}

// The kind the list shows for a folder or a drive in the program's words: Qt's translations
// lack these. Files keep the system's names of their kinds.
class KindNames final : public QFileIconProvider {
public:
    explicit KindNames(const platform::Form& form) : form_(form) {}
    QString type(const QFileInfo& info) const override {
        // The root is tested first, since it is a folder as well and would otherwise be called
        // one.
        if (info.isRoot()) return ToQString(form_.GetText("TextDrive"));
        if (info.isDir()) return ToQString(form_.GetText("TextFolder"));
        return QFileIconProvider::type(info);
    }

private:
    const platform::Form& form_;
};

// The edit's names lose what cannot stand in a Linux file name; a backslash, which separates a
// typed path, becomes an underscore.
QString CleanQuotedName(const QString& piece) {
    // Applies to names in quotes only, where a separator cannot start a path: a\b/c becomes a_bc.
    QString name;
    for (const QChar c : piece) {
        if (c == QChar(0) || c == '/') continue;
        name += c == '\\' ? QChar('_') : c;
    }
    return name;
}

}  // namespace

// ---- the list's rows

OpenFileListModel::OpenFileListModel(TAA_OpenFile& form) : QSortFilterProxyModel(&form), form_(form) {}

void OpenFileListModel::SetCaptions(const std::array<QString, 5>& captions) {
    captions_ = captions;
    // The views are told to redraw their headings. A model without columns sends nothing, as the
    // last section would be -1.
    if (const int columns = columnCount(); columns > 0) emit headerDataChanged(Qt::Horizontal, 0, columns - 1);
}

QVariant OpenFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // A section without a caption falls through to the file model's own heading, which is also
    // what shows before the first SetCaptions.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(captions_.size()) &&
        !captions_[size_t(section)].isEmpty())
        return captions_[size_t(section)];
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

bool OpenFileListModel::filterAcceptsRow(int row, const QModelIndex& parent) const {
    auto* files = static_cast<QFileSystemModel*>(sourceModel());
    // The model holds the folders above the shown one too: only the shown folder's rows are items.
    if (files->filePath(parent) != files->rootPath()) return true;
    const QModelIndex item = files->index(row, 0, parent);
    // The flag is cleared in FormShow before the filter is run again, and that second run is what
    // brings the rows in.
    if (form_.beforeFirstShowing) return false;
    // The parent entry is a row like any other, offered everywhere except at the root, where there
    // is nothing above.
    if (files->fileName(item) == "..") return !QDir(files->rootPath()).isRoot();
    // The model has read what each entry is: folders (and links to them) pass, files by the
    // filter, without asking the disk again for every row.
    return files->isDir(item) || form_.ExtensionAllowed(QivWideString(files->filePath(item).toStdU16String()));
}

// Sorts the parent entry first (0), then folders (1), then files (2), and by name within a rank.
// Names that differ only in case, such as "Book" and "book", fall back to an exact comparison, so
// their order does not change from one sort to the next. The column asked for plays no part.
bool OpenFileListModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    auto* files = static_cast<const QFileSystemModel*>(sourceModel());
    const QString leftName = files->fileName(left), rightName = files->fileName(right);
    const auto rank = [files](const QModelIndex& index, const QString& name) {
        if (name == "..") return 0;
        return files->isDir(index) ? 1 : 2;
    };
    const int leftRank = rank(left, leftName), rightRank = rank(right, rightName);
    if (leftRank != rightRank) return leftRank < rightRank;
    const int byName = QString::compare(leftName, rightName, Qt::CaseInsensitive);
    return byName != 0 ? byName < 0 : leftName < rightName;
}

// ---- the form

TAA_OpenFile::TAA_OpenFile(QWidget* parent) : platform::Form(parent) {
    setObjectName("TAA_OpenFile");
    SetPosition(platform::FormPosition::MainFormCenter);
    // The texts, the filter lines among them, must be in place before ApplyTexts reads them below.
    Texts().Set(kTexts);
    Texts().Set(platform::kEnglish, "TextFilter", FilterLines(false));
    Texts().Set(platform::kRussian, "TextFilter", FilterLines(true));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setMinimumSize(320, 240);
    resize(640, 460);
    CreateControls();
    // Key preview: Escape ends the dialog whichever control has the focus.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    ApplyTexts();
    drives.Fill();
}

TAA_OpenFile::~TAA_OpenFile() {
    // The models read the kind names on their own threads: they go before the provider does.
    delete files_;
    delete folders_;
}

void TAA_OpenFile::CreateControls() {
    // The order matters here: the provider exists before the models that use it, and the models
    // before the proxy and the views.
    kindNames_ = std::make_unique<KindNames>(*this);
    files_ = new QFileSystemModel(this);
    // A read-only model keeps the views from renaming, moving or deleting anything on disk.
    files_->setReadOnly(true);
    files_->setIconProvider(kindNames_.get());
    // NoDot without NoDotDot leaves the ".." row in, which the proxy, the sorting and the double
    // click treat as the parent entry.
    files_->setFilter(QDir::AllEntries | QDir::AllDirs | QDir::NoDot | QDir::System);
    folders_ = new QFileSystemModel(this);
    folders_->setReadOnly(true);
    folders_->setIconProvider(kindNames_.get());
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // The tree is rooted at the top of the file system, so JamShellLink1Change can find whichever
    // folder the list shows.
    folders_->setRootPath("/");
    list_ = new OpenFileListModel(*this);
    list_->setSourceModel(files_);
    // Rows arrive after the folder was set, as the model reads on its own thread; dynamic sorting
    // puts each in its place as it comes.
    list_->setDynamicSortFilter(true);
    list_->sort(0);

    auto* layout = new QVBoxLayout(this);
    Splitter1 = new QSplitter(this);
    layout->addWidget(Splitter1, 1);
    JamShellTree1 = new QTreeView;
    JamShellTree1->setObjectName("JamShellTree1");
    JamShellTree1->setModel(folders_);
    for (int column = 1; column < folders_->columnCount(); column++) JamShellTree1->hideColumn(column);
    JamShellTree1->setHeaderHidden(true);
    JamShellTree1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    JamShellTree1->setMinimumWidth(50);
    Splitter1->addWidget(JamShellTree1);

    auto* right = new QWidget;
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    JamShellCombo1 = new QComboBox;
    JamShellCombo1->setObjectName("JamShellCombo1");
    top->addWidget(JamShellCombo1, 1);
    const QStyle::StandardPixmap pictures[] = {QStyle::SP_FileDialogContentsView, QStyle::SP_FileDialogListView,
                                               QStyle::SP_FileDialogDetailedView, QStyle::SP_FileDialogInfoView};
    for (size_t i = 0; i < SpeedButtons.size(); i++) {
        auto* button = new QToolButton;
        button->setObjectName(QString("SpeedButton%1").arg(i + 1));
        button->setIcon(style()->standardIcon(pictures[i]));
        button->setCheckable(true);
        button->setAutoExclusive(true);
        // The index is captured by value, because the loop variable is gone when the button is
        // clicked.
        connect(button, &QToolButton::clicked, this, [this, i] { SpeedButtonClick(int(i)); });
        top->addWidget(button);
        SpeedButtons[i] = button;
    }
    column->addLayout(top);

    ListPages = new QStackedWidget;
    JamShellIcons = new QListView;
    JamShellIcons->setObjectName("JamShellIcons");
    JamShellIcons->setModel(list_);
    JamShellList1 = new QTreeView;
    JamShellList1->setObjectName("JamShellList1");
    JamShellList1->setModel(list_);
    JamShellList1->setRootIsDecorated(false);
    JamShellList1->setItemsExpandable(false);
    JamShellList1->setSelectionBehavior(QAbstractItemView::SelectRows);
    JamShellList1->header()->resizeSection(0, 200);
    // Both views share one selection, so changing the page keeps it and the rest of the code needs
    // to ask only JamShellList1. This must follow both setModel calls, since setModel gives a view
    // a new selection model.
    JamShellIcons->setSelectionModel(JamShellList1->selectionModel());
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(JamShellIcons), static_cast<QAbstractItemView*>(JamShellList1)}) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setDragEnabled(false);
        connect(view, &QAbstractItemView::doubleClicked, this, [this] { JamShellList1DblClick(); });
    }
    ListPages->addWidget(JamShellIcons);
    ListPages->addWidget(JamShellList1);
    column->addWidget(ListPages, 1);

    auto* name = new QHBoxLayout;
    Label1 = new QLabel;
    Label1->setObjectName("Label1");
    TntEditFilenames = new QLineEdit;
    TntEditFilenames->setObjectName("TntEditFilenames");
    Label1->setBuddy(TntEditFilenames);
    name->addWidget(Label1);
    name->addWidget(TntEditFilenames, 1);
    column->addLayout(name);
    Splitter1->addWidget(right);
    Splitter1->setSizes({220, 420});
    Splitter1->setStretchFactor(1, 1);

    auto* bottom = new QHBoxLayout;
    TntComboBox1 = new QComboBox;
    TntComboBox1->setObjectName("TntComboBox1");
    TntComboBox1->setMaxVisibleItems(20);
    bottom->addWidget(TntComboBox1, 1);
    Button1 = new QPushButton;
    Button1->setObjectName("Button1");
    Button2 = new QPushButton;
    Button2->setObjectName("Button2");
    bottom->addWidget(Button1);
    bottom->addWidget(Button2);
    layout->addLayout(bottom);
    SetDefaultButton(Button2);
    SetCancelButton(Button1);
    connect(Button1, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    connect(TntComboBox1, &QComboBox::currentIndexChanged, this, [this] { TntComboBox1Change(); });
    connect(TntEditFilenames, &QLineEdit::textChanged, this, [this] { TntEditFilenamesChange(); });
    // Connected to the shared selection model, this also hears of selections made in
    // JamShellIcons.
    connect(JamShellList1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { JamShellList1SelectItem(); });
    connect(JamShellTree1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // Only a folder the user picks in the tree moves the list. When the tree is merely
                // following the list, followingList_ is up.
                if (!followingList_ && current.isValid()) MoveToFolder(folders_->filePath(current));
            });
    // The activated signal comes from the user's choice only, so refilling the box in code does
    // not move the list.
    connect(JamShellCombo1, &QComboBox::activated, this, [this](int index) {
        MoveToFolder(JamShellCombo1->itemData(index).toString());
    });
    // The list is read on a thread of the model: names typed before its rows came are selected
    // when they come.
    connect(files_, &QFileSystemModel::directoryLoaded, this, [this](const QString& folder) {
        // Folders other than the shown one can finish loading too, and their rows have nothing to
        // do with the typed names.
        if (folder == files_->rootPath() && pendingNames_) {
            const std::vector<QString> names = std::move(*pendingNames_);
            // The names are used once: a later reload of the same folder must not select them
            // again over what the user has chosen since.
            pendingNames_.reset();
            SelectNames(names);
        }
    });
    // Details is the first view. The lists stay disabled until FormShow, which also switches them
    // on again after each closing.
    SpeedButtonClick(2);
    for (QWidget* control : std::initializer_list<QWidget*>{JamShellTree1, JamShellCombo1, JamShellIcons, JamShellList1})
        control->setEnabled(false);
}

void TAA_OpenFile::ApplyTexts() {
    ApplyCaption();
    Label1->setText(ToQString(GetText("Label1")));
    Button1->setText(ToQString(GetText("Button1")));
    Button2->setText(ToQString(GetText("Button2")));
    for (size_t i = 0; i < SpeedButtons.size(); i++)
        SpeedButtons[i]->setToolTip(ToQString(GetText("SpeedButton" + std::to_string(i + 1))));
    const int index = TntComboBox1->currentIndex();
    {
        // Without the blocker, clearing and refilling the box would run the filter change for
        // indexes nobody chose. The old index stays valid because both languages have the same
        // number of lines.
        const QSignalBlocker blocker(TntComboBox1);
        TntComboBox1->clear();
        TntComboBox1->addItems(ToQString(GetText("TextFilter")).split('\n'));
        platform::FitComboBoxToItems(*TntComboBox1);
        TntComboBox1->setCurrentIndex(index);
    }
}

void TAA_OpenFile::ApplyLanguage() {
    ApplyTexts();
    UpdateColumnCaptions();
    FillFolderBox();
}

// ---- the opener's view

QivWideString TAA_OpenFile::CurrentFolder() const { return FromQString(files_->rootPath()); }

std::vector<QivWideString> TAA_OpenFile::SelectedPaths() const {
    std::vector<QivWideString> paths;
    for (const QModelIndex& row : SelectedRows())
        if (!IsParentEntry(row)) paths.push_back(FromQString(ItemPath(row)));
    return paths;
}

bool TAA_OpenFile::ExtensionAllowed(const QivWideString& path) const { return ::ExtensionAllowed(filter, path); }

// The index is worked out anew at each call, since a change of folder or filter can make a kept
// proxy index stale.
QModelIndex TAA_OpenFile::ListRoot() const { return list_->mapFromSource(files_->index(files_->rootPath())); }

QString TAA_OpenFile::ItemPath(const QModelIndex& row) const { return files_->filePath(list_->mapToSource(row)); }

bool TAA_OpenFile::IsParentEntry(const QModelIndex& row) const {
    return files_->fileName(list_->mapToSource(row)) == "..";
}

// Walks the rows in the order shown, so the paths come out in list order and not in the order of
// the clicks. Rows the model has not read yet are not found here.
std::vector<QModelIndex> TAA_OpenFile::SelectedRows() const {
    std::vector<QModelIndex> rows;
    const QItemSelectionModel* selection = JamShellList1->selectionModel();
    const QModelIndex root = ListRoot();
    for (int row = 0; row < list_->rowCount(root); row++) {
        const QModelIndex index = list_->index(row, 0, root);
        if (selection->isSelected(index)) rows.push_back(index);
    }
    return rows;
}

// ---- showing and closing

void TAA_OpenFile::showEvent(QShowEvent* event) {
    platform::Form::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window
    // returns; it must not clear the choice or the typed text.
    if (!event->spontaneous()) FormShow();
}

void TAA_OpenFile::FormShow() {
    // What an earlier showing chose is dropped first, so a cancelled dialog leaves the opener with
    // no paths.
    chosenPaths_.clear();
    chosenFolder_ = QivWideString();
    typedText_.clear();
    drives.Fill();
    // This must come before TntComboBox1Change below, whose filter run asks the flag for each row
    // of the shown folder.
    beforeFirstShowing = false;
    for (QWidget* control : std::initializer_list<QWidget*>{JamShellTree1, JamShellCombo1, JamShellIcons, JamShellList1})
        control->setEnabled(true);
    const int remembered = TntComboBox1->currentIndex();
    {
        const QSignalBlocker blocker(TntComboBox1);
        TntComboBox1->clear();
        TntComboBox1->addItems(ToQString(GetText("TextFilter")).split('\n'));
        platform::FitComboBoxToItems(*TntComboBox1);
        // The filter of the last showing is kept. At the first showing nothing is chosen yet (-1),
        // and the first line, all supported files, is taken.
        TntComboBox1->setCurrentIndex(remembered >= 1 ? remembered : 0);
    }
    // Called by hand, because the blocker above kept the box's own signal back.
    TntComboBox1Change();
    if (!startFolder.IsEmpty()) {
        MoveToFolder(ToQString(startFolder.View()));
        // The start folder serves one showing only. Without one, a later showing stays in the
        // folder the list was left in.
        startFolder = QivWideString();
    } else if (files_->rootPath().isEmpty() || files_->rootPath() == ".") {
        // Reached while no folder has been set: the first place of the drives list is taken, or
        // the home folder when that list is empty.
        MoveToFolder(drives.first ? ToQString(drives.first->path.View()) : QDir::homePath());
    }
    FillFolderBox();
    TntEditFilenames->setFocus();
}

void TAA_OpenFile::closeEvent(QCloseEvent* event) {
    // Closing by the window's button can also bring the hide event, so FormCloseQuery may run
    // twice; it only disables controls, which can be repeated without effect.
    FormCloseQuery();
    platform::Form::closeEvent(event);
}

void TAA_OpenFile::hideEvent(QHideEvent* event) {
    // A dialog ended by its buttons is hidden without a close request.
    FormCloseQuery();
    platform::Form::hideEvent(event);
}

void TAA_OpenFile::FormCloseQuery() {
    for (QWidget* control : std::initializer_list<QWidget*>{JamShellTree1, JamShellCombo1, JamShellIcons, JamShellList1})
        control->setEnabled(false);
}

bool TAA_OpenFile::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        SetModalResult(platform::ModalResult::Cancel);
        // Returning true ends the key here, so the focused control does not act on Escape as well.
        return true;
    }
    return platform::Form::eventFilter(watched, event);
}

void TAA_OpenFile::keyPressEvent(QKeyEvent* event) {
    // The event filter sits on the child widgets; this takes Escape when the key reaches the form
    // itself.
    if (event->key() == Qt::Key_Escape) {
        SetModalResult(platform::ModalResult::Cancel);
        return;
    }
    platform::Form::keyPressEvent(event);
}

// ---- the filter and the list

void TAA_OpenFile::TntComboBox1Change() {
    const int index = TntComboBox1->currentIndex();
    // Index 3, for example, gives the HTM group. An index outside the table, such as -1 for no
    // choice, gives an empty filter, which passes every file.
    filter = index >= 0 && index < int(std::size(kOpenFileFilters)) ? QivWideString(kOpenFileFilters[index].extensions)
                                                                      : QivWideString();
    list_->Refilter();
    UpdateColumnCaptions();
}

bool TAA_OpenFile::JamShellList1AddItem(const QString& path) const {
    if (beforeFirstShowing) return false;
    if (path.isEmpty()) return true;
    const std::u16string upper = Upper(path);
    for (const QivShellDrivesItem* drive = drives.first; drive; drive = drive->next)
        if (WideUpperCase(std::u16string(drive->path.View())) == upper) return true;
    const QFileInfo info(path);
    if (info.exists() && !info.isDir()) return ExtensionAllowed(FromQString(path));
    return true;
}

bool TAA_OpenFile::MoveToFolder(const QString& folder) {
    // A path that is not a folder changes nothing, and the caller learns it from the result.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    // Clearing the selection also empties the edit and drops names still awaited, through
    // JamShellList1SelectItem. While syncing is up, as during typing, the user's text stays.
    JamShellList1->selectionModel()->clear();
    // This only starts the reading of the folder: its rows may be missing when the function
    // returns, which is why typed names can wait in pendingNames_.
    files_->setRootPath(path);
    const QModelIndex root = ListRoot();
    JamShellList1->setRootIndex(root);
    JamShellIcons->setRootIndex(root);
    JamShellLink1Change();
    return true;
}

void TAA_OpenFile::JamShellLink1Change() {
    const QModelIndex folder = folders_->index(files_->rootPath());
    // Setting the tree's current folder fires its currentChanged signal, which would call
    // MoveToFolder again without this flag.
    followingList_ = true;
    JamShellTree1->setCurrentIndex(folder);
    JamShellTree1->scrollTo(folder);
    followingList_ = false;
    FillFolderBox();
    if (isVisible()) UpdateColumnCaptions();
}

// The places first, then the shown folder and the folders above it, each by its name.
void TAA_OpenFile::FillFolderBox() {
    const QSignalBlocker blocker(JamShellCombo1);
    JamShellCombo1->clear();
    for (const QivShellDrivesItem* drive = drives.first; drive; drive = drive->next)
        JamShellCombo1->addItem(ToQString(drive->displayName.View()), ToQString(drive->path.View()));
    const QString current = files_->rootPath();
    // With no folder shown yet the box lists the places alone.
    if (current.isEmpty() || current == ".") return;
    JamShellCombo1->insertSeparator(JamShellCombo1->count());
    QStringList chain;
    // Climbs from the shown folder to the root and puts each step in front, so /home/books gives
    // "/", "/home", "/home/books". It also stops where the folder above cannot be entered.
    for (QDir dir(current);; ) {
        chain.prepend(dir.absolutePath());
        if (dir.isRoot() || !dir.cdUp()) break;
    }
    for (int depth = 0; depth < chain.size(); depth++) {
        // The root has no file name, so its path stands in for it; every other entry shows its
        // last part, indented by two spaces a level, and keeps the full path as its data.
        const QString name = QDir(chain[depth]).isRoot() ? chain[depth] : QFileInfo(chain[depth]).fileName();
        JamShellCombo1->addItem(QString(depth * 2, ' ') + name, chain[depth]);
    }
    JamShellCombo1->setCurrentIndex(JamShellCombo1->count() - 1);
}

void TAA_OpenFile::SpeedButtonClick(int button) {
    // Needed for the call from CreateControls, where no click has pressed the button.
    SpeedButtons[size_t(button)]->setChecked(true);
    // Details is the tree view's page; the other three buttons share JamShellIcons and differ only
    // in the settings below.
    if (button == 2) {
        ListPages->setCurrentWidget(JamShellList1);
        return;
    }
    const int small = style()->pixelMetric(QStyle::PM_SmallIconSize);
    const int large = style()->pixelMetric(QStyle::PM_LargeIconSize);
    JamShellIcons->setViewMode(button == 0 ? QListView::IconMode : QListView::ListMode);
    JamShellIcons->setFlow(button == 1 ? QListView::TopToBottom : QListView::LeftToRight);
    JamShellIcons->setWrapping(true);
    JamShellIcons->setResizeMode(QListView::Adjust);
    JamShellIcons->setIconSize(button == 0 ? QSize(large, large) : QSize(small, small));
    // With a large icon size of 32 the cells are 96 by 64. The empty size for the other modes
    // takes the grid away, so each item uses its own size.
    JamShellIcons->setGridSize(button == 0 ? QSize(large * 3, large * 2) : QSize());
    // Icon mode lets the user drag items about unless the movement is static.
    JamShellIcons->setMovement(QListView::Static);
    ListPages->setCurrentWidget(JamShellIcons);
}

void TAA_OpenFile::UpdateColumnCaptions() {
    list_->SetCaptions({ToQString(GetText("TextName")), ToQString(GetText("TextTotalSize")), ToQString(GetText("TextType")),
                        ToQString(GetText("TextDateModified")), ToQString(GetText("TextAttributes"))});
    // Every heading shows whole in its language.
    QHeaderView* header = JamShellList1->header();
    // Sections only grow: one of 200 pixels whose heading needs 90 keeps its 200.
    for (int section = 0; section < header->count(); section++)
        header->resizeSection(section, std::max(header->sectionSize(section), header->sectionSizeHint(section)));
    SelectionToFileNames();
}

// ---- the edit and the selection

void TAA_OpenFile::JamShellList1SelectItem() {
    if (!syncing) pendingNames_.reset();  // the user's own choice wins over names still to come
    SelectionToFileNames();
}

void TAA_OpenFile::SelectionToFileNames() {
    // When the typing itself changed the selection, writing names back would replace the user's
    // text under the cursor.
    if (syncing) return;
    syncing = true;
    std::vector<QString> names;
    for (const QModelIndex& row : SelectedRows())
        if (!IsParentEntry(row))
            if (const QString name = QFileInfo(ItemPath(row)).fileName(); !name.isEmpty()) names.push_back(name);
    // The edit's change handler sees syncing and returns, so typedText_ keeps only what the user
    // typed. Button2Click relies on that to tell the two apart.
    TntEditFilenames->setText(JoinChosenNames(names));
    syncing = false;
}

void TAA_OpenFile::TntEditFilenamesChange() {
    if (syncing) return;
    syncing = true;
    const TypedNames typed = ParseTypedNames(TntEditFilenames->text(), files_->rootPath());
    typedText_ = TntEditFilenames->text();
    typed_ = typed;
    // The folder is noted before MoveToFolder may change it, since a typed name without a folder
    // belongs to the one shown while typing.
    typedIn_ = files_->rootPath();
    if (!typed.folder.isEmpty()) MoveToFolder(typed.folder);
    // Set after the move, which may start a fresh reading of the folder. SelectNames catches rows
    // already there, and directoryLoaded repeats it for those still to come.
    pendingNames_ = typed.names;
    SelectNames(typed.names);
    syncing = false;
}

void TAA_OpenFile::SelectNames(const std::vector<QString>& names) {
    // The old value is restored instead of false, because TntEditFilenamesChange calls this with
    // syncing already up and goes on relying on it.
    const bool wasSyncing = syncing;
    syncing = true;
    std::vector<std::u16string> wanted;
    for (const QString& name : names) wanted.push_back(Upper(name));
    QItemSelection chosen;
    const QModelIndex root = ListRoot();
    for (int row = 0; row < list_->rowCount(root); row++) {
        const QModelIndex index = list_->index(row, 0, root);
        if (IsParentEntry(index)) continue;
        const std::u16string name = Upper(QFileInfo(ItemPath(index)).fileName());
        if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) chosen.select(index, index);
    }
    // The new selection replaces the old one, so typing a name that matches no row leaves nothing
    // selected.
    JamShellList1->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!chosen.isEmpty()) JamShellList1->scrollTo(chosen.indexes().first());
    syncing = wasSyncing;
}

void TAA_OpenFile::JamShellList1DblClick() {
    const std::vector<QModelIndex> rows = SelectedRows();
    // One file among the selected rows is enough to end the dialog with the whole selection,
    // folders included: two files and a folder give three paths.
    for (const QModelIndex& row : rows)
        if (!IsParentEntry(row) && QFileInfo(ItemPath(row)).isFile()) {
            Accept(SelectedPaths(), files_->rootPath());
            return;
        }
    // The list's own command: one folder (a link to one too) opens, the parent entry goes up.
    if (rows.size() != 1) return;
    if (IsParentEntry(rows[0])) {
        QDir up(files_->rootPath());
        // At the root cdUp fails and the list stays where it is.
        if (up.cdUp()) MoveToFolder(up.absolutePath());
    } else if (QFileInfo(ItemPath(rows[0])).isDir()) {
        MoveToFolder(ItemPath(rows[0]));
    }
}

void TAA_OpenFile::Accept(std::vector<QivWideString> paths, const QString& folder) {
    // The result is stored before the modal result is set, so it is complete when the dialog ends.
    chosenPaths_ = std::move(paths);
    chosenFolder_ = FromQString(folder);
    SetModalResult(platform::ModalResult::Ok);
}

namespace {

// The paths a typed name stands for in folder, as the list matches names (without regard to case,
// through the program's case map), the exact name first; a name with a separator is a path
// (relative to folder). Empty when it names nothing.
std::vector<QString> PathsOfTypedName(const QString& folder, const QString& name) {
    // Backslashes count as separators, and a typed path must match the case on disk; only a plain
    // name goes through the case map below.
    if (name.contains('/') || name.contains('\\')) {
        QString path = name;
        path.replace('\\', '/');
        if (QDir::isRelativePath(path)) path = folder + '/' + path;
        if (QFileInfo::exists(path)) return {QDir::cleanPath(path)};
        return {};
    }
    std::vector<QString> paths;
    if (QFileInfo::exists(folder + '/' + name)) paths.push_back(QDir::cleanPath(folder + '/' + name));
    // With "book.txt" and "Book.TXT" in the folder, typing book.txt gives both, the exact one
    // first; entry != name keeps it from coming twice. Hidden entries are read here too, so a file
    // the list does not show can still be chosen by name.
    const std::u16string wanted = Upper(name);
    for (const QString& entry : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        if (entry != name && Upper(entry) == wanted) paths.push_back(QDir::cleanPath(folder + '/' + entry));
    return paths;
}

}  // namespace

void TAA_OpenFile::Button2Click() {
    // Starts from the selected rows, to which the names typed are added further down.
    std::vector<QivWideString> paths = SelectedPaths();
    QString folder = files_->rootPath();
    // Text the selection wrote is the selection; text typed names what it names.
    if (TntEditFilenames->text() != typedText_ || typedText_.isEmpty()) {
        Accept(std::move(paths), folder);
        return;
    }
    // Typed names are looked up on disk and not in the list, so OK works even before the rows have
    // arrived or when the filter hides the file.
    const QString base = typed_.folder.isEmpty() ? typedIn_ : typed_.folder;
    QStringList missing;
    for (const QString& name : typed_.names) {
        const std::vector<QString> found = PathsOfTypedName(base, name);
        if (found.empty()) missing << name;
        for (const QString& path : found) {
            const QivWideString wide = FromQString(path);
            // A typed name has often selected its row already, and its path must not be handed
            // over twice.
            if (std::find(paths.begin(), paths.end(), wide) == paths.end()) paths.push_back(wide);
        }
    }
    // A single unknown name holds back the whole choice: nothing is accepted, and the dialog stays
    // open with the text ready to correct.
    if (!missing.isEmpty()) {
        platform::MessageDlg(GetText("TextNotFound") + u"\n" + missing.join('\n').toStdU16String(),
                             platform::DialogType::Warning, platform::kButtonOk);
        TntEditFilenames->setFocus();
        return;
    }
    // A typed folder, which the list has moved into: the folder itself is chosen, as an item of
    // the folder that holds it.
    if (typed_.names.empty() && !typed_.folder.isEmpty() && paths.empty()) {
        // Typing /home/books gives that path with /home as the chosen folder. For the root there
        // is no folder above, and folder stays as it was.
        paths.push_back(FromQString(typed_.folder));
        QDir up(typed_.folder);
        if (up.cdUp()) folder = up.absolutePath();
    }
    Accept(std::move(paths), folder);
}

// ---- the edit's text

TypedNames ParseTypedNames(const QString& text, const QString& currentFolder) {
    TypedNames typed;
    // Without quotes the whole text is one name, spaces included: my book.txt is a single file.
    if (!text.contains('"')) {
        QString name = text;
        name.remove(QChar(0));
        if (name.isEmpty()) return typed;
        if (name.contains('/') || name.contains('\\')) {
            QString path = name;
            path.replace('\\', '/');
            // With /books shown, sub/a.txt becomes folder /books/sub and name a.txt, while a path
            // to a folder gives the folder and no names.
            if (QDir::isRelativePath(path)) path = currentFolder + '/' + path;
            const QFileInfo info(path);
            if (info.isFile()) {
                typed.folder = QDir::cleanPath(info.absolutePath());
                typed.names.push_back(info.fileName());
                return typed;
            }
            if (info.isDir()) {
                typed.folder = QDir::cleanPath(path);
                return typed;
            }
        }
        // A path that names nothing yet is kept whole, separators included, so that the list does
        // not move and OK can report it as not found.
        typed.names.push_back(name);
        return typed;
    }
    for (qsizetype open = text.indexOf('"'); open >= 0;) {
        const qsizetype close = text.indexOf('"', open + 1);
        // A quote left open runs to the end of the text, so "a.txt" "b gives a.txt and b. What
        // stands outside the quotes is ignored.
        const QString name = CleanQuotedName(text.mid(open + 1, close < 0 ? -1 : close - open - 1));
        if (!name.isEmpty()) typed.names.push_back(name);
        if (close < 0) break;
        open = text.indexOf('"', close + 1);
    }
    return typed;
}

QString JoinChosenNames(const std::vector<QString>& names) {
    // Writes the form ParseTypedNames reads: one name bare, several in quotes with spaces between,
    // and an empty text for none.
    if (names.size() == 1) return names[0];
    QStringList quoted;
    for (const QString& name : names) quoted << '"' + name + '"';
    return quoted.join(' ');
}
