/*
 * Shows the export settings with a live preview, and exports a list of books in one run with a
 * single report at the end. The window and the batch share one BookExport, so what the controls
 * store in its settings also governs the files written later. Showing the window opens the book
 * for the preview, and a changed text setting rebuilds that preview. The Export button writes no
 * file: it stores the folder and the code page's index, then closes the window with Ok. Writing
 * happens in ExportBooksBatch, which opens, exports and closes the books one after another and
 * gathers what went wrong.
 */
#include "export/books/export_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/files/file_system.h"
#include "common/records/shared_lists.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "platform/forms/combo_boxes.h"
#include "platform/forms/message_box.h"

namespace {

// Rows hold a key, the English text and the Russian text. A radio button's key is its group's key
// plus the button's id, so new buttons need rows numbered to match. Both languages of TextLostLine
// must keep %1 and %2, because FailureMessage replaces them without checking that they are there.
constexpr platform::TextRow kTexts[] = {
    {"TextCaption", u"Export the Book", u"Экспорт книги"},
    {"TextExport", u"Export", u"Экспорт"},
    {"TextSelectDir", u"Select the destination directory", u"Выберите папку для экспорта"},
    {"LabelExportDir", u"Export Directory", u"Папка экспорта"},
    {"ButtonBrowse", u"Browse", u"Обзор"},
    {"RadioGroupBookmark", u"Export Mode", u"Режим экспорта"},
    {"RadioGroupBookmark0", u"Only text", u"Только текст"},
    {"RadioGroupBookmark1", u"Only bookmarks", u"Только закладки"},
    {"RadioGroupBookmark2", u"Text and bookmarks", u"Текст и закладки"},
    {"RadioGroupBookmark3", u"Text mixed by bookmarks", u"Текст вперемешку с закладками"},
    {"RadioGroupDest", u"File Format", u"Формат файла"},
    {"RadioGroupDest0", u"TXT", u"TXT"},
    {"RadioGroupDest1", u"HTML", u"HTML"},
    {"RadioGroupDest2", u"MS Word", u"MS Word"},
    {"RadioGroupDest3", u"E-Book", u"E-Book"},
    {"RadioGroupFormat", u"Text Formating", u"Форматирование текста"},
    {"RadioGroupFormat0", u"DOS - Reformat", u"DOS - Переформатировать"},
    {"RadioGroupFormat1", u"WIN - Original", u"WIN - Как в оригинале"},
    {"RadioGroupSpaces", u"Spaces", u"Пробелы"},
    {"RadioGroupSpaces0", u"Reformat", u"Переформатировать"},
    {"RadioGroupSpaces1", u"Original", u"Как в оригинале"},
    {"RadioGroupHyphen", u"Hyphenations", u"Переносы"},
    {"RadioGroupHyphen0", u"Remove", u"Удалять"},
    {"RadioGroupHyphen1", u"Do not remove", u"Не удалять"},
    {"RadioGroupAlign", u"Alingment", u"Выравнивание"},
    {"RadioGroupAlign0", u"Full", u"По ширине"},
    {"RadioGroupAlign1", u"Left", u"Влево"},
    {"RadioGroupAddCR", u"Add empty lines", u"Пустые строки"},
    {"RadioGroupAddCR0", u"Enabled", u"Добавлять"},
    {"RadioGroupAddCR1", u"Disabled", u"Не добавлять"},
    {"GroupBoxMaxWidth", u"Maximum Line Width", u"Максимальная ширина строки"},
    {"RadioButtonUnlim", u"Unlimited", u"Без ограничения"},
    {"RadioButtonLimited", u"Limited", u"Ограничить"},
    {"LabelIndent", u"First Line Indent", u"Отступ первой строки"},
    {"LabelNumPreviewA", u"Number of Preview Lines", u"Строк в просмотре"},
    {"LabelWordWrap", u"Word Wrapped preview", u"Перенос слов в просмотре"},
    {"LabelCodepage", u"Codepage", u"Кодировка"},
    {"ButtonExport", u"Export", u"Экспорт"},
    {"ButtonCancel", u"Cancel", u"Отмена"},
    {"TextError", u"Error", u"Ошибка"},
    {"TextNotExported", u"These books were not exported:", u"Эти книги не экспортированы:"},
    {"TextNotOpened", u"the book file could not be opened", u"файл книги не открылся"},
    {"TextFolderFailed", u"the export folder could not be made", u"не удалось создать папку экспорта"},
    {"TextWriteFailed", u"the file could not be written", u"не удалось записать файл"},
    {"TextWordUnavailable", u"the Word document could not be made (Word or LibreOffice is needed); the text file is kept",
     u"документ Word не создан (нужен Word или LibreOffice); текстовый файл оставлен"},
    {"TextNoCompiler", u"no e-book compiler is available; the text file is kept",
     u"компилятор электронных книг недоступен; текстовый файл оставлен"},
    {"TextCharactersLost", u"These books were exported, but their code page lacks some of their characters, "
                           u"which were written as \"?\":",
     u"Эти книги экспортированы, но в выбранной кодировке нет некоторых их символов, они записаны как «?»:"},
    {"TextLostLine", u"characters lost: %1; the code page %2 keeps them",
     u"потеряно символов: %1; их сохраняет кодировка %2"},
};

QString Text(const platform::Form& form, const std::string& key) {
    return QString::fromStdU16String(form.GetText(key));
}

// The folder chooser that the constructor installs; its first argument, chooseFolderData, is not
// needed here. A cancelled dialog gives an empty text, which ButtonBrowseClick takes as "change
// nothing".
std::u16string ChooseWithDialog(void*, QWidget* parent, const std::u16string& title, const std::u16string& start) {
    return QFileDialog::getExistingDirectory(parent, QString::fromStdU16String(title), QString::fromStdU16String(start))
        .toStdU16String();
}

// The edit's text as a number, or fallback when it is none.
int32_t NumberOf(const QLineEdit* edit, int32_t fallback) {
    bool ok = false;
    // An empty edit, letters or a number too large for int all end in the fallback. Callers pass a
    // value outside their accepted range, so one comparison refuses both bad text and bad numbers.
    const int value = edit->text().trimmed().toInt(&ok);
    return ok ? int32_t(value) : fallback;
}

}  // namespace

