#pragma once
// The book export without its window: the layout engine that turns a book's paragraphs into
// fixed-pitch lines, the builders of the e-book text format's header and bookmark blocks, the
// text and HTML writers, and the export of one book into the export folder in the chosen format.
//
// One paragraph is held at a time. The inputs are those of an open book: its "Text" entry (or
// the same bytes in memory), its two paragraph indexes, its patch record and its bookmarks.
// Everything belongs to the user-interface thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "book/bookmark.h"
#include "book/parag_info.h"
#include "common/records/property_record.h"
#include "common/text/wide_string.h"
#include "export/books/export_lines.h"
#include "export/books/export_settings.h"
#include "import/documents/import_converters.h"

class QivCodepage;
class QivContainerOpenedFile;
class QivFile;
class QivHTML_Check_Entities;
class QivLibraryFile;


// Why a book was not exported (or only partly: the text file stays for the last two).
enum class ExportOutcome {
    Exported,
    NotOpened,        // the book file could not be opened
    FolderFailed,     // the export folder does not exist and cannot be made
    WriteFailed,      // the file could not be written whole
    WordUnavailable,  // the Word document could not be made; the text file stays
    NoCompiler,       // the e-book compiler is not available; the text file stays
    CharactersLost,   // exported, but the code page lacks some characters: they became its "?"
};

// The charset name of a code page number for HTML's meta element; null when the table has none.
const char* HtmlCharsetName(int32_t codePage);

// The title of the HTML page: the display authors, " - " and the title (no authors: the title).
std::u16string HtmlPageTitle(const QivWideString& authors, const QivWideString& displayAuthors,
                             const QivWideString& title);

// The automation class that compiles e-books. Nothing registers it in the program, so the
// "E-Book" export keeps its text file and says that no compiler is available; a test registers
// one to check what the export hands over.
inline constexpr char16_t kEBookCompilerClass[] = u"Lumivexaranthos.EBookCompiler";

// Hands the book to the e-book compiler (kEBookCompilerClass): its properties, then the UTF-16
// text file at path in pieces of 4096 units, then its wizard.
// True on any failure (no such component, a file that cannot be read, a call refused).
bool ExportToEBookCompilerFailed(const QivWideString& title, const QivWideString& author, const QivWideString& path);

class BookExport {
public:
    explicit BookExport(ExportSettings& settings = CurrentExportSettings()) : settings(settings) {}
    ~BookExport() { CloseBook(); }
    BookExport(const BookExport&) = delete;
    BookExport& operator=(const BookExport&) = delete;

    // ---- the open book ----
    // Opens Book's container and reads its indexes, options and bookmarks. True when it could
    // not be opened (nothing stays open then).
    bool OpenBookFailed();
    // Closes what OpenBookFailed opened; always safe.
    void CloseBook();

    // ---- layout ----
    // The number of paragraph ranges of the list the settings walk.
    int32_t ParagraphCount();
    // Formats range i of that list into Lines, with NoFirstLineMark set as the list demands.
    void FormatRange(int32_t i);
    // Formats the text of [start, end) into Lines. A damaged stream ends the text early.
    void FormatParagraph(uint64_t start, uint64_t end);
    // Appends Lines as text (bookmark blocks mixed in from BookmarkCursor), one CR LF per line;
    // lineCounter grows by one per text line.
    void BuildParagraphText(int32_t& lineCounter, std::u16string& out);
    // The preview: whole paragraphs until PreviewLines lines are reached, without bookmarks,
    // appended to text (which keeps what was built when the reading raises).
    void BuildPreview(std::u16string& text);

    // ---- the e-book text format ----
    std::u16string BuildTextHeader() const;
    std::u16string BuildBookmarkBlock(const QivBookmarkObject& bookmark) const;

    // ---- writers: true on failure ----
    // The e-book text file, UTF-16 LE when forceUnicode, else in the selected code page. The
    // file is written under a temporary name beside path and takes its name only when whole;
    // an existing file at path is never replaced.
    bool WriteTextFileFailed(bool forceUnicode, bool withHeader, const QivWideString& path);
    bool WriteHtmlFileFailed(const std::u16string& title, const QivWideString& path);
    // Appends the text encoded in OutputCodePage to the file at position, counting in
    // LostCharacters what the code page cannot hold.
    void WriteEncoded(QivFile& file, int64_t& position, std::u16string_view text);
    // The bytes of text in a code page (the numbers of the e-book text format's table).
    static std::string EncodeText(int32_t codePage, std::u16string_view text);
    // Every unit with an HTML entity name as "&name;".
    static std::u16string HtmlEscape(const QivHTML_Check_Entities& entities, std::u16string_view text);

    // ---- one book into ExportFolder, by FileFormat ----
    ExportOutcome ExportBookToFile();

    // ---- inputs ----
    ExportSettings& settings;
    QivLibraryFile* Book = nullptr;
    QivWideString ExportFolder;
    // The code page list and the selected entry (an invalid one gives code page 0).
    const QivCodepage* CodePages = nullptr;
    int32_t CodePageIndex = -1;
    // The author text and title of the header, from Book when it opens.
    QivWideString Authors;
    QivWideString Title;

    QivContainerOpenedFile* TextFile = nullptr;
    const uint8_t* MemoryText = nullptr;  // the text bytes when there is no TextFile (borrowed)
    uint64_t TextPosition = 0;
    uint64_t TextSize = 0;
    QivParagInfo IndexList;
    QivParagInfo IndexRawList;
    std::unique_ptr<QivOpt> BookOptions;
    QivOpt* PatchRecord = nullptr;
    QivBookmark Bookmarks;
    QivBookmarkObject* BookmarkCursor = nullptr;
    bool NoFirstLineMark = false;

    // The office that makes Word documents, started by the first and kept for the next.
    QivOpenDocConverter office;

    // ---- output ----
    QivExportParagObject Lines;
    int32_t OutputCodePage = 0;
    // The characters of the last text or HTML file that its code page could not hold: each was
    // written as the code page's default character.
    int64_t LostCharacters = 0;
    // The name of the first 8-bit entry of the code page list that holds every character of the
    // last file, else of its first Unicode entry ("UTF-8" without a list).
    std::u16string KeepingCodePage() const;

private:
    // Chooses OutputCodePage and forgets what the last file held and lost.
    void SetOutputCodePage(bool forceUnicode);
    // Notes the units of text as written and counts those OutputCodePage cannot hold.
    void NoteCharacters(std::u16string_view text);
    std::vector<int8_t> held_;  // per UTF-16 unit: 0 not tried yet, 1 held by OutputCodePage, -1 not
    std::vector<bool> used_;    // the units written to the last file
    // The header and body shared by both writers; escape null writes the text as it is.
    void WriteBody(QivFile& file, int64_t& position, const QivHTML_Check_Entities* escape, bool withHeader);
    QivLibraryFile* openedBook_ = nullptr;  // the book whose container OpenBookFailed opened
};
