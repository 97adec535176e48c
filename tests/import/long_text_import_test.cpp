// Long and oversized texts: files past the import's size limit are refused before any reader
// opens them; a long plain text goes through the pipeline a piece at a time, making the book the
// whole text makes, in memory that does not grow with the text's items, with the file bar moving
// and Esc stopping it; words of many letters on one long line cost about what prose costs.

#include <QEvent>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <thread>

#include "archive_writers.h"
#include "format_import_fixture.h"
#include "long_text_shapes.h"
#include "platform/heap_use.h"
#include "tests/support/speech_output.h"

namespace {

using namespace formatimport;

using longtext::ProseText;

// Calls back whenever the import window's file bar is painted, with its filled width.
class FileBarWatch : public QObject {
public:
    FileBarWatch(TAA_Import& window, std::function<void(int position)> seen) : window_(window), seen_(std::move(seen)) {
        window_.PaintBoxProgressFile->installEventFilter(this);
    }
    ~FileBarWatch() override { window_.PaintBoxProgressFile->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_.PaintBoxProgressFile && event->type() == QEvent::Paint) seen_(window_.FileProgress());
        return false;
    }

private:
    TAA_Import& window_;
    std::function<void(int)> seen_;
};

class LongTextImport : public FormatImport {
protected:
    // The book of the text in pieces of at most units characters; empty when none was made.
    std::string ImportText(const std::string& name, const std::string& text, int units) {
        const std::string path = temporary / name;
        testsupport::WriteAll(path, text);
        window.pieceUnits = units;
        return Import(path);
    }
};

TEST_F(LongTextImport, FilesPastTheSizeLimitAreRefusedBeforeAnyReaderOpensThem) {
    for (const char* name : {"big.txt", "big.fb2", "big.rtf", "big.doc", "big.epub", "big.pdb", "big"}) {
        SCOPED_TRACE(name);
        window.TntMemoLog->clear();
        // Sparse: the size alone refuses it; a reader that read it would take a gigabyte.
        const std::string path = temporary / name;
        testsupport::WriteAll(path, std::string());
        std::filesystem::resize_file(path, uintmax_t(kImportWholeFileLimit));
        EXPECT_EQ(Import(path), "");
        EXPECT_EQ(Log(), "ERROR: File too large - " + path);
        std::filesystem::remove(path);
    }
    EXPECT_TRUE(std::filesystem::is_empty(books.Path()));
}

