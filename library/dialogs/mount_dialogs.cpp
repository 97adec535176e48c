/*
 * Builds the modal dialogs that connect or disconnect an outside collection, and the small adapter
 * through which the library window runs them. In the two connect dialogs with live checks, each
 * text change copies the trimmed edits into plain members and decides whether OK is enabled; after
 * OK the adapter reads those members, not the controls. The disconnect dialog works the same way
 * with a combo box filled from the library's collection list. The dialog objects are kept and
 * shown repeatedly, so their settings (mode, caption number, kind mask) must be set before the
 * Show call, which resets the controls and then blocks until the dialog closes.
 */
#include "library/dialogs/mount_dialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

#include "common/files/file_system.h"
#include "common/text/wide_text.h"
#include "catalogue/catalogue.h"

namespace {

// Each row holds a key, the English text and the Russian text. The two captions and the two browse
// titles serve the two modes of one dialog: the "Lib" rows for a folder, the "Index" rows for a
// file.
constexpr platform::TextRow kMountTexts[] = {
    {"TextCaptionLib", u"Connect External Library", u"Подключить внешнюю библиотеку"},
    {"TextCaptionIndex", u"Connect External Database", u"Подключить внешнюю базу данных"},
    {"Label1", u"Collection Path", u"Путь к коллекции"},
    {"Label2", u"Collection Name", u"Имя коллекции"},
    {"Button1", u"Browse", u"Обзор"},
    {"BitBtnCancel", u"Cancel", u"Отмена"},
    {"BitBtnOK", u"OK", u"OK"},
    {"TextSelectIndex", u"Select the Database File", u"Выберите файл базы данных"},
    {"TextSelectLib", u"Select the library directory", u"Выберите папку библиотеки"},
};

// Button1 and Button2 read alike but need a row each, because ApplyTwoPlacesAndNameTexts asks for
// both keys. The same holds for kMountListTexts.
constexpr platform::TextRow kMyHomeLibTexts[] = {
    {"TextCaption", u"Connect MyHomeLib Library", u"Подключить библиотеку MyHomeLib"},
    {"Label1", u"MyHomeLib Database File", u"Файл базы MyHomeLib"},
    {"Label3", u"MyHomeLib Library Path", u"Папка библиотеки MyHomeLib"},
    {"Label2", u"Collection Name", u"Имя коллекции"},
    {"Button1", u"Browse", u"Обзор"},
    {"Button2", u"Browse", u"Обзор"},
    {"BitBtnCancel", u"Cancel", u"Отмена"},
    {"BitBtnOK", u"OK", u"OK"},
    {"TextSelectDataBase", u"Select MyHomeLib Database", u"Выберите базу MyHomeLib"},
    {"TextSelectPath", u"Select MyHomeLib Library Path", u"Выберите папку библиотеки MyHomeLib"},
};

// The filter is the one of the form's open dialog (several files at once), which nothing opens.
constexpr platform::TextRow kMountListTexts[] = {
    {"TextCaption", u"List File Format", u"Формат файла списка"},
    {"Label1", u"List File Name", u"Имя файла списка"},
    {"Label3", u"Books Path", u"Папка книг"},
    {"Label2", u"Collection Name", u"Имя коллекции"},
    {"Button1", u"Browse", u"Обзор"},
    {"Button2", u"Browse", u"Обзор"},
    {"BitBtnCancel", u"Cancel", u"Отмена"},
    {"BitBtnOK", u"OK", u"OK"},
    {"OpenDialog1Filter",
     u"MyHomeLib Packed Database (.inpx)|*.inpx|MyHomeLib Database (.inp)|*.inp|All Supported Formats|*.inpx;*.inp",
     u"Упакованная база MyHomeLib (.inpx)|*.inpx|База MyHomeLib (.inp)|*.inp|Все поддерживаемые форматы|*.inpx;*.inp"},
};

// The digit at the end of a caption key is the dialog's captionNumber, so the numbers 0 to 4 have
// a caption here; a new caption needs a new row with the next digit.
constexpr platform::TextRow kUnMountTexts[] = {
    {"TextCaption0", u"Disconnect External Library", u"Отключить внешнюю библиотеку"},
    {"TextCaption1", u"Disconnect External Database", u"Отключить внешнюю базу данных"},
    {"TextCaption2", u"Select External Library", u"Выбор внешней библиотеки"},
    {"TextCaption3", u"Select Collection", u"Выбор коллекции"},
    {"TextCaption4", u"Disconnect MyHomeLib Library", u"Отключить библиотеку MyHomeLib"},
    {"Label2", u"Collection Name", u"Имя коллекции"},
    {"BitBtnCancel", u"Cancel", u"Отмена"},
    {"BitBtnOK", u"OK", u"OK"},
};

// Turns the UTF-16 text that GetText finds for the key into the QString the Qt controls take.
QString Text(const platform::Form& form, const char* key) { return QString::fromStdU16String(form.GetText(key)); }

// The flags name the title bar parts one by one, so there are no minimize or maximize buttons, and
// the fixed-size hint gives the window a border that cannot be dragged on Windows.
Qt::WindowFlags DialogFlags() {
    return Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint;
}

// An open dialog for an existing file of the pattern ("*.cfg"), read-only, resizable.
BrowseFunction FileChooser(const QString& pattern) {
    // The pattern is captured by value because the returned function is kept in the dialog and
    // runs long after the argument is gone.
    return [pattern](QWidget* parent, const QString& title) {
        QFileDialog dialog(parent, title, QString(), pattern);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::ReadOnly);
        // Drops the leading "*." of the pattern: "*.inpx" becomes the suffix "inpx". A pattern
        // must therefore start with exactly these two characters.
        dialog.setDefaultSuffix(pattern.mid(2));
        // An empty string is the sign for "nothing chosen", which Browse tests for.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().front();
    };
}