std::vector<ExportBookFailure> ExportBooksBatch(BookExport& exporter, const std::vector<QivLibraryFile*>& books,
                                                ExportProgressFn progress, void* userData) {
    std::vector<ExportBookFailure> failures;
    const int32_t total = int32_t(books.size());
    for (int32_t i = 0; i < total; ++i) {
        exporter.Book = books[size_t(i)];
        // The export runs only for a book that opened, but CloseBook below follows in both cases.
        // Book is then set to null, so the exporter keeps no pointer to a finished book.
        const ExportOutcome outcome =
            exporter.OpenBookFailed() ? ExportOutcome::NotOpened : exporter.ExportBookToFile();
        exporter.CloseBook();
        exporter.Book = nullptr;
        // A book with lost characters was written, yet it gets an entry too, with the count and a
        // code page that would keep them. Both must be read now, because the next book's
        // SetOutputCodePage clears them.
        if (outcome != ExportOutcome::Exported)
            failures.push_back({books[size_t(i)], outcome});
        else if (exporter.LostCharacters > 0)
            failures.push_back(
                {books[size_t(i)], ExportOutcome::CharactersLost, exporter.LostCharacters, exporter.KeepingCodePage()});
        // Called after a book is finished, so three books report 1, 2 and 3 of 3. A false answer
        // stops before the next book; files already written and failures already noted stay.
        if (progress && !progress(userData, i + 1, total)) break;
    }
    // Stands after the loop, so it runs once for the whole batch, also when progress stopped it
    // early.
    exporter.office.OpenDocTerminate();
    return failures;
}

