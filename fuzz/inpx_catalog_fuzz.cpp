// MyHomeLib ".inpx" catalogues: a ZIP archive of ".inp" members, a book a line, read into a
// collection whose folder holds the book archives "fb2-000001-000006.zip" and "Second.zip" (the
// test catalogue's; empty files, as the reader only looks for them), with "escape.zip" one
// folder up. Every book's archive is a file directly in the collection's folder, the count the
// reader gives is the number of books it made, the progress counts the ".inp" members it said
// it would, a failure names what failed, a ".inp" entry that names another member's bytes (one
// ".inp" under many names) and an entry without a name are passed over and named as damaged, and
// the books, and the heap's growth, stay within what a catalogue of the input's size may make.
// Whatever the members decode to, the heap's peak above what the books made still hold when the
// read ends stays within a fixed ceiling and slack, as an import's does: the reader holds one
// member and its text at a time, never the catalogue's whole text.

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/wide_path.h"
#include "fuzz/zip_sharing.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "catalogue/myhomelib_catalog.h"
#include "platform/heap_use.h"
#include "platform/native_path.h"

using namespace fuzzsupport;
namespace fs = std::filesystem;

namespace {

QivLibrary* gLibrary = nullptr;

std::string Folder() {
    return ScratchFolder::Path() + "/lib";
}

// The archive part of a book's source names ("archive | member").
std::u16string ArchiveOf(const QivLibraryFile& book) {
    const std::u16string names = book.sourceNames.ToWideString();
    return names.substr(0, names.find(u" | "));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fs::create_directory(Folder());
    for (const char* archive : {"/lib/fb2-000001-000006.zip", "/lib/Second.zip", "/escape.zip"})
        ScratchFolder::Write(archive + 1, {});
    gLibrary = new QivLibrary;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string catalogue = ScratchFolder::Write("catalogue.inpx", {reinterpret_cast<const char*>(data), size});
    QivLibrary& library = *gLibrary;
    auto* collection = new QivLibraryCollection(&library, QivLibraryCollection::kBookList, QivWideString(u"Home"));
    collection->folder = Wide(Folder() + "/");
    collection->sourceFile = Wide(catalogue);
    int32_t members = -1, steps = 0;
    const int64_t heldBefore = platform::HeapBytesInUse();
    const platform::HeapPeakWatch heap;
    const MyHomeLibReadResult result = ReadMyHomeLibCatalog(
        *collection, {[&](int32_t n) { members = n; },
                      [&](int32_t done) {
                          Check(done == steps + 1, "the progress counts the members one by one");
                          steps = done;
                      }});
    // Each book some 1.2 KB with its record and index entries; its text at most in UTF-16 twice.
    Check(heap.PeakGrowth() <= int64_t(size) * (kMostCatalogueExpansion * 8 + 2048) + (int64_t(4) << 20),
          "the catalogue holds what its size allows");
    const int64_t booksHeld = std::max<int64_t>(platform::HeapBytesInUse() - heldBefore, 0);
    Check(heap.PeakGrowth() - booksHeld <= kImportCeiling + kCeilingSlack,
          "the read holds no more than a fixed ceiling besides the books it made");
    Check(!result.failed || !result.failure.IsEmpty(), "a failure names what failed");
    Check(result.books <= int64_t(size) / kCatalogueBytesPerBook, "a catalogue makes what its size allows");
    // The ".inp" entries that name bytes an entry before them named, and the entries without a
    // name, are passed over and named.
    const ZipWalk walk = WalkZip({reinterpret_cast<const char*>(data), size});
    size_t passedOver = size_t(walk.nameless);
    for (const std::string& name : walk.shared)
        passedOver += name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".inp") == 0;
    Check(size_t(result.damagedCount) <= passedOver,
          "only entries that name another member's bytes or have no name are damaged");
    if (!result.failed && members > 0)
        Check(size_t(result.damagedCount) == passedOver,
              "every \".inp\" entry that names another member's bytes, and every entry without a name, is named");
    Check(steps <= std::max(members, 0), "the progress stays within the members it announced");
    if (!result.failed)
        Check(steps == std::max(members, 0), "a catalogue read to its end steps through every member");
    int32_t made = 0;
    for (const QivLibraryFile* book = library.firstBook; book; book = book->next, ++made) {
        Check(book->collection == collection, "a book belongs to the catalogue's collection");
        const fs::path archive(platform::ToNativePath(ArchiveOf(*book)));
        Check(archive.parent_path() == fs::path(Folder()) && fs::is_regular_file(archive),
              "a book's archive is a file directly in the collection's folder");
    }
    Check(made == result.books && library.bookCount == result.books, "the count is the number of books made");
    delete collection;
    Check(library.bookCount == 0 && library.firstBook == nullptr, "the books go with their collection");
    return 0;
}