// The folder browser: no owner window, no starting folder.
QString ChooseFolder(QWidget*, const QString& title) {
    return QFileDialog::getExistingDirectory(nullptr, title, QString(), QFileDialog::ShowDirsOnly);
}

// One browse: nothing while the form's busy flag is up; the chosen path goes into target (its
// change event validates at once) and the focus into focus. A cancelled browse leaves the edits.
void Browse(platform::Form& form, bool& busy, const BrowseFunction& choose, const char* titleKey, QLineEdit& target,
            QWidget& focus) {
    if (busy) return;
    // The chooser runs its own event loop, in which another click on a browse button could arrive;
    // the flag turns such a click away until the chooser has returned.
    busy = true;
    // An unset chooser function counts as a cancelled browse; calling an empty std::function would
    // throw.
    const QString chosen = choose ? choose(&form, Text(form, titleKey)) : QString();
    busy = false;
    QCoreApplication::processEvents();
    if (chosen.isEmpty()) return;
    // Setting the text emits textChanged synchronously, so where a dialog listens to it, its
    // members and the OK button are up to date before the focus moves.
    target.setText(chosen);
    focus.setFocus();
}

// The separate folder test refuses a folder even if IsExistingFile should accept one. An empty
// path fails before the disk is asked.
bool IsFileNotFolder(const QivWideString& path) {
    return !path.IsEmpty() && IsExistingFile(path) && !IsExistingFolder(path);
}

// The Cancel and OK buttons at the bottom right of a dialog's grid.
void AddButtons(QGridLayout& grid, int row, QPushButton& cancel, QPushButton& ok) {
    auto* buttons = new QHBoxLayout;
    // The stretch takes up the spare width, which pushes both buttons to the right; the row spans
    // both grid columns.
    buttons->addStretch(1);
    buttons->addWidget(&cancel);
    buttons->addWidget(&ok);
    grid.addLayout(buttons, row, 0, 1, 2);
}

// The controls of a dialog that names two places, each with a Browse button, and a collection's
// name, one under the other with Cancel and OK below: the catalogue dialog and the list dialog.
struct TwoPlacesAndName {
    QLabel* label1;
    QLineEdit* first;
    QPushButton* button1;
    // The numbers do not follow the layout: label3 belongs to the second place and label2 to the
    // name below it. The struct is filled by position, so swapping two members of the same type
    // would still compile but mix up the texts.
    QLabel* label3;
    QLineEdit* second;
    QPushButton* button2;
    QLabel* label2;
    QLineEdit* name;
    QPushButton* cancel;
    QPushButton* ok;
};