// The code page list is kept by pointer here and in the exporter and is read again on showing and
// exporting, so it must live as long as the window.
TAA_Export::TAA_Export(const QivCodepage* codePages, QWidget* parent)
    : Form(parent), chooseFolder(&ChooseWithDialog), codePages_(codePages) {
    Texts().Set(kTexts);
    setObjectName(QStringLiteral("TAA_Export"));
    exporter.CodePages = codePages;

    // Widgets made without a parent get one when the layouts that hold them are installed on the
    // window or on a group box.
    LabelExportDir = new QLabel;
    TntEditPath = new QLineEdit;
    ButtonBrowse = new QPushButton;
    // The key becomes the box's object name, from which ApplyLanguage finds the title. The
    // button's id is its place from 0; it serves as the stored setting and as the end of the
    // button's text key.
    auto makeGroup = [this](const char* key, int items, QGridLayout* grid, int row, int column) {
        auto* box = new QGroupBox;
        box->setObjectName(QString::fromLatin1(key));
        auto* layout = new QVBoxLayout(box);
        auto* group = new QButtonGroup(box);
        for (int i = 0; i < items; ++i) {
            auto* button = new QRadioButton;
            group->addButton(button, i);
            layout->addWidget(button);
        }
        groupBoxes_.push_back(box);
        grid->addWidget(box, row, column);
        return group;
    };
    auto* grid = new QGridLayout;
    RadioGroupBookmark = makeGroup("RadioGroupBookmark", 4, grid, 0, 0);
    RadioGroupDest = makeGroup("RadioGroupDest", 4, grid, 0, 1);
    RadioGroupFormat = makeGroup("RadioGroupFormat", 2, grid, 0, 2);
    RadioGroupSpaces = makeGroup("RadioGroupSpaces", 2, grid, 1, 0);
    RadioGroupHyphen = makeGroup("RadioGroupHyphen", 2, grid, 1, 1);
    RadioGroupAlign = makeGroup("RadioGroupAlign", 2, grid, 1, 2);
    RadioGroupAddCR = makeGroup("RadioGroupAddCR", 2, grid, 2, 0);

    auto* widthBox = new QGroupBox;
    widthBox->setObjectName(QStringLiteral("GroupBoxMaxWidth"));
    groupBoxes_.push_back(widthBox);
    // These two need no button group: radio buttons with the same parent exclude one another by
    // default in Qt.
    RadioButtonUnlim = new QRadioButton;
    RadioButtonLimited = new QRadioButton;
    EditLineWidth = new QLineEdit;
    auto* widthLayout = new QGridLayout(widthBox);
    widthLayout->addWidget(RadioButtonUnlim, 0, 0, 1, 2);
    widthLayout->addWidget(RadioButtonLimited, 1, 0);
    widthLayout->addWidget(EditLineWidth, 1, 1);
    grid->addWidget(widthBox, 2, 1);

    LabelIndent = new QLabel;
    EditIndent = new QLineEdit;
    LabelNumPreviewA = new QLabel;
    EditNumOfPreview = new QLineEdit;
    LabelWordWrap = new QLabel;
    CheckBoxWordWrap = new QCheckBox;
    LabelCodepage = new QLabel;
    ComboBoxCodepage = new QComboBox;
    ButtonExport = new QPushButton;
    ButtonCancel = new QPushButton;
    TntMemo1 = new QPlainTextEdit;
    TntMemo1->setReadOnly(true);
    QFont courier(QStringLiteral("Courier New"));
    // Where Courier New is not installed, the hint asks for another fixed-width font, so that
    // indents and justified lines still line up in the preview.
    courier.setStyleHint(QFont::Monospace);
    TntMemo1->setFont(courier);
    SetDefaultButton(ButtonExport);
    SetCancelButton(ButtonCancel);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(LabelExportDir);
    pathRow->addWidget(TntEditPath, 1);
    pathRow->addWidget(ButtonBrowse);
    for (QLineEdit* edit : {EditLineWidth, EditIndent, EditNumOfPreview}) edit->setMaximumWidth(60);
    // The small settings and the buttons beside the groups, in the grid's last cell.
    auto* options = new QGridLayout;
    options->addWidget(LabelIndent, 0, 0);
    options->addWidget(EditIndent, 0, 1);
    options->addWidget(LabelNumPreviewA, 1, 0);
    options->addWidget(EditNumOfPreview, 1, 1);
    auto* wrapRow = new QHBoxLayout;
    wrapRow->addWidget(CheckBoxWordWrap);
    wrapRow->addWidget(LabelWordWrap, 1);
    options->addLayout(wrapRow, 2, 0, 1, 2);
    grid->addLayout(options, 2, 2);
    // The code pages' names are long: the box has the row of the buttons, as wide as the
    // longest name once the list is filled.
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(LabelCodepage);
    buttonRow->addWidget(ComboBoxCodepage);
    buttonRow->addStretch(1);
    buttonRow->addWidget(ButtonExport);
    buttonRow->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pathRow);
    layout->addLayout(grid);
    layout->addLayout(buttonRow);
    layout->addWidget(TntMemo1, 1);

    // The controls show the settings of the run (they outlive the window's showings).
    const ExportSettings& s = exporter.settings;
    // button(id) gives null for an unknown id, so the stored modes must be ids made above: 0 to 3
    // for the bookmarks and the file format, 0 or 1 for the alignment.
    RadioGroupBookmark->button(s.BookmarkMode)->setChecked(true);
    RadioGroupDest->button(s.FileFormat)->setChecked(true);
    // Button 0 is the "on" choice in these pairs: ReformatText 1 checks button 0, "Reformat", and
    // 0 checks button 1. The handlers turn it back with id == 0.
    RadioGroupFormat->button(s.ReformatText ? 0 : 1)->setChecked(true);
    RadioGroupSpaces->button(s.ReformatSpaces ? 0 : 1)->setChecked(true);
    RadioGroupHyphen->button(s.RemoveHyphens ? 0 : 1)->setChecked(true);
    RadioGroupAlign->button(s.Alignment)->setChecked(true);
    RadioGroupAddCR->button(s.AddEmptyLines ? 0 : 1)->setChecked(true);
    (s.UnlimitedWidth ? RadioButtonUnlim : RadioButtonLimited)->setChecked(true);
    // Filled before the signals are connected. Otherwise textChanged would run the handlers and
    // build previews while no book is open.
    EditLineWidth->setText(QString::number(s.LineWidth));
    EditIndent->setText(QString::number(s.FirstLineIndent));
    EditNumOfPreview->setText(QString::number(s.PreviewLines));
    // Agrees with the wrap mode a new QPlainTextEdit starts with, so CheckBoxWordWrapClick need
    // not be called here.
    CheckBoxWordWrap->setChecked(true);

    // The lambdas capture this reference, which names the exporter's own member rather than a
    // local, so it stays valid after the constructor returns.
    ExportSettings& settings = exporter.settings;
    connect(ButtonExport, &QPushButton::clicked, this, [this] { ButtonExportClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
    connect(ButtonBrowse, &QPushButton::clicked, this, [this] { ButtonBrowseClick(); });
    // Stored without rebuilding the preview, unlike the text settings below.
    connect(RadioGroupBookmark, &QButtonGroup::idClicked, this, [&settings](int id) { settings.BookmarkMode = id; });
    connect(RadioGroupDest, &QButtonGroup::idClicked, this, [this](int id) { RadioGroupDestClick(id); });
    connect(RadioGroupFormat, &QButtonGroup::idClicked, this, [this, &settings](int id) { ChangeFlag(settings.ReformatText, id == 0); });
    connect(RadioGroupSpaces, &QButtonGroup::idClicked, this, [this, &settings](int id) { ChangeFlag(settings.ReformatSpaces, id == 0); });
    connect(RadioGroupHyphen, &QButtonGroup::idClicked, this, [this, &settings](int id) { ChangeFlag(settings.RemoveHyphens, id == 0); });
    connect(RadioGroupAddCR, &QButtonGroup::idClicked, this, [this, &settings](int id) { ChangeFlag(settings.AddEmptyLines, id == 0); });
    connect(RadioGroupAlign, &QButtonGroup::idClicked, this, [this, &settings](int id) {
        // idClicked also comes for a click on the button already checked; without this test that
        // would rebuild the preview for nothing.
        if (settings.Alignment == id) return;
        settings.Alignment = id;
        UpdatePreview();
    });
    // Either button leads to the same question, whether Unlimited is checked, since exactly one of
    // the two is.
    for (QRadioButton* button : {RadioButtonUnlim, RadioButtonLimited})
        connect(button, &QRadioButton::clicked, this,
                [this, &settings] { ChangeFlag(settings.UnlimitedWidth, RadioButtonUnlim->isChecked()); });
    connect(EditLineWidth, &QLineEdit::textChanged, this, [this] { EditLineWidthClick(); });
    connect(EditIndent, &QLineEdit::textChanged, this, [this] { EditIndentChange(); });
    connect(EditNumOfPreview, &QLineEdit::textChanged, this, [this] { EditNumOfPreviewChange(); });
    connect(CheckBoxWordWrap, &QCheckBox::toggled, this, [this] { CheckBoxWordWrapClick(); });
    // setChecked does not send idClicked, so the handler is called by hand to enable or disable
    // the code page controls for the starting format.
    RadioGroupDestClick(s.FileFormat);
    ApplyLanguage();
    // The layout holds the window at least as large as its controls; the preview takes the rest
    // of a height that a small screen holds.
    TntMemo1->setMinimumHeight(120);
    resize(780, 640);
}

void TAA_Export::ApplyLanguage() {
    ApplyCaption();
    LabelExportDir->setText(Text(*this, "LabelExportDir"));
    ButtonBrowse->setText(Text(*this, "ButtonBrowse"));
    const std::pair<QButtonGroup*, const char*> groups[] = {
        {RadioGroupBookmark, "RadioGroupBookmark"}, {RadioGroupDest, "RadioGroupDest"},
        {RadioGroupFormat, "RadioGroupFormat"},     {RadioGroupSpaces, "RadioGroupSpaces"},
        {RadioGroupHyphen, "RadioGroupHyphen"},     {RadioGroupAlign, "RadioGroupAlign"},
        {RadioGroupAddCR, "RadioGroupAddCR"}};
    // Group key and id make the text key: "RadioGroupDest" and 2 give "RadioGroupDest2", the
    // caption "MS Word".
    for (const auto& [group, key] : groups)
        for (QAbstractButton* button : group->buttons())
            button->setText(Text(*this, key + std::to_string(group->id(button))));
    // The cast holds because the constructor puts nothing but QGroupBox objects into groupBoxes_.
    for (QWidget* box : groupBoxes_)
        static_cast<QGroupBox*>(box)->setTitle(Text(*this, box->objectName().toStdString()));
    RadioButtonUnlim->setText(Text(*this, "RadioButtonUnlim"));
    RadioButtonLimited->setText(Text(*this, "RadioButtonLimited"));
    LabelIndent->setText(Text(*this, "LabelIndent"));
    LabelNumPreviewA->setText(Text(*this, "LabelNumPreviewA"));
    LabelWordWrap->setText(Text(*this, "LabelWordWrap"));
    LabelCodepage->setText(Text(*this, "LabelCodepage"));
    ButtonExport->setText(Text(*this, "ButtonExport"));
    ButtonCancel->setText(Text(*this, "ButtonCancel"));
}

// The book is closed here as well as in closeEvent, so it does not stay open if the modal loop
// ends without a close event. FormCloseQuery must therefore bear being run twice.
platform::ModalResult TAA_Export::ShowForBook(QivLibraryFile* book) {
    exporter.Book = book;
    const platform::ModalResult result = ShowModal();
    FormCloseQuery();
    return result;
}

void TAA_Export::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    FormShow();
}

