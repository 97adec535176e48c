// Files made to cost far more than their size: each ends as an ordinary book or as a refusal in
// words, and the heap's growth while it is imported (the figure the import's ceiling watches,
// every allocation seen under a sanitizer) stays within what the shape allows. The files are
// imported as the run imports them, archives too.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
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

constexpr const char* kOverCeiling16 = "ERROR: The book needs more than 16 MB of memory to import, not imported - ";
constexpr const char* kOverCeiling32 = "ERROR: The book needs more than 32 MB of memory to import, not imported - ";
constexpr const char* kOverCeiling128 = "ERROR: The book needs more than 128 MB of memory to import, not imported - ";

std::vector<Shape> Shapes() {
    return {
        // CHM
        {"chm/budget/zeros-24-pages-one-range.chm", "", 256, 0},
        // One page of 8 MiB of zero bytes: the markup pipeline's cost of a zero byte.
        {"chm/budget/zeros-8-pages-overlapping.chm", "", 448, 0},
        {"chm/budget/chain-64-pages.chm", "", 64, 0},
        {"chm/budget/overlapping-1000-pages.chm", "", 32, 0},
        {"chm/budget/one-picture-2000-names.chm", "", 32, 0},
        // A reset interval of 64 MiB is one buffer, asked of the heap before it is made; a string
        // of "#STRINGS" of 24 MiB is read in place, not copied unit by unit.
        {"chm/budget/interval-64mib.chm", kOverCeiling32, 35, 32},
        {"chm/budget/strings-24mib.chm", "", 35, 32},
        // LIT
        {"lit/spread-items.lit", "ERROR: The book names more data than its file can hold, not imported - ", 64, 0},
        {"lit/shared-storage.lit", "", 16, 0},  // 400 sections of one storage: 2.5 MiB
        {"lit/long-spine.lit", "", 192, 0},     // the engine's records of 262,129 itemrefs: 154 MiB
        // ePub, TCR
        // A page's href of 64 KiB named 2,000 times, a chain of 2,000 fallbacks named 4,000 times:
        // each resolved or followed once.
        {"epub/long-href-repeats.epub", "", 16, 0},
        {"epub/fallback-chain.epub", "", 16, 0},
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
        // (pipeline/make_shapes.py) An XHTML page of 16 MiB in an ePub of 84 KB: the pipeline
        // holds some 18 bytes a byte of it.
        {"pipeline/big-page.epub", "", 384, 0},
        // The same under a ceiling of 96 MiB: refused at the ceiling, in words.
        {"pipeline/big-page.epub", "ERROR: The book needs more than 96 MB of memory to import, not imported - ", 160, 96},
        // 50,000 pages of 8 bytes in a CHM, zipped: as many documents, each laid out on its own.
        {"pipeline/fragment-pages.zip", "", 96, 0},
        // A progressive JPEG of 8192 x 8192 pixels in an ePub of 2 KB: too costly to check.
        {"pipeline/progressive-picture.epub", "", 16, 0},
        // (bursts/make_bursts.py) One ePub member or CHM page that unpacks to 112 MiB under a
        // ceiling of 128 MiB, one LIT item of 28 MiB under a ceiling of 32 MiB: refused before the
        // heap passes the ceiling by a tenth, whatever the ePub page's one token is.
        {"bursts/epub-word.epub", kOverCeiling128, 140, 128},
        {"bursts/epub-attribute.epub", kOverCeiling128, 140, 128},
        {"bursts/epub-comment.epub", kOverCeiling128, 140, 128},
        {"bursts/epub-entity.epub", kOverCeiling128, 140, 128},
        {"bursts/epub-tag-name.epub", kOverCeiling128, 140, 128},
        {"bursts/epub-data-url.epub", kOverCeiling128, 140, 128},
        {"bursts/lit-one-item.lit", kOverCeiling32, 35, 32},
        // A LIT document of 40 MiB under the same ceiling: a run of blanks between two words, one
        // link's text, one element's own tag name. None is held or written whole at once.
        {"bursts/lit-blank-run.lit", kOverCeiling32, 35, 32},
        {"bursts/lit-long-link.lit", kOverCeiling32, 35, 32},
        {"bursts/lit-long-tag-name.lit", kOverCeiling32, 35, 32},
        {"bursts/chm-one-page.chm", kOverCeiling128, 140, 128},
        // A style sheet of 4 MiB of one rule repeated, in an ePub and in a LIT, under a ceiling of
        // 32 MiB: one rule is kept, the sheet's wide copy is asked for before it is made. A relative
        // link of 3 Mi letters "a/a/.../a" is joined to its folder without a record per segment and
        // filed; one of 8 Mi letters is refused before its copies pass the ceiling.
        {"bursts/epub-sheet.epub", "", 35, 32},
        {"bursts/lit-sheet.lit", "", 35, 32},
        {"bursts/epub-link-slashes.epub", "", 35, 32},
        {"bursts/epub-link.epub", kOverCeiling32, 35, 32},
        // An RTF picture of 12 MiB, a PalmDoc record and a plain text of 24 MiB, each zipped, under
        // a ceiling of 16 MiB: the picture's buffer grows, the record and the text are read only
        // after the heap's check.
        {"bursts/rtf-picture.zip", kOverCeiling16, 18, 16},
        {"bursts/palm-record.zip", kOverCeiling16, 18, 16},
        {"bursts/text-file.zip", kOverCeiling16, 18, 16},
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

    struct Within {
        std::string path;  // the copy imported
        size_t books = 0;  // filed
        int64_t held = 0;  // the heap's peak growth
    };
    // Copies a file of the test data and imports it under a ceiling (0: the machine's own).
    Within RunWithin(const char* underData, int64_t ceilingMiB) {
        const std::filesystem::path source = std::filesystem::path(QIV_TEST_DATA) / underData;
        Within run;
        run.path = temporary / source.filename().string();
        std::filesystem::copy_file(source, run.path, std::filesystem::copy_options::overwrite_existing);
        window.TntMemoLog->clear();
        window.engine.budget.SetCeiling(ceilingMiB << 20);
        {
            const platform::HeapPeakWatch watch;
            run.books = Run(run.path);
            run.held = watch.PeakGrowth();
        }
        window.engine.budget.SetCeiling(0);
        return run;
    }
};

TEST_F(HostileShapes, EachEndsAsABookOrARefusalWithinItsHeap) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.file);
        const auto [path, books, held] = RunWithin(shape.file, shape.ceilingMiB);
        RecordProperty(std::filesystem::path(path).filename().string() + " peak KiB", std::to_string(held >> 10));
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

