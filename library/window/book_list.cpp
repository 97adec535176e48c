/*
 * Decides which books a tree node puts on the displayed list and edits that list in place.
 * BuildBookList takes one of three routes by the entry's number: a match on the book's collection,
 * a job that lists candidates and then keeps them by job mark, or a NodeMembership test put to
 * each book. The view index is emptied before the list changes, so that no stale index outlives
 * them. BookBelongsToNode puts the same membership test to a single book, which keeps single
 * updates in agreement with a full build.
 */
#include "library/window/book_list.h"

#include <string_view>

#include "common/text/wide_text.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "catalogue/name_index.h"
#include "library/window/book_order.h"

namespace {

using Text = std::u16string_view;

// Calls visit with every line of text: runs of units of 0x20 and above.
template <typename Visit>
bool AnyLine(Text text, Visit visit) {
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] < 0x20) at++;
        size_t end = at;
        while (end < text.size() && text[end] >= 0x20) end++;
        // An empty run is passed over, so a CR LF pair or a trailing break never reaches visit as
        // an empty line: "A\r\nB\r\n" yields "A" and "B". The first line that visit accepts ends
        // the walk.
        if (end > at && visit(text.substr(at, end - at))) return true;
        at = end;
    }
    return false;
}

bool EqualNoCase(Text a, Text b) {
    return WideCompareNoCase(a.data(), int(a.size()), b.data(), int(b.size())) == 0;
}

// text begins with path (without case) and goes on, if at all, with a level separator; a path
// of one separator stands for every series.
bool IsPathOrBelow(Text text, Text path, bool anyBelowSeparatorPath) {
    const int common = WideCommonPrefixNoCase(path.data(), int(path.size()), text.data(), int(text.size()));
    // From here on the text is at least as long as the path, which makes the index in the last
    // line valid once equal lengths are ruled out. For the path "SF", "sf\Space" passes but "SFX"
    // fails, as its third unit is no separator.
    if (size_t(common) < path.size()) return false;
    if (text.size() == path.size()) return true;
    // The prefix test has passed, so the text itself starts with a separator; an empty series text
    // has already failed.
    if (anyBelowSeparatorPath && path == u"\\") return true;
    return text[path.size()] == u'\\';
}

// Tree entries part their levels with tabs, while the books' series and category texts use
// backslashes; this brings the entry into the books' form.
std::u16string TabsToBackslashes(Text name) {
    std::u16string path(name);
    for (char16_t& unit : path)
        if (unit == u'\t') unit = u'\\';
    return path;
}

template <typename Test>
void ListWhere(QivLibrary& library, Test belongs) {
    // The walk follows the catalogue's own chain (next), not the chain of displayed books, so
    // listing and unlisting do not disturb it.
    for (QivLibraryFile* book = library.firstBook; book; book = book->next) {
        if (belongs(*book))
            library.AddToView(book);
        else
            library.RemoveBookFromView(book);
    }
}

void ListAll(QivLibrary& library) {
    for (QivLibraryFile* book = library.firstBook; book; book = book->next) library.AddToView(book);
}

// Narrows the list to the books whose job mark is set (marked true) or not set (marked false).
// Books not displayed are left alone whatever their mark.
void KeepJobMarked(QivLibrary& library, bool marked) {
    for (QivLibraryFile* book = library.firstBook; book; book = book->next)
        if (book->displayed && (book->jobMark != 0) != marked) library.RemoveBookFromView(book);
}

void ListDuplicates(QivLibrary& library, bool byAuthors, BookListServices& services) {
    // MarkDuplicates looks among the listed books, so all of them must be listed before it runs.
    ListAll(library);
    if (library.viewCount == 0) return;
    library.viewIndex.clear();
    // Marks left by an earlier job would otherwise count as duplicates in KeepJobMarked.
    library.ClearJobMarks();
    services.MarkDuplicates(library, byAuthors);
    KeepJobMarked(library, true);
}

