/*
 * Checks the SAPI4 speech context against fake engines whose behaviour each test chooses, and in a
 * few places against the platform's own synthesiser. A test builds a table of engine entries, puts
 * it in place with TableSwap, opens a QivSAPI4 over it, then compares the voice list, the
 * callbacks received and what the fakes wrote to the shared CentralLog. The order matters: the
 * table goes in before Open, which lists it, and error callbacks are attached before Open too,
 * because failing engines are reported while it runs. Tests of speaking share a fixture holding
 * one open context with two voices of the same name. They add words, let the context join them
 * into one text, and follow word and done reports back to the positions given.
 */
#include "speech/sapi4.h"

#include "platform/ui_thread.h"
#include "speech/speech_lock.h"

#include "sapi4_fakes.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sapi4fakes;

// The Error.log line of an engine that did not start: what failed to load and why, then what
// to do about it (the package that installs it, when one does).
std::string ReportLine(const std::string& name, const std::string& path, const std::string& why,
                       const std::string& package = "") {
    // The whole line is compared, so wording and punctuation count. An empty path still leaves its
    // separators: "NoServer" with no path gives "... engine: NoServer - : it names no library.
    // Reinstall the engine, or remove it".
    return "Fail initialize SAPI4 speech engine: " + name + " - " + path + ": " + why + ". " +
           (package.empty() ? "Reinstall the engine, or remove it"
                            : "Install (or reinstall) the package " + package + ": apt install " + package);
}

// Collects error lines in the order they arrive. The context hands its userValue back as self, so
// userValue must point to a Reports that lives as long as the callback can run.
struct Reports {
    std::vector<std::string> lines;
    static void OnError(void* self, const std::string& line) { static_cast<Reports*>(self)->lines.push_back(line); }
};

// Records word and done calls in the order received. It uses the same userValue slot as Reports,
// so one context can serve only one of the two at a time.
struct Calls {
    std::vector<std::pair<uint32_t, int64_t>> words;
    int done = 0;
    static void OnWord(void* self, uint32_t offset, int64_t position) {
        static_cast<Calls*>(self)->words.emplace_back(offset, position);
    }
    static void OnDone(void* self) { ++static_cast<Calls*>(self)->done; }
    void Attach(QivSAPI4& c) {
        c.userValue = this;
        c.wordCallback = &Calls::OnWord;
        c.doneCallback = &Calls::OnDone;
    }
};

// A plain copy of the voice fields under test, so a whole list can be compared in one expectation
// and a mismatch in order or count fails as well.
struct VoiceRow {
    std::u16string name;
    int32_t index;
    std::u16string engine;
};

std::vector<VoiceRow> VoicesOf(const QivSAPI4& c) {
    std::vector<VoiceRow> rows;
    // A voice without an engine gets an empty engine name instead of a dereferenced null pointer.
    for (const QivSAPI4_Voice* v = c.voices.first; v != nullptr; v = v->next)
        rows.push_back({v->name.ToWideString(), v->index, v->engine ? v->engine->name.ToWideString() : u""});
    return rows;
}

// Comparing two vectors of rows in EXPECT_EQ needs this operator for the elements.
bool operator==(const VoiceRow& a, const VoiceRow& b) {
    return a.name == b.name && a.index == b.index && a.engine == b.engine;
}

// Polls every 5 ms for at most 10 seconds, so a thread that never ends fails the test instead of
// hanging it. A failed ASSERT here leaves only this helper; the calling test continues.
void WaitForCreationThreads() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (QivSAPI4CreationThreadsRunning() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(QivSAPI4CreationThreadsRunning(), 0);
}

