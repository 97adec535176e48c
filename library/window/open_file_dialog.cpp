// The open-file dialog on Qt's own file dialog (not the system's, which cannot take files and
// folders in one choice), with the program's extension filters.

#include <QAbstractItemView>
#include <QFileDialog>
#include <QStringList>

#include "common/wide_text.h"
#include "library/window/library_services.h"

const OpenFileFilter kOpenFileFilters[11] = {
    {u"Any supported files",
     u".IBK;.TXT;.RTF;.DOC;.DOCX;.HTM;.HTML;.SHTML;.XML;.XHTML;.PDB;.PRC;.TCR;.LIT;.CHM;.FB2;.FB1;.EPUB;.ZIP;.RAR;.ARJ;.LZH;.HA"},
    {u"Files TXT", u".TXT"},
    {u"Files TXT, RTF, DOC", u".TXT;.RTF;.DOC;.DOCX"},
    {u"Files HTM, HTML, SHTML, XML, XHTML", u".HTM;.HTML;.SHTML;.XML;.XHTML"},
    {u"PALM or PSION books - PDB, PRC, TCR", u".PDB;.PRC;.TCR"},
    {u"Microsoft books - LIT", u".LIT"},
    {u"Microsoft HELP - CHM", u".CHM"},
    {u"FictionBook - FB2, XML", u".FB2;.XML"},
    {u"Files ePub", u".EPUB"},
    {u"Archives ZIP, RAR, ARJ, LZH, HA", u".ZIP;.RAR;.ARJ;.LZH;.HA"},
    {u"Any files", u""},
};

bool ExtensionAllowed(const QivWideString& filter, const QivWideString& path) {
    if (filter.IsEmpty()) return true;
    const std::u16string_view view = path.View();
    const size_t nameStart = view.find_last_of(u"/\\");
    const std::u16string_view name = nameStart == view.npos ? view : view.substr(nameStart + 1);
    const size_t dot = name.rfind(u'.');
    if (dot == name.npos) return false;
    const std::u16string extension = WideUpperCase(std::u16string(name.substr(dot)));
    std::u16string_view pieces = filter.View();
    for (;;) {
        const size_t semicolon = pieces.find(u';');
        if (pieces.substr(0, semicolon) == extension) return true;
        if (semicolon == pieces.npos) return false;
        pieces.remove_prefix(semicolon + 1);
    }
}

namespace {

QString ToQString(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

QivWideString FromQString(const QString& text) { return QivWideString(text.toStdU16String()); }

// Qt's pattern of a filter: "*.txt *.rtf", or "*" for every file.
QString NamePatterns(std::u16string_view extensions) {
    if (extensions.empty()) return "*";
    QStringList patterns;
    for (const QString& extension : ToQString(extensions).split(';')) patterns << "*" + extension.toLower();
    return patterns.join(' ');
}

// Qt's dialog takes a folder only in folder mode; its accept then also takes files, in any mix.
class FilesAndFoldersDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QStringList chosen;

protected:
    void accept() override {
        chosen = selectedFiles();
        QDialog::accept();
    }
};

class QtOpenFileDialog final : public OpenFileDialog {
public:
    explicit QtOpenFileDialog(QWidget* parent) : parent_(parent) {}

    OpenFileChoice Show(const QivWideString& startFolder) override {
        FilesAndFoldersDialog dialog(parent_, "Open");
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        QStringList filters;
        for (const OpenFileFilter& f : kOpenFileFilters)
            filters << ToQString(f.name) + " (" + NamePatterns(f.extensions) + ")";
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.value(filterIndex_));
        if (!startFolder.IsEmpty()) dialog.setDirectory(ToQString(startFolder.View()));
        for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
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
    qsizetype filterIndex_ = 0;  // the user's last filter stays chosen
};

}  // namespace

std::unique_ptr<OpenFileDialog> MakeQtOpenFileDialog(QWidget* parent) {
    return std::make_unique<QtOpenFileDialog>(parent);
}
