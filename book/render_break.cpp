// Line breaking: the measured word list of one paragraph (or part) becomes lines of words:
// normalised (reformatting, indent, dialogue dash, words hyphenated across breaks joined),
// filled up to the available width (an over-wide word is cut, never hyphenated), sized with
// the paragraph spacing, placed by the alignment, highlighted and mirrored for right to left.

#include <algorithm>
#include <cmath>

#include "book/reformat_text.h"
#include "book/render_parag.h"
#include "common/pictures/canvas_text.h"
#include "common/text/char_tables.h"

namespace {

using Word = QivReformatTextWord;

// A line's gap count stops growing here; whatever follows such a gap is on another line.
constexpr int32_t kMaxGapCount = 1 << 30;

// The units as they stand, a zero unit included (QivWideString's own copies stop at one).
QivWideString Units(const char16_t* units, int32_t count) {
    QivWideString s;
    s.SetLength(count);
    std::copy(units, units + count, s.Data());
    return s;
}

bool IsTextWord(const Word* w) { return w->WordKind == Word::kText && w->PictureNumber < 0; }
bool IsSpaces(const Word* w) { return w->WordKind == Word::kSpaces; }
bool IsBreak(const Word* w) { return w->WordKind == Word::kBreak; }
bool IsPictureWord(const Word* w) { return w->WordKind == Word::kText && w->PictureNumber >= 0; }

bool IsLetter(char16_t c) { return (CharClassFlags[c] & kCharLetter) != 0; }

// Characters that the first-letter highlight passes over to the letter it colours.
bool IsLeadIn(char16_t c) {
    return c == u' ' || c == 0x00A0 || c == u'-' || c == u'.' || c == u'\'' || c == u'"';
}

class LineBreaker {
public:
    LineBreaker(QivRenderParagObject* paragraph, QivReformatText& words)
        : e_(*paragraph->owner), p_(*paragraph), words_(words) {
        const int32_t ls = e_.letterSpacing;
        W_ = int64_t(e_.textWidth) + std::min(0, ls);
        S_ = std::max<int64_t>(1, int64_t(e_.proportional ? e_.spaceWidth : e_.maxCharWidth) + ls);
        int64_t height = e_.viewHeight;
        if (e_.bookPageLayout) {
            for (QivSkinColumnObject* c = e_.skinColumns.First; c; c = c->Next)
                height = std::min<int64_t>(height, c->ScaledHeightValue);
        }
        H_ = std::max<int64_t>(64, height - 2 * int64_t(e_.paragraphSpacing));
        compact_ = e_.bySections && e_.reformat;
        before_ = p_.lastLine;
    }

    void Run(int32_t section) {
        if (e_.reformat ? !NormaliseReformat() : !NormaliseOriginal()) {
            words_.Clear();
            new QivRenderLineObject(&p_);  // no positions, no size
            return;
        }
        Fill();
        words_.Clear();
        if (!FirstNew()) NewLine();  // an empty paragraph keeps one empty line
        MarkStanzas();
        SizeLines();
        PlaceWords();
        Highlight(section);
        FillMissingPositions();
        if (e_.rightToLeft) Mirror();
    }

private:
    // ---- normalising ----------------------------------------------------------------------

    int32_t SpaceCharWidth() const { return std::max(e_.spaceWidth, words_.MinCharWidth); }

    // A character in front of before (appended when null), positioned and styled as its word's
    // first character.
    void InsertChar(Word* w, char16_t code, int32_t width, QivReformatTextChar* before, uint8_t style) {
        auto* c = new QivReformatTextChar(w, code, width, before);
        c->Position = w->StartPosition;
        c->Style = style;
    }

    void TrimSpaces(bool front) {
        for (Word* w; (w = front ? words_.FirstWord : words_.LastWord) && IsSpaces(w);) delete w;
    }

    void TrimNonText(bool front) {
        for (Word* w; (w = front ? words_.FirstWord : words_.LastWord) && w->WordKind != Word::kText;) delete w;
    }

