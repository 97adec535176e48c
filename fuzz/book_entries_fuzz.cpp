// A book file without a catalogue record, whose "Text", "IndexRaw" and "Options" come from
// anywhere, added to the library: the record is built from "Options" and the first paragraphs
// and stored, then the preview is read into the cache. Whatever the entries hold, the book comes
// back (available or not), its container is closed, its preview keeps its limits and the
// library is no longer busy.
//
// Input: the length of "Text" and of "IndexRaw" (32 bits each, cut to what the input holds),
// the two entries, then "Options" (a property record in binary form).

#include "common/containers/container.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/scratch_book.h"
#include "catalogue/book_file_keys.h"
#include "catalogue/library_file.h"
#include "platform/files.h"
#include "platform/native_path.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint32_t textLength = in.U32();
    const uint32_t indexLength = in.U32();
    const std::string_view text = in.Take(textLength);
    const std::string_view lengths = in.Take(indexLength);
    const QivWideString path(platform::FromNativePath(ScratchFolder::Path() + "/book.ibk"));
    // The book file as the import writes one, without "PubInfo".
    WriteScratchBook(path, {{u"Text", text}, {u"IndexRaw", lengths}, {u"Options", in.Rest()}});

    QivLibrary library;
    new QivLibraryCollection(&library, QivLibraryCollection::kOwnLibrary, u"Library");
    QivLibraryFile* book = library.AddBookFile(path);
    Check(book != nullptr, "a book comes back");
    Check(book->openCount == 0 && !book->container, "its container is closed");
    Check(book->PreviewCount() <= int32_t(QivLibraryFile::kMaxRecordPreviews), "the record's preview keeps its limit");
    if (!book->unavailable && !book->LoadPreview()) {
        Check(book->cacheEntry && book->cacheEntry->previewRecord->ChildCount() <= 300, "the cache keeps 300 paragraphs");
        Check(book->PreviewCount() <= int32_t(QivLibraryFile::kMaxRecordPreviews), "the preview keeps its limit");
    }
    Check(book->openCount == 0 && !book->container, "the preview closes the container");
    Check(library.busyCounter == 0, "the busy counter is back at 0");
    return 0;
}
