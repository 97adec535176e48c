// The index export read back the way the library window mounts an outside index: the mounted
// collection holds the exported books in library order with the same records.

#include <gtest/gtest.h>

#include <QLineEdit>

#include <string>
#include <vector>

#include "library/dialogs/index_export_dialog.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "library/window/library_window.h"
#include "tests/support/test_files.h"

namespace {

// Exports marked books to an index file, mounts that file in the same library as an outside
// collection, and compares each mounted book with its source. RecordBytes serialises a book's
// record into memory, so one comparison covers all the fields written. The file is all that links
// the two halves, so the job has to finish before the mount.
std::vector<uint8_t> RecordBytes(QivLibraryFile& book) {
    QivOpt record;
    book.WriteRecord(record, false, true);
    std::vector<uint8_t> bytes;
    record.WriteBinary(
        [](void* out, const void* data, uint32_t count) {
            // The lambda captures nothing, so it can serve as a plain function pointer; the vector
            // reaches it through the untyped first argument. Pieces are appended in the order they
            // are written.
            auto* v = static_cast<std::vector<uint8_t>*>(out);
            v->insert(v->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + count);
        },
        &bytes);
    return bytes;
}

TEST(IndexRoundTrip, AnExportedIndexMountsWithTheSameRecords) {
    testsupport::TempDir temp;
    TAA_Library window;
    QivLibrary& library = window.library;
    auto* own = new QivLibraryCollection(&library, QivLibraryCollection::kOwnLibrary, u"Library");
    std::vector<QivLibraryFile*> chosen;
    for (int i = 0; i < 6; i++) {
        QivOpt record;
        record.SetChildTextWide(33, u"Author " + std::u16string(1, char16_t(u'A' + i % 3)));
        // The Cyrillic letter shows that text beyond ASCII survives the trip.
        record.SetChildTextWide(34, u"Title \u0416 " + std::u16string(1, char16_t(u'0' + i)));
        record.SetChildTextWide(39, u"Series\\" + std::u16string(1, char16_t(u'1' + i)));
        record.SetChildTextAnsi(51, "2021-0" + std::to_string(i + 1) + "-01");
        record.SetChildInt(64, 10 * i);
        // Only even books hold a preview, so records with and without one are both compared.
        if (i % 2 == 0) record.FindOrAddChild(96)->SetChildTextWide(0, u"Preview of book " + std::u16string(1, char16_t(u'0' + i)));
        auto* book = new QivLibraryFile(&library, &record, own, "1000",
                                        QivWideString(u"/books/book" + std::u16string(1, char16_t(u'0' + i)) + u".ibk"));
        // Book 1 stays unmarked, which leaves 0, 2, 3, 4 and 5 in chosen; index 3 is therefore
        // book 4.
        if (i != 1) {
            book->jobMark = 1;
            chosen.push_back(book);
        }
    }
    chosen[3]->unavailable = 1;  // book4: listed by name only

    TAA_ExportIndex options;
    TAA_ExportIndex_Do job(options);
    job.window.library = &library;
    std::vector<std::u16string> failures;
    job.reportFailure = [&](const std::u16string& text) { failures.push_back(text); };
    const std::string target = temp / "exported.cfg";
    options.TntEditPath->setText(QString::fromStdString(target));
    // These books have no files to load text from, so the export is limited to the previews they
    // already hold.
    options.SetPreviewOption(1);
    job.HtmlMode = 0;
    job.RunExport();
    ASSERT_TRUE(failures.empty());

    MountChoice choice{true, QivWideString(QString::fromStdString(target).toStdU16String()), QivWideString(u"Exported")};
    ASSERT_EQ(window.components().outsideCollections().MountOutside(ExternalIndexMode::Index, choice), int32_t(chosen.size()));
    std::vector<QivLibraryFile*> mounted;
    // Original and mounted books share the library's one list, so the collection's name tells them
    // apart.
    for (QivLibraryFile* b = library.firstBook; b; b = b->next)
        if (b->collection && b->collection->name.View() == u"Exported") mounted.push_back(b);
    // The loop below uses one index for both vectors, so it must not run when their sizes differ.
    ASSERT_EQ(mounted.size(), chosen.size());
    for (size_t i = 0; i < chosen.size(); i++) {
        SCOPED_TRACE(i);
        // Drops the 7 characters of "/books/", as the index stores bare file names.
        const std::u16string name = std::u16string(chosen[i]->path.View()).substr(7);
        EXPECT_EQ(std::u16string(mounted[i]->path.View()), name) << "the books keep library order, named bare";
        if (chosen[i]->unavailable) {
            // Only the name was exported for this book, so there is no title and no record to
            // compare.
            EXPECT_TRUE(mounted[i]->title.IsEmpty());
            continue;
        }
        EXPECT_EQ(RecordBytes(*mounted[i]), RecordBytes(*chosen[i]));
        EXPECT_EQ(mounted[i]->PreviewCount(), chosen[i]->PreviewCount());
    }
}

}  // namespace
