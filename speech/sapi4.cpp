/*
 * Lists speech engines with their voices, connects one chosen voice to an output and speaks a list
 * of words through it. Open fills the lists, a selection obtains central from the engine's class
 * factory or from the platform enumerator, and Speak joins the words into one text, hands it over
 * and pumps messages. The engine answers through two sinks, which change speaking, audioStarted
 * and wordCursor in the context while messages are processed. Each selection first closes the
 * former connection, and closing waits until running speech has ended. List items link themselves
 * into their context when made and unlink when deleted.
 */
#include "speech/sapi4.h"

#include "common/base/primitives.h"
#include "common/text/wide_text.h"
#include "platform/native_path.h"
#include "platform/thread_messages.h"
#include "platform/ui_thread.h"
#include "speech/language_names.h"
#include "speech/speech_lock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// While speaking, a pump waits this long at most for the next message.
constexpr int kPumpWaitMs = 100;

// Entries 1 and 2 match the gender numbers that AddVoice tests. Entry 0 is the blank that
// AssembleText puts between two pieces, so it must stay a separator.
const char16_t* const kGenderText[] = {u" ", u"Female", u"Male"};

// One count for all contexts. It rises before a thread starts and falls as the thread's last step,
// so a thread that outlived its waiter is still counted.
std::atomic<int> creationThreads{0};

constexpr char kNoEngineObject[] = "its library made no engine object";

}  // namespace

int QivSAPI4CreationThreadsRunning() {
    return creationThreads.load();
}

// Creates an engine's enumerator on a thread of its own, so that an engine that hangs there
// cannot hang the context. The thread holds the state and the class factory itself: a waiter
// that gave up leaves them to it, and it ends when the creation returns.
struct Qiv_Thread_SAPI4 {
    // Guards the three results below, which the creation thread writes and the waiter takes.
    std::mutex mutex;
    std::condition_variable created;
    bool done = false;
    std::unique_ptr<platform::TtsEnum> enumerator;
    std::string error;

    // The enumerator, or null when the creation failed (why says how) or took longer than
    // timeoutMs.
    static std::unique_ptr<platform::TtsEnum> Create(std::shared_ptr<platform::TtsClassFactory> factory, int timeoutMs,
                                                     std::string& why) {
        // Both sides own the state, so either may finish first: after a time-out the waiter lets
        // go of its share and the thread still has a valid place for its result.
        auto state = std::make_shared<Qiv_Thread_SAPI4>();
        ++creationThreads;
        std::thread([state, factory = std::move(factory)]() mutable {
            std::unique_ptr<platform::TtsEnum> made;
            std::string error;
            try {
                made = factory->CreateEnum();
                // A null enumerator without an exception is a failure too, and it needs a reason
                // of its own because there is no exception text to pass on.
                if (!made)
                    error = "it listed no voices";
            } catch (const std::exception& e) {
                made.reset();
                error = e.what();
            }
            {
                // The results and done change in one locked step, so a waiter that sees done also
                // sees the final enumerator and error.
                std::lock_guard lock(state->mutex);
                state->enumerator = std::move(made);
                state->error = std::move(error);
                state->done = true;
            }
            state->created.notify_all();
            // What the engine made, if nobody took it, goes with the engine's factory here.
            state.reset();
            factory.reset();
            --creationThreads;
        }).detach();
        std::unique_lock lock(state->mutex);
        // The condition is tested before the first sleep, so a creation that ended before this
        // lock was taken is not missed, and a spurious wake-up does not count as the end. A
        // timeoutMs of 3000 is reported as 3 s.
        if (!state->created.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state->done; })) {
            why = "it did not start within " + std::to_string(timeoutMs / 1000) + " s";
            return nullptr;
        }
        // The lock is still held here. After a success the error text is empty, and after a
        // failure the enumerator is null, so the caller can decide by the pointer alone.
        why = state->error;
        return std::move(state->enumerator);
    }
};

// ---- list items -------------------------------------------------------------------------------

QivSAPI4_Engine::QivSAPI4_Engine(QivSAPI4* owner) : owner(owner) {
    owner->engines.LinkLast(this);
}