// "Collection Differences" (the books without a counterpart) and "Collection Duplicates" (those
// with one): the own library's books and the chosen collection's, or only the marked ones.
void ListComparison(QivLibrary& library, bool duplicates, BookListServices& services) {
    // The compared collection is asked for only after a confirmed dialog; an unconfirmed dialog
    // and a collection that is not found both leave the list empty.
    const QivLibraryCollection* chosen = services.ComparisonConfirmed() ? services.ComparedCollection(library) : nullptr;
    if (!chosen) {
        library.ClearView();
        return;
    }
    const bool amongMarked = services.CompareAmongMarked();
    // Lists the candidates of both sides first, because the matching works on listed books; the
    // job marks it sets then split them into matches and differences.
    ListWhere(library, [&](const QivLibraryFile& b) {
        const bool taking = b.CollectionKind() == QivLibraryCollection::kOwnLibrary || b.collection == chosen;
        return taking && (!amongMarked || b.persistentSelection);
    });
    if (library.viewCount == 0) return;
    library.viewIndex.clear();
    library.ClearJobMarks();
    services.MarkCollectionMatches(library);
    KeepJobMarked(library, duplicates);
}

}  // namespace

// Takes the entry's tab-separated name apart. With an author hierarchy the field before the first
// tab is skipped: "S<tab>Smith<tab>Saga<tab>Early" gives the author "Smith" and the path
// "Saga\Early". Without one, the name starts with the author. For kinds other than author and
// category the name is not used.
NodeMembership::NodeMembership(const QivLibraryIndexItem& entry, int32_t authorHierarchy, BookListServices& services)
    : services_(services), kind_(entry.number) {
    const Text name = entry.name.View();
    if (kind_ == kNodeCategory) {
        path_ = TabsToBackslashes(name);
        return;
    }
    if (kind_ != kNodeAuthor) return;
    if (authorHierarchy != 0 && entry.value == 1) {  // a letter node
        letterNode_ = true;
        // The letter is the middle unit of a three-unit name. Any other length gives zero, which
        // matches no book, since AnyLine hands out only units of 0x20 and above.
        letter_ = name.size() == 3 ? name[1] : u'\0';
        return;
    }
    size_t start = 0;
    if (authorHierarchy != 0) {
        const size_t tab = name.find(u'\t');
        if (tab != Text::npos) start = tab + 1;
    }
    const size_t seriesTab = name.find(u'\t', start);
    if (seriesTab == Text::npos) {
        author_ = name.substr(start);
        return;
    }
    author_ = name.substr(start, seriesTab - start);
    hasSeries_ = true;
    path_ = TabsToBackslashes(name.substr(seriesTab + 1));
    if (path_.empty()) path_.push_back(u'\\');  // every series of the author
}

bool NodeMembership::AuthorEntryHolds(const QivLibraryFile& book) const {
    const Text authors = book.displayAuthors.View();
    if (letterNode_)
        return AnyLine(authors, [&](Text line) { return line.size() >= 2 && line[0] == letter_; });
    // Series and author must both fit; the series test comes first and spares the walk through the
    // author lines.
    if (hasSeries_ && !IsPathOrBelow(book.fullSeries.View(), path_, true)) return false;
    return AnyLine(authors, [&](Text line) { return EqualNoCase(line, author_); });
}

bool NodeMembership::CategoryEntryHolds(const QivLibraryFile& book) const {
    // One category line that fits is enough. The false keeps a path of a lone separator from
    // standing for everything, as it does for series.
    return AnyLine(book.categories.View(), [&](Text line) { return IsPathOrBelow(line, path_, false); });
}

bool SeveralListedSelected(const QivLibrary& library) {
    int selected = 0;
    // Stops at the second selected book, so the rest of a long list is not walked.
    for (const QivLibraryFile* book = library.firstDisplayed; book; book = book->nextDisplayed)
        if (book->selected && ++selected > 1) return true;
    return false;
}

