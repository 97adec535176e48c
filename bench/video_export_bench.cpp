// Frames a second of the picture export at 720 x 568 in Scroll mode over real prose (Debian's
// GPL-3 text, one stored paragraph per paragraph, words and blanks as the import stores them),
// at supersampling factor 1 and 4: each frame drawn, the page stepped, the frame composed and
// written as a JPEG of quality 90, a BMP, a raw AVI frame or a Motion-JPEG AVI frame. Measure
// with a Release build.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "written_book.h"
#include "book/options.h"
#include "book/text_atom.h"
#include "common/base/chunk_stream.h"
#include "common/files/file_system.h"
#include "export/media/avi_codec.h"
#include "export/media/video/picture_job.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "tests/support/factory_options.h"
#include "tests/support/test_files.h"

namespace {

class ProseHost : public VideoRenderHost {
public:
    platform::Font FontFromSettings(int) override { return platform::Font{"DejaVu Sans", -16, 0, platform::kBlack}; }
    int BookSkinState() override { return 0; }
    platform::Bitmap* BookSkinPicture() override { return nullptr; }
    const QivSkinColumn* BookSkinColumns() override { return nullptr; }
};

// The paragraphs of the GPL-3 text: lines joined up to a blank line, words and runs of blanks
// as text and space atoms.
bookfiles::BookContent ProseBook() {
    const std::string text = testsupport::ReadText("/usr/share/common-licenses/GPL-3");
    std::vector<std::string> paragraphs(1);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.find_first_not_of(" \t\r\f") == std::string::npos) {
            if (!paragraphs.back().empty()) paragraphs.emplace_back();
        } else {
            paragraphs.back() += (paragraphs.back().empty() ? "" : " ") + line;
        }
        start = end + 1;
    }
    QivStream stream;
    QivTextAtomWritePatch w{&stream};
    std::vector<uint32_t> lengths;
    int64_t previous = 0;
    for (const std::string& p : paragraphs) {
        if (p.empty()) continue;
        bookfiles::WriteProseLine(w, p);
        w.Write(kAtomBreak, 0, 0, nullptr);
        lengths.push_back(uint32_t(stream.Size() - previous));
        previous = stream.Size();
    }
    bookfiles::BookContent b;
    b.text.resize(size_t(stream.Size()));
    stream.ReadAt(b.text.data(), 0, stream.Size());
    b.indexRaw = bookfiles::Lengths(lengths);
    b.index = bookfiles::Lengths({uint32_t(b.text.size())});
    QivOpt options;
    b.options = bookfiles::RecordBytes(options);
    return b;
}

// format: 0 JPEG 90, 1 BMP, 2 raw AVI, 3 Motion-JPEG AVI; the argument is the factor.
void RenderFrames(benchmark::State& state, int format) {
    testsupport::TempDir dir;
    WriteImportedBook(dir / "book.ibk", ProseBook());
    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"Library"};
    QivLibraryFile book{&library, nullptr, &own, "", QivWideString(platform::FromNativePath(dir / "book.ibk"))};
    QivOptions options;
    testsupport::LoadFactoryDefaults(options);
    options.ScrollAntialiasing = uint8_t(state.range(0) - 1);
    ProseHost host;
    VideoPageRenderer renderer(host, options);
    CodecFrameSink sink;
    QivAVI compressors;
    compressors.Fill();
    if (format >= 2) {
        // The first entry is uncompressed video, the one installed compressor Motion-JPEG.
        sink.codec = compressors.first && format == 3 ? compressors.first->next : compressors.first;
        if (!sink.codec) {
            state.SkipWithError("no such compressor");
            return;
        }
        sink.codec->quality = 90;
    }
    PictureExportJob job(renderer, sink);
    job.settings.ImageFormat = format >= 2 ? 2 : format;
    job.settings.JpegQuality = 90;
    job.settings.MaxFiles = 0;
    VideoFrameSettings frame;
    frame.HeaderPosition = 0;
    renderer.SetUpRun(frame);
    renderer.Book = &book;
    if (renderer.OpenBookFailed()) {
        state.SkipWithError("the book did not open");
        return;
    }
    renderer.glyphs.highQualityScaling = true;
    const QivWideString base(platform::FromNativePath(dir / "out/"));
    ForceFolders(base);
    int32_t n = 0;
    for (auto _ : state) {
        if (renderer.TextEnded()) renderer.PlaceFirstPage();
        renderer.DrawPage();
        renderer.NextPage();
        renderer.ComposeFrame(true, n);
        if (!job.SaveFrame(base, n % 1000)) {
            state.SkipWithError("a frame was not written");
            break;
        }
        n++;
    }
    job.CloseAviFile();
    state.counters["frames/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
}

void BM_RenderJpeg90(benchmark::State& state) { RenderFrames(state, 0); }
void BM_RenderBmp(benchmark::State& state) { RenderFrames(state, 1); }
void BM_RenderRawAvi(benchmark::State& state) { RenderFrames(state, 2); }
void BM_RenderMjpgAvi(benchmark::State& state) { RenderFrames(state, 3); }

BENCHMARK(BM_RenderJpeg90)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderBmp)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderRawAvi)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderMjpgAvi)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
