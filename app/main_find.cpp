#include "app/main_find.h"

#include "app/find_form.h"
#include "book/bookmark.h"
#include "book/parag_info.h"
#include "book/render_parag.h"
#include "book/text_atom.h"
#include "common/text/wide_text.h"
#include "common/threads/progress.h"
#include "platform/forms/form.h"
#include "view/view_navigation.h"

#include <QComboBox>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr int kProgressMaximum = 256;

bool Blank(const QivWideString& text) {
    for (int i = 0; i < text.Length(); ++i)
        if (text[i] > u' ')
            return false;
    return true;
}

}  // namespace

// The text runs of the book read in order with one run of look-ahead: the steps of a search mostly
// go on where the last one stopped, and then the walk goes on instead of starting afresh (which
// locates the paragraph again). Each call answers as FindNextTextRun and ReadNextTextRun would.
class RunCursor {
public:
    explicit RunCursor(QivRenderParag& engine) {
        reader_.stream = engine.textStream;
        reader_.paragraphs = &engine.paragraphs;
        reader_.patches = &engine.patches;
    }

    // Where the first text run at or after from begins; limit when none comes before it.
    uint64_t FindNext(uint64_t from, uint64_t limit) {
        Peek(from, limit);
        return hasRun_ ? runStart_ : limit;
    }
    // The first text run at or after from (empty when none), valid until the next call; from
    // moves after it, or to where reading stopped.
    const QivWideString& Read(uint64_t& from, uint64_t limit) {
        static const QivWideString kNone;
        Peek(from, limit);
        from = at_ = runEnd_;
        peeked_ = false;
        return hasRun_ ? reader_.text : kNone;
    }

private:
    void Peek(uint64_t from, uint64_t limit) {
        // A step from the start of the run looked at reads that run.
        const bool atPeekedRun = peeked_ && hasRun_ && from == runStart_;
        if (!started_ || (from != at_ && !atPeekedRun) || limit != reader_.limit) {
            reader_.Start(from, limit);
            started_ = true;
            at_ = from;
            peeked_ = false;
        }
        if (peeked_)
            return;
        int32_t kind;
        do kind = reader_.Next(true);
        while (kind != kAtomText && kind != kAtomEnd);
        hasRun_ = kind == kAtomText;
        runStart_ = reader_.atomStart;
        runEnd_ = reader_.position;
        peeked_ = true;
    }

    QivTextAtomRead reader_;
    bool started_ = false;
    bool peeked_ = false;
    bool hasRun_ = false;
    uint64_t at_ = 0;  // where the caller stands: before the peeked run
    uint64_t runStart_ = 0;
    uint64_t runEnd_ = 0;
};

bool FindWordMissing(const QivWideString& findWord, const QivWideString& textWord) {
    return WideFindNoCase(textWord.Data(), textWord.Length(), findWord.Data(), findWord.Length(), 1) <= 0;
}

MainFind::MainFind(platform::Form& window, QivRenderParag& engine, ViewNavigation& navigation,
                   std::function<void()> repaintPanel)
    : window_(window), engine_(engine), navigation_(navigation), repaintPanel_(std::move(repaintPanel)) {}

void MainFind::FindWithDialog(TAA_Find& dialog) {
    if (dialog.ShowFind() != platform::ModalResult::Ok)
        return;
    StartFind(QivWideString(std::u16string_view(dialog.TntComboBox1->currentText().toStdU16String())));
}

// A phrase without words is not looked for: it would "match" the next text run and leave no
// place to go on from.
void MainFind::StartFind(const QivWideString& phrase) {
    if (!engine_.firstScreenLine || !engine_.textStream)
        return;
    const int64_t top = navigation_.GetTopPosition();
    const int64_t first = navigation_.BookStart(), end = navigation_.BookEnd();
    if (top < first || top >= end)
        return;
    find.SetPhrase(phrase);
    if (find.Words.empty())
        return;
    int64_t* p = find.Positions;
    p[kFindSearch] = p[kFindStart] = p[kFindProgressStart] = top;
    p[kFindEnd] = end;
    p[kFindFirst] = first;
    find.State = kFindForward;
    started = true;
    FindInBook();
}

void MainFind::Forget() {
    find.Clear();
    find.State = kFindForward;
    started = false;
}

int64_t MainFind::Ordinal(uint64_t position) {
    if (!QivIsPatchPosition(int64_t(position)))
        return int64_t(position);
    const QivParagInfoObject* entry = engine_.paragraphs.Entry(QivPatchParagraph(int64_t(position)));
    return entry ? int64_t(entry->position) : 0;
}

// A run of blanks (the tab that opens an imported paragraph) holds no find word: a phrase goes
// on across it, as it goes on across a paragraph break.
const QivWideString& MainFind::ReadWord(RunCursor& runs, uint64_t& position, int64_t limit) {
    for (;;) {
        const QivWideString& text = runs.Read(position, uint64_t(limit));
        if (text.IsEmpty() || !Blank(text) || Ordinal(position) >= limit)
            return text;
    }
}

