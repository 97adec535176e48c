#include "view/reading_aloud.h"

#include "book/bookmark.h"
#include "book/options.h"
#include "book/render_parag.h"
#include "book/word_query.h"
#include "common/base/scoped_flag.h"
#include "speech/replace.h"
#include "speech/sapi4.h"
#include "speech/sapi5.h"
#include "view/frame_loop.h"
#include "view/view_navigation.h"
#include "view/reading_view_host.h"

#include <algorithm>

namespace {

constexpr int kMoveAttempts = 4;

int64_t PositionOf(const QivRenderWordObject* word) {
    return int64_t(word->start);  // kPositionUnset reads as -1
}

bool IsOnScreen(const QivRenderWordObject* word) {
    return word->owner->screenLine != nullptr;
}

// The first word of the line or of the lines after it in text order.
QivRenderWordObject* FirstWordFrom(QivRenderLineObject* line) {
    while (line && !line->firstWord)
        line = NextLineInText(line);
    return line ? line->firstWord : nullptr;
}

// The next word in reading order: along its line, then into the following laid-out lines.
QivRenderWordObject* NextWord(const QivRenderWordObject* word) {
    return word->next ? word->next : FirstWordFrom(NextLineInText(word->owner));
}

// A run that ends a sentence: longer than two units (so "A." does not) and ending in . ! ? ; :
bool EndsSentence(std::u16string_view text) {
    if (text.size() <= 2)
        return false;
    const char16_t last = text.back();
    return last == u'.' || last == u'!' || last == u'?' || last == u';' || last == u':';
}

}  // namespace

// ---- the newer interface's context ------------------------------------------------------------

uint8_t Sapi5ReadingContext::SelectVoice(const SpeechSelection& selection) {
    return context_.SelectVoice(selection.newerVoice, selection.newerOutput);
}

void Sapi5ReadingContext::SetXmlMode(bool on) {
    context_.xmlMode = on;
}

uint8_t Sapi5ReadingContext::SetParameters(int32_t volume, int32_t speed, int32_t pitch) {
    return context_.SetParameters(volume, speed, pitch);
}

void Sapi5ReadingContext::AddWord(const QivWideString& text, int64_t position) {
    auto* word = new QivSAPI5_Word(&context_);
    word->text = text;
    word->position = position;
    word->volume = context_.volume;
    word->rate = context_.rate;
    word->pitch = context_.pitch;
}

bool Sapi5ReadingContext::HasWords() const {
    return context_.words.first != nullptr;
}

int64_t Sapi5ReadingContext::FirstWordPosition() const {
    return context_.words.first ? context_.words.first->position : -1;
}

void Sapi5ReadingContext::ClearText() {
    context_.ClearText();
}

uint8_t Sapi5ReadingContext::Speak() {
    return context_.Speak();
}

void Sapi5ReadingContext::End() {
    context_.Stop();
    context_.EndOutput();
    context_.ClearText();
}

bool Sapi5ReadingContext::IsSpeaking() const {
    return context_.speaking;
}

uint8_t Sapi4ReadingContext::SelectVoice(const SpeechSelection& selection) {
    return context_.SelectVoice(selection.olderVoiceName);
}

uint8_t Sapi4ReadingContext::SetParameters(int32_t volume, int32_t speed, int32_t pitch) {
    return context_.SetParameters(volume, uint32_t(speed), 1, uint32_t(pitch));
}

void Sapi4ReadingContext::AddWord(const QivWideString& text, int64_t position) {
    auto* word = new QivSAPI4_Word(&context_);
    word->text = text;
    word->position = position;
}

bool Sapi4ReadingContext::HasWords() const {
    return context_.words.first != nullptr;
}

int64_t Sapi4ReadingContext::FirstWordPosition() const {
    return context_.words.first ? context_.words.first->position : -1;
}

void Sapi4ReadingContext::ClearText() {
    context_.ClearText();
}

uint8_t Sapi4ReadingContext::Speak() {
    return context_.Speak();
}

void Sapi4ReadingContext::End() {
    context_.Stop();
    context_.CloseEngine();
    context_.ClearText();
}

bool Sapi4ReadingContext::IsSpeaking() const {
    return context_.speaking;
}

void Sapi4ReadingContext::WordCallback(void* self, uint32_t /*byteOffset*/, int64_t position) {
    ReadingAloud::WordCallback(self, position);
}

// ---- reading aloud ----------------------------------------------------------------------------

ReadingAloud::ReadingAloud(ViewSpeechHost& speech, NavigationDisplay& display, const ViewNavigation& navigation,
                           ScrollingLoop& loop, QivRenderParag& engine, QivOptions& options, QivReplace& replace)
    : speech_(speech),
      display_(display),
      navigation_(navigation),
      loop_(loop),
      engine_(engine),
      options_(options),
      replace_(replace) {}

void ReadingAloud::WordCallback(void* self, int64_t position) {
    static_cast<ReadingAloud*>(self)->OnSpeechWord(position);
}

