// Catalogue records, as other people's library index files bring them: whatever record the bytes
// make gives a book; the record the book writes reads back to the same fields; and taking the
// book out leaves the six name indexes and the preview tree as they were.

#include <cstddef>
#include <vector>

#include "common/records/property_record.h"
#include "fuzz/fuzz_support.h"
#include "catalogue/library_file.h"

using namespace fuzzsupport;

namespace {

std::vector<size_t> EntryCounts(QivLibrary& library) {
    std::vector<size_t> counts;
    for (QivLibraryIndex* index : library.Indexes()) {
        size_t n = 0;
        for (QivLibraryIndexItem* e = index->First(); e; e = index->Next(e)) n += size_t(e->count);
        counts.push_back(n);
    }
    return counts;
}

bool SameFields(const QivLibraryFile& a, const QivLibraryFile& b) {
    return a.sourceNames == b.sourceNames && a.authors == b.authors && a.title == b.title &&
           a.categories == b.categories && a.fullSeries == b.fullSeries && a.comments == b.comments &&
           a.lastAccess == b.lastAccess && a.lastRead == b.lastRead && a.percentRead == b.percentRead &&
           a.fileSize[0] == b.fileSize[0] && a.lastWriteStamp[1] == b.lastWriteStamp[1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QivOpt record;
    try {
        ReadOptFromMemory(&record, data, int64_t(size));
    } catch (int) {
    }
    QivLibrary library;
    library.SetNameFormat(size % 2, int32_t(size % 7));
    auto* own = new QivLibraryCollection(&library, QivLibraryCollection::kOwnLibrary, u"Library");
    QivOpt known;
    known.SetChildTextWide(33, u"Ann &Lee\r\nJohn Smith");
    known.SetChildTextWide(35, u"Fiction\\Fantasy");
    known.SetChildTextWide(39, u"Saga\\1");
    new QivLibraryFile(&library, &known, own, "", QivWideString());
    const std::vector<size_t> before = EntryCounts(library);

    auto* book = new QivLibraryFile(&library, &record, own, "", QivWideString());
    QivOpt written;
    book->WriteRecord(written, true, true);
    auto* copy = new QivLibraryFile(&library, &written, own, "", QivWideString());
    Check(SameFields(*book, *copy), "a written record reads back to the same fields");
    delete copy;
    delete book;
    Check(EntryCounts(library) == before, "taking the books out leaves the indexes as they were");
    Check(library.previewTree.Empty(), "taking the books out empties the preview tree");
    Check(library.busyCounter == 0, "the busy counter is back at 0");
    return 0;
}
