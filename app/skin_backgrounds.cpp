#include "app/skin_backgrounds.h"

#include "book/render_parag.h"
#include "common/pictures/matrix.h"
#include "common/pictures/picture_loaders.h"
#include "common/pictures/pixel_ops.h"
#include "platform/allocation_watch.h"
#include "view/page_painters.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int kCrossWidth = 3;

// Ends painting on the bitmap so that its pixels may be painted by another painter or read.
QImage& Pixels(platform::Bitmap& bitmap) {
    bitmap.GetCanvas().Release();
    return bitmap.Image();
}

// The same for a picture only read (reaching a scan line ends the painting in progress).
const QImage& Finished(const platform::Bitmap& bitmap) {
    if (bitmap.Height() > 0)
        bitmap.ScanLine(0);
    return bitmap.Image();
}

// target becomes a 24-bit copy of source, of its size.
void CopyAs24(const platform::Bitmap& source, platform::Bitmap& target) {
    target.SetPixelFormat(platform::PixelFormat::Bits24);
    target.SetSize(source.Width(), source.Height());
    if (target.Width() == 0 || target.Height() == 0)
        return;
    if (source.Format() == platform::PixelFormat::Bits24) {
        const size_t bytes = size_t(source.Width()) * 3;
        for (int y = 0; y < source.Height(); ++y)
            std::memcpy(target.ScanLine(y), source.ScanLine(y), bytes);
        return;
    }
    QPainter painter(&Pixels(target));
    painter.drawImage(0, 0, Finished(source));
}

// The view size, never negative.
int ViewSide(int32_t side) {
    return std::max(side, 0);
}

}  // namespace

// Each line of the cross covers the pixels whose centres lie within half the pen's width of it,
// found row by row (Qt's painter would hand a large page to its own threads).
void DrawNoSkinBackground(platform::Bitmap& target) {
    const int w = target.Width(), h = target.Height();
    if (w == 0 || h == 0)
        return;
    const double length = std::hypot(double(w), double(h));
    const double reach = kCrossWidth / 2.0 * length / h;  // half the pen's width along a row
    for (int y = 0; y < h; ++y) {
        uint8_t* row = target.ScanLine(y);
        std::memset(row, 0, size_t(w) * 3);
        const double down = (y + 0.5) * w / h;  // the line from (0, 0) to (w, h) at this row
        for (const double centre : {down, w - down}) {
            const int from = std::max(0, int(std::ceil(centre - reach - 0.5)));
            const int to = std::min(w - 1, int(std::floor(centre + reach - 0.5)));
            for (int x = from; x <= to; ++x)
                row[3 * x + 2] = 255;
        }
    }
}

// Row by row from the picture's scan lines: a 1-pixel picture costs no more than a large one.
void TileSkinPicture(const platform::Bitmap& picture, platform::Bitmap& target) {
    const int w = picture.Width(), h = picture.Height();
    if (w < 1 || h < 1 || target.Width() == 0 || target.Height() == 0)
        return;
    platform::Bitmap own;
    const platform::Bitmap* source = &picture;
    if (picture.Format() != platform::PixelFormat::Bits24) {
        CopyAs24(picture, own);
        source = &own;
    }
    const int W = target.Width();
    for (int y = 0; y < target.Height(); ++y) {
        const uint8_t* from = source->ScanLine(y % h);
        uint8_t* to = target.ScanLine(y);
        for (int x = 0; x < W; x += w)
            std::memcpy(to + size_t(x) * 3, from, size_t(std::min(w, W - x)) * 3);
    }
}

void StretchSkinPicture(const platform::Bitmap& picture, platform::Bitmap& target) {
    if (picture.Width() < 1 || picture.Height() < 1 || target.Width() == 0 || target.Height() == 0)
        return;
    QPainter painter(&Pixels(target));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(0, 0, target.Width(), target.Height()), Finished(picture));
}

int32_t BackgroundSkinState(const ViewSkin& skin) {
    if (skin.picture.Width() < 1 || skin.picture.Height() < 1)
        return 0;
    return skin.state;
}

int64_t ScrollBackgroundHeight(int32_t pictureWidth, int32_t pictureHeight, int32_t viewWidth) {
    if (pictureWidth < 1 || pictureHeight < 1 || viewWidth < 1)
        return viewWidth < 1 ? 0 : -1;
    const long double scaled =
        std::floor(static_cast<long double>(pictureHeight) * (static_cast<long double>(viewWidth) / pictureWidth));
    if (scaled > kMaxPictureSide || scaled * viewWidth > static_cast<long double>(kMaxPicturePixels))
        return -1;
    return static_cast<int64_t>(scaled);
}

// ---- SkinBackgrounds ---------------------------------------------------------------------------

SkinBackgrounds::SkinBackgrounds(QivMultiThread& pool, QivMultiThreadGroup& workers, QivMultiThreadGroup& mainThread,
                                 PagePainters& look, QivRenderParag& engine)
    : pool_(pool), workers_(workers), mainThread_(mainThread), look_(look), engine_(engine) {}

SkinBackgrounds::~SkinBackgrounds() {
    pool_.DetachDisp(scalingLink);
}

void SkinBackgrounds::BuildBookSkinBackground() {
    const int W = ViewSide(engine_.viewWidth), H = ViewSide(engine_.viewHeight);
    platform::Bitmap& background = look_.bookBackground;
    const int32_t state = BackgroundSkinState(look_.bookSkin);
    background.SetPixelFormat(platform::PixelFormat::Bits24);
    look_.pageBitmap.SetPixelFormat(platform::PixelFormat::Bits24);
    background.SetSize(W, H);
    look_.pageBitmap.SetSize(W, H);
    if (state == 2)
        StretchSkinPicture(look_.bookSkin.picture, background);
    else if (state == 1)
        TileSkinPicture(look_.bookSkin.picture, background);
    else
        DrawNoSkinBackground(background);
    look_.bookSkinChanged = false;
    RequestScaling(kBookBackgroundTask, state, look_.bookSkin.picture, background);
}