void ReadingAloud::DoneCallback(void* self) {
    static_cast<ReadingAloud*>(self)->SpeakNextPart();
}

ReadingAloudContext* ReadingAloud::ContextInUse() const {
    if (selection.HasOlderVoice())
        return older;
    if (selection.HasNewerVoice())
        return newer;
    return nullptr;
}

QivRenderWordObject* ReadingAloud::FirstScreenWord() const {
    return engine_.firstScreenLine ? FirstWordFrom(engine_.firstScreenLine->line) : nullptr;
}

void ReadingAloud::StartSpeech() {
    QivRenderWordObject* start = nullptr;
    if (engine_.rangeFirst && engine_.rangeLast) {
        start = engine_.rangeFirst;
    } else {
        if (!engine_.firstScreenLine && engine_.textStream) {
            const int32_t quarter = engine_.viewHeight / 4;
            engine_.GoToPosition(uint64_t(navigation_.BookStart()), quarter);
            engine_.waveOffset = engine_.waveExtra = 0;
            engine_.GoToPosition(uint64_t(navigation_.BookStart()), quarter);
            display_.InvalidateView();
        }
        for (QivRenderScreenLine* s = engine_.firstScreenLine; s && !start; s = s->next)
            start = s->line->firstWord;
    }
    while (start && PositionOf(start) == -1)
        start = NextWord(start);

    ReadingAloudContext* context = ContextInUse();
    if (!context)
        start = nullptr;
    else if (start && context->SelectVoice(selection) != 0) {
        start = nullptr;
        ReportFailure();
    }
    if (!start) {
        speechPosition = -1;
        if (options_.Scrolling)
            loop_.PopMenuScrollChange1Click();
        return;
    }
    active_ = context;
    speechPosition = PositionOf(start);
    SpeakNextPart();
}

void ReadingAloud::StopSpeech() {
    if (!IsOn())
        return;
    speechPosition = -1;
    // The context that was speaking, also when the voice choice has changed since.
    if (ReadingAloudContext* context = active_ ? active_ : ContextInUse())
        context->End();
    active_ = nullptr;
    if (options_.Scrolling)
        loop_.PopMenuScrollChange1Click();
    display_.InvalidateView();
}

void ReadingAloud::SettingsChanged(const SpeechSelection& newSelection) {
    selection = newSelection;
    if (IsOn() && (!options_.Scrolling || !ContextInUse()))
        StopSpeech();
}

void ReadingAloud::SpeakNextPart() {
    if (takingPart_) {
        donePending_ = true;
        return;
    }
    ScopedFlag taking(takingPart_, true);
    do {
        donePending_ = false;
        SpeakParts();
    } while (donePending_);
}

// One done notice: the parts up to the first that is spoken.
void ReadingAloud::SpeakParts() {
    if (IsOn() && SpeakOnePart())
        replace_.ClearText();
}

bool ReadingAloud::SpeakOnePart() {
    ReadingAloudContext* context = ContextInUse();
    if (!context) {
        // The voice choice was cleared while reading: no done notice would follow.
        StopSpeech();
        return false;
    }
    context->ClearText();
    for (;;) {
        if (Ordinary(speechPosition) >= navigation_.BookEnd()) {
            replace_.ClearText();
            StopSpeech();
            return false;
        }
        const int64_t partEnd = PartEnd();
        replace_.ClearText();
        const PartRuns part = ReadRuns(partEnd);
        replace_.ApplyDictionaries();
        if (!AppendSegments(*context))
            continue;
        if (context->Speak() == 0) {
            if (options_.SpeechShowSentence)
                HighlightSentence(part.first, part.last);
            return true;
        }
        replace_.ClearText();
        StopSpeech();
        ReportFailure();
        return false;
    }
}

// The next paragraph start after the speech position in the index the engine lays out by, or
// the text end. The first entry greater than the position, so that a part always moves the
// position on, also over repeated entries of a damaged index.
int64_t ReadingAloud::PartEnd() const {
    const int64_t textEnd = navigation_.BookEnd();
    QivParagInfo& list = engine_.IndexInUse();
    if (list.count < 2)
        return textEnd;
    const int64_t position = Ordinary(speechPosition);
    for (int i = list.Find(uint64_t(position)) + 1; i < list.count; ++i) {
        const int64_t entry = int64_t(list.Entry(i)->position);
        if (entry > position)
            return std::min(entry, textEnd);
    }
    return textEnd;
}

