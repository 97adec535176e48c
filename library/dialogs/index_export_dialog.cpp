/*
 * Asks for a target file and a preview choice, then gathers the job-marked books of a library and
 * saves them as a sealed option file or an HTML page. The options window only holds choices; the
 * job window keeps a reference to it and reads the path and preview option while the job runs, so
 * it must outlive the job. ShowForMode posts a message, and the job runs from that message,
 * handling pending events between books. The gathered tree then goes to WriteTarget, which picks
 * the writer by HtmlMode; the HTML writer reads the library itself instead of the tree.
 */
#include "library/dialogs/index_export_dialog.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

#include "common/containers/option_file.h"
#include "common/files/cached_file.h"
#include "markup/reference_tables.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "platform/files.h"
#include "platform/forms/message_box.h"
#include "platform/native_path.h"
#include "platform/ui_thread.h"

namespace {

// Each row holds a key, the English words and the Russian words. ApplyLanguage builds the keys
// RadioItem0 to RadioItem2 from the button's index, so these numbers must stay in step with
// RadioItems.
constexpr platform::TextRow kOptionsTexts[] = {
    {"TextCaption", u"Export Database", u"Экспорт базы данных"},
    {"TextSaveIndex", u"Save the List of the Books As", u"Сохранить список книг как"},
    {"Label1", u"Save Index As...", u"Сохранить индекс как..."},
    {"Button1", u"Browse", u"Обзор"},
    {"RadioGroup1", u"Store Book Preview in Database", u"Сохранять аннотацию книги в базе"},
    {"RadioItem0", u"No", u"Нет"},
    {"RadioItem1", u"Only If Exist (Fast)", u"Только если есть (быстро)"},
    {"RadioItem2", u"Create Preview If Not Exist (Slow)", u"Создавать, если нет (медленно)"},
    {"ButtonCancel", u"Cancel", u"Отмена"},
    {"ButtonExport", u"Start Export", u"Начать экспорт"},
};

// TextWriteFailed ends with a colon because WriteTarget puts the target path on the line below it.
constexpr platform::TextRow kJobTexts[] = {
    {"TextCaption", u"Database Exporting", u"Экспорт базы данных"},
    {"GroupBox2", u"Progress", u"Выполнение"},
    {"Button1", u"Cancel", u"Отмена"},
    {"Save", u"Save Database", u"Сохранение базы данных"},
    {"Preview", u"Text", u"Текст"},
    {"ListTitle", u"Untitled Document", u"Документ без названия"},
    {"TextNoPath", u"No file was named for the list of the books; nothing was written.",
     u"Не указан файл для списка книг; ничего не записано."},
    {"TextWriteFailed", u"The list of the books could not be written; the file stays as it was:",
     u"Не удалось записать список книг; файл остался прежним:"},
};

constexpr uint32_t kBookListId = 2311;
constexpr int kClusterExponent = 16;
constexpr int kClusterCount = 2;
// Between the first and the last book the progress is shown at most this often.
constexpr qint64 kShowIntervalMs = 15;
// The file-name label may run up to the counter's left edge less this gap.
constexpr int kNameGap = 16;

QString Text(const platform::Form& form, const char* key) { return QString::fromStdU16String(form.GetText(key)); }

// The fixed-size hint shapes the window frame on Windows only; the constructors also call
// setFixedSize, which holds the size on other platforms.
Qt::WindowFlags DialogFlags() {
    return Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint;
}

// Cuts after the last separator of either kind: "D:\a/b.txt" gives "b.txt". A path without a
// separator comes back whole, and one that ends in a separator gives an empty name.
std::u16string NamePart(std::u16string_view path) {
    const size_t cut = path.find_last_of(u"/\\");
    return std::u16string(cut == path.npos ? path : path.substr(cut + 1));
}

// The save dialog as the form prepared it: path must exist, no test creation, resizable.
QString RunSaveDialog(TAA_ExportIndex& form) {
    QFileDialog dialog(&form, Text(form, "TextSaveIndex"), form.TntEditPath->text(), form.saveFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt adds the suffix to a name chosen without one, so "books" becomes "books.html" in HTML
    // mode. A path typed straight into TntEditPath does not pass through here and keeps its form.
    dialog.setDefaultSuffix(form.saveSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().front();
}

// The progress bar: done part white, the rest grey.
class ProgressBox : public QWidget {
public:
    ProgressBox(TAA_ExportIndex_Do& job, QWidget* parent) : QWidget(parent), job_(job) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Rounds to the nearest pixel: a width of 400 and a fraction of 1/3 give 133.33 + 0.5, cut
        // to 133. Both rectangles use the same x, so they meet without a gap.
        const int x = int(std::floor(width() * job_.ProgressFraction + 0.5));
        painter.fillRect(QRect(0, 0, x, height()), QColor(255, 255, 255));
        painter.fillRect(QRect(x, 0, width() - x, height()), QColor(128, 128, 128));
    }

private:
    TAA_ExportIndex_Do& job_;
};

}  // namespace

// ---- TAA_ExportIndex

TAA_ExportIndex::TAA_ExportIndex(QWidget* parent) : Form(parent), runSaveDialog(&RunSaveDialog) {
    Texts().Set(kOptionsTexts);
    setObjectName(QStringLiteral("TAA_ExportIndex"));
    SetPosition(platform::FormPosition::ScreenCenter);
    setWindowFlags(DialogFlags());
    setFixedSize(472, 158);
    Label1 = new QLabel(this);
    Label1->setGeometry(8, 8, 360, 16);
    TntEditPath = new QLineEdit(this);
    TntEditPath->setObjectName(QStringLiteral("TntEditPath"));
    TntEditPath->setGeometry(8, 26, 372, 23);
    Button1 = new QPushButton(this);
    Button1->setGeometry(388, 25, 76, 25);
    RadioGroup1 = new QGroupBox(this);
    RadioGroup1->setGeometry(8, 56, 456, 62);
    // Two columns: "No" and "Only If Exist" on the left, the slow choice on the right.
    for (int i = 0; i < 3; i++) RadioItems[i] = new QRadioButton(RadioGroup1);
    RadioItems[0]->setGeometry(10, 18, 192, 18);
    RadioItems[1]->setGeometry(10, 38, 192, 18);
    RadioItems[2]->setGeometry(204, 18, 248, 18);
    RadioItems[1]->setChecked(true);
    ButtonCancel = new QPushButton(this);
    ButtonCancel->setGeometry(150, 126, 90, 25);
    ButtonExport = new QPushButton(this);
    ButtonExport->setGeometry(250, 126, 110, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Both buttons just end the modal loop. The path is not tested here: WriteTarget meets an
    // empty one after the gathering and reports it.
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
    connect(ButtonExport, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Ok); });
    SetCancelButton(ButtonCancel);
    ApplyLanguage();
}

