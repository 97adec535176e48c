#pragma once
// Reading aloud over the real engine on the canvas of known widths (view 100 x 200, lines 20
// high, 10 to a screen, left aligned; the first letter of a paragraph is a piece of its own), with speech contexts that record their word lists and call back when
// the test tells them to.

#include "view_fixture.h"

#include "speech/replace.h"
#include "view/reading_aloud.h"

#include <algorithm>
#include <string>
#include <vector>

namespace aloud_fixture {

using namespace view_fixture;

// A context that speaks nothing: Speak keeps the word list, Finish and Word report as an engine
// would, and with doneInsideSpeak Speak reports the end itself, as an engine that started no
// audio does.
class FakeContext : public ReadingAloudContext {
public:
    struct Item {
        std::u16string text;
        int64_t position = -1;
        bool operator==(const Item&) const = default;
    };

    uint8_t SelectVoice(const SpeechSelection&) override {
        calls.push_back("SelectVoice");
        return selectResult;
    }
    void SetXmlMode(bool on) override { xml = on; }
    uint8_t SetParameters(int32_t v, int32_t s, int32_t p) override {
        parameters = {v, s, p};
        return 0;
    }
    void AddWord(const QivWideString& text, int64_t position) override { words.push_back({text.ToWideString(), position}); }
    bool HasWords() const override { return !words.empty(); }
    int64_t FirstWordPosition() const override { return words.empty() ? -1 : words.front().position; }
    void ClearText() override { words.clear(); }
    uint8_t Speak() override {
        spoken.push_back(words);
        if (speakResult != 0)
            return speakResult;
        speaking = true;
        if (doneInsideSpeak) {
            maxDepth = std::max(maxDepth, ++depth);
            Finish();
            --depth;
        }
        return 0;
    }
    void End() override {
        calls.push_back("End");
        words.clear();
        speaking = false;
    }
    bool IsSpeaking() const override { return speaking; }

    // The engine reached the end of the part.
    void Finish() {
        speaking = false;
        ReadingAloud::DoneCallback(aloud);
    }
    // The engine reached the word of that position.
    void Word(int64_t position) { ReadingAloud::WordCallback(aloud, position); }
    // The texts of every part spoken.
    std::vector<std::vector<std::u16string>> Parts() const {
        std::vector<std::vector<std::u16string>> parts;
        for (const std::vector<Item>& part : spoken) {
            parts.emplace_back();
            for (const Item& item : part)
                parts.back().push_back(item.text);
        }
        return parts;
    }

    ReadingAloud* aloud = nullptr;
    std::vector<Item> words;
    std::vector<std::vector<Item>> spoken;
    std::vector<std::string> calls;
    std::vector<int32_t> parameters;
    bool xml = false;
    bool speaking = false;
    uint8_t selectResult = 0;
    uint8_t speakResult = 0;
    bool doneInsideSpeak = false;
    int depth = 0;
    int maxDepth = 0;
};

// The book written by write, laid out at the top, in speech mode with scrolling on and a voice of
// the newer interface chosen.
struct AloudRig : BookViewRig {
    explicit AloudRig(const std::function<void(text_fixture::TextBuilder&)>& write)
        : BookViewRig(write), aloud(host, view.movement(), view.navigation(), view.frameLoop(), book.engine, options, replace) {
        book.engine.alignment = QivRenderParag::kLeft;  // justified lines spread words into letters
        book.engine.Prepare();
        book.engine.GoToPosition(0, 0);
        book.engine.readingMode = QivRenderParag::kSpeechMode;
        options.Scrolling = 1;
        view.frameLoop().scrolling = true;
        aloud.newer = &newer;
        aloud.older = &older;
        newer.aloud = older.aloud = &aloud;
        aloud.selection.newerVoice = 0;
        aloud.selection.newerOutput = 0;
    }
    // Starts and lets the engine finish every part: the parts spoken (at most limit of them).
    std::vector<std::vector<std::u16string>> SpeakAll(int limit = 1000) {
        aloud.StartSpeech();
        for (int i = 0; i < limit && aloud.IsOn(); ++i)
            newer.Finish();
        return newer.Parts();
    }
    // The laid-out words with that text, in reading order.
    std::vector<QivRenderWordObject*> WordsOf(const std::u16string& text) {
        std::vector<QivRenderWordObject*> found;
        for (QivRenderLineObject* l : render_fixture::AllLines(book.engine))
            for (QivRenderWordObject* w = l->firstWord; w; w = w->next)
                if (w->text.ToWideString() == text) found.push_back(w);
        return found;
    }
    // The first laid-out word (or piece of a word) at position.
    QivRenderWordObject* WordAt(uint64_t position) {
        for (QivRenderLineObject* l : render_fixture::AllLines(book.engine))
            for (QivRenderWordObject* w = l->firstWord; w; w = w->next)
                if (w->start == position) return w;
        return nullptr;
    }
    QivRenderWordObject* WordOf(const std::u16string& text) {
        const std::vector<QivRenderWordObject*> words = WordsOf(text);
        return words.empty() ? nullptr : words.front();
    }
    // The selected words, from the start to the end word.
    std::u16string Selected() const {
        const QivRenderParag& e = book.engine;
        if (!e.rangeFirst || !e.rangeLast)
            return u"(none)";
        std::u16string s;
        for (const QivRenderWordObject* w = e.rangeFirst; w; w = w->next ? w->next : NextWordAcross(w)) {
            s += (s.empty() ? u"" : u" ") + w->text.ToWideString();
            if (w == e.rangeLast)
                return s;
        }
        return s + u" (no end)";
    }

    QivReplace replace;
    FakeContext newer;
    FakeContext older;
    ReadingAloud aloud;

private:
    static const QivRenderWordObject* NextWordAcross(const QivRenderWordObject* w) {
        for (QivRenderLineObject* l = NextLineInText(w->owner); l; l = NextLineInText(l))
            if (l->firstWord) return l->firstWord;
        return nullptr;
    }
};

// Paragraphs of prose, one stored paragraph each.
inline std::function<void(text_fixture::TextBuilder&)> Paragraphs(const std::vector<std::u16string>& texts) {
    return [texts](text_fixture::TextBuilder& b) {
        for (const std::u16string& t : texts) {
            render_fixture::Prose(b, t);
            b.Break();
        }
    };
}

}  // namespace aloud_fixture