ReadingAloud::PartRuns ReadingAloud::ReadRuns(int64_t partEnd) {
    PartRuns part;
    while (Ordinary(speechPosition) < partEnd) {
        const int64_t before = speechPosition;
        uint64_t position = uint64_t(speechPosition);
        QivWideString text;
        uint64_t runStart = kPositionUnset;
        ReadNextTextRunJoined(engine_.textStream, &engine_.paragraphs, &engine_.patches, uint64_t(partEnd), position,
                              text, runStart);
        speechPosition = int64_t(position);
        if (runStart == kPositionUnset || speechPosition == before) {
            // Nothing left before the part end (or unreadable text): the part ends there. The
            // walk goes by "IndexRaw" and stops past the part end, at the next raw paragraph,
            // when that index has fewer entries than the one the parts follow.
            speechPosition = partEnd;
            return part;
        }
        std::u16string_view run = text.View();
        if (run.empty() || run == u"\t-")
            continue;
        if (run.front() == u'\t')
            run.remove_prefix(1);
        if (run.empty())
            continue;
        replace_.AddText(run, int64_t(runStart));
        if (part.first == -1)
            part.first = int64_t(runStart);
        part.last = int64_t(runStart);
        if (EndsSentence(run))
            return part;
    }
    return part;
}

// The segments of the text to speak as the context's word list, with the settings of its
// interface; false when nothing is left to speak.
bool ReadingAloud::AppendSegments(ReadingAloudContext& context) {
    if (&context == older) {
        context.SetParameters(options_.Sapi4Volume, options_.Sapi4Speed, options_.Sapi4Pitch);
    } else {
        context.SetXmlMode(options_.SpeechXml != 0);
        context.SetParameters(options_.Sapi5Volume, options_.Sapi5Speed, options_.Sapi5Pitch);
    }
    QivWideString text;
    int64_t position = 0;
    for (QivReplaceSymb* c = replace_.NextSegment(replace_.firstSymb, text, position);
         position != kReplaceMarkerPosition; c = replace_.NextSegment(c, text, position))
        context.AddWord(text, position);
    return context.HasWords();
}

int64_t ReadingAloud::Ordinary(int64_t position) const {
    if (position == -1 || !QivIsPatchPosition(position))
        return position;
    const QivParagInfoObject* entry = engine_.paragraphs.Entry(QivPatchParagraph(position));
    return entry ? int64_t(entry->position) : navigation_.BookEnd();
}

void ReadingAloud::MoveViewTo(int64_t position) {
    if (position != -1)
        engine_.GoToPosition(uint64_t(position), engine_.pitch20);
}

int64_t ReadingAloud::PartStartOr(int64_t fallback) const {
    const ReadingAloudContext* context = active_ ? active_ : ContextInUse();
    return context && context->HasWords() ? context->FirstWordPosition() : fallback;
}

// Selects through select until it leaves an end word, at most four times: between attempts the
// view moves to the part's start (after even attempts) or to target (after odd ones).
void ReadingAloud::SelectBringingIntoView(int64_t target, const std::function<void(int)>& select) {
    for (int a = 0; a < kMoveAttempts; ++a) {
        engine_.rangeFirst = engine_.rangeLast = nullptr;
        select(a);
        if (engine_.rangeLast || a == kMoveAttempts - 1)
            break;
        MoveViewTo(a % 2 == 1 ? target : PartStartOr(-1));
    }
    display_.InvalidateView();
}

void ReadingAloud::OnSpeechWord(int64_t q) {
    if (!options_.SpeechShowSentence)
        SelectBringingIntoView(q, [this, q](int a) { SelectWord(q, a); });
}

void ReadingAloud::HighlightSentence(int64_t f, int64_t l) {
    SelectBringingIntoView(f, [this, f, l](int a) { SelectPart(f, l, a); });
}

// The word at q among the words on screen; a word laid out in pieces has one position, and every
// piece is selected. On the first two attempts a word that runs off the screen is not selected.
void ReadingAloud::SelectWord(int64_t q, int a) {
    QivRenderWordObject* w = FirstScreenWord();
    while (w && IsOnScreen(w) && PositionOf(w) != q)
        w = NextWord(w);
    if (!w || !IsOnScreen(w))
        return;
    engine_.rangeFirst = engine_.rangeLast = w;
    for (QivRenderWordObject* n = NextWord(w); n; n = NextWord(n)) {
        if (!IsOnScreen(n)) {
            if (a < 2)
                engine_.rangeLast = nullptr;
            return;
        }
        if (PositionOf(n) != q)
            return;
        engine_.rangeLast = n;
    }
}

// From the word at f to the word at l (all its pieces); from the third attempt on, a part that
// runs off the screen is selected up to its first word below.
void ReadingAloud::SelectPart(int64_t f, int64_t l, int a) {
    QivRenderWordObject* w = FirstScreenWord();
    while (w && IsOnScreen(w) && PositionOf(w) != f)
        w = NextWord(w);
    if (!w || !IsOnScreen(w))
        return;
    engine_.rangeFirst = w;
    for (; w; w = NextWord(w)) {
        if (!IsOnScreen(w)) {
            if (a >= 2)
                engine_.rangeLast = w;
            return;
        }
        if (PositionOf(w) == l) {
            engine_.rangeLast = w;
            for (w = NextWord(w); w && IsOnScreen(w) && PositionOf(w) == l; w = NextWord(w))
                engine_.rangeLast = w;
            return;
        }
    }
}

void ReadingAloud::ReportFailure() {
    speech_.ReportSpeechFailed();
}
