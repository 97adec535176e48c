/*
 * Holds the table behind the dialog's filter box and decides whether a path's extension passes a
 * filter string taken from it.
 */
#include "app/open_file_filters.h"

#include "common/text/wide_text.h"

// TntComboBox1Change uses the box's index as the index into this table, so the row order is also
// the order on screen.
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

bool ExtensionAllowed(const QivWideString& filter, const QivWideString& path) {
    if (filter.IsEmpty())
        return true;
    const std::u16string_view view = path.View();
    // Cutting at the last separator of either kind keeps a dot in a folder's name from counting:
    // "/my.books/readme" has no extension.
    const size_t nameStart = view.find_last_of(u"/\\");
    const std::u16string_view name = nameStart == view.npos ? view : view.substr(nameStart + 1);
    const size_t dot = name.rfind(u'.');
    if (dot == name.npos)
        return false;
    const std::u16string extension = WideUpperCase(std::u16string(name.substr(dot)));
    std::u16string_view pieces = filter.View();
    for (;;) {
        const size_t semicolon = pieces.find(u';');
        // Whole pieces are compared, so ".HTM" does not let ".HTML" pass. For the last piece
        // semicolon is npos and substr takes all that is left.
        if (pieces.substr(0, semicolon) == extension)
            return true;
        if (semicolon == pieces.npos)
            return false;
        pieces.remove_prefix(semicolon + 1);
    }
}