// Every way an engine fails to open, in one table: each is reported once and removed, and the
// engines after it are listed; indexes count the modes of every engine that got as far as
// listing them, dropped ones included. A creation that hangs is given up after three seconds,
// and its thread ends on its own once the creation returns.
TEST(Sapi4Listing, EnginesThatFailAreReportedAndTheRestListed) {
    auto log = std::make_shared<CentralLog>();
    // Holds back the creation of "Hangs" until the test opens it, so the timeout is certain to be
    // reached.
    auto gate = std::make_shared<Gate>();
    std::vector<platform::TtsEngineEntry> table;
    table.push_back(Engine(u"Alpha", u"/opt/tts/alpha.so", Creation::kModes, {Mode(u"Anna", 1), Mode(u"Boris", 2, 0x0419)}, log));
    table.push_back(Engine(u"Gone", u"/opt/tts/gone.so", Creation::kModes, {Mode(u"Never")}, log));
    // These settings change the entry pushed last, so they must stay directly behind their own
    // push_back.
    table.back().serverPresent = false;
    table.back().package = "tts-gone";
    table.push_back(Engine(u"NoServer", u"", Creation::kModes, {Mode(u"Never")}, log));
    table.push_back(Engine(u"NoEntry", u"/opt/tts/noentry.so", Creation::kModes, {}, log));
    table.back().getClassObject = nullptr;
    table.push_back(Engine(u"NoFactory", u"/opt/tts/nofactory.so", Creation::kModes, {}, log));
    table.back().getClassObject = [](const std::string&) { return std::shared_ptr<platform::TtsClassFactory>(); };
    table.push_back(Engine(u"Throws", u"/opt/tts/throws.so", Creation::kThrows, {Mode(u"Never")}, log));
    table.push_back(Engine(u"Hangs", u"/opt/tts/hangs.so", Creation::kHangs, {Mode(u"Never")}, log, gate));
    table.push_back(Engine(u"Silent", u"/opt/tts/silent.so", Creation::kModes, {}, log));
    // The 262-unit name is dropped but still uses up an index. Alpha takes 0 and 1, the first Twin
    // 2, the long name 3, the second Twin 4 and Cora 5. The two Twins show that equal names are
    // both kept.
    table.push_back(Engine(u"Beta", u"/opt/tts/beta.so", Creation::kModes,
                           {Mode(u"Twin"), Mode(std::u16string(262, u'x')), Mode(u"Twin"), Mode(u"Cora", 7)}, log));
    TableSwap swap(std::move(table));

    QivSAPI4 c;
    Reports reports;
    c.userValue = &reports;
    c.errorCallback = &Reports::OnError;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(c.Open(nullptr, true), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    // Just one engine hangs, so Open should last one timeout. The upper bound leaves 2 seconds of
    // slack for a slow machine.
    EXPECT_GE(took, std::chrono::milliseconds(QivSAPI4::kCreationTimeoutMs));
    EXPECT_LT(took, std::chrono::milliseconds(QivSAPI4::kCreationTimeoutMs + 2000));
    // Engines that fail to start are reported through the callback only; Open still returns 0 and
    // leaves the flag down.
    EXPECT_FALSE(c.errorFlag);

    // Reports come in table order. "Silent" is missing from them: it started properly and merely
    // has no modes, so it is removed without a line.
    EXPECT_EQ(reports.lines, (std::vector<std::string>{
                                 ReportLine("Gone", "/opt/tts/gone.so", "its library is not installed", "tts-gone"),
                                 ReportLine("NoServer", "", "it names no library"),
                                 ReportLine("NoEntry", "/opt/tts/noentry.so", "its library has no entry point"),
                                 ReportLine("NoFactory", "/opt/tts/nofactory.so", "its library made no engine object"),
                                 ReportLine("Throws", "/opt/tts/throws.so", "the engine cannot start"),
                                 ReportLine("Hangs", "/opt/tts/hangs.so", "it did not start within 3 s"),
                             }));
    EXPECT_EQ(VoicesOf(c), (std::vector<VoiceRow>{
                               {u"Anna", 0, u"Alpha"},
                               {u"Boris", 1, u"Alpha"},
                               {u"Twin", 2, u"Beta"},
                               {u"Twin", 4, u"Beta"},
                               {u"Cora", 5, u"Beta"},
                           }));
    EXPECT_EQ(c.voices.count, 5);
    ASSERT_EQ(c.engines.count, 2) << "the engine without modes is gone too";
    EXPECT_EQ(c.voices.first->gender, QivWideString(u"Female"));
    EXPECT_EQ(c.voices.first->next->gender, QivWideString(u"Male"));
    EXPECT_EQ(c.voices.first->next->language, QivWideString(u"Russian"));
    EXPECT_EQ(c.voices.last->gender, QivWideString()) << "an unknown gender has no text";
    // -1 marks a limit not learned yet; listing does not fill it in, the first selection of the
    // voice does.
    EXPECT_EQ(c.voices.first->lowestSpeed, -1);

    // The gate has to open before the wait, since the abandoned creation thread cannot return
    // until then and the wait would run into its 10-second limit.
    gate->Open();
    WaitForCreationThreads();
}

// A copy takes the engines and voices of its source, learned values included, calling the entry
// point again; an engine whose entry point now fails is reported; voices without an engine are
// never copied.
TEST(Sapi4Listing, CopiesOfAContext) {
    auto log = std::make_shared<CentralLog>();
    // The entry point below captures this by reference, so it is declared before the table and the
    // contexts and outlives them all.
    bool failNow = false;
    std::vector<platform::TtsEngineEntry> table;
    table.push_back(Engine(u"Alpha", u"/opt/tts/alpha.so", Creation::kModes, {Mode(u"Anna")}, log));
    table.push_back(Engine(u"Beta", u"/opt/tts/beta.so", Creation::kModes, {Mode(u"Bert")}, log));
    auto beta = table.back().getClassObject;
    table.back().getClassObject = [&failNow, beta](const std::string& id) {
        return failNow ? nullptr : beta(id);
    };
    TableSwap swap(std::move(table));

    QivSAPI4 main;
    ASSERT_EQ(main.Open(nullptr, true), 0);
    // Selecting is what learns the limits. They stay with the voice after CloseEngine, which is
    // why the copy can find 50 and 200 below.
    ASSERT_EQ(main.SelectVoice(u"Anna"), 0);
    ASSERT_EQ(main.CloseEngine(), 0);

    // Switched only after main has listed both engines, so the failure strikes while the copy is
    // being made. That copy still opens with 0, less Beta and its voice.
    failNow = true;
    QivSAPI4 copy;
    Reports reports;
    copy.userValue = &reports;
    copy.errorCallback = &Reports::OnError;
    ASSERT_EQ(copy.Open(&main, false), 0);
    EXPECT_EQ(reports.lines,
              std::vector<std::string>{ReportLine("Beta", "/opt/tts/beta.so", "its library made no engine object")});
    ASSERT_EQ(VoicesOf(copy), (std::vector<VoiceRow>{{u"Anna", 0, u"Alpha"}}));
    EXPECT_EQ(copy.voices.first->lowestSpeed, 50) << "learned values come along";
    EXPECT_EQ(copy.voices.first->highestPitch, 200);
    EXPECT_EQ(copy.voices.first->modeId, main.voices.first->modeId);
    EXPECT_EQ(copy.SelectVoice(u"Anna"), 0);

    // The platform enumerator's voices have no engine.
    QivSAPI4 old;
    // Where the enumerator yields no voices this part is passed over, not failed.
    if (old.Open(nullptr, false) == 0 && old.voices.count > 0) {
        for (const QivSAPI4_Voice* v = old.voices.first; v != nullptr; v = v->next)
            EXPECT_EQ(v->engine, nullptr);
        QivSAPI4 oldCopy;
        ASSERT_EQ(oldCopy.Open(&old, false), 0);
        EXPECT_EQ(oldCopy.voices.count, 0);
        EXPECT_EQ(oldCopy.engines.count, 0);
    }
}

// The program's own engine without its data, as a user meets it in "Error.log": the line names
// the library, the synthesiser's own reason, and the package that brings the data.
TEST(Sapi4ListingDeathTest, TheSynthesiserWithoutItsDataNamesItsPackage) {
    // This style runs the test binary afresh for the child instead of continuing in a bare fork,
    // which matters in a program that has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::TempDir empty;
    // The parent sees only the child's exit code and stderr. The child therefore prints its report
    // lines for the pattern to match, and folds the two conditions, exactly one report and no
    // voices, into exit code 0.
    EXPECT_EXIT(
        {
            setenv("ESPEAK_DATA_PATH", empty.Path().c_str(), 1);
            QivSAPI4 c;
            Reports reports;
            c.userValue = &reports;
            c.errorCallback = &Reports::OnError;
            c.Open(nullptr, true);
            for (const std::string& line : reports.lines)
                std::fprintf(stderr, "%s\n", line.c_str());
            std::exit(reports.lines.size() == 1 && c.voices.count == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "Fail initialize SAPI4 speech engine: eSpeak NG - libespeak-ng\\.so\\.1: the speech synthesiser cannot "
        "start: .+\\. Install \\(or reinstall\\) the package espeak-ng-data: apt install espeak-ng-data");
}

// Unlike an engine that fails to start, a malformed identifier makes Open itself fail. Voices
// listed before it stay, and Gamma, which comes after it, is never reached.
TEST(Sapi4Listing, AClassIdentifierThatIsNoGuidEndsTheListing) {
    auto log = std::make_shared<CentralLog>();
    std::vector<platform::TtsEngineEntry> table;
    table.push_back(Engine(u"Alpha", u"/a.so", Creation::kModes, {Mode(u"Anna")}, log));
    table.push_back(Engine(u"Bad", u"/b.so", Creation::kModes, {Mode(u"Bad")}, log));
    table.back().classId = "{not-a-guid}";
    table.push_back(Engine(u"Gamma", u"/g.so", Creation::kModes, {Mode(u"Gina")}, log));
    TableSwap swap(std::move(table));
    QivSAPI4 c;
    EXPECT_EQ(c.Open(nullptr, true), 1);
    EXPECT_TRUE(c.errorFlag);
    EXPECT_EQ(VoicesOf(c), (std::vector<VoiceRow>{{u"Anna", 0, u"Alpha"}}));
}

// A context opened over one fake engine, its calls recorded.
class Sapi4Fake : public testing::Test {
protected:
    // A failed assertion here makes the test body be skipped, so tests may rely on an open
    // context.
    void SetUp() override {
        ASSERT_EQ(c.Open(nullptr, true), 0);
        calls.Attach(c);
    }
    // The text whole, zero units included.
    QivSAPI4_Word* Add(const std::u16string& text, int64_t position) {
        // Passing the context to the constructor is what enters the word in its list; nothing else
        // here does so, and nothing here deletes it. Do not use the returned pointer after
        // ClearText.
        auto* w = new QivSAPI4_Word(&c);
        // The length is set first and the units copied by count, because a zero unit inside the
        // text must not end it.
        w->text.SetLength(int(text.size()));
        std::copy(text.begin(), text.end(), w->text.Data());
        w->position = position;
        return w;
    }

    // The order of these members matters: the table needs the log, and must be in place before
    // SetUp opens the context. Destruction runs backwards, so the context goes before the table.
    std::shared_ptr<CentralLog> log = std::make_shared<CentralLog>();
    // Two voices share one name so that LimitsLearnedOnce can check that both receive the limits.
    TableSwap swap{{Engine(u"Alpha", u"/opt/tts/alpha.so", Creation::kModes, {Mode(u"Anna"), Mode(u"Anna")}, log)}};
    QivSAPI4 c;
    Calls calls;
};

// The spoken text joins the pieces left after trimming by one space; offsets are in bytes.
TEST_F(Sapi4Fake, AssembledText) {
    // An offset counts two bytes per UTF-16 unit: in "one two" the second word starts at unit 4,
    // so at byte 8. A word trimmed to nothing gets -1 and adds no joining space. No-break spaces
    // are not trimmed but become spaces: two of them plus the joining space put "b" at byte 6.
    // Zero units are trimmed at the ends and become spaces inside. A lone surrogate passes
    // unchanged.
    struct Case {
        std::vector<std::u16string> words;
        std::u16string text;
        std::vector<int32_t> offsets;
    } cases[] = {
        {{u"one", u"two"}, u"one two", {0, 8}},
        {{u" \t one\r\n", u"two "}, u"one two", {0, 8}},
        {{u"one", u" \n ", u"two"}, u"one two", {0, -1, 8}},
        {{u"\u00A0\u00A0", u"b"}, u"   b", {0, 6}},
        {{u"a\u00A0b", u"c"}, u"a b c", {0, 8}},
        {{std::u16string(u"\0x\0", 3), u"y"}, u"x y", {0, 4}},
        {{std::u16string(u"a\0b", 3), u"c"}, u"a b c", {0, 8}},
        {{u"\xD800", u"z"}, u"\xD800 z", {0, 4}},
        {{u"   ", u"\t"}, u"", {-1, -1}},
        {{}, u"", {}},
    };
    for (const Case& t : cases) {
        // Removes the words of the previous case, which would otherwise be joined in front of
        // these.
        c.ClearText();
        std::vector<QivSAPI4_Word*> added;
        for (const std::u16string& w : t.words)
            added.push_back(Add(w, 0));
        c.AssembleText();
        EXPECT_EQ(c.spokenText.ToWideString(), t.text);
        std::vector<int32_t> offsets;
        for (const QivSAPI4_Word* w : added)
            offsets.push_back(w->byteOffset);
        EXPECT_EQ(offsets, t.offsets);
    }
}

// Word reports find their word from the cursor on, and from the first word when they go back
// or matched nothing before.
TEST_F(Sapi4Fake, WordReportsMapToPositions) {
    Add(u"one", 100);
    Add(u"   ", 150);
    Add(u"two", 200);
    Add(u"three", 300);
    c.AssembleText();
    // The words start at bytes 0, 8 and 16; the blank one has no offset. 8 finds "two", 0 lies
    // behind the cursor and restarts from the first word, and 16 is reported both times. 3 and 99
    // match no word, so they cause no call, and the report after each searches from the beginning
    // again.
    for (uint32_t offset : {8u, 0u, 16u, 16u, 3u, 8u, 99u, 0u})
        c.bufferSink.WordPosition(0, offset);
    EXPECT_EQ(calls.words, (std::vector<std::pair<uint32_t, int64_t>>{
                               {8, 200}, {0, 100}, {16, 300}, {16, 300}, {8, 200}, {0, 100}}));
    c.wordCallback = nullptr;
    c.bufferSink.WordPosition(0, 8);  // no callback: the cursor runs off the list
    EXPECT_EQ(c.wordCursor, nullptr);
}

// Speak joins the added words itself, with no AssembleText call before it. While audio runs the
// done call is held back; it comes once after Stop and the wait.
TEST_F(Sapi4Fake, Speaking) {
    ASSERT_EQ(c.SelectVoice(u"Anna"), 0);
    Add(u"one", 1);
    Add(u"two", 2);
    ASSERT_EQ(c.Speak(), 0);
    EXPECT_TRUE(c.speaking);
    EXPECT_TRUE(c.audioStarted);
    EXPECT_EQ(calls.done, 0);
    ASSERT_EQ(log->texts.size(), 1u);
    // The explicit length of 8 keeps the final zero unit, which a plain literal would lose: seven
    // units of text and the terminator.
    EXPECT_EQ(log->texts[0], std::u16string(u"one two\0", 8)) << "the terminator is handed over";
    c.Stop();
    c.WaitWhileSpeaking();
    EXPECT_FALSE(c.speaking);
    EXPECT_EQ(calls.done, 1);

    // Nothing starts: Speak makes the done call itself.
    log->startAudio = false;
    c.ClearText();
    ASSERT_EQ(c.Speak(), 0);
    EXPECT_FALSE(c.speaking);
    EXPECT_EQ(calls.done, 2);
    EXPECT_EQ(log->texts.back(), std::u16string(1, u'\0')) << "an empty text is its terminator, 2 bytes";
    EXPECT_FALSE(c.errorFlag);
}

// A done callback that speaks again runs inside Speak's locked stretch on the same thread.
TEST_F(Sapi4Fake, ADoneCallbackSpeaksAgain) {
    ASSERT_EQ(c.SelectVoice(u"Anna"), 0);
    // With no audio started, each Speak makes its done call before returning, so the calls nest:
    // three texts, three done calls, and the third ends the chain. The lock must therefore let its
    // own thread in again.
    log->startAudio = false;
    struct Again {
        QivSAPI4* c;
        int done = 0;
    } again{&c};
    c.userValue = &again;
    c.doneCallback = [](void* self) {
        auto* a = static_cast<Again*>(self);
        if (++a->done < 3)
            a->c->Speak();
    };
    ASSERT_EQ(c.Speak(), 0);
    EXPECT_EQ(again.done, 3);
    EXPECT_EQ(log->texts.size(), 3u);
}

// A percentage becomes a 16-bit level repeated in both halves of the word: 50 gives 65535 * 50 /
// 100 = 32767, or 0x7FFF. Values outside 0 to 100 are clamped first, so INT32_MAX gives full
// volume.
TEST_F(Sapi4Fake, VolumeWords) {
    ASSERT_EQ(c.SelectVoice(u"Anna"), 0);
    struct Case {
        int32_t volume;
        uint32_t word;
    } cases[] = {{100, 0xFFFFFFFF}, {50, 0x7FFF7FFF}, {0, 0}, {101, 0xFFFFFFFF}, {-3, 0}, {INT32_MAX, 0xFFFFFFFF}};
    for (const Case& t : cases) {
        ASSERT_EQ(c.SetParameters(t.volume, 120, 9, 0x12345), 0);
        EXPECT_EQ(log->volume, t.word) << t.volume;
    }
    EXPECT_EQ(log->pitch, 200) << "the low 16 bits 0x2345, then the engine's limit";
    // Set in the engine directly to test the way back: 32767 * 100 / 65535 is just under 50 and is
    // cut to 49, so a volume of 50 does not survive the round trip.
    log->volume = 0x7FFF7FFF;
    int32_t volume = 0;
    uint32_t speed = 0, realTime = 0, pitch = 0;
    ASSERT_EQ(c.GetParameters(volume, speed, realTime, pitch), 0);
    EXPECT_EQ(volume, 49);
    EXPECT_EQ(speed, 120u);
    EXPECT_EQ(realTime, 9u);
}

// Limits are learned at the first selection of a name, for every voice of that name, and the
// voice's values are put back; a later selection leaves them.
TEST_F(Sapi4Fake, LimitsLearnedOnce) {
    ASSERT_EQ(c.SelectVoice(u"Anna"), 0);
    for (const QivSAPI4_Voice* v = c.voices.first; v != nullptr; v = v->next) {
        EXPECT_EQ(v->lowestSpeed, 50);
        EXPECT_EQ(v->highestSpeed, 300);
        EXPECT_EQ(v->lowestPitch, 20);
        EXPECT_EQ(v->highestPitch, 200);
        EXPECT_EQ(v->lowestRealTime, 0);
        // The unsigned maximum is kept in a signed field, so it reads as -1 there.
        EXPECT_EQ(v->highestRealTime, int32_t(0xFFFFFFFF));
        EXPECT_EQ(v->speed, 150);
        EXPECT_EQ(v->pitch, 100);
        EXPECT_EQ(v->realTime, 7);
        EXPECT_EQ(v->volume, 100);
    }
    // The engine itself must be back at its starting values too, not just the voice's fields.
    EXPECT_EQ(log->speed, 150u);
    EXPECT_EQ(log->pitch, 100);
    // Raises the engine's lower limit so that a second query would show; the voice still holding
    // 50 proves that none was made.
    log->speedRange[0] = 60;
    ASSERT_EQ(c.SelectVoice(u"Anna"), 0);
    EXPECT_EQ(c.voices.first->lowestSpeed, 50);
}

TEST_F(Sapi4Fake, RefusalsAndFailures) {
    EXPECT_EQ(c.Speak(), 1) << "no voice selected";
    EXPECT_TRUE(c.errorFlag);

    // A copy starts with its own lowered flag, although c's was just raised, so the checks below
    // can tell a refusal from a failure.
    QivSAPI4 fresh;
    ASSERT_EQ(fresh.Open(&c, false), 0);
    EXPECT_EQ(fresh.SelectVoice(u"Nobody"), 1);
    EXPECT_EQ(fresh.SelectVoiceToFile(u"Nobody", u"/tmp/x.wav"), 1);
    EXPECT_FALSE(fresh.errorFlag) << "an unknown name is a refusal";
    int32_t volume = 0;
    uint32_t speed = 0, realTime = 0, pitch = 0;
    // With no voice selected this is a failure and raises the flag, so it has to follow the check
    // that unknown names leave it down.
    EXPECT_EQ(fresh.SetParameters(50, 1, 1, 1), 1);
    EXPECT_TRUE(fresh.errorFlag);
    EXPECT_EQ(fresh.GetParameters(volume, speed, realTime, pitch), 1);

    // The flag raised by the first Speak does not block later calls on the same context.
    ASSERT_EQ(c.SelectVoiceToFile(u"Anna", u"/tmp/out.wav"), 0);
    EXPECT_EQ(log->wavePath, "/tmp/out.wav");
}

// A voice of the platform enumerator cannot speak into a file.
TEST(Sapi4Enumerator, NoFileForAVoiceWithoutEngine) {
    QivSAPI4 c;
    // A machine without a working synthesiser skips the test, since the voice has to come from the
    // real enumerator.
    if (c.Open(nullptr, false) != 0 || c.voices.first == nullptr)
        GTEST_SKIP() << "the speech synthesiser is not available";
    // The name is a listed one, so unlike an unknown name this refusal does raise the error flag.
    EXPECT_EQ(c.SelectVoiceToFile(c.voices.first->name, u"/tmp/never.wav"), 1);
    EXPECT_TRUE(c.errorFlag);
}

}  // namespace