// Creates the controls, wires Cancel and OK to the form's modal result and lays everything out.
// The two object names are the caller's, since the places mean something different in each dialog;
// watching the edits and the browse buttons is left to the caller as well.
TwoPlacesAndName MakeTwoPlacesAndName(platform::Form& form, const char* firstName, const char* secondName) {
    const TwoPlacesAndName c{new QLabel,      new QLineEdit, new QPushButton, new QLabel,      new QLineEdit,
                             new QPushButton, new QLabel,    new QLineEdit,   new QPushButton, new QPushButton};
    c.first->setObjectName(QString::fromLatin1(firstName));
    c.second->setObjectName(QString::fromLatin1(secondName));
    c.name->setObjectName(QStringLiteral("TntEditName"));
    form.SetDefaultButton(c.ok);
    form.SetCancelButton(c.cancel);
    QObject::connect(c.cancel, &QPushButton::clicked, &form,
                     [&form] { form.SetModalResult(platform::ModalResult::Cancel); });
    QObject::connect(c.ok, &QPushButton::clicked, &form, [&form] { form.SetModalResult(platform::ModalResult::Ok); });
    // Installing the grid on the form first makes the form the parent of the widgets added to it,
    // so they are destroyed with the form and need no delete.
    auto* grid = new QGridLayout(&form);
    grid->addWidget(c.label1, 0, 0, 1, 2);
    grid->addWidget(c.first, 1, 0);
    grid->addWidget(c.button1, 1, 1);
    grid->addWidget(c.label3, 2, 0, 1, 2);
    grid->addWidget(c.second, 3, 0);
    grid->addWidget(c.button2, 3, 1);
    grid->addWidget(c.label2, 4, 0, 1, 2);
    grid->addWidget(c.name, 5, 0);
    AddButtons(*grid, 6, *c.cancel, *c.ok);
    return c;
}

// Takes the controls as a struct so that a dialog can call it again on a language change,
// rebuilding the struct from its own members.
void ApplyTwoPlacesAndNameTexts(const platform::Form& form, const TwoPlacesAndName& c) {
    c.label1->setText(Text(form, "Label1"));
    c.label2->setText(Text(form, "Label2"));
    c.label3->setText(Text(form, "Label3"));
    c.button1->setText(Text(form, "Button1"));
    c.button2->setText(Text(form, "Button2"));
    c.cancel->setText(Text(form, "BitBtnCancel"));
    c.ok->setText(Text(form, "BitBtnOK"));
}

}  // namespace

// What is validated and handed to the caller is the result of StrTrim, which may differ from what
// the edit shows.
QivWideString MountFieldText(const QLineEdit& edit) {
    return StrTrim(QivWideString(std::u16string_view(edit.text().toStdU16String())));
}

// Walks the linked list of collections and compares whole names with no trimming or change of case
// here. Without a library no name counts as taken.
bool CollectionNameTaken(const QivLibrary* library, const QivWideString& name) {
    if (!library) return false;
    for (const QivLibraryCollection* c = library->firstCollection; c; c = c->next)
        if (c->name.View() == name.View()) return true;
    return false;
}

// ---- TAA_Mount ------------------------------------------------------------------------------------

TAA_Mount::TAA_Mount(const QivLibrary* library, QWidget* parent)
    : Form(parent), chooseFile(FileChooser(QStringLiteral("*.cfg"))), chooseFolder(&ChooseFolder), library_(library) {
    // The table has to be set before ApplyLanguage runs below, as the captions and labels are
    // looked up in it by key.
    Texts().Set(kMountTexts);
    setObjectName(QStringLiteral("TAA_Mount"));
    SetPosition(platform::FormPosition::ScreenCenter);
    setWindowFlags(DialogFlags());
    Label1 = new QLabel;
    TntEditPath = new QLineEdit;
    TntEditPath->setObjectName(QStringLiteral("TntEditPath"));
    Button1 = new QPushButton;
    Label2 = new QLabel;
    TntEditName = new QLineEdit;
    TntEditName->setObjectName(QStringLiteral("TntEditName"));
    BitBtnCancel = new QPushButton;
    BitBtnOK = new QPushButton;
    SetDefaultButton(BitBtnOK);
    SetCancelButton(BitBtnCancel);
    // Both edits share one handler, because OK depends on the name and the path together.
    connect(TntEditPath, &QLineEdit::textChanged, this, [this] { TntEditPathChange(); });
    connect(TntEditName, &QLineEdit::textChanged, this, [this] { TntEditPathChange(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Ok); });
    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(TntEditPath, 1, 0);
    grid->addWidget(Button1, 1, 1);
    grid->addWidget(Label2, 2, 0, 1, 2);
    grid->addWidget(TntEditName, 3, 0);
    AddButtons(*grid, 4, *BitBtnCancel, *BitBtnOK);
    ApplyLanguage();
    // New edits are empty and have emitted no change yet, so no handler has set the button's first
    // state.
    BitBtnOK->setEnabled(false);
    resize(472, 107);
}

