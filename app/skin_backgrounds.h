#pragma once
// The backgrounds of the reading view made from the skin pictures: the book view's page
// background and the scroll view's background. Each is made in two stages: a quick one on this
// thread (a plain stretch, tiles, or a black page with a red cross) so that the page can be drawn
// at once, and a resampled one on the task dispatcher's worker, which replaces the quick one
// when it is ready. Every newer request, of either kind, cancels the one before it.

#include "common/threads/multi_thread.h"
#include "platform/gfx/bitmap.h"

#include <cstdint>

class PagePainters;
class QivRenderParag;
struct ViewSkin;

// The job of one scaling task: the picture (the worker's own copy, or the result) and the size
// to scale it to.
class ThreadData_Scale final : public QivMultiThreadTaskVarData {
public:
    platform::Bitmap picture;
    int32_t targetWidth = 0;
    int32_t targetHeight = 0;
};

// The kind word of a scaling task (its first owner flag).
enum BackgroundTaskKind : intptr_t { kBookBackgroundTask = 1, kScrollBackgroundTask = 2 };

// ---- the quick stage, on any 24-bit target of its final size

// Black with a red cross of width 3 from corner to corner.
void DrawNoSkinBackground(platform::Bitmap& target);
// The picture repeated from (0, 0) over the whole target.
void TileSkinPicture(const platform::Bitmap& picture, platform::Bitmap& target);
// The picture stretched over the whole target without smoothing.
void StretchSkinPicture(const platform::Bitmap& picture, platform::Bitmap& target);
// The skin state a background is built by: a picture with a side below 1 counts as no skin
// (tiling it would never end).
int32_t BackgroundSkinState(const ViewSkin& skin);
// The scroll background's height for a picture stretched to the view width:
// floor(pictureHeight x viewWidth / pictureWidth); -1 when that background would pass the
// picture limits (a side above kMaxPictureSide or more than kMaxPicturePixels pixels).
int64_t ScrollBackgroundHeight(int32_t pictureWidth, int32_t pictureHeight, int32_t viewWidth);

class SkinBackgrounds {
public:
    // Requests run in workers, their results are installed by tasks of mainThread into the
    // painters' backgrounds for the engine's view size.
    SkinBackgrounds(QivMultiThread& pool, QivMultiThreadGroup& workers, QivMultiThreadGroup& mainThread,
                    PagePainters& look, QivRenderParag& engine);
    // Cancels the request in progress: its result is never installed.
    ~SkinBackgrounds();
    SkinBackgrounds(const SkinBackgrounds&) = delete;
    SkinBackgrounds& operator=(const SkinBackgrounds&) = delete;

    // The quick stage of the background for the view's size (the book view's page bitmap is
    // sized with it), the kind's skin changed flag cleared, then the scaling request.
    void BuildBookSkinBackground();
    void BuildScrollSkinBackground();

    // The worker's routine: the three channels resampled into a new picture of the target size,
    // handed to a follow-up task on the main thread; nothing when the request was cancelled
    // before or between channels, the resampling refused (a side below 4) or memory ran out.
    static void ScaleBackgroundTask(void* backgrounds, QivMultiThreadTask* task);
    // The follow-up on the main thread: installs the result unless the request was cancelled,
    // and repaints the view.
    static void OnBackgroundScaled(void* backgrounds, QivMultiThreadTask* task);

    // The completion object of the latest request (null when none runs).
    QivMultiThreadLink scalingLink;

private:
    void RequestScaling(BackgroundTaskKind kind, int32_t state, const platform::Bitmap& picture,
                        const platform::Bitmap& background);
    void Install(BackgroundTaskKind kind, const platform::Bitmap& result);

    QivMultiThread& pool_;
    QivMultiThreadGroup& workers_;
    QivMultiThreadGroup& mainThread_;
    PagePainters& look_;
    QivRenderParag& engine_;
};