void MainFind::FindInBook() {
    if (!started || !engine_.textStream || navigation_.BookStart() >= navigation_.BookEnd())
        return;
    int64_t* p = find.Positions;
    const int64_t first = p[kFindFirst], end = p[kFindEnd], start = p[kFindStart];
    if (first >= end)
        return;
    QivProgress progress(&window_, kProgressMaximum, window_.GetText("FindText"));
    const double scale = double(kProgressMaximum) / double(end - first);
    RunCursor runs(engine_);
    auto run = [&](uint64_t limit, uint64_t from) { return runs.FindNext(from, limit); };
    for (;;) {
        uint64_t cur = uint64_t(p[kFindSearch]);
        uint64_t hit = uint64_t(start);
        std::optional<uint64_t> next;
        int64_t reached = -1;
        // To the next text run; past the end the search goes on from the book's start.
        if (find.State == kFindForward) {
            cur = hit = run(uint64_t(end), cur);
            if (Ordinal(cur) >= end) {
                cur = uint64_t(first);
                find.State = kFindWrapped;
            }
        }
        if (find.State == kFindWrapped) {
            cur = hit = run(uint64_t(start), cur);
            if (Ordinal(cur) >= start) {
                next = cur = uint64_t(start);
                find.State = kFindDone;
            }
        }
        bool matched = find.State != kFindDone;
        for (size_t w = 0; matched && w < find.Words.size(); ++w) {
            const bool forward = find.State == kFindForward;
            reached = forward ? Ordinal(cur) - start : (end - start) + (Ordinal(cur) - first);
            const QivWideString& text = ReadWord(runs, cur, forward ? end : start);
            if (forward) {
                // The phrase may go on at the book's start.
                if (Ordinal(cur) >= end) {
                    cur = uint64_t(first);
                    find.State = kFindWrapped;
                }
            } else if (Ordinal(cur) >= start) {
                next = cur = uint64_t(start);
                find.State = kFindDone;
                matched = false;
                break;
            }
            if (!next)
                next = cur;
            matched = !FindWordMissing(find.Words[w], text);
        }
        if (matched) {
            p[kFindSearch] = int64_t(*next);
            ShowHit(hit, cur);
            return;
        }
        p[kFindSearch] = int64_t(*next);
        if (find.State == kFindDone) {
            ShowNoHit(hit);
            return;
        }
        if (reached != -1)
            progress.Step(int(std::clamp(std::floor(double(reached - first) * scale), 0.0, double(kProgressMaximum))));
    }
}

// JumpTo repaints the view: the selection made here shows with it.
void MainFind::ShowHit(uint64_t hit, uint64_t after) {
    navigation_.JumpTo(int64_t(hit), false);
    engine_.rangeFirst = engine_.rangeLast = nullptr;
    if (QivRenderWordObject* word = WordAt(hit)) {
        engine_.rangeFirst = engine_.rangeLast = word;
        ExtendSelection(word, after);
    }
    repaintPanel_();
}

void MainFind::ShowNoHit(uint64_t hit) {
    navigation_.JumpTo(int64_t(hit), true);
    engine_.rangeFirst = engine_.rangeLast = nullptr;
    repaintPanel_();
}

// The layout gives a paragraph's first word the paragraph's start, which lies before the atoms
// that open the paragraph: the word at the hit is the last one at or below it.
QivRenderWordObject* MainFind::WordAt(uint64_t hit) {
    const int64_t at = Ordinal(hit);
    for (QivRenderParagObject* paragraph = engine_.firstParag; paragraph; paragraph = paragraph->next) {
        if (!(Ordinal(paragraph->start) <= at && at < Ordinal(paragraph->end)))
            continue;
        QivRenderWordObject* found = nullptr;
        for (QivRenderLineObject* line = paragraph->firstLine; line; line = line->next)
            for (QivRenderWordObject* word = line->firstWord; word; word = word->next) {
                if (word->start == hit)
                    return word;
                // The first piece of a divided run.
                if (word->start != kPositionUnset && AtOrBelow(word->start, hit) &&
                    !(found && found->start == word->start))
                    found = word;
            }
        return found;
    }
    return nullptr;
}

bool MainFind::AtOrBelow(uint64_t position, uint64_t limit) {
    if (QivIsPatchPosition(int64_t(limit)) && QivIsPatchPosition(int64_t(position)) &&
        QivPatchParagraph(int64_t(position)) == QivPatchParagraph(int64_t(limit)))
        return position <= limit;
    return Ordinal(position) <= Ordinal(limit);
}

// Words lie within the match while their position is at or below the one after it.
void MainFind::ExtendSelection(QivRenderWordObject* word, uint64_t after) {
    for (QivRenderLineObject* line = word->owner; line; line = NextLineInText(line)) {
        for (QivRenderWordObject* w = line == word->owner ? word->next : line->firstWord; w; w = w->next) {
            if (w->start == kPositionUnset)
                continue;
            if (!AtOrBelow(w->start, after))
                return;
            engine_.rangeLast = w;
        }
    }
}