    // The words before and after a break that a hyphen at the line's end divided become one:
    // the word before loses its hyphen and takes the characters of the word after (so a chain
    // of joins costs each character one move), starting at its own start and ending at the
    // other's end. Returns the joined word, or null.
    Word* Join(Word* breakWord) {
        Word* before = breakWord->Prev;
        Word* after = breakWord->Next;
        if (!before || !after || !IsTextWord(before) || !IsTextWord(after) || after->CharCount == 0) return nullptr;
        QivReformatTextChar* hyphen = before->LastChar;
        if (!hyphen || hyphen->Code != u'-' || !hyphen->Prev || !IsLetter(hyphen->Prev->Code)) return nullptr;
        delete hyphen;
        for (QivReformatTextChar* c = after->FirstChar; c; c = c->Next) {
            auto* moved = new QivReformatTextChar(before, c->Code, c->Width);
            moved->Position = c->Position;
            moved->Style = c->Style;
        }
        before->EndPosition = after->EndPosition;
        before->LinkNumber = after->LinkNumber;
        delete after;
        return before;
    }

    bool NormaliseReformat() {
        TrimSpaces(true);
        TrimSpaces(false);
        for (Word* w = words_.FirstWord; w;) {
            if (!IsBreak(w)) {
                w = w->Next;
                continue;
            }
            while (w->Prev && IsSpaces(w->Prev)) delete w->Prev;
            while (w->Next && IsSpaces(w->Next)) delete w->Next;
            Word* joined = e_.joinHyphens ? Join(w) : nullptr;
            if (joined) delete w;  // breaks go below anyway; the next join may start from this word
            w = joined ? joined->Next : w->Next;
        }
        for (Word* w = words_.FirstWord; w;) {
            Word* next = w->Next;
            if (IsBreak(w)) {
                delete w;
            } else if (IsSpaces(w)) {
                w->CharCount = 1;
                w->Width = std::max(1, e_.spaceWidth + e_.letterSpacing);
            }
            w = next;
        }
        if (!words_.FirstWord) return false;
        if (!p_.sectionStart) {
            TrimNonText(true);
            Word* first = words_.FirstWord;
            while (first && !IsTextWord(first)) first = first->Next;
            if (first)
                InsertChar(first, u'\t', SpaceCharWidth(), first->FirstChar, first->FirstChar ? first->FirstChar->Style : 0);
        }
        Indent();
        return true;
    }

    bool NormaliseOriginal() {
        if (Centred()) TrimSpaces(true);
        if (e_.bySections) {
            TrimNonText(true);
            TrimNonText(false);
            Indent();
        } else {
            for (Word* w = words_.FirstWord; w; w = w->Next) {
                for (QivReformatTextChar* c = w->FirstChar; c;) {
                    QivReformatTextChar* next = c->Next;
                    if (c->Code == u'\t') delete c;
                    c = next;
                }
            }
        }
        return true;
    }

    bool Centred() const {
        return e_.alignment != QivRenderParag::kJustified && e_.alignment != QivRenderParag::kLeft;
    }

    // The indent spaces in front of before, in word w.
    void InsertIndent(Word* w, QivReformatTextChar* before, uint8_t style) {
        if (Centred()) return;
        for (int32_t i = 0; i < e_.indent; i++) InsertChar(w, u' ', SpaceCharWidth(), before, style);
    }

