/*
 * Keeps a set of off-screen surfaces in a doubly linked list and copies rectangles within them or
 * from them to the primary surface. Create must come first; each surface then links itself into
 * its owner's list, and deleting it unlinks it. Drawing goes through Open and Close, which nest on
 * one canvas, while Scroll and the screen copies share Copy. The owner's busyCount covers open
 * canvases and copies in progress.
 */
#include "view/ddraw.h"

#include "platform/gfx/canvas.h"

Qiv_DDraw_Surface::Qiv_DDraw_Surface(Qiv_DDraw* owner, std::unique_ptr<platform::DirectDrawSurface> s)
    : surface(std::move(s)), owner(owner) {
    previous = owner->last;
    (previous ? previous->next : owner->first) = this;
    owner->last = this;
    ++owner->surfaceCount;
}

Qiv_DDraw_Surface::~Qiv_DDraw_Surface() {
    (previous ? previous->next : owner->first) = next;
    (next ? next->previous : owner->last) = previous;
    --owner->surfaceCount;
    // A surface deleted while still open gives back its context and its share of busyCount, as the
    // last Close would have done.
    if (canvas) {
        surface->ReleaseDC();
        canvas = nullptr;
        --owner->busyCount;
    }
    surface.reset();
    if (owner->directDraw)
        owner->directDraw->SurfaceReleased();
}

// A busy display is asked again; a lost surface is restored and the copy left for this frame.
bool Qiv_DDraw_Surface::Copy(platform::DirectDrawSurface& target, int x, int y, const platform::Rect& rect) {
    ++owner->busyCount;
    uint32_t result;
    for (;;) {
        result = target.BltFast(x, y, *surface, rect);
        if (result == platform::kDDErrSurfaceLost) {
            const uint32_t restored = owner->Restore(this);
            if (restored == platform::kDDOk && target.IsLost())
                target.Restore();
            // After a successful restore, result still says surface lost, so the caller learns
            // that nothing was copied.
            if (restored != platform::kDDOk)
                result = restored;
            break;
        }
        if (result != platform::kDDErrWasStillDrawing)
            break;
    }
    while (!surface->IsBltDone()) {
    }
    --owner->busyCount;
    return result != platform::kDDOk;
}

bool Qiv_DDraw_Surface::Scroll(int32_t dy, const platform::Rect& r) {
    // Only rows that stay inside are copied: with top 0, bottom 100 and dy 3, rows 0 to 96 land on
    // 3 to 99, and the top 3 rows keep their old content.
    if (dy > 0)
        return Copy(*surface, r.left, r.top + dy, {r.left, r.top, r.right, r.bottom - dy});
    if (dy < 0)
        return Copy(*surface, r.left, r.top, {r.left, r.top - dy, r.right, r.bottom});
    return false;
}

bool Qiv_DDraw_Surface::CopyToScreen(const platform::Rect& rect) {
    return CopyToScreenAt(rect.left, rect.top, rect);
}

bool Qiv_DDraw_Surface::CopyToScreenAt(int x, int y, const platform::Rect& rect) {
    return !owner->primary || Copy(*owner->primary, x, y, rect);
}

platform::Canvas* Qiv_DDraw_Surface::Open() {
    if (openCount == 0) {
        canvas = surface->GetDC();
        if (!canvas) {
            owner->Restore(this);
            canvas = surface->GetDC();
        }
        if (!canvas)
            return nullptr;
        ++owner->busyCount;
    }
    ++openCount;
    return canvas;
}

void Qiv_DDraw_Surface::Close() {
    // An unmatched call is ignored, and only the outermost one releases the context.
    if (openCount <= 0 || --openCount > 0)
        return;
    surface->ReleaseDC();
    canvas = nullptr;
    --owner->busyCount;
}

int32_t Qiv_DDraw::Create(platform::Bitmap* primaryPixels, platform::Size screen, int32_t count) {
    if (directDraw)
        return 1;
    directDraw = platform::DirectDraw::Create(screen, limits);
    if (!directDraw)
        return 0;
    if (directDraw->SetCooperativeLevelNormal() != platform::kDDOk || !(primary = directDraw->CreatePrimarySurface())) {
        directDraw.reset();
        return 0;
    }
    primary->Attach(primaryPixels, 0, 0);
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<platform::DirectDrawSurface> s = directDraw->CreateOffscreenSurface();
        // Fewer surfaces than asked for are accepted; the count returned tells the caller how many
        // exist.
        if (!s)
            break;
        new Qiv_DDraw_Surface(this, std::move(s));
    }
    return surfaceCount;
}

void Qiv_DDraw::Release() {
    // The destructor moves first on to the next surface, which ends the loop. The display object
    // goes last because that destructor still calls it.
    while (first)
        delete first;
    primary.reset();
    directDraw.reset();
}

uint32_t Qiv_DDraw::Restore(Qiv_DDraw_Surface* surface) {
    const uint32_t result = primary ? primary->Restore() : platform::kDDErrGeneric;
    return result != platform::kDDOk ? result : surface->surface->Restore();
}

void Qiv_DDraw::PlacePrimary(int left, int top) {
    if (primary)
        primary->Attach(&primary->Pixels(), left, top);
}

Qiv_DDraw_Surface* Qiv_DDraw::Surface(int n) const {
    Qiv_DDraw_Surface* s = first;
    for (; s && n > 0; --n)
        s = s->next;
    return s;
}