// The engine's voices go with it, since their engine pointers would otherwise point to a deleted
// object. Voices of other engines, and those without an engine, stay.
QivSAPI4_Engine::~QivSAPI4_Engine() {
    owner->engines.Unlink(this);
    for (QivSAPI4_Voice* v = owner->voices.first; v != nullptr;) {
        // Read before the delete, because a deleted voice can no longer lead to its neighbour.
        QivSAPI4_Voice* next = v->next;
        if (v->engine == this)
            delete v;
        v = next;
    }
}

QivSAPI4_Voice::QivSAPI4_Voice(QivSAPI4* owner) : owner(owner) {
    owner->voices.LinkLast(this);
}

QivSAPI4_Voice::~QivSAPI4_Voice() {
    owner->voices.Unlink(this);
}

QivSAPI4_Word::QivSAPI4_Word(QivSAPI4* owner) : owner(owner) {
    owner->words.LinkLast(this);
}

QivSAPI4_Word::~QivSAPI4_Word() {
    // WordPosition continues from the cursor, so the cursor must not outlive its word. A null
    // cursor makes the next report start from the first word.
    if (owner->wordCursor == this)
        owner->wordCursor = nullptr;
    owner->words.Unlink(this);
}

// ---- context ----------------------------------------------------------------------------------

QivSAPI4::QivSAPI4() = default;

QivSAPI4::~QivSAPI4() {
    // Closing comes first, because it waits for running speech and unregisters the sink that lives
    // in this object. The voices go before the engines, so an engine's destructor finds none left
    // to look for. All items go while the lists they unlink from still exist.
    CloseEngine();
    voices.Clear();
    engines.Clear();
    ClearText();
}

// The speech lock is held for the whole listing. An exception leaves the items linked so far in
// place, sets the flag and gives 1, whereas an engine that is merely dropped does not turn the
// result into a failure.
uint8_t QivSAPI4::Open(QivSAPI4* source, bool tableMode) {
    Qiv_SAPI_Mutex lock;
    try {
        if (source != nullptr) {
            CopyEngines(*source);
            return 0;
        }
        if (tableMode) {
            ListTable();
            return 0;
        }
        std::unique_ptr<platform::TtsEnum> enumerator = platform::CreateTtsEnumerator();
        int32_t index = 0;
        platform::TtsMode mode;
        while (enumerator->Next(mode))
            AddVoice(mode, nullptr, index);
        return 0;
    } catch (const std::exception&) {
        errorFlag = true;
        return 1;
    }
}

// Copies engine by engine, so voices that have no engine are not taken over. Each copied engine
// gets a class factory from its own call of the entry point, but its voices are not enumerated
// again.
void QivSAPI4::CopyEngines(QivSAPI4& source) {
    for (QivSAPI4_Engine* from = source.engines.first; from != nullptr; from = from->next) {
        if (!from->entryPoint)
            continue;
        // The constructor links the engine at once, so the list owns it even if a later step
        // throws.
        auto* e = new QivSAPI4_Engine(this);
        e->name = from->name;
        e->serverPath = from->serverPath;
        e->package = from->package;
        e->classIdText = from->classIdText;
        e->entryPoint = from->entryPoint;
        e->classFactory = e->entryPoint(e->classIdText);
        if (!e->classFactory) {
            DropEngine(e, kNoEngineObject);
            continue;
        }
        for (const QivSAPI4_Voice* v = source.voices.first; v != nullptr; v = v->next) {
            if (v->engine != from)
                continue;
            auto* copy = new QivSAPI4_Voice(this);
            copy->engine = e;
            copy->modeId = v->modeId;
            copy->features = v->features;
            copy->index = v->index;
            copy->name = v->name;
            copy->speaker = v->speaker;
            copy->gender = v->gender;
            copy->language = v->language;
            // Limits the source has already learned come along, which spares LearnLimits from
            // probing this voice again. Unlearned ones stay at -1 and are probed at the first
            // selection.
            copy->lowestSpeed = v->lowestSpeed;
            copy->highestSpeed = v->highestSpeed;
            copy->lowestPitch = v->lowestPitch;
            copy->highestPitch = v->highestPitch;
            copy->lowestRealTime = v->lowestRealTime;
            copy->highestRealTime = v->highestRealTime;
            copy->volume = v->volume;
            copy->speed = v->speed;
            copy->pitch = v->pitch;
            copy->realTime = v->realTime;
        }
    }
}