    // The indent mark (a leading TAB) becomes the indent; a dialogue dash after it stays on the
    // line with the first word, after the indent and before one space.
    void Indent() {
        Word* first = words_.FirstWord;
        if (!first || !first->FirstChar || first->FirstChar->Code != u'\t') return;
        QivReformatTextChar* tab = first->FirstChar;
        const uint8_t style = tab->Style;
        if (!tab->Next || tab->Next->Code != u'-') {
            InsertIndent(first, tab, style);
            delete tab;
            return;
        }
        delete tab->Next;
        delete tab;
        if (first->CharCount == 0) {
            while (first->Next && IsSpaces(first->Next)) delete first->Next;
            delete first;
        }
        first = words_.FirstWord;
        if (!first || !IsTextWord(first)) {
            first = new Word(&words_, first);
            first->LetterSpacing = e_.letterSpacing;
            first->StartPosition = first->EndPosition = int64_t(p_.start);
        }
        QivReformatTextChar* front = first->FirstChar;
        InsertIndent(first, front, style);
        SetCanvasFontStyle(*e_.canvas, style, first->LinkNumber);
        const int32_t dash = std::max(e_.canvas->CharExtent(u'-').cx, words_.MinCharWidth);
        SetCanvasFontStyle(*e_.canvas, 0, -1);
        InsertChar(first, u'-', dash, front, style);
        InsertChar(first, u' ', SpaceCharWidth(), front, style);
    }

    // ---- filling lines --------------------------------------------------------------------

    QivRenderLineObject* FirstNew() const { return before_ ? before_->next : p_.firstLine; }

    QivRenderLineObject* NewLine() {
        const uint64_t at = p_.lastLine ? p_.lastLine->end : p_.start;
        line_ = new QivRenderLineObject(&p_);
        line_->start = line_->end = at;
        return line_;
    }

    // The line the next word goes on: a new one after a closed line.
    QivRenderLineObject* Current() { return line_ && !closed_ ? line_ : (closed_ = false, NewLine()); }

    // Ends the current line. In spaced filling the spaces after its last word are no gaps (a
    // justified line ends at the text area's edge, a centred one is centred on its words):
    // they leave the line and count as spaces before the next word.
    void Close() {
        if (line_ && !closed_ && !compact_) {
            while (line_->lastWord && line_->lastWord->spaceCount > 0 && line_->lastWord->previous) {
                QivRenderWordObject* spaces = line_->lastWord;
                pendingSpaces_ += spaces->spaceCount;
                line_->gapCount -= std::min(line_->gapCount, spaces->spaceCount);
                delete spaces;
                line_->lastWord->trailingStyle = 255;
            }
        }
        closed_ = true;
    }

    bool LineIsEmpty() const { return !line_ || closed_ || line_->wordCount == 0; }

    // Passes a run of spaces' style to the word before it on the line, so an underline goes on.
    void PassStyle(uint8_t style) {
        if (line_ && !closed_ && line_->lastWord) line_->lastWord->trailingStyle = style;
    }

    void PlaceSpaces(const Word* w, int32_t count) {
        PassStyle(w->Style);
        QivRenderLineObject* line = Current();
        auto* spaces = new QivRenderWordObject(line);
        spaces->spaceCount = count;
        spaces->start = uint64_t(w->StartPosition);
        spaces->end = uint64_t(w->EndPosition);
        line->gapCount = int32_t(std::min<int64_t>(int64_t(line->gapCount) + count, kMaxGapCount));
    }

    // A new word on line from count leading characters of w (all of them when count is the
    // word's character count).
    QivRenderWordObject* Put(QivRenderLineObject* line, Word* w, int32_t count) {
        auto* word = new QivRenderWordObject(line);
        word->spacesBefore = SaturateInt32(pendingSpaces_);
        pendingSpaces_ = 0;
        word->start = uint64_t(w->StartPosition);
        word->end = uint64_t(w->EndPosition);
        word->link = w->LinkNumber;
        word->picture = w->PictureNumber;
        word->color = e_.canvas->GetFont().color;
        word->text.SetLength(count);
        word->styles.Allocate(count);
        int64_t width = 0;
        QivReformatTextChar* c = w->FirstChar;
        for (int32_t i = 0; i < count; i++, c = c->Next) {
            word->text[i] = c->Code;
            word->styles.Data()[i] = c->Style;
            width += w->CharShare(c->Width);
            if (i == count - 1) line->end = uint64_t(c->Position) + 2;
        }
        if (count == 0) line->end = word->end;
        word->width = SaturateInt32(width);
        line->contentWidth = SaturateInt32(int64_t(line->contentWidth) + width);
        return word;
    }

