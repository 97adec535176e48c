/*
 * Chooses the route of a file into the library. The dispatcher asks for the kind by extension
 * first; only a ".DOC" name then has its first bytes read, and the answer sends it to the document
 * converter, the RTF reader or the plain text import. Ready book files skip the import engine and
 * are copied and filed here. Jobs that carry their content in memory use only the size
 * calculation, for their budget and the book's record. The functions share no state.
 */
#include "import/format_dispatch.h"

#include <cstring>

#include "common/files/file_system.h"
#include "common/files/path_names.h"
#include "common/text/wide_text.h"
#include "import/new_book_writer.h"
#include "platform/files.h"
#include "platform/native_path.h"

namespace {

constexpr int kCopyBlockExponent = 18;
constexpr int kDocSniffBytes = 1024;

}  // namespace

ImportKind ImportKindOfPath(const QivWideString& path) {
    struct Row {
        const char16_t* extension;
        ImportKind kind;
    };
    static const Row kRows[] = {
        {u".IBK", ImportKind::BookFile}, {u".ZIP", ImportKind::Archive},    {u".RAR", ImportKind::Archive},
        {u".ARJ", ImportKind::Archive},  {u".LZH", ImportKind::Archive},    {u".HA", ImportKind::Archive},
        {u".DOC", ImportKind::DocFile},  {u".RTF", ImportKind::Rtf},        {u".DOCX", ImportKind::WordDocument},
        {u".HTM", ImportKind::Markup},   {u".HTML", ImportKind::Markup},    {u".FB2", ImportKind::Markup},
        {u".FB1", ImportKind::Markup},   {u".XHTML", ImportKind::Markup},   {u".SHTML", ImportKind::Markup},
        {u".ASP", ImportKind::Markup},   {u".PL", ImportKind::Markup},      {u".CGI", ImportKind::Markup},
        {u".JSP", ImportKind::Markup},   {u".PHP", ImportKind::Markup},     {u".PDB", ImportKind::Palm},
        {u".PRC", ImportKind::Palm},     {u".TCR", ImportKind::Tcr},        {u".LIT", ImportKind::Lit},
        {u".CHM", ImportKind::Chm},      {u".EPUB", ImportKind::Epub},
    };
    // The rows are in upper case with the dot, so "Novel.ePub" becomes ".EPUB" and matches; a new
    // row must be written the same way.
    const QivWideString extension = StrUpperCase(ExtractExt(path));
    for (const Row& row : kRows)
        if (extension.View() == row.extension) return row.kind;
    return ImportKind::PlainText;
}

int ClassifyDocFile(const QivWideString& path) {
    const platform::FileHandle handle = platform::OpenFileExisting(platform::ToNativePath(path.View()), false);
    if (handle == platform::kInvalidHandle) return kDocPlainText;
    uint8_t head[kDocSniffBytes];
    int64_t count = 0;
    // One read may return fewer bytes than asked for, so it repeats until the buffer is full. End
    // of file and a read error both stop it, and the bytes read so far are judged.
    while (count < kDocSniffBytes) {
        const int64_t got = platform::ReadFile(handle, head + count, kDocSniffBytes - count);
        if (got <= 0) break;
        count += got;
    }
    platform::CloseFile(handle);
    // This test comes before the RTF one: a file that begins with "{\rtf1" but has a zero byte in
    // the part read counts as binary. Only the first `count` bytes of `head` are set, so both
    // tests check the count first.
    if (count > 0 && std::memchr(head, 0, size_t(count)) != nullptr) return kDocBinary;
    if (count > 6 && std::memcmp(head, "{\\rtf1", 6) == 0) return kDocRtf;
    return kDocPlainText;
}

QivLibraryFile* CopyBookFileIn(const QivWideString& path, const QivWideString& booksFolder,
                               const ImportedBookStore& store, const ImportLog& log) {
    const QivWideString target(AddTrailingBackslashWide(std::u16string(booksFolder.View())) +
                               std::u16string(FreeBookFileName(booksFolder, ExtractNameNoExt(path)).View()));
    // Nonzero means failure. This line names the source, while the one for a refused book names
    // the copy.
    if (CopyFileTo(path, target, kCopyBlockExponent) != 0) {
        log.Error(kErrBookNotCopied, path);
        return nullptr;
    }
    if (store.storeImportedBook == nullptr) return nullptr;
    QivLibraryFile* record = store.storeImportedBook(store.userData, true, false, target, {}, {}, {}, {}, {}, true);
    if (record == nullptr) log.Error(kErrBookNotFiled, target);
    return record;
}

uint64_t TextJobSize(const QivWideString& text, int64_t byteCount) {
    // Text wins over bytes: "abc" gives 6 whatever the count. With empty text a count of 10 gives
    // 10, and a negative one gives 0 instead of wrapping to a huge unsigned size.
    return text.IsEmpty() ? uint64_t(byteCount < 0 ? 0 : byteCount) : 2 * uint64_t(text.Length());
}