void TAA_ExportIndex::ApplyLanguage() {
    ApplyCaption();
    Label1->setText(Text(*this, "Label1"));
    Button1->setText(Text(*this, "Button1"));
    RadioGroup1->setTitle(Text(*this, "RadioGroup1"));
    for (int i = 0; i < 3; i++) RadioItems[i]->setText(Text(*this, ("RadioItem" + std::to_string(i)).c_str()));
    ButtonCancel->setText(Text(*this, "ButtonCancel"));
    ButtonExport->setText(Text(*this, "ButtonExport"));
}

bool TAA_ExportIndex::ShowForMode(int32_t htmlMode) {
    // Must be set first, because FormShow picks the suffix and the filter from it.
    HtmlMode = htmlMode;
    FormShow();
    return ShowModal() == platform::ModalResult::Ok;
}

void TAA_ExportIndex::FormShow() {
    if (HtmlMode != 0) {
        saveSuffix = QStringLiteral("html");
        saveFilter = QStringLiteral("HTML (*.htm *.html)");
    } else {
        saveSuffix = QStringLiteral("cfg");
        saveFilter = QStringLiteral("*.cfg");
    }
}

void TAA_ExportIndex::Button1Click() {
    // A missing runSaveDialog counts as a cancelled dialog, and either one leaves the earlier path
    // in the edit.
    const QString chosen = runSaveDialog ? runSaveDialog(*this) : QString();
    if (!chosen.isEmpty()) TntEditPath->setText(chosen);
    platform::ProcessPendingMessages();
}

// The button's index is the option's value. With no button checked the answer is 0, so no preview
// is loaded and the page gets no preview column.
int TAA_ExportIndex::PreviewOption() const {
    for (int i = 0; i < 3; i++)
        if (RadioItems[i]->isChecked()) return i;
    return 0;
}

void TAA_ExportIndex::SetPreviewOption(int option) {
    if (option >= 0 && option < 3) RadioItems[option]->setChecked(true);
}