    void PlacePicture(Word* w) {
        if (!LineIsEmpty()) Close();
        Put(Current(), w, 0);
        Close();
    }

    // Gaps that stand between the words already on a line and the next one.
    int64_t Gaps(const QivRenderLineObject* line) const { return compact_ ? line->wordCount : line->gapCount; }

    void PlaceText(Word* w) {
        while (w->CharCount > 0) {
            const int64_t width = w->Width;
            if (LineIsEmpty()) {
                if (width <= W_) {
                    Put(Current(), w, w->CharCount);
                    return;
                }
            } else if (W_ >= width + line_->contentWidth + Gaps(line_) * S_) {
                Put(line_, w, w->CharCount);
                return;
            } else if (width <= W_) {
                Close();
                Put(Current(), w, w->CharCount);
                return;
            }
            CutPiece(w);
        }
    }

    // Takes the leading characters of w that fit on the current line onto it, and starts a new
    // line. The room leaves a space advance for each word already there, and in spaced filling
    // for each space of its gaps, so the piece never ends past the text area.
    void CutPiece(Word* w) {
        QivRenderLineObject* line = Current();
        const int64_t gaps = compact_ ? line->wordCount : std::max(line->wordCount, line->gapCount);
        const int64_t room = W_ - line->contentWidth - gaps * S_;
        int32_t count = 0;
        int64_t used = 0;
        for (QivReformatTextChar* c = w->FirstChar; c && used + w->CharShare(c->Width) <= room; c = c->Next) {
            used += w->CharShare(c->Width);
            count++;
        }
        if (count == 0 && line->wordCount == 0) count = 1;
        if (count > 0) {
            QivRenderWordObject* piece = Put(line, w, count);
            piece->end = line->end;
            for (int32_t i = 0; i < count; i++) delete w->FirstChar;
        }
        Close();
    }

    void Fill() {
        for (Word* w = words_.FirstWord; w; w = w->Next) {
            if (IsSpaces(w)) {
                if (compact_)
                    PassStyle(w->Style);
                else
                    PlaceSpaces(w, w->CharCount);
            } else if (IsBreak(w)) {
                // A break inside a section (spaced filling) is a space; at the end it goes.
                if (w->Next) PlaceSpaces(w, 1);
            } else if (IsPictureWord(w)) {
                PlacePicture(w);
            } else if (w->CharCount > 0) {
                PlaceText(w);
            }
        }
        Close();
    }

    // ---- sizes and places -----------------------------------------------------------------

    void MarkStanzas() {
        for (QivRenderLineObject* line = FirstNew(); line; line = line->next) {
            for (QivRenderWordObject* w = line->firstWord; w && !line->stanza; w = w->next) {
                for (int64_t i = 0; i < w->styles.Size(); i++)
                    if (w->styles.Data()[i] & kStanzaStyleBit) line->stanza = 1;
            }
        }
    }

    // Display size of a picture: the picture scale, held inside the text width and the height
    // limit. A picture without area, or no room at all, shows nothing.
    void SizePicture(QivRenderLineObject* line, const QivRenderWordObject* word) const {
        const QivImageListObject* picture = e_.pictures.Entry(word->picture);
        line->pictureWidth = line->pictureHeight = 0;
        if (!picture || picture->width <= 0 || picture->height <= 0 || W_ <= 0) return;
        const double pw = picture->width;
        const double ph = picture->height;
        double s = e_.pictureScale / 100.0;
        if (double(W_) < pw * s * e_.factor) s = double(W_) / pw / e_.factor;
        if (double(H_) < ph * s) s = std::min(s, double(H_) / ph);
        line->pictureWidth = int32_t(std::floor(pw * s + 0.5));
        line->pictureHeight = int32_t(std::floor(ph * s + 0.5));
    }

