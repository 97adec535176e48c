// The open-file dialog on Qt's own file dialog (not the system's, which cannot take files and
// folders in one choice), with the program's extension filters.

#include <QDateTime>
#include <QFontMetrics>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <iterator>
#include <string>

#include "common/text/wide_text.h"
#include "import/formats/import_queue.h"
#include "library/window/library_services.h"
#include "platform/forms/form.h"

const OpenFileFilter kOpenFileFilters[11] = {
    {u"Any supported files", u"Все поддерживаемые файлы", kSupportedImportExtensions},
    {u"Files TXT", u"Файлы TXT", u".TXT"},
    {u"Files TXT, RTF, DOC", u"Файлы TXT, RTF, DOC", u".TXT;.RTF;.DOC;.DOCX"},
    {u"Files HTM, HTML, SHTML, XML, XHTML", u"Файлы HTM, HTML, SHTML, XML, XHTML", u".HTM;.HTML;.SHTML;.XML;.XHTML"},
    {u"PALM or PSION books - PDB, PRC, TCR", u"Книги PALM или PSION - PDB, PRC, TCR", u".PDB;.PRC;.TCR"},
    {u"Microsoft books - LIT", u"Книги Microsoft - LIT", u".LIT"},
    {u"Microsoft HELP - CHM", u"Справка Microsoft - CHM", u".CHM"},
    {u"FictionBook - FB2, XML", u"FictionBook - FB2, XML", u".FB2;.XML"},
    {u"Files ePub", u"Файлы ePub", u".EPUB"},
    {u"Archives ZIP, RAR, ARJ, LZH, HA", u"Архивы ZIP, RAR, ARJ, LZH, HA", u".ZIP;.RAR;.ARJ;.LZH;.HA"},
    {u"Any files", u"Все файлы", u""},
};

namespace {

QString ToQString(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

QivWideString FromQString(const QString& text) { return QivWideString(text.toStdU16String()); }

std::string FilterKey(size_t filter) { return "TextFilter" + std::to_string(filter); }

// The dialog's own texts; Qt's dialog brings its other words itself.
const platform::FormTexts& DialogTexts() {
    struct Row {
        const char* key;
        const char16_t* english;
        const char16_t* russian;
    };
    static const Row kRows[] = {
        {"TextCaption", u"Open", u"Открыть"},
        {"LabelFolder", u"Folder:", u"Папка:"},
        {"LabelFilename", u"Filename", u"Имя файла"},
        {"LabelFilter", u"Files of type:", u"Тип файлов:"},
        {"ButtonOK", u"OK", u"OK"},
        {"ButtonCancel", u"Cancel", u"Отмена"},
        {"TextFolder", u"Folder", u"Папка"},
        {"TextDrive", u"Drive", u"Диск"},
    };
    static const platform::FormTexts texts = [] {
        platform::FormTexts t;
        for (const Row& row : kRows) {
            t.Set(platform::kEnglish, row.key, row.english);
            t.Set(platform::kRussian, row.key, row.russian);
        }
        for (size_t i = 0; i < std::size(kOpenFileFilters); i++) {
            t.Set(platform::kEnglish, FilterKey(i), kOpenFileFilters[i].name);
            t.Set(platform::kRussian, FilterKey(i), kOpenFileFilters[i].russian);
        }
        return t;
    }();
    return texts;
}

QString Text(const std::string& key) { return ToQString(DialogTexts().GetText(key)); }

// Qt's pattern of a filter: "*.txt *.rtf" (the list matches names without case), or "*" for
// every file.
QString NamePatterns(std::u16string_view extensions) {
    if (extensions.empty()) return "*";
    QStringList patterns;
    for (const QString& extension : ToQString(extensions).split(';')) patterns << "*" + extension.toLower();
    return patterns.join(' ');
}

// The kind Qt's dialog shows for a folder or a drive in its own words: Qt's translations lack
// these (Qt 6.4 looks them up under a name its translations do not have yet). Files keep the
// system's names of their kinds.
class KindNames : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override {
        if (info.isRoot()) return Text("TextDrive");
        if (info.isDir()) return Text("TextFolder");
        return QFileIconProvider::type(info);
    }
};

// Qt sizes the columns of its detail view (name, size, type, date) for its English headings and
// samples of its own: each column after the name is widened to its heading and to the widest
// size and date of the system's form, and the name column gives up what the others took, down
// to its own heading, so that the view shows all of them.
void FitDetailColumns(QTreeView& view) {
    QHeaderView* header = view.header();
    const QLocale locale = QLocale::system();
    const QFontMetrics metrics = view.fontMetrics();
    const int widestSize = metrics.horizontalAdvance(locale.formattedDataSize(1023 * 1024 + 1013));
    int widestDate = 0;
    for (int month = 1; month <= 12; month++)
        widestDate = std::max(widestDate, metrics.horizontalAdvance(locale.toString(
                                              QDateTime(QDate(2000, month, 28), QTime(23, 59, 59)), QLocale::ShortFormat)));
    const int cellMargins = 2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
    const int cellWidths[] = {0, widestSize + cellMargins, 0, widestDate + cellMargins};
    int others = 0;
    for (int i = 1; i < header->count(); i++) {
        if (header->isSectionHidden(i)) continue;
        int width = std::max(header->sectionSize(i), header->sectionSizeHint(i));
        if (size_t(i) < std::size(cellWidths)) width = std::max(width, cellWidths[i]);
        header->resizeSection(i, width);
        others += width;
    }
    // The folder is read after the showing: room for the scroll bar its rows may bring.
    const int scrollBar = view.verticalScrollBar()->isVisible()
                              ? 0
                              : view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view.verticalScrollBar());
    const int room = view.viewport()->width() - scrollBar - others;
    header->resizeSection(0, std::max(header->sectionSizeHint(0), std::min(header->sectionSize(0), room)));
}

