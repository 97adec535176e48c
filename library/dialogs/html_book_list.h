#pragma once
// The HTML book list: one UTF-8 page with one table of the chosen books of the displayed list,
// in display order, with the grid's columns and an optional column of preview paragraphs. The
// program writes it and never reads it back.

#include <cstdint>
#include <string>
#include <string_view>

class QivFile;
class QivHTML_Check_Entities;
class QivLibColumns;
class QivLibrary;
class QivLibraryFile;

// What the page is made from, as the library window holds it when the export runs.
struct HtmlListSource {
    QivLibrary* library = nullptr;          // its displayed list and the books' job marks
    const QivLibColumns* columns = nullptr;  // the grid's columns; those above 0 take part
    bool previewColumn = false;              // the export's preview option is not "No"
    int32_t fontHeight = -11;                // the grid font's height (negative: in pixels)
    int32_t previewWidth = 0;                // the preview pane's width in pixels
    std::u16string title = u"Untitled Document";  // the page's title, the job window's "ListTitle"
    std::u16string previewCaption = u"Text";
    std::u16string corrupted = u"Corrupted";  // the window's "FileCorrupted"
    std::u16string notText = u"Not text";     // the window's "FileNotBook"
};

// A cell's text made fit for the page: LF gives "<br>", a tab a blank, other controls nothing,
// a character with an HTML 4 entity name "&name;"; runs of blanks become one.
std::u16string EscapeCellText(std::u16string_view text, const QivHTML_Check_Entities& entities);

// Appends text as UTF-8: a surrogate pair is one 4-byte sequence; a lone surrogate, which no
// UTF-8 reader accepts, becomes U+FFFD.
void AppendUtf8(std::string& out, std::u16string_view text);

// The text of a book's cell of column number column, unescaped; empty for the numbers the page
// has no text for.
std::u16string HtmlCellText(const QivLibraryFile& book, int32_t column, const HtmlListSource& source);

// The preview cell: the book's non-empty preview paragraphs, at most 16, joined with CR LF.
std::u16string HtmlPreviewText(const QivLibraryFile& book);

// Writes the whole page into file from offset 0. The file layer's failures pass on.
void WriteHtmlList(QivFile& file, const HtmlListSource& source, const QivHTML_Check_Entities& entities);