void TAA_Export::closeEvent(QCloseEvent* event) {
    FormCloseQuery();
    Form::closeEvent(event);
}

void TAA_Export::FormShow() {
    // The list is filled on the first showing only, so later showings keep the code page the user
    // picked.
    if (FirstShow && codePages_) {
        ComboBoxCodepage->clear();
        // Items follow the list's order, because the box's index is later stored as CodePageIndex
        // and SetOutputCodePage counts along the same list to find the page.
        for (const QivCodepageObject* e = codePages_->first; e; e = e->next)
            ComboBoxCodepage->addItem(QString::fromStdU16String(e->displayName));
        platform::FitComboBoxToItems(*ComboBoxCodepage);
        ComboBoxCodepage->setCurrentIndex(codePages_->selected);
        FirstShow = false;
    }
    QivWideString folder;
    if (exporter.Book && exporter.Book->library)
        folder = LibraryOptions(exporter.Book->library->libraryOptions).ExportFolder();
    // A remembered folder that is gone leaves the edit empty, and the Export button then opens the
    // browser instead of using a stale path.
    if (!IsExistingFolder(folder)) folder = QivWideString();
    TntEditPath->setText(QString::fromStdU16String(std::u16string(folder.View())));
    if (exporter.OpenBookFailed()) {
        // The pointer is taken before CloseBook, so marking the book does not depend on what
        // closing leaves in the exporter. It may be null when no book was set.
        QivLibraryFile* failed = exporter.Book;
        exporter.CloseBook();
        if (failed) failed->SetUnavailable(true);
    }
    UpdatePreview();
}

