// Files made to cost far more than their size: each ends as an ordinary book or as a refusal in
// words, and the heap's growth while it is imported (the figure the import's ceiling watches,
// every allocation seen under a sanitizer) stays within what the shape allows. The files are
// imported as the run imports them, archives too.

#include <gtest/gtest.h>

#include <algorithm>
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
    int books = -1;        // the books filed beside that line (an archive's); -1: as ended says
};

std::vector<Shape> Shapes() {
    return {
        // CHM
        {"chm/budget/zeros-24-pages-one-range.chm", "", 256, 0},
        // One page of 8 MiB of zero bytes: the markup pipeline's cost of a zero byte.
        {"chm/budget/zeros-8-pages-overlapping.chm", "", 448, 0},
        {"chm/budget/chain-64-pages.chm", "", 64, 0},
        {"chm/budget/overlapping-1000-pages.chm", "", 32, 0},
        {"chm/budget/one-picture-2000-names.chm", "", 32, 0},
        // LIT
        {"lit/spread-items.lit", "ERROR: The book names more data than its file can hold, not imported - ", 64, 0},
        {"lit/shared-storage.lit", "", 16, 0},  // 400 sections of one storage: 2.5 MiB
        {"lit/long-spine.lit", "", 192, 0},     // the engine's records of 262,129 itemrefs: 154 MiB
        // ePub, TCR
        {"epub/unnamed-members.zip", "", 32, 0},
        {"epub/missing-documents.epub", "", 64, 0},
        {"palm/tcr-255-fold.zip", "ERROR: The book names more data than its file can hold, not imported - ", 16, 0},
        // ZIP and nested archives
        {"zip/aliases-then-book.zip", "", 32, 0},
        // What every level unpacks and what the members' books decode and hand is drawn from the
        // outermost file's allowance: three levels of 200 MiB in 1,298 bytes, 4096 books of 1000 KiB
        // in 6.5 KB, and a FictionBook of 16 MiB packed 730 times, whose unpacking leaves too
        // little to hand it on.
        {"zip/budget/three-levels-200mib.zip", "ERROR: Archive unpacks to more than its file can hold, member not imported - ",
         64, 0},
        {"zip/budget/four-levels-8-copies.zip", "ERROR: Archive unpacks to more than its file can hold, member not imported - ",
         64, 0, 3},
        {"zip/budget/long-runs-16mib.fb2.zip", "ERROR: The book names more data than its file can hold, not imported - ", 64, 0},
        // pictures and the markup pipeline
        {"words/words-200.zip", "", 48, 0},
        {"words/letters-run.zip", "", 48, 0},
        {"words/letters-paragraph.zip", "", 48, 0},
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
            EXPECT_EQ(books, size_t(std::max(shape.books, 0)));
            EXPECT_NE(("\n" + log).find(std::string("\n") + shape.ended), std::string::npos) << log;
        }
        EXPECT_LT(held, shape.mostHeldMiB << 20) << "the heap grew by " << (held >> 20) << " MiB";
        EXPECT_EQ(window.engine.firstItem, nullptr);
    }
}

}  // namespace