// The caption depends on mode, so this must run again whenever mode has changed; FormShow does so
// before each showing.
void TAA_Mount::ApplyLanguage() {
    SetCaption(GetText(mode == kLibraryFolder ? "TextCaptionLib" : "TextCaptionIndex"));
    Label1->setText(Text(*this, "Label1"));
    Label2->setText(Text(*this, "Label2"));
    Button1->setText(Text(*this, "Button1"));
    BitBtnCancel->setText(Text(*this, "BitBtnCancel"));
    BitBtnOK->setText(Text(*this, "BitBtnOK"));
}

// Returns true only for OK; name and path then hold the values that passed the last check.
bool TAA_Mount::ShowMount() {
    FormShow();
    return ShowModal() == platform::ModalResult::Ok;
}

void TAA_Mount::FormShow() {
    ApplyLanguage();
    TntEditPath->clear();
    TntEditName->clear();
    // Clearing an edit that is already empty emits nothing, so the button is disabled explicitly
    // and does not rely on the change handler.
    BitBtnOK->setEnabled(false);
    TntEditPath->setFocus();
}

// Runs on each change of either edit, typed or set by code, and stores the values even when they
// are not valid.
void TAA_Mount::TntEditPathChange() {
    name = MountFieldText(*TntEditName);
    path = MountFieldText(*TntEditPath);
    // What counts as a valid path depends on mode. With an existing folder D:\Books, the test
    // passes for kLibraryFolder but fails in the other mode, where the path must be an existing
    // file and not a folder.
    const bool pathValid = mode == kLibraryFolder ? !path.IsEmpty() && IsExistingFolder(path) : IsFileNotFolder(path);
    BitBtnOK->setEnabled(!name.IsEmpty() && !CollectionNameTaken(library_, name) && pathValid);
}

// After a choice the focus goes to the name, the field that is left to fill in.
void TAA_Mount::Button1Click() {
    if (mode == kLibraryFolder)
        Browse(*this, busy, chooseFolder, "TextSelectLib", *TntEditPath, *TntEditName);
    else
        Browse(*this, busy, chooseFile, "TextSelectIndex", *TntEditPath, *TntEditName);
}

// ---- TAA_MountMyHomeLib ---------------------------------------------------------------------------

