// Paragraph layout: the atoms of one stored paragraph (or one section) become a measured word
// list, broken into lines once per part between paragraph marks.

#include <algorithm>

#include "book/reformat_text.h"
#include "book/render_parag.h"
#include "common/pictures/canvas_text.h"

namespace {

// A text word stops growing at this width and the next unit starts a new word, so that widths
// stay inside 32 bits; a word this wide is cut across thousands of lines anyway.
constexpr int64_t kMaxWordWidth = int64_t(1) << 30;
// Longer runs of spaces push whatever follows onto a new line just the same.
constexpr int32_t kMaxSpaceRun = 1 << 16;

class AtomLayout {
public:
    AtomLayout(QivRenderParagObject* paragraph, int32_t section)
        : engine_(*paragraph->owner), canvas_(*engine_.canvas), part_(paragraph), section_(section),
          style_(engine_.forcedStyle) {
        words_.MinCharWidth = engine_.proportional ? 0 : engine_.maxCharWidth;
        reader_.stream = engine_.textStream;
        reader_.paragraphs = &engine_.paragraphs;
        reader_.patches = &engine_.patches;
        reader_.Start(paragraph->start, paragraph->end);
    }

    void Run() {
        for (int32_t kind; (kind = reader_.Next(true)) != kAtomEnd;) {
            switch (kind) {
            case kAtomText: AddText(); break;
            case kAtomSpaces: AddSpaces(); break;
            case kAtomBreak: AddBreak(); break;
            case kAtomStyle: ApplyStyle(reader_.value); break;
            case kAtomBlock: AddBlock(); break;
            default: break;
            }
        }
        EndPart(reader_.position);
    }

private:
    QivReformatTextWord* NewWord(int32_t kind, int32_t letterSpacing) {
        auto* word = new QivReformatTextWord(&words_);
        word->WordKind = kind;
        word->LetterSpacing = letterSpacing;
        word->StartPosition = int64_t(reader_.atomStart);
        word->EndPosition = int64_t(reader_.position);
        return word;
    }

    bool Continues(const QivReformatTextWord* word, int32_t width) const {
        // Text never joins a picture word, which has no characters of its own.
        return word && word->WordKind == QivReformatTextWord::kText && word->PictureNumber < 0 &&
               word->LinkNumber == link_ && int64_t(word->Width) + word->CharShare(width) <= kMaxWordWidth;
    }

    void AddText() {
        const QivWideString& text = reader_.text;
        if (text.IsEmpty()) return;
        SetCanvasFontStyle(canvas_, style_, link_);
        QivReformatTextWord* word = words_.LastWord;
        for (int i = 0; i < text.Length(); i++) {
            const int32_t width = std::max(canvas_.CharExtent(text[i]).cx, words_.MinCharWidth);
            if (!Continues(word, width)) {
                word = NewWord(QivReformatTextWord::kText, engine_.letterSpacing);
                word->LinkNumber = link_;
            }
            auto* c = new QivReformatTextChar(word, text[i], width);
            c->Position = int64_t(reader_.atomStart);
            c->Style = style_;
            word->EndPosition = int64_t(reader_.position);
        }
        SetCanvasFontStyle(canvas_, 0, -1);
    }

    void AddSpaces() {
        QivReformatTextWord* word = NewWord(QivReformatTextWord::kSpaces, engine_.letterSpacing);
        word->CharCount = std::min(reader_.count, kMaxSpaceRun);
        word->Width = word->CharCount * std::max(1, engine_.spaceWidth + engine_.letterSpacing);
        word->Style = style_;
    }

    void AddBreak() {
        // A forced style (the reading font's own bold or italic) holds across stored paragraphs.
        style_ = engine_.forcedStyle;
        link_ = -1;
        NewWord(QivReformatTextWord::kBreak, 0)->CharCount = 1;
    }

    void ApplyStyle(int32_t code) {
        static constexpr uint8_t kBits[] = {1, 1, 2, 2, 4, 4, 8, 8};
        if (code < 8) {
            style_ = code % 2 == 0 ? uint8_t(style_ | kBits[code]) : uint8_t(style_ & ~kBits[code]);
        } else if (code == kStyleStanza) {
            style_ |= kStanzaStyleBit;
        } else if (code == kStyleLinkEnd) {
            link_ = -1;
        } else if (code == kStyleParagraphMark) {
            EndPart(reader_.atomStart);
            style_ = 0;
            link_ = -1;
        } else {
            return;  // codes 11 .. 111 mean nothing here
        }
        if (engine_.forceStyle) style_ = engine_.forcedStyle;
    }

    void AddBlock() {
        const uint32_t number = BlockNumber(reader_.block);
        if (reader_.value == kBlockLink) {
            link_ = int32_t(std::min<uint32_t>(number, INT32_MAX));
        } else if (reader_.value == kBlockPicture && number < uint32_t(std::max(engine_.pictures.count, 0))) {
            NewWord(QivReformatTextWord::kText, 0)->PictureNumber = int32_t(number);
        }
    }

    // The words gathered since the last mark become lines of the current part; after the
    // first mark every further group is a part of its own, starting at the mark before it.
    void EndPart(uint64_t markPosition) {
        if (partsSeen_ > 0)
            part_ = QivRenderParagObject::QivRenderParagObjectAfter(&engine_, part_, partStart_);
        partsSeen_++;
        part_->BreakLines(words_, section_);
        partStart_ = markPosition;
    }

    QivRenderParag& engine_;
    platform::Canvas& canvas_;
    QivRenderParagObject* part_;
    int32_t section_;
    uint8_t style_;
    int32_t link_ = -1;
    int32_t partsSeen_ = 0;
    uint64_t partStart_ = 0;
    QivReformatText words_;
    QivTextAtomRead reader_;
};

// Merges the parts back into the paragraph however the layout ends.
struct PartsMerge {
    QivRenderParagObject* paragraph;
    ~PartsMerge() { paragraph->MergeParts(); }
};

}  // namespace

void QivRenderParagObject::Layout(int32_t section) {
    ClearLines();
    if (int64_t(start) >= int64_t(end) || !owner->canvas) {
        new QivRenderLineObject(this);
        return;
    }
    PartsMerge merge{this};
    AtomLayout(this, section).Run();
}