TEST_F(LongTextImport, PiecesMakeTheBookOfTheWholeText) {
    struct Case {
        const char* what;
        std::string text;
        bool sameBook;  // else the same words, with a paragraph start where a piece began
    };
    const Case cases[] = {
        {"paragraphs between empty lines, CR LF", ProseText(120000, "\r\n", true), true},
        {"paragraphs between empty lines, LF", ProseText(120000, "\n", true), true},
        {"no empty line", ProseText(60000, "\n", false), false},
        {"no line end at all", ProseText(60000, "\n", false, false), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string whole = ImportText("whole.txt", c.text, std::numeric_limits<int>::max());
        ASSERT_FALSE(whole.empty()) << Log();
        int shown = 0, last = -1;
        bool forward = true;
        const FileBarWatch watch(window, [&](int position) {
            if (position <= 0) return;  // hidden, or the source copy starting
            forward = forward && position >= last;
            last = position;
            shown += position > 0 && position < window.PaintBoxProgressFile->width();
        });
        const std::string pieces = ImportText("pieces.txt", c.text, 4096);
        ASSERT_FALSE(pieces.empty()) << Log();
        EXPECT_EQ(Log(), "");
        EXPECT_GT(shown, 3) << "the file bar moves from piece to piece";
        EXPECT_TRUE(forward);
        EXPECT_EQ(window.FileProgress(), -1) << "and is hidden at the end";

        OpenedBook a(whole), b(pieces);
        const auto letters = [](OpenedBook& book) { return book.Record(u"PubInfo")->GetChildTextAnsi(49, ""); };
        EXPECT_EQ(letters(a), letters(b));
        EXPECT_EQ(LetterRuns(a.PlainText()), LetterRuns(b.PlainText()));
        if (c.sameBook) {
            for (const char16_t* entry : {u"Text", u"Index", u"IndexRaw", u"Original", u"Options"})
                EXPECT_TRUE(a.Entry(entry) == b.Entry(entry)) << platform::ToNativePath(entry);
            const auto previews = [](OpenedBook& book) {
                std::vector<std::u16string> texts;
                const std::unique_ptr<QivOpt> record = book.Record(u"PubInfo");
                const QivOpt* list = record->FindChild(96);
                for (uint32_t i = 0; list != nullptr && i < uint32_t(list->ChildCount()); i++)
                    texts.push_back(list->GetChildTextWide(i, u""));
                return texts;
            };
            EXPECT_EQ(previews(a), previews(b));
            EXPECT_EQ(previews(b).size(), 300u) << "gathered over the pieces";
        }
    }
}

// The live heap's highest point while the import runs, above where it stood before.
size_t PeakRise(const std::function<void()>& import) {
    const size_t before = testsupport::LiveHeapBytes();
    std::atomic<size_t> peak{before};
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak.load(), testsupport::LiveHeapBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    import();
    done = true;
    sampler.join();
    return std::max(peak.load(), testsupport::LiveHeapBytes()) - before;
}

// What the import holds grows with the text by its bytes (the file read, and decoded into the
// engine), not by the 25 and more bytes a character that its decoded items take: the rise of the
// peak from a text to one twice as long, per added byte.
TEST_F(LongTextImport, MemoryGrowsByAFixedMultipleOfTheText) {
    shared->host.diskCacheBytes = int64_t(1) << 20;
    shared->host.options.SetChildInt(39, 0);  // no source copy in the book
    const size_t n = size_t(1) << 20;
    size_t rise[2] = {};
    for (int k = 0; k < 2; k++) {
        const std::string text = ProseText(n << k, "\n", true);
        rise[k] = PeakRise([&] { EXPECT_FALSE(ImportText("text.txt", text, 16384).empty()) << Log(); });
    }
    shared->host.diskCacheBytes = int64_t(16) << 20;
    const double perByte = (double(rise[1]) - double(rise[0])) / double(n);
    EXPECT_LE(perByte, 4.0) << "peak rise " << rise[0] << " bytes for 1 MiB, " << rise[1] << " for 2 MiB";
}

// Words of many letters on one long line cost the import about what prose costs per character
// (at most twice), as text (read in pieces) and as markup (read whole): the heap's growth while
// each is imported (every allocation seen under a sanitizer), beside prose of the same size
// taking the same route. The book keeps the words whole and the letters in order.
TEST_F(LongTextImport, LongWordsCostAboutWhatProseCostsPerCharacter) {
    const size_t n = size_t(1) << 20;
    struct Case {
        const char* what;
        std::string text;
        bool markup;
        bool wholeWords;  // else one run of letters, cut into lines
    };
    const Case cases[] = {
        {"words of 200 letters", longtext::LongWordsText(n, 200), false, true},
        {"one run of letters", longtext::LongWordsText(n, n), false, false},
        {"words of 200 letters in a paragraph", longtext::LongWordsText(n, 200), true, true},
        {"one run of letters in a paragraph", longtext::LongWordsText(n, n), true, false},
    };
    // The growth of the import of the text (as a page with a paragraph per line for markup), and
    // the book.
    const auto import = [&](const std::string& text, bool markup, std::string& book) {
        const std::string path = temporary / (markup ? "text.html" : "text.txt");
        testsupport::WriteAll(path, markup ? longtext::HtmlPage(text) : text);
        const platform::HeapPeakWatch watch;
        book = Import(path);
        return watch.PeakGrowth();
    };
    std::string book;
    const int64_t prose[2] = {import(ProseText(n, "\n", true), false, book),
                              import(ProseText(n, "\n", true), true, book)};
    RecordProperty("prose KiB", std::to_string(prose[0] >> 10));
    RecordProperty("prose in paragraphs KiB", std::to_string(prose[1] >> 10));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t grown = import(c.text, c.markup, book);
        ASSERT_FALSE(book.empty()) << Log();
        RecordProperty(std::string(c.what) + " KiB", std::to_string(grown >> 10));
        EXPECT_LE(grown, 2 * prose[c.markup]) << "prose of the same size: " << (prose[c.markup] >> 10) << " KiB, "
                                              << (grown >> 10) << " KiB";
        const std::vector<std::u16string> source = LetterRuns(QString::fromUtf8(c.text).toStdU16String());
        const std::vector<std::u16string> read = LetterRuns(OpenedBook(book).PlainText());
        if (c.wholeWords) {
            EXPECT_TRUE(read == source);
        } else {
            ASSERT_EQ(source.size(), 1u);
            std::u16string joined;
            for (const std::u16string& run : read) joined += run;
            EXPECT_TRUE(joined == source[0]);
        }
    }
}

