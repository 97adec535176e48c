#include "view/word_glyphs.h"

#include "book/render_parag.h"
#include "view/line_picture.h"

void WordGlyphs::DrawRenderWord(QivRenderWordObject* word) const {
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