void QivSAPI4::ListTable() {
    // One number runs through the whole table: if the first engine uses 0 to 4, the second starts
    // at 5.
    int32_t index = 0;
    // A copy: an engine's creation may outlast this listing, never the table it came from.
    const std::vector<platform::TtsEngineEntry> table = platform::TtsEngineTable();
    for (const platform::TtsEngineEntry& entry : table)
        OpenTableEngine(entry, index);
}

// Runs the checks in the order in which the later steps depend on them: identifier, library path,
// presence, entry point, class factory, enumerator. A failed check after the first drops this
// engine alone and lets the listing go on.
void QivSAPI4::OpenTableEngine(const platform::TtsEngineEntry& entry, int32_t& index) {
    auto* e = new QivSAPI4_Engine(this);
    e->name = QivWideString(entry.name);
    e->classIdText = entry.classId;
    // Unlike the checks below, this one ends the whole listing: the exception goes up to Open,
    // which returns 1.
    if (!platform::IsClassIdText(entry.classId))
        throw platform::SpeechError("the class identifier \"" + entry.classId + "\" is no GUID");
    e->serverPath = QivWideString(entry.serverPath);
    e->package = entry.package;
    if (entry.serverPath.empty()) {
        DropEngine(e, "it names no library");
        return;
    }
    if (!entry.serverPresent) {
        DropEngine(e, "its library is not installed");
        return;
    }
    if (!entry.getClassObject) {
        DropEngine(e, "its library has no entry point");
        return;
    }
    e->entryPoint = entry.getClassObject;
    e->classFactory = e->entryPoint(e->classIdText);
    if (!e->classFactory) {
        DropEngine(e, kNoEngineObject);
        return;
    }
    std::string why;
    // The factory is shared with the creation thread, so dropping the engine after a time-out does
    // not destroy the factory while the thread still uses it.
    std::unique_ptr<platform::TtsEnum> enumerator = Qiv_Thread_SAPI4::Create(e->classFactory, kCreationTimeoutMs, why);
    if (!enumerator) {
        DropEngine(e, why);
        return;
    }
    platform::TtsMode mode;
    while (enumerator->Next(mode))
        AddVoice(mode, e, index);
    // An engine that ended up without a voice is removed without a report, for nothing failed to
    // load. This also covers an engine whose voices AddVoice all left out.
    bool kept = false;
    for (const QivSAPI4_Voice* v = voices.first; v != nullptr && !kept; v = v->next)
        kept = v->engine == e;
    if (!kept)
        delete e;
}

void QivSAPI4::AddVoice(const platform::TtsMode& mode, QivSAPI4_Engine* engine, int32_t& index) {
    // The number is used up even if the voice is left out below, so the indexes keep the engine's
    // own order: if the mode numbered 4 is skipped, the next voice is still 5.
    const int32_t voiceIndex = index++;
    // A name that fills the record's field has no terminator there.
    if (mode.name.size() >= platform::kTtsNameUnits)
        return;
    auto* v = new QivSAPI4_Voice(this);
    v->engine = engine;
    v->index = voiceIndex;
    v->modeId = mode.modeId;
    v->features = mode.features;
    // The name ends at its first zero unit. Without one, find gives npos and substr takes the
    // whole name.
    v->name = QivWideString(mode.name.substr(0, mode.name.find(u'\0')));
    v->speaker = QivWideString(mode.speaker.substr(0, mode.speaker.find(u'\0')));
    // Numbers other than 1 and 2 give an empty gender text.
    v->gender = mode.gender == 1 ? QivWideString(kGenderText[1]) : mode.gender == 2 ? QivWideString(kGenderText[2]) : QivWideString();
    v->language = LanguageNameOfId(mode.languageId);
}

