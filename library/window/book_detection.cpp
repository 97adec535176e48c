// The detection of a stored book's author and title: the base's own rule for a title line
// written "Author. Title", and the catalogue's detection the window uses.

#include "common/text/wide_text.h"
#include "catalogue/library_file.h"
#include "library/window/library_services.h"

int BookDetection::SetFromAuthorTitleText(QivLibraryFile& book, const QivWideString& text) {
    const std::u16string_view view = text.View();
    const size_t dot = view.find(u". ");
    if (dot == view.npos) return 1;
    const QivWideString author = StrTrim(QivWideString(view.substr(0, dot)));
    const QivWideString title = StrTrim(QivWideString(view.substr(dot + 2)));
    if (author.IsEmpty() || title.Length() < 3) return 1;
    book.SetTitle(title);
    book.SetAuthors(author);
    PutSurnamesFirst(book);
    book.RenameIfChanged();
    return 0;
}

int CatalogueDetection::SetFromAuthorTitleText(QivLibraryFile& book, const QivWideString& text) {
    return book.SetFromAuthorTitleText(text);
}

void CatalogueDetection::DetectAuthorTitle(QivLibraryFile& book, platform::Form* owner, const std::u16string& caption) {
    book.DetectAuthorTitle(owner, caption);
}

void CatalogueDetection::PutSurnamesFirst(QivLibraryFile& book) { book.PutSurnamesFirst(); }

void CatalogueDetection::PropagateAuthorName(QivLibraryFile& book) { book.PropagateAuthorName(); }
