// The encoding of the picture and video export, measured in frames a second at 720 x 568.
//
// Encoding alone (the BM_Encode* functions): pages of real prose (Debian's licence texts in
// DejaVu Sans, drawn once before timing) encoded as JPEG 90 files, BMP files, an uncompressed AVI
// and a Motion-JPEG AVI at quality 90; the Motion-JPEG AVI beside `ffmpeg -f rawvideo -pix_fmt
// bgr24 ... -c:v mjpeg -q:v 2` on the same 100 frames (the pages four times; ffmpeg's start-up
// is in its time), the JPEG files beside `cjpeg -quality 90` on the same frames as BMP files
// (one cjpeg run a file, as it is used). Processor time: ours on this thread, the peer's as its process's
// (user and system); counters "engine ms", "<peer> ms" and "<peer>/engine" (above 1: we are
// faster) and "frames/s" of ours.

#include "beside_peer.h"
#include "export/media/avi_codec.h"
#include "platform/forms/qt_ui_thread.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/image_files.h"
#include "tests/support/licence_prose.h"
#include "tests/support/test_files.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::Quote;
using testsupport::TempDir;

constexpr int kWidth = 720;
constexpr int kHeight = 568;
constexpr int kFrames = 25;
constexpr int kVideoFrames = 100;  // the pages four times: ffmpeg's start-up weighs less

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* app = new QApplication(argc, argv);
    static auto* ui = new platform::QtUiThread;
    (void)app;
    (void)ui;
}

double ChildrenSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// kFrames pages of prose, one after another, as the export draws them: dark text on a light
// page with margins.
const std::vector<std::unique_ptr<platform::Bitmap>>& ProsePages() {
    static std::vector<std::unique_ptr<platform::Bitmap>> pages;
    if (!pages.empty()) return pages;
    EnsureApplication();
    std::string prose;
    for (const std::string& paragraph : testsupport::LicenceParagraphs()) prose += paragraph + "\n";
    const QString text = QString::fromStdString(prose);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    qsizetype at = 0;
    for (int n = 0; n < kFrames; ++n) {
        auto page = std::make_unique<platform::Bitmap>(kWidth, kHeight);
        QImage& image = page->Image();
        image.fill(QColor(250, 246, 236));
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(QColor(20, 20, 30));
        const QRect area(20, 20, kWidth - 40, kHeight - 40);
        // About a page's worth of characters; the rest goes to the next page.
        const QString part = text.mid(at, 2600);
        painter.drawText(area, Qt::TextWordWrap, part);
        at = (at + 2600) % std::max<qsizetype>(1, text.size() - 2600);
        painter.end();
        pages.push_back(std::move(page));
    }
    return pages;
}

void SetFramesPerSecond(benchmark::State& state, double seconds) {
    state.counters["frames/s"] = double(state.iterations()) * kFrames / seconds;
}

// ---- encoding ----------------------------------------------------------------------------------