void TAA_Export::FormCloseQuery() {
    exporter.CloseBook();
    TntMemo1->clear();
}

void TAA_Export::ButtonExportClick() {
    // The browser may put another folder into the edit, which is why the text is read and tested
    // again below rather than reused.
    if (!IsExistingFolder(QivWideString(TntEditPath->text().toStdU16String()))) ButtonBrowseClick();
    // Export needs a folder that exists: a cancelled browser leaves the window open.
    const QivWideString folder(TntEditPath->text().toStdU16String());
    if (!IsExistingFolder(folder)) return;
    exporter.ExportFolder = folder;
    // Saved with the book's library, where FormShow looks it up for the next showing.
    if (exporter.Book && exporter.Book->library)
        exporter.Book->library->libraryOptions.SetChildText(LibraryOptions::kIdExportFolder, folder);
    // -1 when nothing is selected; SetOutputCodePage then leaves the page at 0.
    exporter.CodePageIndex = ComboBoxCodepage->currentIndex();
    SetModalResult(platform::ModalResult::Ok);
}

void TAA_Export::ButtonBrowseClick() {
    const std::u16string chosen =
        chooseFolder(chooseFolderData, this, GetText("TextSelectDir"), TntEditPath->text().toStdU16String());
    if (chosen.empty()) return;
    TntEditPath->setText(QString::fromStdU16String(chosen));
    // Saved at once, so a browsed folder is remembered even if the window is then cancelled.
    if (exporter.Book && exporter.Book->library)
        exporter.Book->library->libraryOptions.SetChildText(LibraryOptions::kIdExportFolder, QivWideString(chosen));
}

