// The skin backgrounds of the reading view: the quick stage as pixels, the scroll background's
// size and its limits, and the resampled background that the main window's task dispatcher
// makes on its worker and installs on this thread.

#include "app/main_form.h"
#include "app/skin_backgrounds.h"
#include "common/pictures/pixel_ops.h"
#include "main_window_rig.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr platform::Color kRed = platform::RgbColor(255, 0, 0);
constexpr platform::Color kBlack = platform::RgbColor(0, 0, 0);

platform::Color PixelAt(const platform::Bitmap& b, int x, int y) {
    const uint8_t* p = b.ScanLine(y) + 3 * x;
    return platform::RgbColor(p[2], p[1], p[0]);
}

void SetPixel(platform::Bitmap& b, int x, int y, platform::Color c) {
    uint8_t* p = b.ScanLine(y) + 3 * x;
    p[0] = uint8_t(platform::BlueOf(c));
    p[1] = uint8_t(platform::GreenOf(c));
    p[2] = uint8_t(platform::RedOf(c));
}

// A 24-bit picture whose pixel (x, y) is colour(x, y).
template <class Colour>
void Paint(platform::Bitmap& b, int w, int h, Colour colour) {
    b.SetPixelFormat(platform::PixelFormat::Bits24);
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) SetPixel(b, x, y, colour(x, y));
}

// Four quarters: red, green above; blue, white below.
platform::Color Quarter(int x, int y, int w, int h) {
    static const platform::Color colours[4] = {kRed, platform::RgbColor(0, 255, 0), platform::RgbColor(0, 0, 255),
                                               platform::RgbColor(255, 255, 255)};
    return colours[(y * 2 >= h ? 2 : 0) + (x * 2 >= w ? 1 : 0)];
}

void Load(platform::Bitmap& b, const std::string& name) {
    const QImage image = QImage(QString::fromStdString(std::string(QIV_TEST_DATA) + "/" + name))
                             .convertToFormat(QImage::Format_BGR888);
    ASSERT_FALSE(image.isNull()) << name;
    b.SetPixelFormat(platform::PixelFormat::Bits24);
    b.SetSize(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) std::memcpy(b.ScanLine(y), image.constScanLine(y), size_t(image.width()) * 3);
}

bool SameBytes(const platform::Bitmap& a, const platform::Bitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * 3) != 0) return false;
    return true;
}

// The largest difference of one channel byte between two pictures of one size.
int LargestDifference(const platform::Bitmap& a, const platform::Bitmap& b) {
    int largest = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int i = 0; i < a.Width() * 3; ++i) largest = std::max(largest, std::abs(a.ScanLine(y)[i] - b.ScanLine(y)[i]));
    return largest;
}

// What ResampleBitmap24 makes of the picture at width x height.
void Resampled(platform::Bitmap& picture, int width, int height, platform::Bitmap& out) {
    out.SetPixelFormat(platform::PixelFormat::Bits24);
    out.SetSize(width, height);
    ASSERT_EQ(ResampleBitmap24(&picture, &out), 0);
}

// The black page with the red cross: corners and centre red, pixels 4 away from both diagonals
// (here on the middles of the edges, inside) black.
void ExpectNoSkinPage(const platform::Bitmap& b, const std::string& name) {
    SCOPED_TRACE(name);
    const int w = b.Width(), h = b.Height();
    ASSERT_GT(w, 20);
    ASSERT_GT(h, 20);
    const struct {
        int x, y;
        platform::Color colour;
    } pixels[] = {
        {0, 0, kRed}, {w - 1, 0, kRed}, {0, h - 1, kRed}, {w - 1, h - 1, kRed}, {w / 2, h / 2, kRed},
        {w / 2, 4, kBlack}, {w / 2, h - 5, kBlack}, {4, h / 2, kBlack}, {w - 5, h / 2, kBlack},
    };
    for (const auto& p : pixels) EXPECT_EQ(PixelAt(b, p.x, p.y), p.colour) << p.x << ", " << p.y;
}

// ---- the quick stage on offscreen bitmaps -------------------------------------------------------