bool IsPerBookNode(int32_t kind) {
    // These kinds must match the cases of NodeMembership's operator(). BuildBookList clears the
    // list for a kind absent here, and a kind present here but absent there would list no book.
    switch (kind) {
        case kNodeAllBooks: case kNodeLastBooks: case kNodeAuthors: case kNodeAuthorUnknown: case kNodeAuthor:
        case kNodeCategories: case kNodeCategoryUnknown: case kNodeCategory: case kNodeFound: case kNodeLastRead:
        case kNodeSuspicious: case kNodeMarked: case kNodeSurnameUnknown: case kNodeLastModified: case kNodeRead:
        case kNodeNotRead: return true;
        default: return false;
    }
}

bool NodeMembership::operator()(QivLibraryFile& b) const {
    switch (kind_) {
        case kNodeAllBooks:
        case kNodeLastBooks: return true;
        case kNodeAuthors: return !b.displayAuthors.IsEmpty();
        case kNodeAuthorUnknown: return b.displayAuthors.IsEmpty();
        case kNodeAuthor: return AuthorEntryHolds(b);
        case kNodeCategories: return !b.categories.IsEmpty();
        case kNodeCategoryUnknown: return b.categories.IsEmpty();
        case kNodeCategory: return CategoryEntryHolds(b);
        // The mark is tested first, so that an unmarked book is not opened for a text search when
        // the search is limited to marked ones.
        case kNodeFound: return (!services_.SearchAmongMarked() || b.persistentSelection) && services_.BookMatchesSearch(b);
        case kNodeLastRead: return !b.lastRead.empty() && b.percentRead != 0;
        case kNodeSuspicious: return b.suspicious || b.unavailable;
        case kNodeMarked: return b.persistentSelection != 0;
        case kNodeSurnameUnknown: return b.allAuthorsMarked == 0;
        case kNodeLastModified: return !b.lastModified.empty();
        // A book counts as read from 99 percent, and the next case is its exact complement, so
        // every book is in one of the two lists.
        case kNodeRead: return b.percentRead >= 99;
        case kNodeNotRead: return b.percentRead < 99;
        default: return false;
    }
}

bool BookBelongsToNode(QivLibraryFile& book, const QivLibraryIndexItem& entry, int32_t authorHierarchy,
                       BookListServices& services) {
    return NodeMembership(entry, authorHierarchy, services)(book);
}

int32_t BuildBookList(QivLibrary& library, const QivLibraryIndexItem* entry, int32_t authorHierarchy,
                      BookListServices& services) {
    library.viewIndex.clear();
    const int32_t kind = entry ? entry->number : kNodeNone;
    // Collection numbers are open-ended from 4096 up, so they are handled before the switch over
    // the fixed kinds.
    if (kind >= kNodeCollectionFirst) {
        ListWhere(library, [&](const QivLibraryFile& b) {
            return b.collection && b.collection->treeEntry.number == kind;
        });
        return kSortNormal;
    }
    switch (kind) {
        case kNodeAllBooks:
        case kNodeCollections: ListAll(library); return kSortNormal;
        // The list is the same as for all books; only the returned sort mode differs.
        case kNodeLastBooks: ListAll(library); return kSortLastAccess;
        case kNodeDuplicates:
        case kNodeDuplicatedTitles: ListDuplicates(library, kind == kNodeDuplicates, services); break;
        case kNodeCollectionDifferences:
        case kNodeCollectionDuplicates:
            ListComparison(library, kind == kNodeCollectionDuplicates, services);
            break;
        default:
            if (!IsPerBookNode(kind)) {
                library.ClearView();
                break;
            }
            // The entry is not null here: a null one gave kNodeNone, which is no per-book kind and
            // was turned away above.
            ListWhere(library, NodeMembership(*entry, authorHierarchy, services));
            if (kind == kNodeLastRead) return kSortLastRead;
            if (kind == kNodeLastModified) return kSortLastModified;
            return kSortNormal;
    }
    // Reached after the duplicate, comparison and cleared lists. An index built while the services
    // ran would still hold books that KeepJobMarked has since taken off.
    library.viewIndex.clear();
    return kSortNormal;
}
