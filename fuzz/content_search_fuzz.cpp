// The search through a book's own text on a book file whose "Text", "Index", "IndexRaw" and
// "Options" come from anywhere (edited paragraphs among the settings): whatever they hold, the
// search answers, lets the container go and leaves the library not busy.
//
// Input: a flags byte (bit 0 exact phrase, 1 fuzzy, 2 case sensitive), the lengths of "Text",
// "Index" and "IndexRaw" (32 bits each, cut to what the input holds), the three entries, then
// "Options" (a property record in binary form).

#include "common/containers/container.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/scratch_book.h"
#include "catalogue/book_file_keys.h"
#include "catalogue/library_file.h"
#include "library/window/book_search.h"
#include "platform/files.h"
#include "platform/native_path.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint8_t flags = in.Byte();
    const uint32_t textLength = in.U32();
    const uint32_t blockLength = in.U32();
    const uint32_t indexLength = in.U32();
    const std::string_view text = in.Take(textLength);
    const std::string_view blocks = in.Take(blockLength);
    const std::string_view lengths = in.Take(indexLength);
    const QivWideString path(platform::FromNativePath(ScratchFolder::Path() + "/book.ibk"));
    WriteScratchBook(path, {{u"Text", text}, {u"Index", blocks}, {u"IndexRaw", lengths}, {u"Options", in.Rest()}});

    QivLibrary library;
    auto* own = new QivLibraryCollection(&library, QivLibraryCollection::kOwnLibrary, u"Library");
    QivLibraryFile book(&library, nullptr, own, "", path);
    LibrarySearchCriteria criteria;
    criteria.fuzzyLevel = 50;
    BookSearch search(criteria);
    try {
        search.SearchBookContentFailed(book, u"alpha *ta*", flags & 1, flags & 2, flags & 4);
    } catch (const QivContainerError&) {
        // A damaged block of the container: the search reports it as an error of this book.
    }
    Check(book.openCount == 0 && !book.container, "the container is let go");
    Check(library.busyCounter == 0, "the busy counter is back at 0");
    return 0;
}