void BM_EncodeMotionJpegAviBesideFfmpeg(benchmark::State& state) {
    const auto& pages = ProsePages();
    TempDir dir;
    {
        std::vector<uint8_t> raw;
        raw.reserve(size_t(kWidth) * kHeight * 3 * kVideoFrames);
        for (int n = 0; n < kVideoFrames; ++n)
            for (int y = 0; y < kHeight; ++y)
                raw.insert(raw.end(), pages[size_t(n % kFrames)]->ScanLine(y),
                           pages[size_t(n % kFrames)]->ScanLine(y) + kWidth * 3);
        testsupport::WriteAll(dir / "frames.raw", raw);
    }
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s " + std::to_string(kWidth) + "x" +
                                std::to_string(kHeight) + " -r 25 -i " + Quote(dir / "frames.raw") +
                                " -c:v mjpeg -q:v 2 " + Quote(dir / "ffmpeg.avi");
    QivAVI list;
    list.Fill();
    QivAVICodec& mjpg = *list.At(1);
    mjpg.quality = 90;
    double ours = 0, peer = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        if (!mjpg.Open(dir / "ours.avi", kWidth, kHeight, 25, 1)) {
            state.SkipWithError(mjpg.ErrorText().c_str());
            return;
        }
        for (int n = 0; n < kVideoFrames; ++n) {
            const platform::Bitmap& page = *pages[size_t(n % kFrames)];
            std::memcpy(mjpg.frameBitmap->ScanLine(0), page.ScanLine(0), size_t(page.BytesPerLine()) * kHeight);
            if (!mjpg.WriteFrame()) {
                state.SkipWithError(mjpg.ErrorText().c_str());
                return;
            }
        }
        mjpg.Close();
        ours += ThreadSeconds() - start;
        const double before = ChildrenSeconds();
        if (testsupport::Run(command) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        peer += ChildrenSeconds() - before;
    }
    SetBesidePeerCounters(state, "ffmpeg", ours, peer);
    state.counters["frames/s"] = double(state.iterations()) * kVideoFrames / ours;
}
BENCHMARK(BM_EncodeMotionJpegAviBesideFfmpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeJpegBesideCjpeg(benchmark::State& state) {
    const auto& pages = ProsePages();
    TempDir dir;
    std::string command;
    for (int n = 0; n < kFrames; ++n) {
        std::string error;
        const std::string bmp = dir / ("in" + std::to_string(n) + ".bmp");
        if (!platform::SaveBmp24(*pages[size_t(n)], bmp, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        command += "cjpeg -quality 90 -outfile " + Quote(dir / ("ref" + std::to_string(n) + ".jpg")) + " " +
                   Quote(bmp) + " && ";
    }
    command += "true";
    double ours = 0, peer = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        for (int n = 0; n < kFrames; ++n) {
            std::string error;
            if (!platform::SaveJpeg(*pages[size_t(n)], 90, dir / ("ours" + std::to_string(n) + ".jpg"), error)) {
                state.SkipWithError(error.c_str());
                return;
            }
        }
        ours += ThreadSeconds() - start;
        const double before = ChildrenSeconds();
        if (testsupport::Run(command) != 0) {
            state.SkipWithError("cjpeg failed");
            return;
        }
        peer += ChildrenSeconds() - before;
    }
    SetBesidePeerCounters(state, "cjpeg", ours, peer);
    SetFramesPerSecond(state, ours);
}
BENCHMARK(BM_EncodeJpegBesideCjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeBmpFiles(benchmark::State& state) {
    const auto& pages = ProsePages();
    TempDir dir;
    double ours = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        for (int n = 0; n < kFrames; ++n) {
            std::string error;
            if (!platform::SaveBmp24(*pages[size_t(n)], dir / ("frame" + std::to_string(n) + ".bmp"), error)) {
                state.SkipWithError(error.c_str());
                return;
            }
        }
        ours += ThreadSeconds() - start;
    }
    SetFramesPerSecond(state, ours);
}
BENCHMARK(BM_EncodeBmpFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeUncompressedAvi(benchmark::State& state) {
    const auto& pages = ProsePages();
    TempDir dir;
    QivAVI list;
    list.Fill();
    QivAVICodec& raw = *list.At(0);
    double ours = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        if (!raw.Open(dir / "raw.avi", kWidth, kHeight, 25, 1)) {
            state.SkipWithError(raw.ErrorText().c_str());
            return;
        }
        for (const auto& page : pages) {
            std::memcpy(raw.frameBitmap->ScanLine(0), page->ScanLine(0), size_t(page->BytesPerLine()) * kHeight);
            if (!raw.WriteFrame()) {
                state.SkipWithError(raw.ErrorText().c_str());
                return;
            }
        }
        raw.Close();
        ours += ThreadSeconds() - start;
    }
    SetFramesPerSecond(state, ours);
}
BENCHMARK(BM_EncodeUncompressedAvi)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