void TAA_Export::RadioGroupDestClick(int index) {
    exporter.settings.FileFormat = index;
    // The code page can be picked for TXT and HTML only. For Word and e-book the box is disabled
    // but keeps its selection, which returns with the format.
    const bool pickable = index == 0 || index == 1;
    LabelCodepage->setEnabled(pickable);
    ComboBoxCodepage->setEnabled(pickable);
}

void TAA_Export::ChangeFlag(uint8_t& flag, bool value) {
    // Compares by meaning, so a nonzero flag equals true. A click that changes nothing leaves the
    // flag and the preview alone.
    if ((flag != 0) == value) return;
    flag = value ? 1 : 0;
    UpdatePreview();
}

void TAA_Export::EditLineWidthClick() {
    const int32_t width = NumberOf(EditLineWidth, 0);
    // A width below the minimum is ignored and the last good one stays in force, which matters
    // because this runs with each character typed.
    if (width < kMinExportLineWidth) return;
    exporter.settings.LineWidth = width;
    // With unlimited width the number is stored for later, but the preview need not be rebuilt.
    if (!exporter.settings.UnlimitedWidth) UpdatePreview();
}

void TAA_Export::EditIndentChange() {
    // The fallback is -1 because 0 is a valid indent; emptying the edit keeps the previous value
    // rather than setting 0.
    const int32_t indent = NumberOf(EditIndent, -1);
    if (indent < 0) return;
    exporter.settings.FirstLineIndent = indent;
    UpdatePreview();
}