// A progressive picture holds the coefficients of its whole image while it is checked. One of
// 8192 x 8192 pixels needs more than the check may ever take; one of 3200 x 3200 (some 31 MB)
// fits the check's own limit but not the room a ceiling of 24 MiB leaves, whose figure the
// warning gives: either is left out of its book, which is filed, with a warning that names it,
// and the heap stays within the ceiling.
TEST_F(HostileShapes, APictureTooCostlyToCheckIsLeftOutWithAWarning) {
    struct Case {
        const char* file;
        int64_t ceilingMiB;  // 0: the machine's own
        const char* warning;  // the warning's figure, as a pattern
    };
    const Case cases[] = {
        {"pipeline/progressive-picture.epub", 0, "64"},
        {"pipeline/room-picture.epub", 24, "(1[0-9]|2[0-4])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto [path, books, held] = RunWithin(c.file, c.ceilingMiB);
        EXPECT_EQ(books, 1u);
        EXPECT_THAT(Log(), testing::ContainsRegex(std::string("WARNING: A picture needs more than ") + c.warning +
                                                  " MB of memory to check, left out of the book - "))
            << Log();
        EXPECT_NE(Log().find(path + " (flat.jpg)"), std::string::npos) << Log();
        EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
        if (c.ceilingMiB > 0) {
            EXPECT_LT(held, c.ceilingMiB << 20) << "the heap grew by " << (held >> 20) << " MiB";
        }
    }
}

// A cut ePub whose package names 20,000 documents it lacks: its book is filed, and its log holds
// the damaged archive's line, the first ten missing documents and one line that counts the rest.
TEST_F(HostileShapes, AnEpubNamingManyAbsentDocumentsKeepsItsLogShort) {
    const std::filesystem::path source = std::filesystem::path(QIV_TEST_DATA) / "epub/missing-documents.epub";
    const std::string path = temporary / source.filename().string();
    std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
    window.TntMemoLog->clear();
    EXPECT_EQ(Run(path), 1u);
    std::string expected = "ERROR: ePub archive damaged - " + path + " | OEBPS/cut.xhtml";
    for (int n = 0; n < 10; ++n)
        expected += "\nERROR: ePub member missing from the damaged archive - " + path + " | OEBPS/missing-0000" +
                    std::to_string(n) + ".xhtml";
    expected += "\nERROR: Further lines of this kind left out of the log: 19990 - " + path +
                " (ePub member missing from the damaged archive)";
    // (The run's own line about the languages may come first.)
    const std::string log = Log();
    EXPECT_EQ(log.substr(std::min(log.find("ERROR: ePub"), log.size())), expected);
}

// Esc is answered inside the markup pipeline: while the big page's markup is parsed, while its
// lines are laid out, and between the fragment pages' many documents. Esc is pressed at the first
// look for it once the import has reached that place; the import stops there, with no book and
// no error line, and the run ends as cancelled.
TEST_F(HostileShapes, EscStopsTheImportInsideTheMarkupPipeline) {
    const QivImport& engine = window.engine;
    struct Case {
        const char* what;
        const char* file;
        std::function<bool()> reached;
    };
    const Case cases[] = {
        // Elements stay open on the tokenizer's stack only while it walks a document.
        {"parse", "pipeline/big-page.epub", [&] { return engine.lastElement != nullptr; }},
        // Lines and no book file yet: the line building, the headings, the picture files.
        {"layout", "pipeline/big-page.epub",
         [&] { return engine.firstLine != nullptr && std::filesystem::is_empty(books.Path()); }},
        // Documents laid out and documents still to decode.
        {"documents", "pipeline/fragment-pages.zip",
         [&] { return engine.firstLine != nullptr && engine.firstChunk != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path source = std::filesystem::path(QIV_TEST_DATA) / c.file;
        const std::string path = temporary / source.filename().string();
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        window.TntMemoLog->clear();
        window.SetModalResult(platform::ModalResult::None);
        bool pressed = false;
        shared->host.pressWhen = [&] { return pressed = pressed || c.reached(); };
        EXPECT_EQ(Run(path), 0u);
        shared->host.pressWhen = nullptr;
        EXPECT_TRUE(pressed) << "the import never looked for Esc there";
        EXPECT_EQ(window.GetModalResult(), platform::ModalResult::Cancel);
        EXPECT_EQ(("\n" + Log()).find("\nERROR"), std::string::npos) << Log();
        EXPECT_EQ(engine.firstItem, nullptr);
        EXPECT_TRUE(std::filesystem::is_empty(books.Path())) << "a book, or its temporary file, is left";
    }
}

}  // namespace