// The report comes before the delete because its text is made from the engine's name, path and
// package. The engine pointer is invalid after this call, so callers return or go on to the next
// engine.
void QivSAPI4::DropEngine(QivSAPI4_Engine* engine, const std::string& why) {
    // Without a callback the engine disappears silently.
    if (errorCallback != nullptr) {
        // What failed to load and why, then what the user can do about it.
        const std::string remedy = engine->package.empty()
                                       ? "Reinstall the engine, or remove it"
                                       : "Install (or reinstall) the package " + engine->package + ": apt install " +
                                             engine->package;
        const std::string line = "Fail initialize SAPI4 speech engine: " + engine->name.ToAnsiString() + " - " +
                                 engine->serverPath.ToAnsiString() + ": " + why + ". " + remedy;
        QivSafeFPU guard;
        errorCallback(userValue, line);
    }
    delete engine;
}

// ---- selection --------------------------------------------------------------------------------

namespace {

// When several voices share a name, the one listed first is taken.
const QivSAPI4_Voice* FirstVoiceNamed(const QivOwnerList<QivSAPI4_Voice>& voices, const QivWideString& name) {
    for (const QivSAPI4_Voice* v = voices.first; v != nullptr; v = v->next) {
        if (WideCompare(v->name.CStr(), v->name.Length(), name.CStr(), name.Length()) == 0)
            return v;
    }
    return nullptr;
}

}  // namespace

// Failures come out as exceptions, which both callers turn into the flag and the result 1. A voice
// with an engine needs that engine's class factory to be set, which the callers check first.
std::unique_ptr<platform::TtsCentral> QivSAPI4::SelectCentral(const QivSAPI4_Voice& voice, const std::string& wavePath) {
    if (voice.engine != nullptr)
        return voice.engine->classFactory->CreateEnum()->Select(voice.modeId, wavePath);
    // Found by name among the platform enumerator's modes.
    std::unique_ptr<platform::TtsEnum> finder = platform::CreateTtsEnumerator();
    // The voice's mode is looked up afresh in a new enumerator, so a voice that has gone since the
    // listing ends in the exception below.
    platform::TtsMode mode;
    while (finder->Next(mode)) {
        if (QivWideString(mode.name) == voice.name)
            return finder->Select(mode.modeId, wavePath);
    }
    throw platform::SpeechError("no speech engine has the voice \"" + voice.name.ToAnsiString() + "\"");
}

uint8_t QivSAPI4::SelectVoice(const QivWideString& name) {
    // Before the lock, because closing may wait a long time for running speech, and holding the
    // lock meanwhile would stop the speech of other threads.
    CloseEngine();
    Qiv_SAPI_Mutex lock;
    try {
        const QivSAPI4_Voice* voice = FirstVoiceNamed(voices, name);
        // An unknown name or an engine without a factory is a refusal: it gives 1 but leaves the
        // error flag alone.
        if (voice == nullptr || (voice->engine != nullptr && !voice->engine->classFactory))
            return 1;
        central = SelectCentral(*voice, std::string());
        fileOutput = false;
        return FinishSelection(name);
    } catch (const std::exception&) {
        // Registration or a later step may have thrown after central was set, so the half-made
        // connection is removed.
        central.reset();
        errorFlag = true;
        return 1;
    }
}

uint8_t QivSAPI4::SelectVoiceToFile(const QivWideString& name, const QivWideString& fileName) {
    CloseEngine();
    Qiv_SAPI_Mutex lock;
    try {
        const QivSAPI4_Voice* voice = FirstVoiceNamed(voices, name);
        if (voice == nullptr)
            return 1;
        // Voices from the platform enumerator are not spoken into files. This refusal does set the
        // error flag, unlike the two around it.
        if (voice->engine == nullptr) {
            errorFlag = true;
            return 1;
        }
        if (!voice->engine->classFactory)
            return 1;
        central = SelectCentral(*voice, platform::ToNativePath(fileName.View()));
        // CloseEngine reads this to know that it must flush the file.
        fileOutput = true;
        return FinishSelection(name);
    } catch (const std::exception&) {
        central.reset();
        errorFlag = true;
        return 1;
    }
}

uint8_t QivSAPI4::FinishSelection(const QivWideString& name) {
    // The sink is a member of the context, so it outlives the registration, which CloseEngine ends
    // before it lets central go.
    central->Register(&notifySink);
    LearnLimits(name);
    return 0;
}

