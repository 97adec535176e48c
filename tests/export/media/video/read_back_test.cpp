// Frames of a real English book (tests/view/data/prose-en.txt, see its SOURCES.md) at 720 x 568
// in DejaVu Sans, read back from the written files by outside tools: tesseract finds the book's
// words in the JPEG frames in order, and Pillow reads the BMP frames as the bitmaps that were
// written.

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "book/options.h"
#include "book/text_atom.h"
#include "common/base/chunk_stream.h"
#include "export/media/video/picture_job.h"
#include "tests/support/book_files.h"
#include "tests/support/factory_options.h"
#include "tests/support/test_files.h"

namespace {

// Renders a short book to picture files through the export job and compares what outside programs
// get out of those files with what went in. EnglishBook builds the book and, on the way, the list
// of words expected back. FrameRun ties that book to the renderer, the sink and the job, and each
// test picks the picture format by number, runs the job and lists the result folder. The host
// gives a fixed font and no skin.
class DejaVuHost : public VideoRenderHost {
public:
    platform::Font FontFromSettings(int) override { return platform::Font{"DejaVu Sans", -20, 0, platform::kBlack}; }
    int BookSkinState() override { return 0; }
    platform::Bitmap* BookSkinPicture() override { return nullptr; }
    const QivSkinColumn* BookSkinColumns() override { return nullptr; }
};

// The book's words: letters and digits only, lower case.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    // The added blank ends the last word, since a word is stored only when a separator follows it.
    for (char c : text + " ") {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += char(std::tolower(static_cast<unsigned char>(c)));
        } else if (!isspace(static_cast<unsigned char>(c)) && c != '-' && c != '"' && c != '\'') {
            // Other punctuation is dropped without ending the word: "a.m." gives "am", while
            // "well-known" gives "well" and "known".
            continue;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// The first paragraphs of the prose, words and blanks as the import stores them (text and
// space atoms).
bookfiles::BookContent EnglishBook(int paragraphs, std::vector<std::string>& words) {
    const std::string text = testsupport::ReadText(std::string(QIV_SOURCE_DIR) + "/tests/view/data/prose-en.txt");
    QivStream stream;
    QivTextAtomWritePatch w{&stream};
    std::vector<uint32_t> lengths;
    int64_t previous = 0;
    std::istringstream lines(text);
    // The paragraph count is tested before the next line is read, and empty lines do not count
    // towards it.
    for (std::string line; int(lengths.size()) < paragraphs && std::getline(lines, line);) {
        if (line.empty()) continue;
        for (const std::string& word : Words(line)) words.push_back(word);
        bookfiles::WriteProseLine(w, line);
        w.Write(kAtomBreak, 0, 0, nullptr);
        // Taken after the break atom is written, so each length includes its break and the lengths
        // add up to the stream size.
        lengths.push_back(uint32_t(stream.Size() - previous));
        previous = stream.Size();
    }
    bookfiles::BookContent b = bookfiles::TextBook({});
    b.text.resize(size_t(stream.Size()));
    stream.ReadAt(b.text.data(), 0, stream.Size());
    // One length per paragraph here, against a single length for the whole text in index.
    b.indexRaw = bookfiles::Lengths(lengths);
    b.index = bookfiles::Lengths({uint32_t(b.text.size())});
    return b;
}

struct FrameRun {
    explicit FrameRun(int format) {
        testsupport::LoadFactoryDefaults(options);
        // Set after the factory defaults are loaded, so that loading them cannot replace it.
        options.ScrollAntialiasing = 1;
        job.ExportFolder = testsupport::WidePath(out.Path().string());
        job.namePattern = QivWideString(u"%T");
        job.settings.ImageFormat = format;
        job.settings.JpegQuality = 90;
        job.settings.MaxFiles = 0;
        job.settings.BlankBefore = 0;
        job.settings.BlankAfter = 0;
        frame.HeaderPosition = 0;
        book.book.title = QivWideString(u"Book");
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(out.Path() / "Book")) files.push_back(e.path().string());
        // A directory is listed in no fixed order; the tests rely on the sorted names following
        // the order of the frames.
        std::sort(files.begin(), files.end());
        return files;
    }

    // Members are built in the order they are declared: words must exist before book, whose
    // initializer fills it, and host, options, renderer and sink before whatever is constructed
    // from them.
    std::vector<std::string> words;
    bookfiles::OneBook book{EnglishBook(3, words)};
    testsupport::TempDir out;
    QivOptions options;
    DejaVuHost host;
    VideoPageRenderer renderer{host, options};
    CodecFrameSink sink;
    PictureExportJob job{renderer, sink};
    VideoFrameSettings frame;
};

// How many of want appear in got in the same order (a longest common subsequence).
size_t InOrder(const std::vector<std::string>& want, const std::vector<std::string>& got) {
    std::vector<size_t> row(got.size() + 1, 0), next(got.size() + 1, 0);
    for (size_t i = 0; i < want.size(); i++) {
        // With want a b c and got a x c, the row ends as 0 1 1 1 after a, the same after b, and 0
        // 1 1 2 after c, so the result is 2.
        for (size_t j = 0; j < got.size(); j++)
            next[j + 1] = want[i] == got[j] ? row[j] + 1 : std::max(row[j + 1], next[j]);
        // The old row can be reused uncleared: its entries are overwritten from left to right
        // before they are read, and entry 0 stays 0.
        std::swap(row, next);
    }
    return row[got.size()];
}

TEST(VideoReadBack, TesseractReadsTheWordsOfTheJpegFramesInOrder) {
    if (testsupport::Run("command -v tesseract >/dev/null 2>&1") != 0) GTEST_SKIP() << "tesseract is not installed";
    FrameRun run(0);
    ASSERT_TRUE(run.job.RunExport({&run.book.book}, run.frame)) << run.job.failure.English();
    const std::vector<std::string> files = run.Files();
    // With a single frame the order of words across files would go untested.
    ASSERT_GE(files.size(), 2u);
    std::vector<std::string> read;
    for (const std::string& file : files) {
        const std::string text = testsupport::CaptureText("tesseract '" + file + "' stdout -l eng 2>/dev/null");
        for (const std::string& w : Words(text)) read.push_back(w);
    }
    const size_t found = InOrder(run.words, read);
    // Whole-number form of 95 %: of 200 words at least 190 must be found. Extra words that
    // tesseract reports do not lower the count.
    EXPECT_GE(found * 100, run.words.size() * 95) << found << " of " << run.words.size() << " words";
}

TEST(VideoReadBack, PillowReadsTheBmpFramesAsWritten) {
    FrameRun run(1);
    // Each frame's pixels as they left the renderer, beside its file.
    std::vector<std::vector<uint8_t>> frames;
    // Copies the pixels during the run, because the renderer has one FrameBitmap for all frames.
    // The test needs exactly one call for each file written.
    run.job.progress.stageProgress = [&](double, bool) {
        platform::Bitmap& f = run.renderer.FrameBitmap;
        std::vector<uint8_t> rgb;
        for (int y = 0; y < f.Height(); y++)
            for (int x = 0; x < f.Width(); x++) {
                const uint8_t* p = f.ScanLine(y) + 3 * x;
                // The bitmap holds blue, green, red; the order is turned round to match the RGB
                // bytes from Pillow.
                rgb.insert(rgb.end(), {p[2], p[1], p[0]});
            }
        frames.push_back(std::move(rgb));
    };
    ASSERT_TRUE(run.job.RunExport({&run.book.book}, run.frame)) << run.job.failure.English();
    const std::vector<std::string> files = run.Files();
    ASSERT_EQ(files.size(), frames.size());
    for (size_t i = 0; i < files.size(); i++) {
        const std::string raw = files[i] + ".rgb";
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before Python opens it.
        std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(frames[i].data()),
                                                   std::streamsize(frames[i].size()));
        const std::string check = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                  "im = Image.open(sys.argv[1]); "
                                  "print(im.size, im.mode, im.convert('RGB').tobytes() == open(sys.argv[2], 'rb').read())\" '" +
                                  files[i] + "' '" + raw + "'";
        EXPECT_EQ(testsupport::CaptureText(check), "(720, 568) RGB True\n") << files[i];
    }
}

}  // namespace
