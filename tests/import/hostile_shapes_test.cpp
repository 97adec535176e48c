// Files made to cost far more than their size: each ends as an ordinary book or as a refusal in
// words, and the heap's growth while it is imported (the figure the import's ceiling watches,
// every allocation seen under a sanitizer) stays within what the shape allows. The files are
// imported as the run imports them, archives too.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "format_import_fixture.h"
#include "platform/heap_use.h"

namespace {

using formatimport::FormatImport;

struct Shape {
    const char* file;      // under tests/import/data
    const char* ended;     // empty: filed as a book; else the start of a line of its log
    int64_t mostHeldMiB;   // the heap's growth allowed while it is imported
    int64_t ceilingMiB;    // the import's ceiling, 0 for the machine's own
};

std::vector<Shape> Shapes() {
    return {
        // CHM
        {"chm/budget/zeros-24-pages-one-range.chm", "", 256, 0},
        // LIT
        {"lit/spread-items.lit", "ERROR: The book names more data than its file can hold, not imported - ", 64, 0},
        // ePub, TCR
        {"epub/unnamed-members.zip", "", 32, 0},
        {"epub/missing-documents.epub", "", 64, 0},
        {"palm/tcr-255-fold.zip", "ERROR: The book names more data than its file can hold, not imported - ", 16, 0},
        // ZIP and nested archives
        {"zip/aliases-then-book.zip", "", 32, 0},
        // pictures and the markup pipeline
    };
}

class HostileShapes : public FormatImport {
protected:
    // Runs the queue over the file as the import window does; the books filed.
    size_t Run(const std::string& path) {
        const size_t before = filing.calls.size();
        window.QueueFile(testsupport::WidePath(path));
        window.ImportQueueRun();
        return filing.calls.size() - before;
    }
};

TEST_F(HostileShapes, EachEndsAsABookOrARefusalWithinItsHeap) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.file);
        const std::filesystem::path source = std::filesystem::path(QIV_TEST_DATA) / shape.file;
        const std::string path = temporary / source.filename().string();
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        window.TntMemoLog->clear();
        window.engine.budget.SetCeiling(shape.ceilingMiB << 20);
        size_t books = 0;
        int64_t held = 0;
        {
            const platform::HeapPeakWatch watch;
            books = Run(path);
            held = watch.PeakGrowth();
        }
        window.engine.budget.SetCeiling(0);
        RecordProperty(source.filename().string() + " peak KiB", std::to_string(held >> 10));
        const std::string log = Log();
        if (*shape.ended == '\0') {
            EXPECT_EQ(books, 1u) << log;
        } else {
            EXPECT_EQ(books, 0u);
            EXPECT_NE(("\n" + log).find(std::string("\n") + shape.ended), std::string::npos) << log;
        }
        EXPECT_LT(held, shape.mostHeldMiB << 20) << "the heap grew by " << (held >> 20) << " MiB";
        EXPECT_EQ(window.engine.firstItem, nullptr);
    }
}

}  // namespace