// Finds the ranges by probing: it asks for 0 and for the largest values and reads back what the
// engine made of them. If the speed is 170 and the engine answers 50 and then 400, the range is 50
// to 400 and 170 is set again. It needs a connected central, and voices with a known lowest speed
// are passed over.
void QivSAPI4::LearnLimits(const QivWideString& name) {
    for (QivSAPI4_Voice* v = voices.first; v != nullptr; v = v->next) {
        if (!(v->name == name) || v->lowestSpeed >= 0)
            continue;
        uint32_t speed = 0, realTime = 0, pitch = 0, low[3] = {}, high[3] = {};
        GetParameters(v->volume, speed, realTime, pitch);
        SetParameters(v->volume, 0, 0, 0);
        GetParameters(v->volume, low[0], low[1], low[2]);
        // The pitch stops at 0xFFFF because SetParameters hands on only its low 16 bits.
        SetParameters(v->volume, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF);
        GetParameters(v->volume, high[0], high[1], high[2]);
        // The settings read at the start go back, so that probing does not leave the voice at its
        // extremes.
        SetParameters(v->volume, speed, realTime, pitch);
        v->speed = int32_t(speed);
        v->realTime = int32_t(realTime);
        v->pitch = int32_t(pitch);
        v->lowestSpeed = int32_t(low[0]);
        v->lowestRealTime = int32_t(low[1]);
        v->lowestPitch = int32_t(low[2]);
        v->highestSpeed = int32_t(high[0]);
        v->highestRealTime = int32_t(high[1]);
        v->highestPitch = int32_t(high[2]);
    }
}

uint8_t QivSAPI4::SetParameters(int32_t volume, uint32_t speed, uint32_t realTime, uint32_t pitch) {
    if (!central) {
        errorFlag = true;
        return 1;
    }
    try {
        // Clamping comes before the multiplication, so the product is at most 6553500 and fits an
        // int. A volume of 100 gives 65535 and 50 gives 32767.
        const uint32_t v = uint32_t(std::clamp(volume, 0, 100) * 65535 / 100);
        // Both 16-bit halves carry the same level: 32767 becomes 0x7FFF7FFF. GetParameters reads
        // the upper half.
        central->VolumeSet(v | (v << 16));
        // The setters run one after another, so if one throws, the values set before it stay in
        // force.
        central->SpeedSet(speed);
        central->PitchSet(uint16_t(pitch));
        central->RealTimeSet(realTime);
        return 0;
    } catch (const std::exception&) {
        errorFlag = true;
        return 1;
    }
}

uint8_t QivSAPI4::GetParameters(int32_t& volume, uint32_t& speed, uint32_t& realTime, uint32_t& pitch) {
    if (!central) {
        errorFlag = true;
        return 1;
    }
    try {
        volume = int32_t((central->VolumeGet() >> 16) * 100 / 65535);
        speed = central->SpeedGet();
        pitch = central->PitchGet();
        realTime = central->RealTimeGet();
        return 0;
    } catch (const std::exception&) {
        errorFlag = true;
        return 1;
    }
}

// ---- speaking ---------------------------------------------------------------------------------

void QivSAPI4::ClearText() {
    words.Clear();
    wordCursor = nullptr;
}

// Joins the trimmed pieces with single blanks and notes where each begins, in bytes, as the engine
// reports them. For the words ab and cd the text is ab cd and the offsets are 0 and 6, since three
// units of two bytes precede the second. Empty pieces add no blank and get no offset.
void QivSAPI4::AssembleText() {
    std::u16string text;
    bool appended = false;
    for (QivSAPI4_Word* w = words.first; w != nullptr; w = w->next) {
        // A zero unit inside would end the text for the engine: it is a blank there.
        const QivWideString piece = StrReplaceChar(StrReplaceChar(StrTrim(w->text), 0x00A0, u" "), 0, u" ");
        if (piece.IsEmpty())
            continue;
        if (appended)
            text += kGenderText[0];
        w->byteOffset = int32_t(text.size() * 2);
        text += piece.View();
        appended = true;
    }
    spokenText = QivWideString(text);
}

void QivSAPI4::CallDone() {
    if (doneCallback != nullptr) {
        QivSafeFPU guard;
        doneCallback(userValue);
    }
}

