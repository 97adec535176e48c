#pragma once
// "Edit Selected Text": where the reading view's selection lies in the book, and the paragraph
// editor as the main window opens it on that place.

#include <QFont>

#include <cstdint>

class QivParagInfo;
class QivRenderParag;

// The positions of the first and the last selected word that have one, walking the selection
// across lines and paragraphs; false without a selection or when no selected word has one.
bool SelectedPositions(const QivRenderParag& engine, uint64_t& first, uint64_t& last);

// The raw paragraph ("IndexRaw") that holds position: a patch position names its paragraph;
// otherwise 0 before the first entry, count - 1 at or after the last, else the last entry at or
// before it (position 0 stands for the first entry). -1 when the index has fewer than 2 entries.
int32_t RawParagraphOf(QivParagInfo& paragraphs, uint64_t position);

// The paragraph editor as the main window's command opens it.
class SelectionEditor {
public:
    // Shows paragraph `paragraph` of 0 .. lastParagraph modally, the selection's runs from
    // first to last marked, the text in font.
    virtual void EditParagraph(const QFont& font, uint64_t first, uint64_t last, int32_t lastParagraph,
                               int32_t paragraph) = 0;

protected:
    ~SelectionEditor() = default;
};
