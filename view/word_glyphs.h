#pragma once
// Word glyphs drawn on demand: when a painter meets a word the engine has not rendered ahead,
// the word is rendered now by the engine's own steps, so that both ways give the same bytes.

class QivRenderWordObject;

class WordGlyphs {
public:
    // Renders the word now: a text word's glyphs as the engine renders them ahead, or the
    // picture of a picture word's line.
    void DrawRenderWord(QivRenderWordObject* word) const;

    // Pictures are scaled with the smoother filter (the display settings set it).
    bool highQualityScaling = false;
};