TEST(SkinBackgroundQuickStage, NoSkinIsABlackPageWithARedCrossOfWidthThree) {
    platform::Bitmap page(40, 30);
    DrawNoSkinBackground(page);
    ExpectNoSkinPage(page, "40 x 30");
    // Width 3: the pixels beside the diagonal's pixel are red too, the 3rd one over is not.
    EXPECT_EQ(PixelAt(page, 21, 15), kRed);
    EXPECT_EQ(PixelAt(page, 19, 15), kRed);
    EXPECT_EQ(PixelAt(page, 20, 19), kBlack);
}

TEST(SkinBackgroundQuickStage, TilesFromTheTopLeftCornerInEveryPictureFormat) {
    for (platform::PixelFormat format : {platform::PixelFormat::Bits24, platform::PixelFormat::Bits32}) {
        platform::Bitmap picture;
        Paint(picture, 3, 2, [](int x, int y) { return platform::RgbColor(40 * x, 100 * y, 7); });
        picture.SetPixelFormat(format);
        platform::Bitmap target(8, 5);
        TileSkinPicture(picture, target);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(PixelAt(target, x, y), platform::RgbColor(40 * (x % 3), 100 * (y % 2), 7)) << x << ", " << y;
    }
}

TEST(SkinBackgroundQuickStage, StretchesThePictureOverTheWholeTarget) {
    platform::Bitmap picture;
    Paint(picture, 2, 2, [](int x, int y) { return Quarter(x, y, 2, 2); });
    platform::Bitmap target(8, 6);
    StretchSkinPicture(picture, target);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(PixelAt(target, x, y), Quarter(x, y, 8, 6)) << x << ", " << y;
}