TEST_F(LongTextImport, EscStopsALongTextWithoutABookOrALine) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> write;
    };
    const Case cases[] = {
        {"in a later piece", [](const std::string& path) { testsupport::WriteAll(path, ProseText(300000, "\n", true)); }},
        {"while the file is read",
         [](const std::string& path) {
             testsupport::WriteAll(path, std::string());
             std::filesystem::resize_file(path, uintmax_t(48) << 20);  // read in pieces
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.TntMemoLog->clear();
        window.SetModalResult(platform::ModalResult::None);
        shared->host.pressed = false;
        window.pieceUnits = 4096;
        int highest = 0;
        const FileBarWatch watch(window, [&](int position) {
            highest = std::max(highest, position);
            // Esc once the bar has passed a tenth.
            if (position > window.PaintBoxProgressFile->width() / 10) shared->host.pressed = true;
        });
        const std::string path = temporary / "long.txt";
        c.write(path);
        EXPECT_EQ(Import(path), "");
        EXPECT_EQ(Log(), "");
        EXPECT_LT(highest, window.PaintBoxProgressFile->width() / 2) << "stopped early in the file";
        EXPECT_EQ(window.GetModalResult(), platform::ModalResult::Cancel) << "the run ends cancelled";
        EXPECT_EQ(window.FileProgress(), -1);
        EXPECT_EQ(window.engine.firstItem, nullptr);
        EXPECT_EQ(window.engine.firstChunk, nullptr);
    }
    EXPECT_TRUE(std::filesystem::is_empty(books.Path()));
}

// Any file below folder whose name holds part.
bool HoldsFileNamed(const std::filesystem::path& folder, const std::string& part) {
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().find(part) != std::string::npos)
            return true;
    return false;
}