uint8_t QivSAPI4::Speak() {
    if (!central) {
        errorFlag = true;
        return 1;
    }
    try {
        // The earlier speech must end first, because assembling changes the offsets by which its
        // word reports are still being matched.
        if (speaking)
            WaitWhileSpeaking();
        AssembleText();
        // Set before the text is handed over, so that an AudioStop that comes early clears the
        // flag and is not overwritten afterwards.
        speaking = true;
        {
            Qiv_SAPI_Mutex lock;
            // The length counts the terminating zero as part of the text.
            central->TextData(std::u16string_view(spokenText.CStr(), size_t(spokenText.Length()) + 1), &bufferSink);
        }
        // If AudioStop comes during this one pump, it has already cleared speaking and called the
        // done callback, so the branch below does not call it a second time.
        PumpMessages();
        if (!audioStarted && speaking) {
            // The engine neither started nor finished audio: it has nothing to say.
            Qiv_SAPI_Mutex lock;
            speaking = false;
            CallDone();
        }
        return 0;
    } catch (const std::exception&) {
        speaking = false;
        errorFlag = true;
        return 1;
    }
}

void QivSAPI4::Stop() {
    // The flag stays set here; AudioStop clears it once the engine reports the end.
    if (speaking && central)
        central->AudioReset();
}

// The wait for a message holds no lock, so that other threads' speech goes on meanwhile; what
// the message does runs under it.
void QivSAPI4::PumpMessages() {
    {
        Qiv_SAPI_Mutex lock;
        platform::ProcessPendingMessages();
    }
    // Tested again because the first pass may have delivered the end of the speech, and then there
    // is nothing to wait for.
    if (speaking) {
        platform::WaitForPendingMessages(kPumpWaitMs);
        Qiv_SAPI_Mutex lock;
        platform::ProcessPendingMessages();
    }
}

void QivSAPI4::WaitWhileSpeaking() {
    try {
        while (speaking)
            PumpMessages();
    } catch (const std::exception&) {
        // Ends the loop when pumping fails; otherwise CloseEngine, and with it the destructor,
        // could not go on.
        speaking = false;
    }
}

uint8_t QivSAPI4::CloseEngine() {
    WaitWhileSpeaking();
    Qiv_SAPI_Mutex lock;
    uint8_t result = 0;
    if (central) {
        try {
            // Unregistered before the reset, so that the sink is detached by the time the audio is
            // cut off.
            central->UnRegister();
            central->AudioReset();
            if (fileOutput)
                central->Flush();
        } catch (const std::exception&) {
            errorFlag = true;
            result = 1;
        }
    }
    // Released even if a step above threw, so a failed close still leaves the context ready for
    // the next selection. With no central at all the result is 0.
    central.reset();
    fileOutput = false;
    audioStarted = false;
    return result;
}

// ---- notifications ----------------------------------------------------------------------------

void QivSAPI4_Notify::AudioStart() {
    owner_->audioStarted = true;
}

void QivSAPI4_Notify::AudioStop() {
    owner_->audioStarted = false;
    // Cleared before the callback, so that the caller's code already finds the speech ended.
    owner_->speaking = false;
    if (owner_->doneCallback != nullptr) {
        QivSafeFPU guard;
        owner_->doneCallback(owner_->userValue);
    }
}

// Reports normally move forward, so the search goes on from the last word found and returns to the
// first one only for a smaller offset. With words at 0, 6 and 12 and the cursor at 6, a report of
// 12 moves on and a report of 0 starts over. An offset that no word has runs the cursor to null,
// and the next report searches from the start.
void QivSAPI4_NotifyBuf::WordPosition(uint64_t /*timeStamp*/, uint32_t byteOffset) {
    QivSafeFPU guard;
    QivSAPI4* context = owner_;
    if (context->wordCursor == nullptr || byteOffset < uint32_t(context->wordCursor->byteOffset))
        context->wordCursor = context->words.first;
    for (; context->wordCursor != nullptr; context->wordCursor = context->wordCursor->next) {
        if (uint32_t(context->wordCursor->byteOffset) == byteOffset && context->wordCallback != nullptr) {
            context->wordCallback(context->userValue, byteOffset, context->wordCursor->position);
            return;
        }
    }
}