    void SizeLines() {
        const int64_t P = e_.paragraphSpacing;
        QivRenderLineObject* first = FirstNew();
        for (QivRenderLineObject* line = first; line; line = line->next) {
            int64_t a = 0;
            int64_t b = 0;
            if (line == first) {
                const QivRenderLineObject* before = PreviousLineInText(line);
                const bool afterStanza = before && before->stanza;
                a = line->stanza ? (afterStanza ? 0 : P) : (afterStanza ? 2 * P : P);
            }
            if (!line->next && !line->stanza) b = P;
            int64_t content = e_.linePitch;
            int64_t height = std::max(1, e_.linePitch + e_.lineInterval);
            if (line->firstWord && line->firstWord->IsPicture()) {
                if (a == 0) a = P;
                if (b == 0) b = P;
                SizePicture(line, line->firstWord);
                content = height = line->pictureHeight;
            }
            line->height = SaturateInt32(a + b + height);
            line->contentTop = SaturateInt32(a);
            line->contentBottom = SaturateInt32(a + content);
        }
    }

    void PlaceCompact(QivRenderLineObject* line, bool justify, int64_t x) {
        const int64_t n = line->wordCount - 1;
        const int64_t free = W_ - line->contentWidth;
        int64_t k = 0;
        for (QivRenderWordObject* w = line->firstWord; w; w = w->next) {
            w->x = SaturateInt32(x);
            x += w->width;
            if (!w->next) break;
            x += justify ? (k + 1) * free / n - k * free / n : S_;
            k++;
        }
    }

    void PlaceSpaced(QivRenderLineObject* line, bool justify, int64_t x) {
        const int64_t gaps = line->gapCount;
        const int64_t free = W_ - line->contentWidth;
        int64_t k = 0;
        for (QivRenderWordObject* w = line->firstWord; w; w = w->next) {
            w->x = SaturateInt32(x);
            if (w->spaceCount > 0) {
                const int64_t c = w->spaceCount;
                x += justify ? (k + c) * free / gaps - k * free / gaps : c * S_;
                k += c;
            } else {
                x += w->width;
            }
        }
    }

    // In spaced filling the runs of spaces leave the line once it is placed; each one's count
    // goes to the word after it.
    void RemoveSpaces(QivRenderLineObject* line) {
        for (QivRenderWordObject* w = line->firstWord; w;) {
            QivRenderWordObject* next = w->next;
            if (w->spaceCount > 0) {
                if (next) next->spacesBefore += w->spaceCount;
                line->gapCount -= std::min(line->gapCount, w->spaceCount);
                delete w;
            }
            w = next;
        }
    }

    void PlaceWords() {
        for (QivRenderLineObject* line = FirstNew(); line; line = line->next) {
            const int64_t gaps = compact_ ? std::max(0, line->wordCount - 1) : line->gapCount;
            const int64_t extent = line->contentWidth + gaps * S_;
            int64_t x = e_.textLeft;
            if (Centred()) x += std::max<int64_t>(0, W_ - extent) / 2;
            const bool justify = e_.alignment == QivRenderParag::kJustified && line->next && gaps > 0;
            if (compact_) {
                PlaceCompact(line, justify, x);
            } else {
                PlaceSpaced(line, justify, x);
                RemoveSpaces(line);
            }
        }
    }

    // ---- highlights -----------------------------------------------------------------------

    QivRenderWordObject* FirstWord() const {
        for (QivRenderLineObject* line = FirstNew(); line; line = line->next)
            if (line->firstWord) return line->firstWord;
        return nullptr;
    }

    static QivRenderWordObject* NextWord(const QivRenderWordObject* w) {
        if (w->next) return w->next;
        for (QivRenderLineObject* line = w->owner->next; line; line = line->next)
            if (line->firstWord) return line->firstWord;
        return nullptr;
    }

