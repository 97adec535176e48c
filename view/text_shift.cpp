/*
 * Shifts the laid-out text by placing one end line anew through MoveLineTo; the target row is
 * summed in 64 bits and saturated, and without that line nothing moves.
 */
#include "view/text_shift.h"

#include "book/render_parag.h"

void MoveFirstLineBy(QivRenderParag& engine, int64_t d) {
    if (QivRenderLineObject* line = engine.firstParag ? engine.firstParag->firstLine : nullptr)
        engine.MoveLineTo(line, SaturateInt32(int64_t(line->y) + d), true);
}

void ShiftText(QivRenderParag& engine, int32_t dy, bool dropHidden) {
    if (dy == 0 || !engine.lastParag || !engine.lastParag->lastLine)
        return;
    QivRenderLineObject* line = engine.lastParag->lastLine;
    engine.MoveLineTo(line, SaturateInt32(int64_t(line->y) + dy), dropHidden);
}