void TAA_Export::EditNumOfPreviewChange() {
    const int32_t lines = NumberOf(EditNumOfPreview, 0);
    // At least one line must be shown, so the fallback 0 is refused together with zero and
    // negative entries.
    if (lines < 1) return;
    exporter.settings.PreviewLines = lines;
    UpdatePreview();
}

void TAA_Export::CheckBoxWordWrapClick() {
    // Wraps the view alone; neither the preview's text nor the exported lines change.
    TntMemo1->setLineWrapMode(CheckBoxWordWrap->isChecked() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TAA_Export::UpdatePreview() {
    std::u16string text;
    try {
        exporter.BuildPreview(text);
    } catch (...) {
        // text is filled by reference, so whatever was built before the failure is still shown,
        // with the error word under it. Catching here also keeps exceptions out of Qt's event
        // handling, through which they must not pass.
        text += u"\r\n" + GetText("TextError");
    }
    TntMemo1->setPlainText(QString::fromStdU16String(text));
}

std::vector<ExportBookFailure> TAA_Export::ExportMarkedBooks(const std::vector<QivLibraryFile*>& books,
                                                             ExportProgressFn progress, void* userData) {
    std::vector<ExportBookFailure> failures = ExportBooksBatch(exporter, books, progress, userData);
    // One message for the whole run, after the last book, so a long batch is not held up by
    // dialogs. Books that only lost characters bring it up too.
    if (!failures.empty()) platform::MessageDlg(FailureMessage(failures), platform::DialogType::Warning, platform::kButtonOk);
    return failures;
}

std::u16string TAA_Export::FailureMessage(const std::vector<ExportBookFailure>& failures) const {
    // Indexed by the value of ExportOutcome, so the order must follow that type. CharactersLost
    // has no entry because it is handled apart below; a new outcome needs a key here or a branch
    // of its own.
    static const char* const kReasons[] = {"", "TextNotOpened", "TextFolderFailed", "TextWriteFailed",
                                           "TextWordUnavailable", "TextNoCompiler"};
    auto nameOf = [](const ExportBookFailure& f) {
        // The title names the book, the file's path stands in for an empty title, and a null book
        // gives an empty name.
        std::u16string name = f.book ? std::u16string(f.book->title.View()) : std::u16string();
        if (name.empty() && f.book) name = f.book->path.View();
        return name;
    };
    std::u16string notExported, lost;
    for (const ExportBookFailure& f : failures) {
        if (f.outcome != ExportOutcome::CharactersLost) {
            notExported += u"\n" + nameOf(f) + u": " + GetText(kReasons[int(f.outcome)]);
            continue;
        }
        const std::string count = std::to_string(f.lostCharacters);
        std::u16string line = GetText("TextLostLine");
        // %1 is filled first; digits cannot contain "%2", so the second search finds the real
        // place. A loss of 12 reads "characters lost: 12; the code page ... keeps them".
        line.replace(line.find(u"%1"), 2, std::u16string(count.begin(), count.end()));
        line.replace(line.find(u"%2"), 2, f.keptBy);
        lost += u"\n" + nameOf(f) + u": " + line;
    }
    std::u16string text;
    if (!notExported.empty()) text = GetText("TextNotExported") + notExported;
    // The blank line between the two parts appears only when both exist. With no failures the
    // result is empty.
    if (!lost.empty()) text += (text.empty() ? u"" : u"\n\n") + GetText("TextCharactersLost") + lost;
    return text;
}
