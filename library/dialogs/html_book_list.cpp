/*
 * Writes the marked books of a library as an HTML table in UTF-8. WriteHtmlList first settles the
 * columns and their scaled widths, then sends the head, a caption row, a row of column numbers and
 * one row per marked book through PageWriter. Cell texts come from HtmlCellText, or from
 * HtmlPreviewText for the preview column, and pass through EscapeCellText before they are encoded.
 * The view index has to be built before the book rows are walked.
 */
#include "library/dialogs/html_book_list.h"

#include <cmath>
#include <cstdlib>

#include "common/files/cached_file.h"
#include "common/text/header_values.h"
#include "common/text/text_conversions.h"
#include "common/text/text_utils.h"
#include "markup/reference_tables.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_texts.h"
#include "catalogue/library_file.h"
#include "catalogue/preview_cache.h"

namespace {

constexpr uint32_t kMaxPreviewParagraphs = 16;
// Marks the preview column within the same numbering that HtmlCellText switches on, so it must
// differ from every case there; those end at 27.
constexpr int32_t kPreviewColumnNumber = 32;

// On Linux a colon is an ordinary letter of a file name: only the separators cut.
std::u16string FileNamePart(std::u16string_view path) {
    // Cuts after the last separator of either kind: "a/b.txt" gives "b.txt". A path without a
    // separator is returned whole, and one ending in a separator gives an empty name.
    const size_t cut = path.find_last_of(u"/\\");
    return std::u16string(cut == path.npos ? path : path.substr(cut + 1));
}

// Writes the page piece by piece: each piece is encoded into a small buffer and written in one
// call, so no copy of the whole page is held.
class PageWriter {
public:
    explicit PageWriter(QivFile& file) : file_(file) {}
    void Line(std::u16string_view text) {
        buffer_.clear();
        AppendUtf8(buffer_, text);
        buffer_ += "\r\n";
        file_.WriteBytes(position_, buffer_.data(), int(buffer_.size()));
    }
    // These bytes go out without encoding, so only ASCII may be passed; other text belongs in the
    // UTF-16 overload.
    void Line(std::string_view ascii) {
        buffer_.assign(ascii);
        buffer_ += "\r\n";
        file_.WriteBytes(position_, buffer_.data(), int(buffer_.size()));
    }

private:
    QivFile& file_;
    int64_t position_ = 0;
    std::string buffer_;
};

struct PageColumn {
    int32_t number;
    int32_t width;
    std::u16string caption;
};

std::u16string Number(int64_t value) { return AnsiToWide(std::to_string(value)); }

}  // namespace

// Builds the cell in one pass, looking back at the last character written to decide whether a
// blank is still needed. Control characters are tested before the entity table, so they never
// reach it. The table's names are taken without "&" and ";", which are added here.
std::u16string EscapeCellText(std::u16string_view text, const QivHTML_Check_Entities& entities) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c == u'\n') {
            out += u"<br>";
        } else if (c == u'\t') {
            // A tab counts as a blank and joins a run: "a", tab, blank, "b" comes out as "a b".
            if (out.empty() || out.back() != u' ') out += u' ';
        } else if (c < 32) {
            // Drops the remaining control characters, among them the carriage return, so a "\r\n"
            // pair yields a single <br>.
            continue;
        } else if (const char* name = entities.NameOfCode(c)) {
            out += u'&';
            for (const char* p = name; *p; ++p) out += char16_t(*p);
            out += u';';
        } else if (c == u' ' && !out.empty() && out.back() == u' ') {
            continue;  // a blank after a blank: runs of blanks become one
        } else {
            out += c;
        }
    }
    return out;
}

void AppendUtf8(std::string& out, std::u16string_view text) {
    unsigned char bytes[8];
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned code = text[i];
        if (code < 0x80) {
            out += char(code);
            continue;
        }
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200
            // = 0x1F600. The extra ++i steps over the low half, which would otherwise be encoded
            // again by itself.
            code = 0x10000 + ((code - 0xD800) << 10) + (unsigned(text[i + 1]) - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            // A surrogate without its partner has no valid UTF-8 form, so the replacement
            // character takes its place.
            code = 0xFFFD;
        }
        const int length = EncodeUtf8Char(bytes, sizeof bytes, code);
        out.append(reinterpret_cast<const char*>(bytes), size_t(length));
    }
}

