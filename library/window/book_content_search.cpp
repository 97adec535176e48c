// The search through a book's own text, block by block. Book files come from anywhere: the
// block lengths of "Index" and the paragraph lengths of "IndexRaw" never lead past "Text", and
// a damaged record of edited paragraphs only ends the text it is read for.

#include <algorithm>

#include "book/parag_info.h"
#include "book/text_atom.h"
#include "common/containers/container.h"
#include "common/containers/container_entry_hold.h"
#include "common/containers/option_container.h"
#include "common/records/property_record.h"
#include "catalogue/library_file.h"
#include "library/window/book_search.h"

namespace {

const QivWideString kNoGroup;

// One opener of the book's container for the length of a search, released however it ends.
class ContainerUse {
public:
    explicit ContainerUse(QivLibraryFile& book) : book_(book) {
        book_.OpenContainer();
        if (book_.bookSecurity) book_.AddCloseNotify(nullptr, nullptr);
    }
    ~ContainerUse() { book_.CloseContainer(); }
    ContainerUse(const ContainerUse&) = delete;
    ContainerUse& operator=(const ContainerUse&) = delete;
    bool Readable() const { return book_.container && book_.bookSecurity && book_.textSecurity; }

private:
    QivLibraryFile& book_;
};

// The record of edited paragraphs from "Options"; false when the settings are damaged.
bool ReadPatches(QivContainer* container, QivContainerSecurity* security, QivOpt& options) {
    ContainerEntryHold entry(container, container->OpenFile(security, u"Options", kNoGroup));
    try {
        ReadOptFromContainerFile(&options, entry.Get(), 0);
    } catch (int) {
        return false;
    }
    return true;
}

}  // namespace

std::u16string GetSpanText(QivContainerOpenedFile* text, QivParagInfo* paragraphs, QivOpt* patches, uint64_t start,
                           uint64_t end) {
    QivTextAtomRead reader;
    reader.stream = text;
    reader.paragraphs = paragraphs;
    reader.patches = patches;
    reader.Start(start, end);
    std::u16string span;
    for (int32_t kind; (kind = reader.Next(true)) != kAtomEnd;) {
        if (kind != kAtomText) continue;
        std::u16string_view run = reader.text.View();
        if (!run.empty() && run.front() == u'\t') run.remove_prefix(1);
        span += run;
        span += u' ';
    }
    return span;
}

bool BookSearch::SearchBookContentFailed(QivLibraryFile& book, std::u16string_view pattern, bool exact, bool fuzzy,
                                         bool caseSensitive) {
    const int32_t kind = book.CollectionKind();
    if (kind == QivLibraryCollection::kMountedIndex || kind == QivLibraryCollection::kBookList) return true;
    bool missingEntry = false;
    bool failed = true;
    {
        ContainerUse use(book);
        if (!use.Readable()) return true;
        booksOpened++;
        QivContainer* container = book.container;
        for (const char16_t* name : {u"Text", u"Index", u"Options", u"IndexRaw"})
            if (!container->FileExists(name, kNoGroup)) missingEntry = true;
        if (!missingEntry) failed = SearchBookContentSpansFailed(book, pattern, exact, fuzzy, caseSensitive);
    }
    // Marked once this search has let the container go: taking the book out of service closes it.
    if (missingEntry) book.SetUnavailable(true);
    return failed;
}

bool BookSearch::SearchBookContentSpansFailed(QivLibraryFile& book, std::u16string_view pattern, bool exact, bool fuzzy,
                                              bool caseSensitive) {
    QivContainer* container = book.container;
    QivContainerSecurity* security = book.textSecurity;
    QivOpt options;
    if (!ReadPatches(container, security, options)) return true;
    ContainerEntryHold text(container, container->OpenFile(security, u"Text", kNoGroup));
    ContainerEntryHold blocks(container, container->OpenFile(security, u"Index", kNoGroup));
    const uint64_t textSize = uint64_t(std::max<int64_t>(text.Get()->Size(), 0));
    QivParagInfo paragraphs;
    {
        ContainerEntryHold lengths(container, container->OpenFile(security, u"IndexRaw", kNoGroup));
        if (!LoadParagIndex(paragraphs, lengths.Get(), textSize)) return true;
    }
    QivOpt* patches = options.FindChild(kPatchRecordId);
    const int64_t count = std::max<int64_t>(blocks.Get()->Size(), 0) / 4;
    uint64_t start = 0;
    for (int64_t i = 0; i < count && start < textSize; ++i) {
        const uint64_t end = std::min<uint64_t>(start + blocks.Get()->ReadDword(4 * i), textSize);
        const std::u16string span = GetSpanText(text.Get(), &paragraphs, patches, start, end);
        if (!FieldFailed(exact, fuzzy, span, pattern, caseSensitive, true)) return false;
        start = end;
    }
    return true;
}
