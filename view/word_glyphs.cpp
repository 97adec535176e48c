// Word glyphs drawn on demand: when a painter meets a word the engine has not rendered ahead,
// the word is rendered now by the engine's own steps, so that both ways give the same bytes.

#include "view/reading_view.h"

#include "book/render_parag.h"
#include "view/line_picture.h"

void ReadingView::DrawRenderWord(QivRenderWordObject* word) {
    QivRenderLineObject* line = word->owner;
    QivRenderParag& e = *line->owner->owner;
    if (word->IsPicture()) {
        e.ResetRenderer();
        MakeLinePicture(e, line, word->picture, highQualityScaling);
        return;
    }
    // A line without a band has no glyph rows: its words are left as they are.
    if (line->contentBottom <= line->contentTop) {
        e.ResetRenderer();
        return;
    }
    e.RenderWordNow(word);
}