    // Splits the first count characters of w off into a word of their own before it.
    QivRenderWordObject* SplitFront(QivRenderWordObject* w, int32_t count) {
        auto* front = new QivRenderWordObject(w->owner, w->previous);
        front->start = w->start;
        front->end = w->end;
        front->link = w->link;
        front->color = w->color;
        front->trailingStyle = 255;
        front->spacesBefore = w->spacesBefore;
        w->spacesBefore = 0;
        front->text = Units(w->text.Data(), count);
        front->styles.Assign(w->styles.Data(), count);
        // Measured as the glyphs are drawn: the indent's blanks in front of a bold or italic
        // letter advance by the plain space width, not by a styled blank's.
        int64_t width = 0;
        for (int32_t i = 0; i < count; i++)
            width += std::max(1, e_.CharAdvance(*e_.canvas, w->text[i], w->styles.Data()[i], w->link) + e_.letterSpacing);
        QivMem rest;
        rest.Assign(w->styles.Data() + count, w->styles.Size() - count);
        w->styles = std::move(rest);
        w->text = Units(w->text.Data() + count, w->text.Length() - count);
        front->x = w->x;
        front->width = SaturateInt32(width);
        w->x = SaturateInt32(int64_t(w->x) + width);
        w->width = SaturateInt32(int64_t(w->width) - width);
        return front;
    }

    // The first letter: leading one-character words are coloured whole until one is a
    // letter; in the first longer word the lead-in up to and including the first letter is
    // split off and coloured.
    void ColourFirstLetter() {
        for (QivRenderWordObject* w = FirstWord(); w; w = NextWord(w)) {
            const int32_t n = w->text.Length();
            if (n == 0) continue;
            if (n == 1) {
                w->color = e_.firstLetterColor;
                if (!IsLeadIn(w->text[0])) return;
                continue;
            }
            int32_t i = 0;
            while (i < n && (IsLeadIn(w->text[i]) || (IsDigit(w->text[i]) && i + 1 < n && IsDigit(w->text[i + 1]))))
                i++;
            if (i + 1 < n)
                SplitFront(w, i + 1)->color = e_.firstLetterColor;
            else
                w->color = e_.firstLetterColor;
            if (i < n) return;
        }
    }

    static bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

    void Highlight(int32_t section) {
        QivOpt* chapter = p_.sectionStart && e_.chapters && section >= 0
                              ? e_.chapters->FindChild(uint32_t(section))
                              : nullptr;
        if (chapter) {
            const int64_t v = chapter->GetInt();
            if (v <= 0) return;
            int64_t count = e_.bySections ? v : v + 1;
            for (QivRenderWordObject* w = FirstWord(); w && count > 0; w = NextWord(w), count--)
                w->color = e_.headingColor;
        } else if (p_.sectionStart || e_.reformat) {
            ColourFirstLetter();
        }
    }

    // ---- last touches ---------------------------------------------------------------------

    void FillMissingPositions() {
        for (QivRenderLineObject* line = FirstNew(); line; line = line->next) {
            if (line->start != kPositionUnset) continue;
            const QivRenderLineObject* from = line->next;
            while (from && from->start == kPositionUnset) from = from->next;
            if (!from) {
                from = line->previous;
                while (from && from->start == kPositionUnset) from = from->previous;
            }
            if (from) line->start = from->start;
        }
    }

    void Mirror() {
        const int64_t axis = W_ + 2 * int64_t(e_.textLeft);
        for (QivRenderLineObject* line = FirstNew(); line; line = line->next)
            for (QivRenderWordObject* w = line->firstWord; w; w = w->next) w->x = SaturateInt32(axis - w->x - w->width);
    }

    QivRenderParag& e_;
    QivRenderParagObject& p_;
    QivReformatText& words_;
    int64_t W_;  // available width
    int64_t S_;  // space advance
    int64_t H_;  // picture height limit
    bool compact_;
    QivRenderLineObject* before_;  // the paragraph's last line before this call
    QivRenderLineObject* line_ = nullptr;
    bool closed_ = false;
    int64_t pendingSpaces_ = 0;  // spaces taken off the end of the line before
};

}  // namespace

void QivRenderParagObject::BreakLines(QivReformatText& words, int32_t section) {
    LineBreaker(this, words).Run(section);
}