// Qt's dialog in its mode for existing files, whose OK takes folders as well: the chosen files
// and folders, in any mix, are the choice. A typed path of a folder moves the dialog into it.
class FilesAndFoldersDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QStringList chosen;

protected:
    void accept() override {
        const QStringList paths = selectedFiles();
        if (paths.isEmpty()) return;
        auto* edit = findChild<QLineEdit*>("fileNameEdit");
        if (paths.size() == 1 && edit && edit->text().contains('/') && QFileInfo(paths[0]).isDir()) {
            setDirectory(paths[0]);
            edit->clear();
            return;
        }
        for (const QString& path : paths)
            if (!QFileInfo::exists(path)) return;  // OK stays greyed for such a name
        chosen = paths;
        QDialog::accept();
    }

    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        if (auto* details = findChild<QTreeView*>()) FitDetailColumns(*details);
    }
};

class QtOpenFileDialog final : public OpenFileDialog {
public:
    explicit QtOpenFileDialog(QWidget* parent) : parent_(parent) {}

    OpenFileChoice Show(const QivWideString& startFolder) override {
        FilesAndFoldersDialog dialog(parent_, Text("TextCaption"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setIconProvider(&kindNames_);
        dialog.setLabelText(QFileDialog::LookIn, Text("LabelFolder"));
        dialog.setLabelText(QFileDialog::FileName, Text("LabelFilename"));
        dialog.setLabelText(QFileDialog::FileType, Text("LabelFilter"));
        dialog.setLabelText(QFileDialog::Accept, Text("ButtonOK"));
        dialog.setLabelText(QFileDialog::Reject, Text("ButtonCancel"));
        QStringList filters;
        for (size_t i = 0; i < std::size(kOpenFileFilters); i++)
            filters << Text(FilterKey(i)) + " (" + NamePatterns(kOpenFileFilters[i].extensions) + ")";
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.value(filterIndex_));
        if (!startFolder.IsEmpty()) dialog.setDirectory(ToQString(startFolder.View()));
        // Qt names its button "Open" whenever a folder is among the chosen names; it stays OK.
        if (auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit"))
            if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
                if (QPushButton* ok = buttons->button(QDialogButtonBox::Open))
                    QObject::connect(edit, &QLineEdit::textChanged, ok, [ok] { ok->setText(Text("ButtonOK")); });
        OpenFileChoice choice;
        choice.ok = dialog.exec() == QDialog::Accepted;
        filterIndex_ = std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter()));
        if (!choice.ok) return choice;
        choice.folder = FromQString(dialog.directory().absolutePath());
        for (const QString& path : dialog.chosen) choice.selected.push_back(FromQString(path));
        choice.filter = QivWideString(kOpenFileFilters[filterIndex_].extensions);
        return choice;
    }

private:
    QWidget* parent_;
    KindNames kindNames_;  // outlives every dialog shown
    qsizetype filterIndex_ = 0;  // the user's last filter stays chosen
};

}  // namespace

std::unique_ptr<OpenFileDialog> MakeQtOpenFileDialog(QWidget* parent) {
    return std::make_unique<QtOpenFileDialog>(parent);
}