TEST(SkinBackgroundQuickStage, ScrollBackgroundHeightAndItsLimits) {
    const struct {
        int32_t w, h, view;
        int64_t height;  // -1: not made, state 0 drawn
    } cases[] = {
        {400, 300, 800, 600},
        {3, 10, 10, 33},              // 33.33...
        {32767, 1, 3840, 0},
        {1024, 16383, 2048, 32766},   // 67 104 768 pixels: inside both limits
        {1024, 16384, 2048, -1},      // 32768 rows
        {2048, 16384, 4097, -1},      // 32776 rows
        {4096, 8192, 8200, -1},       // 16400 rows, 134 480 000 pixels
        {128, 32767, 3840, -1},       // asked for 11 GB
        {1, 32767, 3840, -1},
        {0, 10, 800, -1},
        {10, 10, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScrollBackgroundHeight(c.w, c.h, c.view), c.height) << c.w << " x " << c.h << " on " << c.view;
}

// ---- with the main window's task dispatcher and its worker ------------------------------------------

struct Window : apptest::ShownMainWindow {
    TAA_Main& m = *main;
    SkinBackgrounds& backgrounds = *m.backgrounds();
    PagePainters& look = m.view->painters();

    void ViewSize(int w, int h) {
        m.engine.viewWidth = w;
        m.engine.viewHeight = h;
    }
    bool JobsLeft() {
        QivSpinLockGuard guard;
        m.pool.Lock(guard);
        const bool left = !m.pool.disps.empty();
        SpinLockRelease(guard);
        return left;
    }
    bool WorkerBusy() { return m.pool.busyWorkers.load() > 0; }
    // Until the dispatcher holds no job: what the worker handed over is installed.
    void Settle() {
        QElapsedTimer clock;
        clock.start();
        while (JobsLeft()) {
            ASSERT_LT(clock.elapsed(), 180000) << "the scaling never ended";
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        QCoreApplication::processEvents();
    }
};

TEST(SkinBackgroundTask, NoSkinDrawsTheCrossedBlackPageAndStartsNoTask) {
    Window w;
    w.ViewSize(64, 48);
    w.look.bookSkin.state = 0;
    w.look.bookSkinChanged = true;
    w.backgrounds.BuildBookSkinBackground();
    EXPECT_FALSE(w.JobsLeft());
    EXPECT_EQ(w.backgrounds.scalingLink.disp.load(), nullptr);
    EXPECT_FALSE(w.look.bookSkinChanged);
    EXPECT_EQ(w.look.pageBitmap.Width(), 64);
    EXPECT_EQ(w.look.pageBitmap.Height(), 48);
    ExpectNoSkinPage(w.look.bookBackground, "book, state 0");
}

TEST(SkinBackgroundTask, InstallsTheResampledPictureByteForByteCloseToImageMagick) {
    Window w;
    w.ViewSize(60, 45);
    Load(w.look.bookSkin.picture, "skin-96x72.png");
    w.look.bookSkin.state = 2;
    w.backgrounds.BuildBookSkinBackground();
    platform::Bitmap quick;
    Paint(quick, 60, 45, [&](int x, int y) { return PixelAt(w.look.bookBackground, x, y); });
    w.Settle();
    platform::Bitmap want, imageMagick;
    Resampled(w.look.bookSkin.picture, 60, 45, want);
    EXPECT_TRUE(SameBytes(w.look.bookBackground, want));
    EXPECT_FALSE(SameBytes(w.look.bookBackground, quick)) << "the quick stage was replaced";
    // ImageMagick's Catmull-Rom filter weighs points where this averages areas with the spline:
    // on this picture no byte differs by more than 5.
    Load(imageMagick, "skin-96x72-catrom-60x45.png");
    EXPECT_LE(LargestDifference(w.look.bookBackground, imageMagick), 5);
}

// The first request is cancelled by the second: its result never lands, whether the second
// one's result replaces the quick stage or (an error picture of 3 x 3, which the resampling
// refuses) the tiles stay.
TEST(SkinBackgroundTask, TwoChangesInQuickSuccessionInstallOnlyTheSecond) {
    for (bool secondIsResampled : {true, false}) {
        SCOPED_TRACE(secondIsResampled ? "resampled" : "tiles");
        Window w;
        w.ViewSize(60, 45);
        Load(w.look.bookSkin.picture, "skin-96x72.png");
        w.look.bookSkin.state = 2;
        w.backgrounds.BuildBookSkinBackground();
        platform::Bitmap want;
        if (secondIsResampled) {
            Paint(w.look.bookSkin.picture, 96, 72, [](int x, int y) { return Quarter(x, y, 96, 72); });
            w.backgrounds.BuildBookSkinBackground();
            Resampled(w.look.bookSkin.picture, 60, 45, want);
        } else {
            Paint(w.look.bookSkin.picture, 3, 3, [](int x, int y) { return Quarter(x, y, 3, 3); });
            w.look.bookSkin.state = 1;
            w.backgrounds.BuildBookSkinBackground();
            Paint(want, 60, 45, [](int x, int y) { return Quarter(x % 3, y % 3, 3, 3); });
        }
        w.Settle();
        EXPECT_TRUE(SameBytes(w.look.bookBackground, want));
    }
}

// The error picture (state 1) tiles at once; the task then stretches it over the background.
TEST(SkinBackgroundTask, TheErrorPictureTilesAtOnceThenIsStretched) {
    Window w;
    w.ViewSize(64, 48);
    w.look.scrollSkin.state = 1;
    Paint(w.look.scrollSkin.picture, 8, 6, [](int x, int y) { return Quarter(x, y, 8, 6); });
    w.backgrounds.BuildScrollSkinBackground();
    ASSERT_EQ(w.look.scrollBackground.Width(), 64);
    ASSERT_EQ(w.look.scrollBackground.Height(), 48);
    EXPECT_EQ(PixelAt(w.look.scrollBackground, 48, 36), Quarter(0, 0, 8, 6)) << "tiled";
    w.Settle();
    // At the centre of each quarter its colour, within the spline's overshoot.
    for (const auto& [x, y] : {std::pair{16, 12}, {48, 12}, {16, 36}, {48, 36}}) {
        const platform::Color got = PixelAt(w.look.scrollBackground, x, y), want = Quarter(x, y, 64, 48);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), 8) << x << ", " << y;
    }
}

