// Reading aloud over the real engine with recording speech contexts: where parts begin and end,
// what is never spoken, how reading starts and stops, and how the spoken word or part is
// selected and brought into view.

#include "aloud_fixture.h"

#include "book/options.h"

#include <gtest/gtest.h>

namespace {

using namespace aloud_fixture;
using Parts = std::vector<std::vector<std::u16string>>;

// Every part spoken, then the done notice after the last one stops reading and scrolling.
TEST(ReadingAloud, PartsEndAtLongSentenceRunsAndAtParagraphs) {
    const struct {
        std::vector<std::u16string> paragraphs;
        Parts parts;
    } cases[] = {
        {{u"A. B c.", u"y"}, {{u"A.", u"B", u"c."}, {u"y"}}},  // runs of two units end nothing
        {{u"One two. Three"}, {{u"One", u"two."}, {u"Three"}}},
        {{u"Why? Yes! So; it: is."}, {{u"Why?"}, {u"Yes!"}, {u"So;"}, {u"it:"}, {u"is."}}},
        {{u"ab cd", u"ef"}, {{u"ab", u"cd"}, {u"ef"}}},
    };
    for (const auto& c : cases) {
        AloudRig rig(Paragraphs(c.paragraphs));
        EXPECT_EQ(rig.SpeakAll(), c.parts) << FakeHost::Utf8(QivWideString(c.paragraphs[0]));
        EXPECT_FALSE(rig.aloud.IsOn());
        EXPECT_EQ(rig.options.Scrolling, 0);
        EXPECT_EQ(rig.newer.calls, (std::vector<std::string>{"SelectVoice", "End"}));
    }
}

// Each item carries the position of the run it came from.
TEST(ReadingAloud, ItemsCarryTheirRunPositions) {
    AloudRig rig(Paragraphs({u"ab cd"}));
    rig.aloud.StartSpeech();
    ASSERT_EQ(rig.newer.spoken.size(), 1u);
    EXPECT_EQ(rig.newer.spoken[0], (std::vector<FakeContext::Item>{{u"ab", 0}, {u"cd", 6}}));
}

// A tab and a hyphen alone is never spoken; a leading tab is dropped; a part of nothing to speak
// is passed over.
TEST(ReadingAloud, TabRuns) {
    using B = text_fixture::TextBuilder;
    const struct {
        const char* name;
        std::function<void(B&)> write;
        Parts parts;
    } cases[] = {
        {"tab hyphen", [](B& b) { b.Text(u"\t-").Spaces(1).Text(u"x").Break(); }, {{u"x"}}},
        {"hyphen", [](B& b) { b.Text(u"-").Spaces(1).Text(u"x").Break(); }, {{u"-", u"x"}}},
        {"leading tab", [](B& b) { b.Text(u"\tWord").Break(); }, {{u"Word"}}},
        {"tab alone", [](B& b) { b.Text(u"\t").Spaces(1).Text(u"y").Break(); }, {{u"y"}}},
        {"silent paragraph", [](B& b) { b.Text(u"\t-").Break().Text(u"z").Break(); }, {{u"z"}}},
    };
    for (const auto& c : cases) {
        AloudRig rig(c.write);
        EXPECT_EQ(rig.SpeakAll(), c.parts) << c.name;
    }
}

// A part ends at the next entry of the index the engine lays out by, also where "IndexRaw" has
// fewer entries than "Index" (an ePub's: one per document), so that the text walk reaches a
// part's end inside a raw paragraph.
TEST(ReadingAloud, PartsEndAtTheEntriesOfTheIndexInUse) {
    const struct {
        uint8_t bySections;
        std::vector<int> sections;  // paragraphs starting a section ("Index")
        std::vector<int> raw;       // paragraphs starting a raw paragraph ("IndexRaw"); empty: all
        Parts parts;
    } cases[] = {
        {0, {0, 2}, {}, {{u"aa", u"bb"}, {u"cc", u"dd"}, {u"ee"}}},
        {1, {0, 2}, {}, {{u"aa", u"bb", u"cc", u"dd"}, {u"ee"}}},
        {1, {0, 1, 2}, {0}, {{u"aa", u"bb"}, {u"cc", u"dd"}, {u"ee"}}},
        {1, {0, 1, 2}, {0, 2}, {{u"aa", u"bb"}, {u"cc", u"dd"}, {u"ee"}}},
    };
    for (const auto& c : cases) {
        AloudRig rig(Paragraphs({u"aa bb", u"cc dd", u"ee"}));
        rig.book.SectionsAt(c.sections);
        if (!c.raw.empty()) {
            const uint64_t end = rig.book.TextEnd();
            rig.book.engine.paragraphs.Clear();
            for (int p : c.raw)
                rig.book.engine.paragraphs.Add(rig.book.ParagraphStart(p));
            rig.book.engine.paragraphs.Add(end);
        }
        rig.book.engine.bySections = c.bySections;
        rig.book.engine.Prepare();
        rig.book.engine.GoToPosition(0, 0);
        EXPECT_EQ(rig.SpeakAll(), c.parts) << int(c.bySections) << " raw entries " << c.raw.size();
    }
}

// Reading starts at the selection, else at the top of the view; with nothing laid out the book
// is laid out from its start a quarter of the view down.
TEST(ReadingAloud, StartWord) {
    const struct {
        const char* name;
        std::function<void(AloudRig&)> before;
        std::u16string first;
    } cases[] = {
        {"selection", [](AloudRig& r) { r.book.engine.rangeFirst = r.book.engine.rangeLast = r.WordOf(u"dd"); }, u"dd"},
        {"top of the view", [](AloudRig&) {}, u"aa"},
        {"view below the start", [](AloudRig& r) { r.book.engine.GoToPosition(r.book.ParagraphStart(1), 0); }, u"cc"},
        {"nothing laid out", [](AloudRig& r) { r.book.engine.DeleteParagraphs(); }, u"aa"},
    };
    for (const auto& c : cases) {
        AloudRig rig(Paragraphs({u"aa bb", u"cc dd", u"ee"}));
        c.before(rig);
        rig.aloud.StartSpeech();
        ASSERT_FALSE(rig.newer.spoken.empty()) << c.name;
        EXPECT_EQ(rig.newer.spoken[0].at(0).text, c.first) << c.name;
        EXPECT_TRUE(rig.aloud.IsOn()) << c.name;
    }
    AloudRig rig(Paragraphs({u"aa bb", u"cc dd"}));
    rig.book.engine.DeleteParagraphs();
    rig.aloud.StartSpeech();
    ASSERT_NE(rig.book.engine.firstScreenLine, nullptr);
    EXPECT_EQ(rig.book.engine.firstScreenLine->line->y, 50);
}

// Without a voice that can be selected reading does not start and scrolling goes off; a failed
// selection or Speak is told to the user, and a failed Speak stops reading.
TEST(ReadingAloud, Failures) {
    const struct {
        const char* name;
        bool voice;
        uint8_t selectResult;
        uint8_t speakResult;
        size_t spoken;
        std::vector<std::string> hostCalls;
    } cases[] = {
        {"no voice", false, 0, 0, 0, {}},
        {"voice not selected", true, 1, 0, 0, {"SpeechFailed"}},
        {"Speak failed", true, 0, 1, 1, {"SpeechFailed"}},
    };
    for (const auto& c : cases) {
        AloudRig rig(Paragraphs({u"aa bb", u"cc"}));
        if (!c.voice)
            rig.aloud.selection = SpeechSelection();
        rig.newer.selectResult = c.selectResult;
        rig.newer.speakResult = c.speakResult;
        rig.aloud.StartSpeech();
        EXPECT_FALSE(rig.aloud.IsOn()) << c.name;
        EXPECT_EQ(rig.options.Scrolling, 0) << c.name;
        EXPECT_EQ(rig.newer.spoken.size(), c.spoken) << c.name;
        EXPECT_EQ(rig.host.calls, c.hostCalls) << c.name;
        EXPECT_TRUE(rig.replace.firstSymb == nullptr) << c.name;
    }
}

// The chosen voice's interface speaks, with that interface's volume, speed and pitch.
TEST(ReadingAloud, TheChosenInterfaceSpeaksWithItsSettings) {
    AloudRig rig(Paragraphs({u"aa"}));
    rig.options.Sapi4Volume = 40, rig.options.Sapi4Speed = 3, rig.options.Sapi4Pitch = 5;
    rig.options.Sapi5Volume = 90, rig.options.Sapi5Speed = -2, rig.options.Sapi5Pitch = 1;
    rig.options.SpeechXml = 1;
    rig.aloud.selection.olderVoice = 2;  // the older interface wins when both are set
    rig.aloud.StartSpeech();
    EXPECT_EQ(rig.older.spoken.size(), 1u);
    EXPECT_EQ(rig.older.parameters, (std::vector<int32_t>{40, 3, 5}));
    EXPECT_TRUE(rig.newer.spoken.empty());

    AloudRig newer(Paragraphs({u"aa"}));
    newer.options.Sapi5Volume = 90, newer.options.Sapi5Speed = -2, newer.options.Sapi5Pitch = 1;
    newer.options.SpeechXml = 1;
    newer.aloud.StartSpeech();
    EXPECT_EQ(newer.newer.parameters, (std::vector<int32_t>{90, -2, 1}));
    EXPECT_TRUE(newer.newer.xml);
}

// Scrolling switched off, or the voice choice cleared, while reading: the engine that speaks
// stops and reading ends.
TEST(ReadingAloud, SettingsThatEndReading) {
    for (bool clearVoice : {false, true}) {
        AloudRig rig(Paragraphs({u"aa bb", u"cc"}));
        rig.aloud.StartSpeech();
        ASSERT_TRUE(rig.aloud.IsOn());
        if (clearVoice)
            rig.aloud.SettingsChanged(SpeechSelection());
        else {
            rig.options.Scrolling = 0;
            rig.aloud.SettingsChanged(rig.aloud.selection);
        }
        EXPECT_FALSE(rig.aloud.IsOn()) << clearVoice;
        EXPECT_EQ(rig.newer.calls.back(), "End") << clearVoice;
        EXPECT_EQ(rig.options.Scrolling, 0) << clearVoice;
    }
    // A done notice that finds no voice chosen any more ends reading too.
    AloudRig rig(Paragraphs({u"aa bb", u"cc"}));
    rig.aloud.StartSpeech();
    rig.aloud.selection = SpeechSelection();
    rig.newer.Finish();
    EXPECT_FALSE(rig.aloud.IsOn());
    EXPECT_EQ(rig.newer.calls.back(), "End");
}

// An engine that reports the end from inside Speak: 100,000 parts, each taken after the call
// that spoke the one before has returned.
TEST(ReadingAloud, DoneInsideSpeakNeverNests) {
    constexpr int kParts = 100000;
    AloudRig rig([](text_fixture::TextBuilder& b) {
        for (int i = 0; i < kParts; ++i)
            b.Text(u"w").Break();
    });
    rig.newer.doneInsideSpeak = true;
    rig.aloud.StartSpeech();
    EXPECT_EQ(rig.newer.spoken.size(), size_t(kParts));
    EXPECT_EQ(rig.newer.maxDepth, 1);
    EXPECT_FALSE(rig.aloud.IsOn());
    EXPECT_EQ(rig.options.Scrolling, 0);
}

// Damaged indexes (repeated entries, an index that ends before the text) still end.
TEST(ReadingAloud, CraftedIndexesEnd) {
    const struct {
        const char* name;
        std::vector<int> entries;  // stored paragraph starts; -1 the text end
    } cases[] = {
        {"repeated entries", {0, 1, 1, 1, -1}},
        {"repeated last entry before the text end", {0, 1, 1}},
        {"one entry", {0}},
    };
    for (const auto& c : cases) {
        AloudRig rig(Paragraphs({u"aa bb", u"cc dd", u"ee"}));
        for (QivParagInfo* list : {&rig.book.engine.paragraphs, &rig.book.engine.sections}) {
            list->Clear();
            for (int p : c.entries)
                list->Add(p < 0 ? rig.book.TextEnd() : rig.book.ParagraphStart(p));
        }
        rig.SpeakAll(100);
        EXPECT_FALSE(rig.aloud.IsOn()) << c.name;
        EXPECT_LE(rig.newer.spoken.size(), 3u) << c.name;
    }
}

// The spoken word is selected, a word laid out in pieces whole; with "Sentence" the word
// callback leaves the selection alone.
TEST(ReadingAloud, SpokenWordSelected) {
    // Laid out (known widths): "a" "b" | "abcdefg" | "hijklmnop" | "cd" | "x" "y" "z"; the
    // pieces of one word share its position.
    const struct {
        int64_t position;
        uint8_t sentence;
        std::u16string selected;
    } cases[] = {
        {40, 0, u"cd"},
        {6, 0, u"abcdefg hijklmnop"},
        {0, 0, u"a b"},
        {50, 0, u"y"},
        {40, 1, u"x"},
    };
    for (const auto& c : cases) {
        AloudRig rig(Paragraphs({u"ab abcdefghijklmnop cd", u"x y z"}));
        rig.options.SpeechShowSentence = c.sentence;
        rig.book.engine.rangeFirst = rig.book.engine.rangeLast = rig.WordOf(u"x");
        rig.newer.Word(c.position);
        EXPECT_EQ(FakeHost::Utf8(QivWideString(rig.Selected())), FakeHost::Utf8(QivWideString(c.selected)))
            << c.position;
    }
}

// A spoken word below the view: first the part's start is brought to the top, and when the word
// is still below, the word itself.
TEST(ReadingAloud, SpokenWordBelowTheView) {
    // Paragraph 20 is one part of 30 words "ww00" .. "ww29", two to a line (its first letter
    // apart); the view shows paragraph 0 when the words are spoken.
    std::u16string words;
    for (int i = 0; i < 30; ++i)
        words += (i ? u" ww" : u"ww") + std::u16string(1, char16_t(u'0' + i / 10)) + char16_t(u'0' + i % 10);
    std::vector<std::u16string> paragraphs(40, u"p");
    paragraphs[20] = words;
    const struct {
        std::u16string word;
        std::u16string top;  // the first word of the first screen line afterwards
    } cases[] = {{u"ww02", u"w00"}, {u"ww28", u"ww28"}};
    for (const auto& c : cases) {
        AloudRig rig(Paragraphs(paragraphs));
        rig.book.engine.GoToPosition(rig.book.ParagraphStart(20), 0);
        rig.aloud.StartSpeech();
        ASSERT_EQ(rig.newer.spoken.size(), 1u);
        ASSERT_NE(rig.WordOf(c.word), nullptr);
        ASSERT_NE(rig.WordOf(c.top), nullptr);
        const uint64_t word = rig.WordOf(c.word)->start, top = rig.WordOf(c.top)->start;
        rig.book.engine.GoToPosition(0, 0);
        rig.newer.Word(int64_t(word));
        EXPECT_EQ(FakeHost::Utf8(QivWideString(rig.Selected())), FakeHost::Utf8(QivWideString(c.word)));
        ASSERT_NE(rig.book.engine.firstScreenLine, nullptr);
        EXPECT_EQ(rig.book.engine.firstScreenLine->line->firstWord->start, top) << FakeHost::Utf8(QivWideString(c.word));
    }
}

// With "Sentence" each part is selected as it is spoken, a part of one run exactly that word
// (here in two pieces: its first letter stands apart).
TEST(ReadingAloud, SpokenPartSelected) {
    AloudRig rig(Paragraphs({u"Hello. One two three.", u"x"}));
    rig.options.SpeechShowSentence = 1;
    rig.aloud.StartSpeech();
    EXPECT_EQ(FakeHost::Utf8(QivWideString(rig.Selected())), "H ello.");
    rig.newer.Finish();
    EXPECT_EQ(FakeHost::Utf8(QivWideString(rig.Selected())), "One two three.");
    rig.newer.Finish();
    EXPECT_EQ(FakeHost::Utf8(QivWideString(rig.Selected())), "x");
    // A last word laid out on two lines is selected whole.
    AloudRig split(Paragraphs({u"ab abcdefghijklmnop", u"x"}));
    split.options.SpeechShowSentence = 1;
    split.aloud.StartSpeech();
    EXPECT_EQ(FakeHost::Utf8(QivWideString(split.Selected())), "a b abcdefg hijklmnop");
}

}  // namespace