// A ZIP member of 200 MiB of text (the test writes the archive: 16 KiB of prose repeated,
// deflated to some megabytes): while it is unpacked, and while its text is imported, the file bar
// shows how far it is, and Esc stops it at the piece in hand (the bar moves no further), leaving
// no temporary file, no book and no line.
TEST_F(LongTextImport, EscStopsALargeZipMemberWhileItIsUnpackedOrImported) {
    testsupport::TempDir sources;
    const std::string zip = sources / "big.zip";
    archivewriters::WriteZipOfRepeats(zip, "big.txt", ProseText(16384, "\n", true), uint32_t(200) << 20);
    enum class Phase { kUnpacking, kImporting };
    // The ZIP reader writes the member under a temporary name beside its place; the import
    // reads it under its own name.
    const auto phaseNow = [&] {
        return HoldsFileNamed(temporary.Path(), ".big.txt.") ? Phase::kUnpacking : Phase::kImporting;
    };
    for (const Phase phase : {Phase::kUnpacking, Phase::kImporting}) {
        SCOPED_TRACE(phase == Phase::kUnpacking ? "while unpacked" : "while imported");
        window.TntMemoLog->clear();
        window.SetModalResult(platform::ModalResult::None);
        shared->host.pressed = false;
        std::vector<int> shownInPhase;
        int pressedAt = -1;
        int movedAfter = 0;  // paints of a fuller bar after Esc
        std::chrono::steady_clock::time_point pressedTime{};
        const FileBarWatch watch(window, [&](int position) {
            if (shared->host.pressed) {
                movedAfter += position > pressedAt;
                return;
            }
            if (position <= 0 || phaseNow() != phase)
                return;
            shownInPhase.push_back(position);
            if (position > window.PaintBoxProgressFile->width() / 10) {
                shared->host.pressed = true;
                pressedAt = position;
                pressedTime = std::chrono::steady_clock::now();
            }
        });
        window.ImportFileOrArchive(testsupport::WidePath(zip), QivWideString(), testsupport::WidePath(zip));
        const auto stopped = std::chrono::steady_clock::now();
        ASSERT_TRUE(shared->host.pressed) << "the file bar never passed a tenth in this phase; " << Log();
        EXPECT_GE(shownInPhase.size(), 2u) << "the file bar moves";
        EXPECT_TRUE(std::is_sorted(shownInPhase.begin(), shownInPhase.end()));
        EXPECT_EQ(movedAfter, 0) << "the work went on after Esc";
        std::printf("%s: stopped %.3f s after Esc\n", phase == Phase::kUnpacking ? "unpacking" : "importing",
                    std::chrono::duration<double>(stopped - pressedTime).count());
        EXPECT_EQ(Log(), "");
        EXPECT_EQ(window.GetModalResult(), platform::ModalResult::Cancel);
        EXPECT_EQ(window.FileProgress(), -1);
        EXPECT_TRUE(std::filesystem::is_empty(temporary.Path())) << "a temporary file is left";
        EXPECT_TRUE(std::filesystem::is_empty(books.Path())) << "a book, or its temporary file, is left";
        EXPECT_TRUE(filing.calls.empty());
    }
}

// The source kept in the book is copied in after the text, in pieces of 1 MiB under a file bar
// of its own (shown from its start once the text's bar is hidden): Esc while it is copied stops
// the copy at the piece in hand, leaving no book, no hidden book file, no line and no filing.
TEST_F(LongTextImport, EscStopsTheCopyOfTheSourceIntoTheBook) {
    const std::string path = temporary / "long.txt";
    testsupport::WriteAll(path, ProseText(size_t(4) << 20, "\n", true));
    bool textShown = false, copying = false;
    int pressedAt = -1;
    int movedAfter = 0;  // paints of a fuller bar after Esc
    const FileBarWatch watch(window, [&](int position) {
        if (shared->host.pressed) {
            movedAfter += position > pressedAt;
            return;
        }
        if (position < 0 && textShown) copying = true;
        textShown = textShown || position > 0;
        if (copying && position > window.PaintBoxProgressFile->width() / 10) {
            shared->host.pressed = true;
            pressedAt = position;
        }
    });
    EXPECT_EQ(Import(path), "");
    ASSERT_TRUE(shared->host.pressed) << "the copy's file bar never passed a tenth; " << Log();
    EXPECT_EQ(movedAfter, 0) << "the copy went on after Esc";
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(window.GetModalResult(), platform::ModalResult::Cancel);
    EXPECT_EQ(window.FileProgress(), -1);
    EXPECT_TRUE(std::filesystem::is_empty(books.Path())) << "a book, or its hidden file, is left";
    EXPECT_TRUE(filing.calls.empty());
}

}  // namespace
