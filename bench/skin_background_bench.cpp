// A skin change on a 1920 x 1080 view from a 1600 x 1000 JPEG (made at start from a smooth
// picture with noise, quality 90): the quick background (the plain stretch the page is drawn on
// at once) and the resampled one as the worker makes it and this thread installs it (wall time:
// the work runs on the task dispatcher's worker), each beside ImageMagick resizing the same JPEG
// with the Catmull-Rom filter (`convert x.jpg -filter Catrom -resize 1920x1080! rgb:-`, a process
// of its own: its time includes its start and its decoding); and DecodeImageStream of that JPEG
// beside `convert x.jpg rgb:-`. Needs ImageMagick's convert on the path; run it offscreen.
//
// Counters (beside_peer.h): engine ms, convert ms and convert/engine per iteration.

#include <benchmark/benchmark.h>

#include "app/skin_backgrounds.h"
#include "beside_peer.h"
#include "tests/support/test_files.h"
#include "tests/view/view_fixture.h"
#include "view/line_picture.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

using namespace view_fixture;

namespace {

constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;
constexpr int kPictureWidth = 1600;
constexpr int kPictureHeight = 1000;

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "skin_background_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The JPEG's bytes, also written to a file for convert.
struct Jpeg {
    Jpeg() {
        QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB888);
        std::mt19937 noise(48);
        for (int y = 0; y < kPictureHeight; ++y) {
            uchar* p = image.scanLine(y);
            for (int x = 0; x < kPictureWidth; ++x, p += 3) {
                const int n = int(noise() % 24);
                p[0] = uchar((x * 255 / kPictureWidth + n) % 256);
                p[1] = uchar((y * 255 / kPictureHeight + n) % 256);
                p[2] = uchar(((x + y) / 12 + n) % 256);
            }
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        testsupport::WriteAll(path, bytes.constData(), size_t(bytes.size()));
    }
    // convert's wall time for the arguments between the file and the output.
    double Convert(const std::string& arguments) const {
        const double start = WallSeconds();
        if (std::system(("convert " + path + " " + arguments + " rgb:- > /dev/null").c_str()) != 0) return -1;
        return WallSeconds() - start;
    }
    testsupport::TempDir dir;
    std::string path = dir / "skin.jpg";
    QByteArray bytes;
};

const Jpeg& TheJpeg() {
    static Jpeg* jpeg = new Jpeg;
    return *jpeg;
}

// The view over an empty book with the JPEG as its book skin picture, and a dispatcher as the
// main window has it: one worker, the worker group and the group of this thread.
struct SkinRig : BookViewRig {
    SkinRig() : BookViewRig([](text_fixture::TextBuilder& b) { b.Text(u"x").Break(); }) {
        book.engine.viewWidth = kViewWidth;
        book.engine.viewHeight = kViewHeight;
        auto* picture = new QivImageListObject(&book.engine.pictures);
        picture->kind = kPictureJpeg;
        const QByteArray& bytes = TheJpeg().bytes;
        picture->picture.Assign(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
        DecodeImageStream(book.engine, view.painters().bookSkin.picture, 0, kPictureWidth, kPictureHeight, false);
        view.painters().bookSkin.state = 2;
        new QivMultiThreadItem(&pool, 0);
        mainThread = new QivMultiThreadGroup(&pool, -256, 0);
        workers = new QivMultiThreadGroup(&pool, 256, 0);
        backgrounds = std::make_unique<SkinBackgrounds>(pool, *workers, *mainThread, view.painters(), book.engine);
    }
    ~SkinRig() {
        backgrounds.reset();
        pool.Shutdown();
    }
    // Runs this thread's tasks until the request has ended.
    void WaitForInstall() {
        while (backgrounds->scalingLink.disp.load() != nullptr) pool.RunForegroundTasks();
    }

    QivMultiThread pool;
    QivMultiThreadGroup* mainThread;
    QivMultiThreadGroup* workers;
    std::unique_ptr<SkinBackgrounds> backgrounds;
};

const char* const kResize = "-filter Catrom -resize 1920x1080!";

void BM_SkinChangeQuickBackground(benchmark::State& state) {
    EnsureApplication();
    SkinRig rig;
    PagePainters& look = rig.view.painters();
    double engine = 0, convert = 0;
    for (auto _ : state) {
        const double start = WallSeconds();
        look.bookBackground.SetSize(kViewWidth, kViewHeight);
        StretchSkinPicture(look.bookSkin.picture, look.bookBackground);
        engine += WallSeconds() - start;
        convert += TheJpeg().Convert(kResize);
    }
    SetBesidePeerCounters(state, "convert", engine, convert);
}

void BM_SkinChangeInstalledResampled(benchmark::State& state) {
    EnsureApplication();
    SkinRig rig;
    double engine = 0, convert = 0;
    for (auto _ : state) {
        const double start = WallSeconds();
        rig.backgrounds->BuildBookSkinBackground();
        rig.WaitForInstall();
        engine += WallSeconds() - start;
        convert += TheJpeg().Convert(kResize);
    }
    SetBesidePeerCounters(state, "convert", engine, convert);
}

void BM_DecodeImageStreamJpeg(benchmark::State& state) {
    EnsureApplication();
    SkinRig rig;
    platform::Bitmap decoded;
    double engine = 0, convert = 0;
    for (auto _ : state) {
        const double start = WallSeconds();
        DecodeImageStream(rig.book.engine, decoded, 0, kPictureWidth, kPictureHeight, false);
        engine += WallSeconds() - start;
        convert += TheJpeg().Convert("");
    }
    SetBesidePeerCounters(state, "convert", engine, convert);
}

BENCHMARK(BM_SkinChangeQuickBackground)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SkinChangeInstalledResampled)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DecodeImageStreamJpeg)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