TAA_MountMyHomeLib::TAA_MountMyHomeLib(const QivLibrary* library, QWidget* parent)
    : Form(parent), chooseFile(FileChooser(QStringLiteral("*.inpx"))), chooseFolder(&ChooseFolder), library_(library) {
    Texts().Set(kMyHomeLibTexts);
    setObjectName(QStringLiteral("TAA_MountMyHomeLib"));
    SetPosition(platform::FormPosition::ScreenCenter);
    setWindowFlags(DialogFlags());
    // Here the first place is the database file and the second the library folder; the controls
    // are then copied into the dialog's own members, which the handlers use.
    const TwoPlacesAndName c = MakeTwoPlacesAndName(*this, "TntEditFile", "TntEditPath");
    Label1 = c.label1;
    TntEditFile = c.first;
    Button1 = c.button1;
    Label3 = c.label3;
    TntEditPath = c.second;
    Button2 = c.button2;
    Label2 = c.label2;
    TntEditName = c.name;
    BitBtnCancel = c.cancel;
    BitBtnOK = c.ok;
    // All three edits feed one check, connected only after the builder has created them.
    for (QLineEdit* edit : {TntEditFile, TntEditPath, TntEditName})
        connect(edit, &QLineEdit::textChanged, this, [this] { TntEditFileChange(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    ApplyLanguage();
    BitBtnOK->setEnabled(false);
    resize(472, 137);
}

void TAA_MountMyHomeLib::ApplyLanguage() {
    ApplyCaption();
    // The order must be that of TwoPlacesAndName: Label3 after Button1, and Label2 before the name
    // edit.
    ApplyTwoPlacesAndNameTexts(*this, {Label1, TntEditFile, Button1, Label3, TntEditPath, Button2, Label2,
                                       TntEditName, BitBtnCancel, BitBtnOK});
}

bool TAA_MountMyHomeLib::ShowMount() {
    FormShow();
    return ShowModal() == platform::ModalResult::Ok;
}

// Unlike TAA_Mount, this dialog has no mode that changes its caption, so the texts need not be
// applied again here.
void TAA_MountMyHomeLib::FormShow() {
    TntEditFile->clear();
    TntEditPath->clear();
    TntEditName->clear();
    BitBtnOK->setEnabled(false);
    TntEditFile->setFocus();
}

void TAA_MountMyHomeLib::TntEditFileChange() {
    name = MountFieldText(*TntEditName);
    file = MountFieldText(*TntEditFile);
    folder = MountFieldText(*TntEditPath);
    // The name is tested first, so the disk is asked about the file and the folder only once the
    // name is usable. All the conditions must hold: a free name, an existing file and an existing
    // folder.
    BitBtnOK->setEnabled(!name.IsEmpty() && !CollectionNameTaken(library_, name) && IsFileNotFolder(file) &&
                         !folder.IsEmpty() && IsExistingFolder(folder));
}

void TAA_MountMyHomeLib::Button1Click() {
    // The focus returns to the edit just filled, not to the name, since the other place may still
    // be missing.
    Browse(*this, busy, chooseFile, "TextSelectDataBase", *TntEditFile, *TntEditFile);
}

void TAA_MountMyHomeLib::Button2Click() {
    Browse(*this, busy, chooseFolder, "TextSelectPath", *TntEditPath, *TntEditPath);
}

// ---- TAA_MountList -------------------------------------------------------------------------------

TAA_MountList::TAA_MountList(QWidget* parent) : Form(parent) {
    Texts().Set(kMountListTexts);
    setObjectName(QStringLiteral("TAA_MountList"));
    SetPosition(platform::FormPosition::ScreenCenter);
    setWindowFlags(DialogFlags());
    // The first place is the list file and the second the books' folder. OK and Cancel already
    // work when the builder returns.
    const TwoPlacesAndName c = MakeTwoPlacesAndName(*this, "TntEditFileName", "TntEditBooksPath");
    Label1 = c.label1;
    TntEditFileName = c.first;
    Button1 = c.button1;
    Label3 = c.label3;
    TntEditBooksPath = c.second;
    Button2 = c.button2;
    Label2 = c.label2;
    TntEditName = c.name;
    BitBtnCancel = c.cancel;
    BitBtnOK = c.ok;
    ApplyLanguage();
    resize(472, 151);
}

void TAA_MountList::ApplyLanguage() {
    ApplyCaption();
    ApplyTwoPlacesAndNameTexts(*this, {Label1, TntEditFileName, Button1, Label3, TntEditBooksPath, Button2, Label2,
                                       TntEditName, BitBtnCancel, BitBtnOK});
}

// ---- TAA_UnMount ----------------------------------------------------------------------------------

TAA_UnMount::TAA_UnMount(const QivLibrary* library, QWidget* parent) : Form(parent), library_(library) {
    Texts().Set(kUnMountTexts);
    setObjectName(QStringLiteral("TAA_UnMount"));
    SetPosition(platform::FormPosition::ScreenCenter);
    setWindowFlags(DialogFlags());
    Label2 = new QLabel;
    TntComboBoxName = new QComboBox;
    TntComboBoxName->setObjectName(QStringLiteral("TntComboBoxName"));
    BitBtnCancel = new QPushButton;
    BitBtnOK = new QPushButton;
    SetDefaultButton(BitBtnOK);
    SetCancelButton(BitBtnCancel);
    // This also fires when code changes the list, which is why FormShow blocks the signal while
    // filling it.
    connect(TntComboBoxName, &QComboBox::currentIndexChanged, this, [this] { TntComboBoxNameChange(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Ok); });
    auto* grid = new QGridLayout(this);
    grid->addWidget(Label2, 0, 0, 1, 2);
    grid->addWidget(TntComboBoxName, 1, 0, 1, 2);
    grid->setRowStretch(2, 1);
    AddButtons(*grid, 3, *BitBtnCancel, *BitBtnOK);
    ApplyLanguage();
    BitBtnOK->setEnabled(false);
    resize(314, 95);
}

void TAA_UnMount::ApplyLanguage() {
    // A captionNumber of 2 gives the key "TextCaption2", "Select External Library". The number
    // must be one that has a row in kUnMountTexts.
    const std::string key = "TextCaption" + std::to_string(captionNumber);
    SetCaption(GetText(key));
    Label2->setText(Text(*this, "Label2"));
    BitBtnCancel->setText(Text(*this, "BitBtnCancel"));
    BitBtnOK->setText(Text(*this, "BitBtnOK"));
}

bool TAA_UnMount::ShowUnMount() {
    FormShow();
    return ShowModal() == platform::ModalResult::Ok;
}

// Rebuilds the list on every showing, because the collections, the mask and the caption may differ
// from the last time.
void TAA_UnMount::FormShow() {
    ApplyLanguage();
    {
        // Clearing the box and adding its first item both change the current index. Blocking the
        // signal keeps the handler from running on a half-filled list; the block ends with this
        // scope.
        const QSignalBlocker quiet(TntComboBoxName);
        TntComboBoxName->clear();
        // Bit n of kindMask admits collections of kind n: a mask of 6 (binary 110) lists kinds 1
        // and 2. The range test comes first because shifting a 32-bit value by a negative count or
        // by 32 or more is undefined.
        if (library_)
            for (const QivLibraryCollection* c = library_->firstCollection; c; c = c->next)
                if (c->kind >= 0 && c->kind < 32 && (kindMask >> c->kind) & 1)
                    TntComboBoxName->addItem(QString::fromStdU16String(c->name.ToWideString()));
        TntComboBoxName->setCurrentIndex(TntComboBoxName->count() > 0 ? 0 : -1);
    }
    // The button must be disabled before the handler is called, which only ever enables it. With
    // an empty list the index is -1, so OK stays disabled.
    BitBtnOK->setEnabled(false);
    TntComboBoxNameChange();
}

void TAA_UnMount::TntComboBoxNameChange() {
    if (TntComboBoxName->currentIndex() >= 0) {
        // The name is taken as listed, without StrTrim. When nothing is selected chosenName keeps
        // its old value, so it has meaning only after ShowUnMount has returned true.
        chosenName = QivWideString(std::u16string_view(TntComboBoxName->currentText().toStdU16String()));
        BitBtnOK->setEnabled(true);
    }
    QCoreApplication::processEvents();
}

// ---- the library window's commands ----------------------------------------------------------------

MountChoice FormMountDialogs::Connect(ExternalIndexMode mode) {
    // The mode is set before showing, since both the caption and the path check depend on it.
    mount_.mode = mode == ExternalIndexMode::Library ? TAA_Mount::kLibraryFolder : TAA_Mount::kIndexFile;
    if (!mount_.ShowMount()) return {};
    return {true, mount_.path, mount_.name};
}

// The names offered come from the library's own collection list, filtered by kind, and not from
// the vector passed in. On Cancel, chosen is left untouched.
bool FormMountDialogs::Disconnect(ExternalIndexMode mode, const std::vector<QivWideString>&, QivWideString& chosen) {
    const bool library = mode == ExternalIndexMode::Library;
    unmount_.captionNumber = library ? 0 : 1;
    // Sets the single bit of the wanted kind; a kind of 3 would give 1u << 3 = 8.
    unmount_.kindMask = 1u << (library ? QivLibraryCollection::kMountedFolder : QivLibraryCollection::kMountedIndex);
    if (!unmount_.ShowUnMount()) return false;
    chosen = unmount_.chosenName;
    return true;
}

MyHomeLibChoice FormMountDialogs::ConnectMyHomeLib() {
    // A null myHomeLib gives the same result as a cancelled dialog.
    if (!myHomeLib || !myHomeLib->ShowMount()) return {};
    return {true, myHomeLib->file, myHomeLib->folder, myHomeLib->name};
}

// Like Disconnect, but the caller picks the caption and may admit several kinds at once by
// combining bits. Both use the same unmount_ dialog, so both settings must be written on every
// call, or those of the previous call would still apply.
bool FormMountDialogs::PickCollection(int captionNumber, uint32_t kindMask, QivWideString& chosen) {
    unmount_.captionNumber = captionNumber;
    unmount_.kindMask = kindMask;
    if (!unmount_.ShowUnMount()) return false;
    chosen = unmount_.chosenName;
    return true;
}