// Returns plain text that the caller must still escape. A number without a case, such as 13 or 17,
// gives an empty text, which WriteHtmlList shows as a blank cell.
std::u16string HtmlCellText(const QivLibraryFile& book, int32_t column, const HtmlListSource& source) {
    switch (column) {
        case 1: return book.sourceNames.ToWideString();
        case 2: return FileNamePart(book.path.View());
        case 3: return book.displayAuthors.ToWideString();
        case 4: return book.title.ToWideString();
        case 5: return book.categories.ToWideString();
        case 6: return book.language.ToWideString();
        case 7: return book.comments.ToWideString();
        case 8: return book.createdBy.ToWideString();
        case 9: return book.fullSeries.ToWideString();
        case 10: return AnsiToWide(book.sourceDate);
        case 11: return AnsiToWide(book.dateAdded);
        case 12: return AnsiToWide(book.lastAccess);
        case 14: return AnsiToWide(book.lastRead);
        case 15: return AnsiToWide(book.lastModified);
        case 16: return AnsiToWide(book.readingTime);
        case 20: return AnsiToWide(book.sizeText);
        case 21: return AnsiToWide(book.sourceSize);
        case 22: return AnsiToWide(book.letters);
        case 23: return Number(book.percentRead) + u"%";
        case 24: return Number(book.compression);
        // An unavailable book shows the corrupted text even if it is also suspicious; a book that
        // is neither leaves the cell empty.
        case 25:
            if (book.unavailable) return source.corrupted;
            return book.suspicious ? source.notText : std::u16string();
        case 26: return AnsiToWide(book.GetRemainingTime());
        case 27: return book.GetCollectionName().ToWideString();
        default: return std::u16string();
    }
}

// Joins the first non-empty preview paragraphs with line breaks, which EscapeCellText later turns
// into <br>. Null and empty items are skipped without counting towards the limit of 16.
std::u16string HtmlPreviewText(const QivLibraryFile& book) {
    std::u16string text;
    uint32_t taken = 0;
    for (const auto& item : book.previewItems) {
        if (taken == kMaxPreviewParagraphs) break;
        if (!item || item->text.IsEmpty()) continue;
        if (taken++ > 0) text += u"\r\n";
        text += item->text.View();
    }
    return text;
}

// source.library must be set, because it is used unchecked; source.columns may be null, which
// leaves at most the preview column.
void WriteHtmlList(QivFile& file, const HtmlListSource& source, const QivHTML_Check_Entities& entities) {
    // Widths are scaled from the list's font height to a height of 15, whatever the sign: a height
    // of -20 gives 0.75, so a column 100 wide becomes 75. Zero is replaced by -15, which avoids
    // the division by zero and gives a scale of 1.
    const double scale = std::abs(15.0 / (source.fontHeight == 0 ? -15 : source.fontHeight));
    std::vector<PageColumn> columns;
    // Follows the linked list in its own order, which becomes the column order of the page. Items
    // numbered zero or below are left out, and the preview column is always last.
    for (const QivLibColumnsItem* item = source.columns ? source.columns->first : nullptr; item; item = item->next)
        if (item->column > 0)
            columns.push_back({item->column, int32_t(std::floor(item->width * scale)), item->caption});
    if (source.previewColumn)
        columns.push_back(
            {kPreviewColumnNumber, int32_t(std::floor(source.previewWidth * scale)), source.previewCaption});
    // Each column adds 24 to its width, on top of a fixed 8: columns of 100 and 50 give 8 + 124 +
    // 74 = 206.
    int64_t tableWidth = 8;
    for (const PageColumn& c : columns) tableWidth += c.width + 24;

    PageWriter page(file);
    for (const char* line : {"<html>", "<head>", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"})
        page.Line(std::string_view(line));
    page.Line(u"<title>" + EscapeCellText(source.title, entities) + u"</title>");
    for (const char* line : {"</head>", "", "<body>"})
        page.Line(std::string_view(line));
    page.Line(u"<table width=\"" + Number(tableWidth) + u"\" border=\"1\">");
    // Captions are the program's own texts and are written as they are.
    page.Line(std::string_view("  <tr>"));
    for (const PageColumn& c : columns)
        page.Line(u"    <th width=\"" + Number(c.width) + u"\" scope=\"col\">" +
                  (c.caption.empty() ? std::u16string(u"&nbsp;") : c.caption) + u"</th>");
    page.Line(std::string_view("  </tr>"));
    QivLibrary& library = *source.library;
    // The row of column numbers depends on the library holding a book at all, not on one being
    // marked, so it can stand without book rows below it.
    if (library.firstBook) {
        page.Line(std::string_view("  <tr>"));
        for (const PageColumn& c : columns) page.Line(u"    <td>ID=" + Number(c.number) + u"</td>");
        page.Line(std::string_view("  </tr>"));
    }
    // Rows follow the order of viewIndex, so it is rebuilt before the loop reads it. Books without
    // jobMark are passed over.
    library.BuildViewIndex();
    for (const QivLibraryFile* book : library.viewIndex) {
        if (!book->jobMark) continue;
        page.Line(std::string_view("  <tr>"));
        for (const PageColumn& c : columns) {
            const std::u16string text =
                c.number == kPreviewColumnNumber ? HtmlPreviewText(*book) : HtmlCellText(*book, c.number, source);
            // An empty text gets a no-break space, so that the cell still has content and its
            // border is drawn in browsers that omit it for empty cells.
            if (text.empty())
                page.Line(std::string_view("    <td>&nbsp;</td>"));
            else
                page.Line(u"    <td>" + EscapeCellText(text, entities) + u"</td>");
        }
        page.Line(std::string_view("  </tr>"));
    }
    page.Line(std::string_view("</table>"));
    page.Line(AnsiToWide("<p>Lumivexaranthos Professional " + QivVersionText + QivEditionSuffix + "</p>"));
    page.Line(std::string_view("</body>"));
    page.Line(std::string_view("</html>"));
}