QivWideString TAA_ExportIndex::TargetPath() const { return QivWideString(TntEditPath->text().toStdU16String()); }

// ---- TAA_ExportIndex_Do

TAA_ExportIndex_Do::TAA_ExportIndex_Do(TAA_ExportIndex& options, QWidget* parent)
    : Form(parent), Entities(std::make_unique<QivHTML_Check_Entities>()), options_(options) {
    Texts().Set(kJobTexts);
    setObjectName(QStringLiteral("TAA_ExportIndex_Do"));
    SetPosition(platform::FormPosition::ScreenCenter);
    setWindowFlags(DialogFlags());
    setFixedSize(428, 102);
    GroupBox2 = new QGroupBox(this);
    GroupBox2->setGeometry(6, 4, 416, 60);
    PaintBox1 = new ProgressBox(*this, GroupBox2);
    PaintBox1->setGeometry(8, 18, 400, 15);
    TntLabelFileName = new QLabel(GroupBox2);
    TntLabelFileName->setGeometry(8, 38, 360, 16);
    LabelProgressA = new QLabel(GroupBox2);
    LabelProgressA->setGeometry(379, 38, 30, 16);
    LabelProgressA->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Button1 = new QPushButton(this);
    Button1->setGeometry(176, 70, 76, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    reportFailure = [](const std::u16string& text) {
        platform::MessageDlg(text, platform::DialogType::Error, platform::kButtonOk);
    };
    ApplyLanguage();
}

// Defined here and not in the header, because deleting Entities needs the full type, which the
// header only declares.
TAA_ExportIndex_Do::~TAA_ExportIndex_Do() = default;

void TAA_ExportIndex_Do::ApplyLanguage() {
    ApplyCaption();
    GroupBox2->setTitle(Text(*this, "GroupBox2"));
    Button1->setText(Text(*this, "Button1"));
}

platform::ModalResult TAA_ExportIndex_Do::ShowForMode(int32_t htmlMode) {
    HtmlMode = htmlMode;
    FormShow();
    return ShowModal();
}

void TAA_ExportIndex_Do::FormShow() {
    TntLabelFileName->clear();
    LabelProgressA->clear();
    ProgressFraction = 0;
    PaintBox1->update();
    // Posted and not called: FormShow runs before ShowModal, while RunExport ends with
    // SetModalResult and so has to start once the modal loop handles messages.
    PostMessage(kMsgIndexExportRun);
}

void TAA_ExportIndex_Do::OnMessage(unsigned message, intptr_t wParam, intptr_t lParam) {
    if (message == kMsgIndexExportRun)
        RunExport();
    else
        Form::OnMessage(message, wParam, lParam);
}

std::u16string FitNameToWidth(const std::u16string& name, int room,
                              const std::function<int(const std::u16string&)>& width) {
    // An empty name must leave here, or the last line would turn it into a bare "...".
    if (name.empty() || width(name) <= room) return name;
    // Tries the longest start first. With 10 pixels for each character and room 60, "abcdefgh"
    // needs 80; four characters and the dots need 70, three need 60, so "abc..." is shown.
    for (size_t i = name.size(); i >= 2; i--) {
        std::u16string candidate = name.substr(0, i) + u"...";
        if (width(candidate) <= room) return candidate;
    }
    return name.substr(0, 1) + u"...";
}

std::u16string TAA_ExportIndex_Do::FitNameToLabel(const std::u16string& name) const {
    const QFontMetrics metrics(TntLabelFileName->font());
    // Both labels lie in GroupBox2, so their x values share one origin: 379 - 8 - 16 leaves 355
    // pixels for the name.
    const int room = LabelProgressA->x() - TntLabelFileName->x() - kNameGap;
    return FitNameToWidth(name, room, [&](const std::u16string& text) {
        return metrics.horizontalAdvance(QString::fromStdU16String(text));
    });
}

void TAA_ExportIndex_Do::RunExport() {
    QivLibrary* library = window.library;
    // The books are counted before the main loop, because the counter, the bar and the test for
    // the last book need the total from the first book on.
    int32_t total = 0;
    if (library)
        for (const QivLibraryFile* book = library->firstBook; book; book = book->next) total += book->jobMark ? 1 : 0;
    CancelRequested = 0;
    QivOpt root;
    QivOpt* list = root.FindOrAddChild(kBookListId);
    const bool loadPreviews = options_.PreviewOption() == 2;
    int32_t done = 0;
    QElapsedTimer sinceShown;
    sinceShown.start();
    for (QivLibraryFile* book = library ? library->firstBook : nullptr; book; book = book->next) {
        // Tested before each book, so a book already in hand is finished first. The tree gathered
        // so far is then dropped unwritten.
        if (CancelRequested) break;
        if (!book->jobMark) continue;
        const std::u16string name = NamePart(book->path.View());
        // Showing every book and running the events for each would cost more than gathering
        // it; the first and the last book are always shown, the others at screen pace.
        if (done == 0 || done + 1 == total || sinceShown.elapsed() >= kShowIntervalMs) {
            // The bar counts finished books, the label the one in hand: the third of four books
            // gives 2/4 = 0.5 and "3/4".
            ProgressFraction = total > 0 ? double(done) / total : 0;
            PaintBox1->update();
            LabelProgressA->setText(QStringLiteral("%1/%2").arg(done + 1).arg(total));
            TntLabelFileName->setText(QString::fromStdU16String(FitNameToLabel(name)));
            if (onBookShown) onBookShown();
            platform::ProcessPendingMessages();  // a click on Cancel arrives here
            sinceShown.restart();
        }
        // Needed before WriteRecord, and for the HTML list as well, whose preview cells are read
        // from the books after this loop.
        if (loadPreviews && book->PreviewCount() == 0 && !book->unavailable) book->LoadPreview();
        // done grows for marked books only, so the entries get the IDs 0, 1, 2 and so on without
        // gaps. The entry's own text is the file name without its folder.
        QivOpt* entry = list->SetChildTextWide(uint32_t(done), name);
        book->WriteRecord(*entry, false, true);
        done++;
    }
    platform::ModalResult result = platform::ModalResult::Ok;
    // Tested again because a click that arrives while the last book is shown meets no further test
    // inside the loop.
    if (!CancelRequested) {
        TntLabelFileName->setText(Text(*this, "Save"));
        LabelProgressA->clear();
        std::u16string failure;
        if (!WriteTarget(root, failure)) {
            result = platform::ModalResult::Cancel;
            if (reportFailure) reportFailure(failure);
        }
    }
    SetModalResult(result);
}

bool TAA_ExportIndex_Do::WriteTarget(QivOpt& root, std::u16string& failure) {
    const QivWideString path = options_.TargetPath();
    if (path.IsEmpty()) {
        failure = GetText("TextNoPath");
        return false;
    }
    bool written;
    if (HtmlMode == 0) {
        written = SaveSealedOptFile(&root, path);
    } else {
        HtmlListSource source;
        source.library = window.library;
        // Options 1 and 2 both give the column; they differ in whether RunExport has loaded the
        // missing previews by now.
        source.previewColumn = options_.PreviewOption() != 0;
        source.previewCaption = GetText("Preview");
        source.title = GetText("ListTitle");
        // Runs after the captions are set, so the window can replace them. Without it the columns
        // pointer stays null and the other fields keep their defaults.
        if (window.describe) window.describe(source);
        written = SaveHtmlListFile(path, source, *Entities);
    }
    if (!written) failure = GetText("TextWriteFailed") + u"\n" + std::u16string(path.View());
    return written;
}

bool SaveHtmlListFile(const QivWideString& path, const HtmlListSource& source,
                      const QivHTML_Check_Entities& entities) {
    const std::string native = platform::ToNativePath(path.View());
    platform::RemoveStaleTemporaries(native);
    platform::ReplacementFile replacement(native);
    if (replacement.Handle() == platform::kInvalidHandle) return false;
    try {
        // The cache closes its own handle; the replacement keeps the other for its commit.
        const platform::FileHandle handle = platform::DuplicateHandle(replacement.Handle());
        if (handle == platform::kInvalidHandle) return false;
        QivFile file;
        file.Attach(handle, kClusterExponent, kClusterCount);
        try {
            WriteHtmlList(file, source, entities);
            // Closed inside the inner try, so that a failure in closing also leads to Abandon
            // before it is passed on.
            file.Close();
        } catch (...) {
            file.Abandon();
            throw;
        }
    } catch (const std::exception&) {
        // The file layer's failures and a lack of memory alike: the old file stays.
        return false;
    }
    // Comes after the inner scope has closed the cache's handle. The returns above skip it, and
    // without the commit the new file does not take the old one's place.
    return replacement.Commit();
}