TEST(SkinBackgroundTask, ScrollBackgroundSizesAndTheMendedOnes) {
    const struct {
        const char* name;
        int pictureWidth, pictureHeight;
        int state;
        int viewWidth, viewHeight;
        int width, height;
        bool crossedPage;  // the black page with the red cross, no task
    } cases[] = {
        {"400 x 300 on 800", 400, 300, 2, 800, 100, 800, 600, false},
        {"128 x 32767 on 3840 asks too much", 128, 32767, 2, 3840, 50, 3840, 50, true},
        {"a picture without pixels", 0, 0, 2, 100, 50, 100, 50, true},
        {"a picture without pixels as error picture", 0, 0, 1, 100, 50, 100, 50, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.ViewSize(c.viewWidth, c.viewHeight);
        Paint(w.look.scrollSkin.picture, c.pictureWidth, c.pictureHeight,
              [](int x, int y) { return platform::RgbColor(x % 256, y % 256, 90); });
        w.look.scrollSkin.state = c.state;
        w.backgrounds.BuildScrollSkinBackground();
        EXPECT_EQ(w.look.scrollBackground.Width(), c.width);
        EXPECT_EQ(w.look.scrollBackground.Height(), c.height);
        EXPECT_EQ(w.JobsLeft(), !c.crossedPage);
        if (c.crossedPage) ExpectNoSkinPage(w.look.scrollBackground, c.name);
        w.Settle();
        EXPECT_EQ(w.look.scrollBackground.Width(), c.width) << "installed";
        EXPECT_EQ(w.look.scrollBackground.Height(), c.height) << "installed";
    }
}

// A 1-pixel-wide error picture as high as the decoders allow tiles at once, and the resampling
// refuses it (below 4 pixels): the tiles stay.
TEST(SkinBackgroundTask, AOnePixelWideErrorPictureStaysTiled) {
    Window w;
    w.ViewSize(3840, 50);
    Paint(w.look.scrollSkin.picture, 1, 32767, [](int, int y) { return platform::RgbColor(y % 256, 1, 2); });
    w.look.scrollSkin.state = 1;
    w.backgrounds.BuildScrollSkinBackground();
    EXPECT_FALSE(w.JobsLeft());
    for (int x : {0, 1, 3839}) EXPECT_EQ(PixelAt(w.look.scrollBackground, x, 49), platform::RgbColor(49, 1, 2));
}

// A request cancelled while the worker resamples is dropped at the next channel: nothing is
// installed, and the follow-up and its result are freed (AddressSanitizer reports a leak).
TEST(SkinBackgroundTask, ARequestCancelledWhileItRunsInstallsNothing) {
    Window w;
    w.ViewSize(640, 400);
    Paint(w.look.bookSkin.picture, 2400, 1500, [](int x, int y) { return platform::RgbColor(x % 256, y % 256, 60); });
    w.look.bookSkin.state = 2;
    w.backgrounds.BuildBookSkinBackground();
    QElapsedTimer clock;
    clock.start();
    while (!w.WorkerBusy() && clock.elapsed() < 10000) QThread::usleep(100);
    ASSERT_TRUE(w.JobsLeft()) << "the worker ended before it was cancelled";
    w.look.bookSkin.state = 0;
    w.backgrounds.BuildBookSkinBackground();
    w.Settle();
    ExpectNoSkinPage(w.look.bookBackground, "after the cancelled request");
}

// The worker's routine on its own: a result it cannot allocate, a target the resampling refuses
// and a request cancelled before it starts leave nothing for this thread to install.
TEST(SkinBackgroundTask, TheWorkerHandsNothingOverWhenItCannotScale) {
    const struct {
        const char* name;
        int targetWidth, targetHeight;
        bool cancelled;
    } cases[] = {
        {"a result that cannot be allocated", 1 << 28, 4, false},
        {"a target below 4 x 4", 3, 40, false},
        {"a cancelled request", 40, 40, true},
    };
    Window w;
    QivMultiThread& pool = w.m.pool;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QivMultiThreadDisp disp;  // the request's completion object, outside the dispatcher's list
        disp.Detached = c.cancelled;
        QivMultiThreadTask* task = pool.NewTask(nullptr, w.m.workerGroup, &SkinBackgrounds::ScaleBackgroundTask, nullptr);
        auto* job = new ThreadData_Scale;
        pool.AddTaskVar(task)->data = job;
        Paint(job->picture, 8, 8, [](int x, int y) { return platform::RgbColor(x, y, 0); });
        job->targetWidth = c.targetWidth;
        job->targetHeight = c.targetHeight;
        task->ownerFlags[0] = kBookBackgroundTask;
        task->ownerFlags[1] = reinterpret_cast<intptr_t>(w.m.mainThreadGroup);
        task->disp = &disp;
        SkinBackgrounds::ScaleBackgroundTask(nullptr, task);
        QivSpinLockGuard guard;
        pool.Lock(guard);
        EXPECT_EQ(w.m.mainThreadGroup->queue.first, nullptr);
        SpinLockRelease(guard);
        EXPECT_EQ(disp.count, 0) << "no follow-up submitted";
        pool.FreeTask(task);
    }
}

}  // namespace