void SkinBackgrounds::BuildScrollSkinBackground() {
    const int W = ViewSide(engine_.viewWidth), H = ViewSide(engine_.viewHeight);
    platform::Bitmap& background = look_.scrollBackground;
    const ViewSkin& skin = look_.scrollSkin;
    int32_t state = BackgroundSkinState(skin);
    int64_t stretchedHeight = 0;
    if (state == 2) {
        stretchedHeight = ScrollBackgroundHeight(skin.picture.Width(), skin.picture.Height(), W);
        if (stretchedHeight < 0)
            state = 0;  // a background that large is not made
    }
    background.SetPixelFormat(platform::PixelFormat::Bits24);
    if (state == 2) {
        background.SetSize(W, int(stretchedHeight));
        StretchSkinPicture(skin.picture, background);
    } else {
        background.SetSize(W, H);
        if (state == 1)
            TileSkinPicture(skin.picture, background);
        else
            DrawNoSkinBackground(background);
    }
    look_.scrollSkinChanged = false;
    RequestScaling(kScrollBackgroundTask, state, skin.picture, background);
}

// A skin of state 0 (or one drawn as such) only cancels the request before it.
void SkinBackgrounds::RequestScaling(BackgroundTaskKind kind, int32_t state, const platform::Bitmap& picture,
                                     const platform::Bitmap& background) {
    pool_.DetachDisp(scalingLink);
    if (state == 0)
        return;
    // The resampling does nothing below 4 x 4: the quick stage stays.
    if (std::min(picture.Width(), picture.Height()) < 4 || std::min(background.Width(), background.Height()) < 4)
        return;
    auto data = std::make_unique<ThreadData_Scale>();
    try {
        // The worker reads its own copy: this thread may replace the skin picture meanwhile.
        CopyAs24(picture, data->picture);
    } catch (const std::bad_alloc&) {
        return;  // the quick stage stays
    }
    data->targetWidth = background.Width();
    data->targetHeight = background.Height();
    QivMultiThreadTask* task = pool_.NewTask(nullptr, &workers_, &ScaleBackgroundTask, this);
    pool_.AddTaskVar(task)->data = data.release();
    task->ownerFlags[0] = kind;
    // The worker must not reach this object, which may be gone before it ends: it finds the
    // group of the follow-up in the task.
    task->ownerFlags[1] = reinterpret_cast<intptr_t>(&mainThread_);
    task->disp = pool_.AttachDisp(scalingLink);
    pool_.SubmitTask(task);
}

namespace {

bool Cancelled(const QivMultiThreadTask* task) {
    return task->disp == nullptr || task->disp->Detached;
}

ThreadData_Scale* ScaleData(const QivMultiThreadTask* task) {
    return task->firstVar ? dynamic_cast<ThreadData_Scale*>(task->firstVar->data) : nullptr;
}

// The three channels of source into result; false when cancelled between channels or refused.
bool ResampleChannels(QivMultiThreadTask* task, platform::Bitmap& source, platform::Bitmap& result) {
    for (int channel = 0; channel < 3; ++channel) {
        QivMatrix from, to;
        if (BitmapChannelToMatrixFailed(&source, channel, from))
            return false;
        to.Init(true, kQivByte, result.Width(), result.Height());
        if (ResampleChannelMatrix(from, to) != 0 || MatrixToBitmapChannelFailed(to, &result, channel))
            return false;
        if (Cancelled(task))
            return false;
    }
    return true;
}

}  // namespace

void SkinBackgrounds::ScaleBackgroundTask(void* backgrounds, QivMultiThreadTask* task) {
    ThreadData_Scale* job = ScaleData(task);
    if (Cancelled(task) || job == nullptr)
        return;
    QivMultiThread& pool = *task->dispatcher;
    auto* mainThread = reinterpret_cast<QivMultiThreadGroup*>(task->ownerFlags[1]);
    QivMultiThreadTask* followUp = nullptr;
    // Memory running out here fails this background alone, not the program.
    platform::RefusableAllocation refusable;
    try {
        followUp = pool.NewTask(task, mainThread, &OnBackgroundScaled, backgrounds);
        QivMultiThreadTaskVar* variable = pool.AddTaskVar(followUp);
        auto* result = new ThreadData_Scale;
        variable->data = result;  // freed with the follow-up
        result->picture.SetPixelFormat(platform::PixelFormat::Bits24);
        result->picture.SetSize(job->targetWidth, job->targetHeight);
        result->targetWidth = job->targetWidth;
        result->targetHeight = job->targetHeight;
        if (ResampleChannels(task, job->picture, result->picture)) {
            pool.SubmitTask(followUp);
            return;
        }
    } catch (const std::bad_alloc&) {
    }
    if (followUp)
        pool.FreeTask(followUp);
}

void SkinBackgrounds::OnBackgroundScaled(void* backgrounds, QivMultiThreadTask* task) {
    const ThreadData_Scale* result = ScaleData(task);
    if (Cancelled(task) || result == nullptr)
        return;
    auto* self = static_cast<SkinBackgrounds*>(backgrounds);
    self->Install(BackgroundTaskKind(task->ownerFlags[0]), result->picture);
}

void SkinBackgrounds::Install(BackgroundTaskKind kind, const platform::Bitmap& result) {
    // The result has the background's size (a new size would have cancelled it): no allocation.
    CopyAs24(result, kind == kBookBackgroundTask ? look_.bookBackground : look_.scrollBackground);
    look_.InvalidateView();
}
